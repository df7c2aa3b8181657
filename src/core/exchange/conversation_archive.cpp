/*
 * Writes the stored conversations to one JSON archive and reads such archives back into the store.
 * Export goes from readAllStored through build to a file that is replaced as a whole. Import goes
 * from importFile through parse, which accepts or refuses the file as a unit, to
 * importConversations, which settles identifiers and folders in memory, takes a backup and only
 * then writes. The list of conversations and the list of folder names run in parallel from parse
 * onwards, matched by index.
 */
#include "conversation_archive.h"

#include "base/logging.h"
#include "conversation/conversation.h"
#include "conversation/session_ids.h"
#include "storage/backups.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"
#include "storage/session_folders.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

using nlohmann::ordered_json;

namespace {
// The texts the user reads here, under the context their translations are kept in.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(ConversationArchive)
};

// Identifiers become part of a store key: short, and letters, digits, '-' and '_' only.
bool isValidId(const std::string &id)
{
    // The pattern is compiled once and kept. An empty id and one of 65 characters both fail its
    // length limit.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return re.match(QString::fromStdString(id)).hasMatch();
}

// An absent member passes; null passes only where the caller allows it. The record must already be
// known to be an object, because find() on another type reports absence.
bool isOptionalString(const ordered_json &record, const char *member, bool nullAllowed = false)
{
    const auto it = record.find(member);
    return it == record.end() || it->is_string() || (nullAllowed && it->is_null());
}

// A record as the store keeps it: an object whose known members have their stored types.
QString messageProblem(const ordered_json &record)
{
    // The texts returned here are endings for "message 2 of conversation 1 ...", and an empty
    // string means the record is fine. This test has to come first, as the later ones look up
    // members.
    if (!record.is_object())
        return Texts::tr("is not an object");
    if (!isOptionalString(record, "role") || !isOptionalString(record, "viewMode"))
        return Texts::tr("has a role or view mode that is not text");
    if (!isOptionalString(record, "text", true))
        return Texts::tr("has a text that is not text");
    const auto image = record.find("image");
    if (image != record.end()) {
        // Unlike the text, a picture may not be null: it is either absent or a string.
        if (!image->is_string())
            return Texts::tr("has a picture that is not text");
        const QByteArray base64 = QByteArray::fromStdString(image->get<std::string>());
        // The flag makes decoding fail on a bad character, which Qt would skip by default. The
        // decoded bytes are dropped; only success matters.
        if (!QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors))
            return Texts::tr("has a picture that is not base64");
    }
    return {};
}

// The closing promise holds because parse and importFile use this before anything is written. Use
// it only on such paths.
QString refused(const QString &why)
{
    return Texts::tr("This file cannot be imported: %1. Nothing was changed.").arg(why);
}

// A clock identifier no stored, trashed or incoming conversation uses.
QString freshId(QSet<QString> *taken)
{
    const QString out = SessionIds::next(*taken);
    // Recorded at once, so that the next call in the same import knows this identifier is gone.
    taken->insert(out);
    return out;
}
} // namespace

