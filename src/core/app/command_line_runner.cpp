#include "command_line_runner.h"

#include "app/start_lock.h"
#include "app/ui_language.h"
#include "exchange/conversation_archive.h"
#include "exchange/conversation_export.h"
#include "platform/local_deep_link_source.h"
#include "settings/settings.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"
#include "storage/session_folders.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {
// The texts the user reads here, under the context their translations are kept in.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(CommandLineRunner)
};

void out(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

int fail(const QString &message, int code = 1)
{
    std::fprintf(stderr, "quillmate: %s\n", message.toUtf8().constData());
    return code;
}

int listSessions()
{
    PreferenceStore *prefs = PreferenceStore::instance();
    const QStringList ids = prefs->getStringList(QString::fromLatin1(ChatStorage::kAllSessions))
                                .value_or(QStringList {});
    const SessionFolders::State folders = SessionFolders::read(prefs);
    for (const QString &id : ids) {
        const auto conversation = ConversationArchive::readStored(id);
        QString title = conversation ? conversation->title : Texts::tr("(unreadable)");
        // One line per session, whatever the title holds.
        title.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
        // The folder as a third column, only where there is one: lines of conversations in no
        // folder stay as scripts knew them. Folder names are kept on one line.
        const QString folder = folders.folderNameOf(id);
        out(id + QLatin1Char('\t') + title + (folder.isEmpty() ? QString() : QLatin1Char('\t') + folder)
            + QLatin1Char('\n'));
    }
    return 0;
}

int exportOne(const CommandLineVerb &verb)
{
    const auto conversation = ConversationArchive::readStored(verb.sessionId);
    if (!conversation)
        return fail(Texts::tr("no stored conversation has the id %1 (see --list-sessions)").arg(verb.sessionId));
    const ConversationExport::Format format = *ConversationExport::formatFromName(verb.format);
    if (!verb.output.isEmpty()) {
        const QString error = ConversationExport::writeFile(*conversation, format, verb.output);
        return error.isEmpty() ? 0 : fail(error);
    }
    switch (format) {
    case ConversationExport::Format::Html:
        out(ConversationExport::toHtml(*conversation));
        return 0;
    case ConversationExport::Format::Json:
        out(QString::fromUtf8(ConversationExport::toJson(*conversation)));
        return 0;
    case ConversationExport::Format::Markdown:
        break;
    }
    const auto md = ConversationExport::toMarkdown(*conversation, verb.sessionId);
    if (!md.attachments.isEmpty())
        return fail(Texts::tr("this conversation holds pictures, which Markdown keeps as files beside the "
                       "text: give a file with --output"));
    out(md.text);
    return 0;
}

int exportAll(const CommandLineVerb &verb)
{
    int written = 0;
    const QString error = ConversationArchive::exportAll(verb.file, &written, verb.folder);
    if (!error.isEmpty())
        return fail(error);
    out(Texts::tr("Exported %n conversation(s) to %1\n", nullptr, written).arg(verb.file));
    return 0;
}

int importFile(const CommandLineVerb &verb)
{
    const QString path = QFileInfo(verb.file).absoluteFilePath();
    // The store has one writer at a time. The lock is the one a starting window takes, so no
    // window starts while this import writes, and two imports wait for each other.
    const QString serverName = LocalDeepLinkSource::defaultServerName();
    StartLock lock;
    if (!lock.tryLock(10000))
        return fail(Texts::tr("another Quillmate is starting or importing; try again"));
    // An open window owns the store: it does the import and shows the result.
    if (LocalDeepLinkSource::handOver(serverName, QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded))) {
        out(Texts::tr("Handed %1 to the open Quillmate window, which imports it and shows the result.\n").arg(path));
        return 0;
    }
    // Loaded only now: with no window open and the lock held, nobody else writes the store.
    PreferenceStore *prefs = PreferenceStore::instance();
    prefs->ensureLoaded();
    if (!prefs->loadProblem().isEmpty())
        return fail(prefs->loadProblem());
    const ConversationArchive::ImportReport report = ConversationArchive::importFile(path);
    if (!report.ok())
        return fail(report.error);
    PreferenceStore::instance()->flush();
    const QString writeError = PreferenceStore::instance()->lastWriteError();
    if (!writeError.isEmpty())
        return fail(Texts::tr("the imported conversations could not be saved: %1").arg(writeError));
    out(Texts::tr("Imported %1 conversation(s), %2 of them as copies under new ids.\n")
            .arg(report.added + report.copied)
            .arg(report.copied));
    return 0;
}
} // namespace

void CommandLineRunner::nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("quillmate"));
    QCoreApplication::setOrganizationName(QStringLiteral("quillmate"));
}

int CommandLineRunner::run(QCoreApplication &app)
{
    nameApplication();
    const SettingsLoadResult loaded = loadSettings(app.arguments());
    if (!loaded.settings)
        return fail(loaded.error, 2);
    UiLanguage::install(app, UiLanguage::localeFor(loaded.settings->language));
    if (!loaded.verb)
        return fail(QStringLiteral("no command given"), 2);
    Settings::setCurrent(*loaded.settings);
    PreferenceStore *prefs = PreferenceStore::instance();
    const QString realPath = prefs->filePath();
    // A verb that only reads works on a private copy: loading a store tidies its folder (removes
    // temporary files, sets an unreadable file aside), which must never happen under an open
    // window that is writing.
    QTemporaryDir scratch;
    std::unique_ptr<PreferenceStore> copy;
    if (loaded.verb->kind != CommandLineVerb::Kind::Import) {
        const QString path = scratch.filePath(QString::fromLatin1(PreferenceStore::kFileName));
        if (QFileInfo::exists(realPath) && !QFile::copy(realPath, path))
            return fail(Texts::tr("the saved conversations in %1 cannot be read").arg(realPath));
        copy = std::make_unique<PreferenceStore>(path);
        PreferenceStore::setInstance(copy.get());
        prefs = copy.get();
    }
    const auto forget = qScopeGuard([&copy] {
        if (copy)
            PreferenceStore::setInstance(nullptr);
    });
    if (copy) {
        prefs->ensureLoaded();
        if (!prefs->loadProblem().isEmpty())
            return fail(Texts::tr("the saved conversations in %1 cannot be read").arg(realPath));
    }
    int code = 1;
    switch (loaded.verb->kind) {
    case CommandLineVerb::Kind::ListSessions:
        code = listSessions();
        break;
    case CommandLineVerb::Kind::Export:
        code = exportOne(*loaded.verb);
        break;
    case CommandLineVerb::Kind::ExportAll:
        code = exportAll(*loaded.verb);
        break;
    case CommandLineVerb::Kind::Import:
        code = importFile(*loaded.verb);
        break;
    }
    std::fflush(stdout);
    prefs->flush();
    return code;
}
