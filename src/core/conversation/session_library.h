#pragma once

#include "conversation/trash_list_model.h"
#include "storage/session_folders.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class Conversation;

// What the drawer does to stored conversations besides opening them: renaming, pinning, deleting
// into the trash (with an undo), restoring from it and deleting for good, and keeping them in
// folders. The conversation shown is the Conversation this library belongs to.
class SessionLibrary : public QObject
{
    Q_OBJECT
    /// The deleted conversations, for the drawer's "Trash".
    Q_PROPERTY(TrashListModel *trash READ trash CONSTANT)
public:
    using Clock = std::function<qint64()>;
    using DestructiveActionHook = std::function<void(const QString &reason)>;

    explicit SessionLibrary(Conversation *conversation);

    TrashListModel *trash() const { return m_trash; }

    /// Called before a clear ("clear"), a delete ("delete") or a delete for good ("erase")
    /// changes the store; a no-op unless set.
    void setBeforeDestructiveAction(DestructiveActionHook hook);
    void beforeDestructiveAction(const QString &reason) const;
    /// The time deletions are stamped with and the trash is purged against (ms since the epoch).
    void setClock(Clock clock);

    /// Gives `sessionId` the title `title`; an empty or blank one brings back the stored title.
    Q_INVOKABLE void rename(const QString &sessionId, const QString &title);
    /// Pins a session to the top of the drawer (most recently pinned first), or unpins it.
    Q_INVOKABLE void setPinned(const QString &sessionId, bool pinned);
    /// Moves a session into the trash; the conversation shown starts afresh when it was that one.
    /// sessionDeleted() offers the undo.
    Q_INVOKABLE void deleteSession(const QString &sessionId);
    /// Puts a session just deleted back where it was, shown again if it was shown.
    Q_INVOKABLE void undoDelete(const QString &sessionId);
    /// Puts a deleted session back from the trash.
    Q_INVOKABLE void restore(const QString &sessionId);
    /// Removes a deleted session from the trash for good.
    Q_INVOKABLE void deleteForever(const QString &sessionId);
    /// Reads the trash again (the trash view opens).
    Q_INVOKABLE void refreshTrash();
    /// Removes the deleted sessions older than 30 days (start of the screen).
    void purgeExpired();

    /// Adds a folder at the end of the drawer's folders; its id, or "" when the name is blank or
    /// taken by another folder.
    Q_INVOKABLE QString createFolder(const QString &name);
    /// Renames a folder; false when the name is blank or taken by another folder.
    Q_INVOKABLE bool renameFolder(const QString &folderId, const QString &name);
    /// True when a folder other than `exceptFolderId` has the name `name` would be kept as.
    Q_INVOKABLE bool folderNameTaken(const QString &name, const QString &exceptFolderId = {}) const;
    /// Deletes a folder; its conversations go out of it, none is deleted. folderDeleted() offers
    /// the undo.
    Q_INVOKABLE void deleteFolder(const QString &folderId);
    /// Brings a folder just deleted back with its conversations.
    Q_INVOKABLE void undoDeleteFolder(const QString &folderId);
    /// Moves a conversation into a folder ("" takes it out of its folder).
    Q_INVOKABLE void moveToFolder(const QString &sessionId, const QString &folderId);

Q_SIGNALS:
    /// A session went into the trash: the view shows `notice` with an `action` that undoes it.
    void sessionDeleted(const QString &sessionId, const QString &notice, const QString &action);
    /// A folder was deleted: the view shows `notice` with an `action` that undoes it.
    void folderDeleted(const QString &folderId, const QString &notice, const QString &action);

private:
    qint64 now() const;
    void relist();

    Conversation *m_conversation;
    TrashListModel *m_trash;
    DestructiveActionHook m_beforeDestructive;
    Clock m_clock;
    // The session deleted while shown and the empty one that took its place.
    QString m_deletedShownId;
    QString m_replacementId;
    // Deleted folders, kept for their undo during this run.
    QHash<QString, SessionFolders::Removed> m_deletedFolders;
};