std::optional<ConversationExport::Conversation> ConversationArchive::readStored(const QString &id)
{
    // A missing document and one that cannot be read give the same nullopt, so one damaged session
    // does not break off a whole export.
    const std::optional<QString> text = PreferenceStore::instance()->getString(ChatStorage::documentKey(id));
    if (!text)
        return std::nullopt;
    try {
        SessionDocument doc = SessionDocument::fromJson(*text);
        return ConversationExport::Conversation { id, ChatStorage::titleOf(id, doc.title), std::move(doc.messages) };
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QList<ConversationExport::Conversation> ConversationArchive::readAllStored(int *unreadable)
{
    QList<ConversationExport::Conversation> out;
    int skipped = 0;
    const QStringList ids = PreferenceStore::instance()
                                ->getStringList(QString::fromLatin1(ChatStorage::kAllSessions))
                                .value_or(QStringList {});
    // Goes through the session list in its order. An id on the list that has no document counts as
    // skipped too.
    for (const QString &id : ids) {
        if (auto conversation = readStored(id))
            out.append(std::move(*conversation));
        else
            ++skipped;
    }
    if (skipped)
        qCWarning(lcStorage) << "Left out" << skipped << "stored sessions that cannot be read";
    // Written even when it is zero, so the caller need not set it beforehand. Null means the
    // caller does not want the count.
    if (unreadable)
        *unreadable = skipped;
    return out;
}

// Works from its arguments alone and touches neither store nor disk. `folders` maps a conversation
// id to a folder name, not to a folder id.
QByteArray ConversationArchive::build(const QList<ConversationExport::Conversation> &conversations,
                                      const QDateTime &exportedAt, const QHash<QString, QString> &folders)
{
    ordered_json archive = ordered_json::object();
    // Format and version are set first and therefore stand at the top of the file; parse checks
    // them before the list.
    archive["format"] = kFormat;
    archive["version"] = kVersion;
    archive["exported_at"] = exportedAt.toUTC().toString(Qt::ISODate).toStdString();
    ordered_json list = ordered_json::array();
    for (const auto &c : conversations) {
        ordered_json object = ConversationExport::toJsonObject(c);
        // value() gives an empty string for an id that is not in the map, so a conversation
        // outside the folders gets no "folder" member.
        if (const QString folder = folders.value(c.id); !folder.isEmpty())
            object["folder"] = folder.toStdString();
        list.push_back(std::move(object));
    }
    archive["conversations"] = std::move(list);
    // Indents by two spaces and leaves non-ASCII text readable. With `replace`, invalid UTF-8
    // becomes the replacement character; the default would throw and lose the export.
    return QByteArray::fromStdString(archive.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n");
}

// Returns an empty string on success and the reason otherwise. An empty `folder` means all
// readable conversations.
QString ConversationArchive::exportAll(const QString &path, int *written, const QString &folder)
{
    // Read once and used both for the filter and for the names, so the two agree with each other.
    const SessionFolders::State state = SessionFolders::read(PreferenceStore::instance());
    QString folderId;
    if (!folder.isEmpty()) {
        const qsizetype at = state.indexOfName(SessionFolders::cleanName(folder));
        // An unknown folder ends the export before the target file is touched.
        if (at < 0)
            return Texts::tr("no folder is named %1").arg(folder);
        folderId = state.folders.at(at).id;
    }
    QList<ConversationExport::Conversation> conversations = readAllStored();
    // Compares folder ids, not names. Without a folder asked for, this step is skipped, since the
    // empty id would keep only what is in no folder.
    if (!folderId.isEmpty())
        conversations.removeIf([&](const ConversationExport::Conversation &c) { return state.folderOf(c.id) != folderId; });
    QHash<QString, QString> folders;
    for (const auto &c : conversations) {
        if (const QString name = state.folderNameOf(c.id); !name.isEmpty())
            folders.insert(c.id, name);
    }
    const QByteArray bytes = build(conversations, QDateTime::currentDateTimeUtc(), folders);
    QSaveFile file(path);
    // QSaveFile writes beside the target and swaps it in at commit(), so a failure leaves an
    // earlier archive as it was. The tests run left to right: a short write never reaches
    // commit().
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Texts::tr("%1 could not be written: %2").arg(path, file.errorString());
    // Set on success only; after an error the caller's value is unchanged.
    if (written)
        *written = int(conversations.size());
    return {};
}

// Stops at the first problem and describes it in `error`, which the caller has to check before
// using the lists.
ConversationArchive::Parsed ConversationArchive::parse(const QByteArray &bytes)
{
    Parsed out;
    // The last argument turns exceptions off: bad JSON yields a discarded value, tested on the
    // next line.
    const auto doc = ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        out.error = refused(Texts::tr("it is not JSON"));
        return out;
    }
    // Checked before the version, so that some other JSON file is called foreign and not outdated.
    const auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kFormat) {
        out.error = refused(Texts::tr("it is not a Quillmate archive"));
        return out;
    }
    const auto version = doc.find("version");
    // Only the exact version is accepted, older and newer ones alike being refused. It must be a
    // JSON integer, so a quoted number or one with a decimal point fails.
    if (version == doc.end() || !version->is_number_integer() || version->get<qint64>() != kVersion) {
        out.error = refused(Texts::tr("its version is not one this Quillmate reads (%1)").arg(kVersion));
        return out;
    }
    const auto list = doc.find("conversations");
    if (list == doc.end() || !list->is_array()) {
        out.error = refused(Texts::tr("it lacks its list of conversations"));
        return out;
    }
    int index = 0;
    for (const auto &c : *list) {
        // Raised before the checks so that messages count from one: the first entry is
        // "conversation 1".
        ++index;
        const auto id = c.is_object() ? c.find("id") : c.end();
        const auto title = c.is_object() ? c.find("title") : c.end();
        const auto messages = c.is_object() ? c.find("messages") : c.end();
        // The order of the tests matters: each iterator is compared with end() before it is
        // followed, and the type is known before the value is taken.
        if (!c.is_object() || id == c.end() || !id->is_string() || !isValidId(id->get<std::string>())
            || title == c.end() || !title->is_string() || messages == c.end() || !messages->is_array()) {
            out.error = refused(Texts::tr("conversation %1 lacks a valid id, title or message list").arg(index));
            out.conversations.clear();
            return out;
        }
        // The folder is optional, but a null is refused because it is not a string.
        const auto folder = c.find("folder");
        if (folder != c.end() && !folder->is_string()) {
            out.error = refused(Texts::tr("conversation %1 has a folder that is not text").arg(index));
            out.conversations.clear();
            out.folders.clear();
            return out;
        }
        // An entry is added for a conversation without a folder too, as an empty string. Skipping
        // it would shift the names after it onto the wrong conversations.
        out.folders.append(folder != c.end() ? SessionFolders::cleanName(QString::fromStdString(folder->get<std::string>()))
                                             : QString());
        ConversationExport::Conversation conversation { QString::fromStdString(id->get<std::string>()),
                                                        QString::fromStdString(title->get<std::string>()),
                                                        {} };
        int n = 0;
        for (const auto &record : *messages) {
            ++n;
            // Must come before ChatMessage::fromJson below, which then receives only records whose
            // checked members have the expected types.
            if (const QString problem = messageProblem(record); !problem.isEmpty()) {
                out.error = refused(Texts::tr("message %1 of conversation %2 %3").arg(n).arg(index).arg(problem));
                out.conversations.clear();
                out.folders.clear();
                return out;
            }
            conversation.messages.append(ChatMessage::fromJson(record));
        }
        out.conversations.append(std::move(conversation));
    }
    return out;
}

ConversationArchive::ImportReport ConversationArchive::importFile(const QString &path)
{
    ImportReport report;
    const QFileInfo info(path);
    // False for a directory as well as for a path that does not exist.
    if (!info.isFile()) {
        report.error = refused(Texts::tr("%1 is not a file").arg(path));
        return report;
    }
    // Looked at before reading, so that an oversized file is not loaded into memory. A file of
    // exactly kMaxBytes still passes.
    if (info.size() > kMaxBytes) {
        report.error = refused(Texts::tr("it is larger than %1 MB").arg(kMaxBytes / (1024 * 1024)));
        return report;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report.error = refused(file.errorString());
        return report;
    }
    Parsed parsed = parse(file.readAll());
    if (!parsed.error.isEmpty()) {
        report.error = parsed.error;
        return report;
    }
    // The conversations are moved, as they can hold large pictures and are not needed here again.
    return importConversations(std::move(parsed.conversations), parsed.folders);
}

// Plans the whole import on local copies, then takes the backup, then writes. Keep new steps that
// change the store behind the backup.
ConversationArchive::ImportReport ConversationArchive::importConversations(
    QList<ConversationExport::Conversation> conversations, const QStringList &folders)
{
    ImportReport report;
    PreferenceStore *prefs = PreferenceStore::instance();
    const QStringList stored = prefs->getStringList(QString::fromLatin1(ChatStorage::kAllSessions))
                                   .value_or(QStringList {});
    // Starts with the stored ids and grows with each imported one, so repeats inside the archive
    // are noticed too.
    QSet<QString> taken(stored.cbegin(), stored.cend());
    QList<ChatStorage::StoredSession> sessions;
    SessionFolders::State state = SessionFolders::read(prefs);
    bool foldersChanged = false;
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        auto &c = conversations[i];
        // A document under the key counts as taken even when the list lacks it.
        if (taken.contains(c.id) || prefs->containsKey(ChatStorage::documentKey(c.id))) {
            // The stored conversation keeps its id and the incoming one gives way. If an archive
            // holds "a" twice and the store has none, the first stays "a" and the second becomes a
            // copy: added 1, copied 1.
            c.id = freshId(&taken);
            ++report.copied;
        } else {
            taken.insert(c.id);
            ++report.added;
        }
        // Into the stored folder of that name, else into a new one at the end.
        if (const QString folder = folders.value(i); !folder.isEmpty()) {
            // value() returns an empty string past the end, so a shorter folder list just leaves
            // the remaining conversations without a folder.
            qsizetype at = state.indexOfName(folder);
            if (at < 0) {
                // The new folder joins `state` right away. Two conversations from an unknown
                // folder "Work" thus share one: the first creates it, the second finds it by name.
                state.folders.append({ SessionFolders::freshId(state, QDateTime::currentMSecsSinceEpoch()), folder });
                at = state.folders.size() - 1;
            }
            // Uses the id as settled above; before that step a copy would move the stored
            // conversation of the same id into this folder.
            state.assignments.insert(c.id, state.folders.at(at).id);
            foldersChanged = true;
        } else if (state.assignments.remove(c.id) > 0) {
            // A mapping left by a cleared session of the same id must not take it in.
            foldersChanged = true;
        }
        // The messages are moved out here, so `c` must not be read for them afterwards.
        sessions.append({ c.id, c.title, std::move(c.messages) });
    }
    // Taken while the folder changes and the new sessions exist only in local variables, so it
    // captures the store from before them.
    const Backups::Result backup = Backups(prefs).snapshot(QStringLiteral("import"));
    if (!backup.ok()) {
        // Clears the counts made in the loop, which would otherwise report conversations that were
        // not stored.
        report = {};
        report.error = Texts::tr("Nothing was imported: %1").arg(backup.error);
        return report;
    }
    // The folder changes travel in the batch that addSessions receives, so they are handed over
    // together with the sessions they refer to.
    PreferenceStore::Batch batch;
    if (foldersChanged)
        SessionFolders::write(batch, state);
    // The batch is moved away here; nothing more can be added to it afterwards.
    ChatStorage::addSessions(sessions, std::move(batch));
    qCInfo(lcStorage) << "Imported" << report.added << "conversations and" << report.copied << "copies";
    return report;
}
