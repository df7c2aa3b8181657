/*
 * Applies the drawer's changes to stored conversations and folders, then brings the models up to
 * date. A change goes to the preference store first, directly or through SessionTrash and
 * SessionFolders, and the session list or the trash model rereads it afterwards. Deleting and
 * erasing first run the destructive action hook, which takes a backup unless it was replaced. Two
 * pieces of state serve the undos: the pair of identifiers left by deleting the shown session, and
 * the removed folders kept by their id.
 */
#include "session_library.h"

#include "base/async.h"
#include "base/logging.h"
#include "conversation/conversation.h"
#include "conversation/session_trash.h"
#include "storage/backups.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"

#include <QDateTime>

SessionLibrary::SessionLibrary(Conversation *conversation)
    : QObject(conversation), m_conversation(conversation), m_trash(new TrashListModel(this))
{
    // Deleting moves a conversation to the trash, and erasing ends it; a snapshot of the store
    // comes first either way, so even a wrong key press in the trash can be undone.
    m_beforeDestructive = [](const QString &reason) {
        // A failed snapshot is only logged. The hook returns nothing, so the deletion that called
        // it goes ahead.
        const Backups::Result backup = Backups::current().snapshot(reason);
        if (!backup.ok())
            qCWarning(lcStorage).noquote() << "No backup before" << reason << ":" << backup.error;
    };
}

// Replaces the snapshot hook that the constructor installs. An empty function turns the step off,
// because beforeDestructiveAction() tests it before the call.
void SessionLibrary::setBeforeDestructiveAction(DestructiveActionHook hook)
{
    m_beforeDestructive = std::move(hook);
}

void SessionLibrary::beforeDestructiveAction(const QString &reason) const
{
    if (m_beforeDestructive)
        m_beforeDestructive(reason);
}

void SessionLibrary::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 SessionLibrary::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

// Hands the stored list to the model again after sessions came or went; a missing list counts as
// empty. refreshTitles() would not do here, since it keeps the identifiers the model already has.
void SessionLibrary::relist()
{
    m_conversation->sessions()->setIds(
        PreferenceStore::instance()->getStringList(QString::fromLatin1(ChatStorage::kAllSessions)).value_or(QStringList {}));
}

void SessionLibrary::rename(const QString &sessionId, const QString &title)
{
    const QString trimmed = title.trimmed();
    PreferenceStore *store = PreferenceStore::instance();
    // A blank title removes the key instead of storing an empty text, so the session falls back to
    // its other titles.
    if (trimmed.isEmpty())
        store->remove(ChatStorage::customTitleKey(sessionId));
    else
        store->setString(ChatStorage::customTitleKey(sessionId), trimmed);
    m_conversation->sessions()->setCustomTitle(sessionId, trimmed);
}

void SessionLibrary::setPinned(const QString &sessionId, bool pinned)
{
    PreferenceStore *store = PreferenceStore::instance();
    const QString key = QString::fromLatin1(ChatStorage::kPinnedSessions);
    QStringList list = store->getStringList(key).value_or(QStringList {});
    // Taking the session out first keeps it in the list once and moves a repeated pin to the
    // front: pinning c in [a, b, c] gives [c, a, b], and unpinning it then gives [a, b].
    list.removeAll(sessionId);
    if (pinned)
        list.prepend(sessionId);
    store->setStringList(key, list);
    m_conversation->sessions()->refreshTitles();
}

void SessionLibrary::deleteSession(const QString &sessionId)
{
    PreferenceStore *store = PreferenceStore::instance();
    // Must be read before setSessionId() below changes the answer.
    const bool shown = sessionId == m_conversation->sessionId();
    beforeDestructiveAction(QStringLiteral("delete"));
    // When nothing was moved, the shown conversation, the lists and the undo state stay as they
    // are and no undo is offered.
    if (!SessionTrash::moveIn(store, sessionId, now())) {
        qCDebug(lcStorage) << "Nothing stored to delete";
        return;
    }
    if (shown) {
        // As after a clear: an empty conversation, stored once it gets a message.
        m_replacementId = Conversation::newSessionId();
        // Within the same millisecond the clock would give the deleted identifier back.
        if (m_replacementId.toLongLong() <= sessionId.toLongLong())
            m_replacementId = QString::number(sessionId.toLongLong() + 1);
        // undoDelete() compares this pair with the conversation on screen to decide whether to
        // reopen the deleted session.
        m_deletedShownId = sessionId;
        // The identifier changes before the messages are emptied, so the empty list belongs to the
        // new session and not to the deleted one.
        m_conversation->setSessionId(m_replacementId);
        m_conversation->replaceMessages({});
    }
    relist();
    m_trash->reload();
    // Emitted last, so a receiver finds both models already updated.
    Q_EMIT sessionDeleted(sessionId, tr("Conversation deleted"), tr("Undo"));
}

