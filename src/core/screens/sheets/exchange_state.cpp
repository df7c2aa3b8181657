/*
 * Runs export, import and restore as coroutines and reports the outcome as text through tell().
 * The invokable actions hand their flow to run(), which also handles a failure. m_busy is the one
 * lock the flows share: each checks it first, holds it while a picker is open or the store is
 * changed, and clears it before reporting. This object may be destroyed during a co_await, so the
 * flows keep a QPointer to it and test that before using members again. After a successful import
 * or restore, reloadSessions() brings the chat screen in line with the store.
 */
#include "exchange_state.h"

#include "base/async.h"
#include "base/logging.h"
#include "exchange/conversation_archive.h"
#include "exchange/conversation_export.h"
#include "platform/deep_link_source.h"
#include "platform/file_picker.h"
#include "screens/chat/chat_screen_state.h"
#include "settings/known_secrets.h"
#include "storage/backups.h"
#include "storage/chat_storage.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// A file name from a conversation's title: letters, digits, spaces, '-' and '_' kept.
QString fileNameFrom(const QString &title, const QString &fallback)
{
    // Each run of other characters becomes a space, and simplified() then joins and trims the
    // spaces: "Plan: A/B?" gives "Plan A B". A title with nothing left takes the fallback. The cut
    // to 60 leaves out the extension, which the caller adds.
    QString name = title;
    // Without the Unicode option \w matches ASCII only, and a title written wholly in Cyrillic or
    // Chinese would be emptied.
    static const QRegularExpression unsafe(QStringLiteral("[^\\w \\-]+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    name.replace(unsafe, QStringLiteral(" "));
    name = name.simplified();
    return name.isEmpty() ? fallback : name.left(60);
}
} // namespace

ExchangeState::ExchangeState(QObject *parent) : QObject(parent), m_backups(new BackupListModel(this))
{
    // Without a link source there are no handed-over files, and the object works from the menu
    // alone.
    if (DeepLinkSource *links = DeepLinkSource::instance()) {
        connect(links, &DeepLinkSource::importRequested, this,
                [this](const QString &path) { run(importFile(path)); });
    }
}

void ExchangeState::setChatState(ChatScreenState *state)
{
    if (m_chatState == state)
        return;
    m_chatState = state;
    Q_EMIT chatStateChanged();
}

QStringList ExchangeState::formats() const
{
    // Each name has to be one that ConversationExport::formatFromName() knows, since the export
    // flow ends without a message on any other.
    return { QStringLiteral("md"), QStringLiteral("html"), QStringLiteral("json") };
}

void ExchangeState::tell(const QString &message)
{
    if (m_chatState)
        m_chatState->showNotice(message);
    Q_EMIT finished(message);
}

void ExchangeState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ExchangeState::run(QCoro::Task<> task)
{
    // A flow that fails midway does not reach its own setBusy(false). Clearing the flag here keeps
    // later actions from being turned away for good. The failure text goes through KeyMask before
    // it is shown.
    Async::start(std::move(task), this, [this](const QString &failure) {
        setBusy(false);
        tell(tr("That did not work: %1").arg(KeyMask::maskKnown(failure)));
    });
}

void ExchangeState::exportConversation(const QString &format)
{
    run(exportConversationFlow(format));
}

void ExchangeState::exportAll()
{
    run(exportAllFlow());
}

void ExchangeState::importConversations()
{
    run(importFlow());
}

void ExchangeState::loadBackups()
{
    // Listing does not take the busy flag, so the sheet can be filled while a job runs.
    m_backups->reset(Backups::current().list());
}

void ExchangeState::restoreBackup(const QString &path)
{
    run(restoreFlow(path));
}

QCoro::Task<> ExchangeState::exportConversationFlow(QString format)
{
    if (m_busy || !m_chatState || !FilePicker::instance())
        co_return;
    const auto chosen = ConversationExport::formatFromName(format);
    if (!chosen)
        co_return;
    QPointer<ExchangeState> self(this);
    const QString id = m_chatState->conversation()->sessionId();
    // Reads the stored conversation before the picker opens, so the file gets the conversation the
    // export was started on, even if the user switches to another one while choosing a place.
    auto conversation = ConversationArchive::readStored(id);
    if (!conversation || conversation->messages.isEmpty()) {
        tell(tr("This conversation has nothing to export yet."));
        co_return;
    }
    setBusy(true);
    const QString extension = ConversationExport::extension(*chosen);
    const QString suggested = fileNameFrom(conversation->title, id) + QLatin1Char('.') + extension;
    const QStringList extensions { extension };
    const std::optional<QString> path = co_await FilePicker::instance()->pickSaveLocation(suggested, extensions);
    if (!self)
        co_return;
    // Cleared before the test for a cancelled picker, so that dismissing the dialog does not leave
    // the actions blocked.
    setBusy(false);
    if (!path)
        co_return;
    const QString error = ConversationExport::writeFile(*conversation, *chosen, *path);
    // An empty error string means the file was written.
    tell(error.isEmpty() ? tr("Exported the conversation to %1.").arg(QFileInfo(*path).fileName()) : error);
}

QCoro::Task<> ExchangeState::exportAllFlow()
{
    if (m_busy || !FilePicker::instance())
        co_return;
    QPointer<ExchangeState> self(this);
    setBusy(true);
    const QString suggested = QStringLiteral("quillmate-conversations-%1.json")
                                  .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QStringList extensions { QStringLiteral("json") };
    const std::optional<QString> path = co_await FilePicker::instance()->pickSaveLocation(suggested, extensions);
    if (!self)
        co_return;
    setBusy(false);
    if (!path)
        co_return;
    // exportAll() fills this count, which %n shows and tr() uses to pick the plural form; %1 is
    // left for the file name.
    int written = 0;
    const QString error = ConversationArchive::exportAll(*path, &written);
    tell(error.isEmpty() ? tr("Exported %n conversation(s) to %1.", nullptr, written).arg(QFileInfo(*path).fileName())
                         : error);
}

QCoro::Task<> ExchangeState::importFlow()
{
    if (m_busy || !FilePicker::instance())
        co_return;
    QPointer<ExchangeState> self(this);
    setBusy(true);
    const QStringList extensions { QStringLiteral("json") };
    const std::optional<FilePicker::Picked> picked = co_await FilePicker::instance()->pickFile(extensions);
    if (!self)
        co_return;
    // importFile() takes the busy flag itself and refuses when it is already set, so it must be
    // cleared before the hand-over below.
    setBusy(false);
    if (!picked)
        co_return;
    co_await importFile(picked->path);
}

QCoro::Task<> ExchangeState::importFile(QString path)
{
    // Refuses aloud, unlike the menu's flows: a handed-over file can arrive during another job,
    // and the user would otherwise not learn that it was skipped.
    if (m_busy) {
        tell(tr("Quillmate is busy with another import or export; %1 was not imported.").arg(path));
        co_return;
    }
    QPointer<ExchangeState> self(this);
    setBusy(true);
    const ConversationArchive::ImportReport report = ConversationArchive::importFile(path);
    // An import needs only the session list read again; false leaves the conversation shown alone.
    if (report.ok())
        co_await reloadSessions(false);
    if (!self)
        co_return;
    setBusy(false);
    if (!report.ok()) {
        tell(report.error);
        co_return;
    }
    // Both kinds count as imported: 3 added and 2 copied read as 5 imported, 2 of them kept as
    // copies.
    const int total = report.added + report.copied;
    tell(report.copied ? tr("Imported %n conversation(s); %1 already here kept as copies.", nullptr, total).arg(report.copied)
                       : tr("Imported %n conversation(s).", nullptr, total));
}

QCoro::Task<> ExchangeState::restoreFlow(QString path)
{
    if (m_busy)
        co_return;
    QPointer<ExchangeState> self(this);
    setBusy(true);
    const Backups::Result result = Backups::current().restore(path);
    // A restore may have replaced or removed the conversation on screen, so true asks for that to
    // be reloaded too. After a failed restore nothing is reloaded.
    if (result.ok())
        co_await reloadSessions(true);
    if (!self)
        co_return;
    setBusy(false);
    tell(result.ok() ? tr("Restored the conversations of the backup.") : result.error);
}

QCoro::Task<> ExchangeState::reloadSessions(bool currentMayBeGone)
{
    if (!m_chatState)
        co_return;
    Conversation *conversation = m_chatState->conversation();
    // The conversation can go away at each co_await, independently of this object, so it has its
    // own guard. Past the first co_await only locals and the parameter are used, no members, so
    // the reload does not depend on this object still being there.
    QPointer<Conversation> guard(conversation);
    co_await conversation->loadAllSessions();
    if (!guard || !currentMayBeGone)
        co_return;
    conversation->sessions()->refreshTitles();
    // The store changed under the conversation shown: show it as the backup has it, or a new one.
    const QStringList ids = co_await ChatStorage::getAllSessions();
    if (!guard)
        co_return;
    if (ids.contains(conversation->sessionId()))
        co_await conversation->loadSession(conversation->sessionId());
    else
        co_await conversation->startNewSession();
}
