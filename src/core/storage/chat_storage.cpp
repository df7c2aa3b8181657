#include "chat_storage.h"

#include "base/logging.h"
#include "storage/backups.h"
#include "storage/lazy_string.h"
#include "storage/preference_store.h"
#include "storage/session_index.h"
#include "storage/stored_text.h"

#include <QFuture>
#include <QPromise>
#include <QThread>

#include <QCoroFuture>

#include <memory>

namespace {
const QString kAllSessions = QString::fromLatin1(ChatStorage::kAllSessions);
} // namespace

QString ChatStorage::documentKey(const QString &sessionId)
{
    return QStringLiteral("session_") + sessionId;
}

QString ChatStorage::customTitleKey(const QString &sessionId)
{
    return QStringLiteral("custom_title_") + sessionId;
}

QString ChatStorage::preferredTitle(const QString &customTitle, const QString &storedTitle)
{
    return customTitle.isEmpty() ? storedTitle : customTitle;
}

QString ChatStorage::titleOf(const QString &sessionId, const QString &storedTitle)
{
    return preferredTitle(PreferenceStore::instance()->getString(customTitleKey(sessionId)).value_or(QString()),
                          storedTitle);
}

std::string ChatStorage::sessionDocument(const ChatMessages &messages, const QString &title)
{
    return SessionDocument::toJson(messages, title);
}

QCoro::Task<> ChatStorage::saveSession(QString sessionId, ChatMessages messages, QString title)
{
    PreferenceStore *prefs = PreferenceStore::instance();
    // The document is made from this snapshot by the store's writer, off the UI thread; a read of
    // the key makes it on demand. The list is shared, not copied, until the conversation changes.
    // Document and list go in one batch: a write never holds a document the list does not name.
    PreferenceStore::Batch batch;
    const SessionIndexEntry entry { title, SessionIndex::now(), int(messages.size()) };
    SessionIndex::of(prefs)->put(batch, sessionId, entry);
    batch.setLazyString(documentKey(sessionId),
                        std::make_shared<const LazyString>(
                            [messages = std::move(messages), title = std::move(title)] {
                                return SessionDocument::toJson(messages, title);
                            }));
    // Appends to a listed session (nearly every save) leave the list alone without copying it.
    if (!prefs->stringListContains(kAllSessions, sessionId)) {
        QStringList all = prefs->getStringList(kAllSessions).value_or(QStringList {});
        all.append(sessionId);
        batch.setStringList(kAllSessions, all);
    }
    prefs->apply(std::move(batch));
    co_return;
}

QCoro::Task<ChatMessages> ChatStorage::loadSession(QString sessionId)
{
    const std::optional<QString> text = PreferenceStore::instance()->getString(documentKey(sessionId));
    if (!text)
        co_return ChatMessages {};
    co_return SessionDocument::fromJson(*text).messages;
}

namespace {
// What the worker hands back: the document, or why it could not be read.
struct OpenedDocument
{
    SessionDocument document;
    QString error;
    bool fileChanged = false; // the document's bytes in the file were changed by another program
};
} // namespace

QCoro::Task<SessionDocument> ChatStorage::openSession(QString sessionId)
{
    // A document read from a file another program has changed since is read again, once, from
    // the file as it is now.
    for (int attempt = 0;; ++attempt) {
        std::optional<SessionDocument> document = co_await openDocument(sessionId);
        if (document)
            co_return std::move(*document);
        if (attempt > 0 || !PreferenceStore::instance()->reloadChangedFile())
            throw ChatStorageError("the saved data was changed by another program");
    }
}

QCoro::Task<std::optional<SessionDocument>> ChatStorage::openDocument(QString sessionId)
{
    // A snapshot of the stored text: the worker reads it while the UI thread goes on writing.
    std::optional<StoredText> text = PreferenceStore::instance()->getStoredText(documentKey(sessionId));
    if (!text) {
        SessionDocument none;
        none.title = QStringLiteral("New Chat");
        co_return none;
    }
    auto promise = std::make_shared<QPromise<OpenedDocument>>();
    QFuture<OpenedDocument> future = promise->future();
    promise->start();
    QThread *worker = QThread::create([promise, stored = std::move(*text)] {
        OpenedDocument opened;
        try {
            const std::string &text = stored.text();
            opened.fileChanged = stored.readFailed();
            if (!opened.fileChanged)
                opened.document = SessionDocument::fromUtf8(text);
        } catch (const SessionDocumentError &error) {
            opened.error = QString::fromUtf8(error.what());
        }
        promise->addResult(std::move(opened));
        promise->finish();
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    OpenedDocument opened = co_await future;
    if (opened.fileChanged)
        co_return std::nullopt;
    if (!opened.error.isEmpty())
        throw ChatStorageError(opened.error.toStdString());
    co_return std::move(opened.document);
}

QCoro::Task<QStringList> ChatStorage::getAllSessions()
{
    co_return PreferenceStore::instance()->getStringList(kAllSessions).value_or(QStringList {});
}

QCoro::Task<QString> ChatStorage::getSessionTitle(QString sessionId)
{
    const std::optional<QString> text = PreferenceStore::instance()->getString(documentKey(sessionId));
    if (!text)
        co_return QStringLiteral("New Chat");
    co_return SessionDocument::fromJson(*text).title;
}

QCoro::Task<> ChatStorage::clearSession(QString sessionId)
{
    PreferenceStore *prefs = PreferenceStore::instance();
    // A conversation removed by mistake can come back from this copy.
    const Backups::Result backup = Backups(prefs).snapshot(QStringLiteral("clear"));
    if (!backup.ok())
        qCWarning(lcStorage).noquote() << "Clearing a session without a backup:" << backup.error;
    QStringList all = prefs->getStringList(kAllSessions).value_or(QStringList {});
    all.removeOne(sessionId);
    PreferenceStore::Batch batch;
    batch.remove(documentKey(sessionId)).setStringList(kAllSessions, all);
    // A cleared session leaves nothing of itself behind: its entry, its own title, its pin.
    if (SessionIndex *index = SessionIndex::of(prefs); index->entry(sessionId))
        index->drop(batch, sessionId);
    batch.remove(customTitleKey(sessionId));
    const QString pinnedKey = QString::fromLatin1(kPinnedSessions);
    if (std::optional<QStringList> pinned = prefs->getStringList(pinnedKey); pinned && pinned->removeAll(sessionId))
        batch.setStringList(pinnedKey, *pinned);
    prefs->apply(std::move(batch));
    co_return;
}

void ChatStorage::addSessions(const QList<StoredSession> &sessions, PreferenceStore::Batch with)
{
    PreferenceStore *prefs = PreferenceStore::instance();
    PreferenceStore::Batch batch = std::move(with);
    QStringList all = prefs->getStringList(kAllSessions).value_or(QStringList {});
    for (const StoredSession &session : sessions) {
        batch.setString(documentKey(session.id),
                        QString::fromStdString(SessionDocument::toJson(session.messages, session.title)));
        const SessionIndexEntry entry { session.title, SessionIndex::now(), int(session.messages.size()) };
        SessionIndex::of(prefs)->put(batch, session.id, entry);
        if (!all.contains(session.id))
            all.append(session.id);
    }
    batch.setStringList(kAllSessions, all);
    prefs->apply(std::move(batch));
}