// Restores first, then reopens the session only if the replacement is still on screen, has no
// messages and is not in the stored list. Otherwise the user has moved on and the screen is left
// alone.
void SessionLibrary::undoDelete(const QString &sessionId)
{
    restore(sessionId);
    // Shown again when it was shown and nothing has happened in its place.
    if (sessionId == m_deletedShownId && m_conversation->sessionId() == m_replacementId
        && m_conversation->messageList().isEmpty()
        && !m_conversation->sessions()->ids().contains(m_replacementId)) {
        Async::start(m_conversation->loadSession(sessionId), this, [](const QString &failure) {
            qCWarning(lcStorage).noquote() << "Reopening a restored session failed:" << failure;
        });
    }
    // One undo uses up the pair, whether or not the session was reopened.
    m_deletedShownId.clear();
    m_replacementId.clear();
}

void SessionLibrary::restore(const QString &sessionId)
{
    if (!SessionTrash::restore(PreferenceStore::instance(), sessionId))
        return;
    relist();
    m_trash->reload();
}

void SessionLibrary::deleteForever(const QString &sessionId)
{
    beforeDestructiveAction(QStringLiteral("erase"));
    // Only the trash is reread: erasing takes nothing out of the list of stored sessions.
    if (SessionTrash::erase(PreferenceStore::instance(), sessionId))
        m_trash->reload();
}

void SessionLibrary::refreshTrash()
{
    m_trash->reload();
}

void SessionLibrary::purgeExpired()
{
    if (const int purged = SessionTrash::purge(PreferenceStore::instance(), now()); purged > 0)
        qCDebug(lcStorage) << "Purged" << purged << "deleted sessions from the trash";
    m_trash->reload();
}

QString SessionLibrary::createFolder(const QString &name)
{
    const auto folder = SessionFolders::create(PreferenceStore::instance(), name, now());
    if (!folder)
        return {};
    m_conversation->sessions()->refreshTitles();
    return folder->id;
}

bool SessionLibrary::renameFolder(const QString &folderId, const QString &name)
{
    if (!SessionFolders::rename(PreferenceStore::instance(), folderId, name))
        return false;
    m_conversation->sessions()->refreshTitles();
    return true;
}

bool SessionLibrary::folderNameTaken(const QString &name, const QString &exceptFolderId) const
{
    // A blank name is no folder's (the dialog asks this of its empty field when it is made).
    if (SessionFolders::cleanName(name).isEmpty())
        return false;
    // The name is compared in its cleaned form. A match with the excepted folder does not count,
    // so a folder being renamed may keep its own name.
    const SessionFolders::State state = SessionFolders::read(PreferenceStore::instance());
    const qsizetype at = state.indexOfName(SessionFolders::cleanName(name));
    return at >= 0 && state.folders.at(at).id != exceptFolderId;
}

void SessionLibrary::deleteFolder(const QString &folderId)
{
    const auto removed = SessionFolders::remove(PreferenceStore::instance(), folderId);
    if (!removed)
        return;
    // Kept before the signal goes out, so an undo called straight from a receiver already finds
    // it.
    m_deletedFolders.insert(folderId, *removed);
    m_conversation->sessions()->refreshTitles();
    Q_EMIT folderDeleted(folderId, tr("Folder deleted"), tr("Undo"));
}

void SessionLibrary::undoDeleteFolder(const QString &folderId)
{
    const auto removed = m_deletedFolders.constFind(folderId);
    if (removed == m_deletedFolders.constEnd())
        return;
    // The removed folder is read through the iterator, so it has to be restored before erase()
    // invalidates that iterator. With the entry gone, a second undo does nothing.
    SessionFolders::restore(PreferenceStore::instance(), *removed);
    m_deletedFolders.erase(removed);
    m_conversation->sessions()->refreshTitles();
}

void SessionLibrary::moveToFolder(const QString &sessionId, const QString &folderId)
{
    if (SessionFolders::assign(PreferenceStore::instance(), sessionId, folderId))
        m_conversation->sessions()->refreshTitles();
}
