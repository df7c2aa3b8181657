#pragma once

#include "storage/session_folders.h"
#include "storage/session_index.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <vector>

// The stored sessions for the drawer: pinned ones first (most recently pinned on top), then the
// rest newest first by their last activity (a session without one by its identifier, its start
// time). Titles, times and counts come from the session index, never from the documents; a title
// the user gave wins over all, then a title given in this run (the first user text, an opened
// session), then the stored one. A store without index entries for some sessions shows them as
// "New Chat" until the index has read their documents off the UI thread.
//
// With folders, each folder is a row of its own (in the folders' order) followed by its sessions
// (pinned first, then newest), unless it is collapsed; the sessions in no folder come last. A
// store without folders lists its sessions only, as before.
class SessionListModel : public QAbstractListModel
{
    Q_OBJECT
    /// Number of stored sessions (folder rows and collapsed folders do not change it).
    Q_PROPERTY(int count READ sessionCount NOTIFY countChanged)
    /// The stored session identifiers, in the store's order.
    Q_PROPERTY(QStringList ids READ ids NOTIFY countChanged)
    /// The folders, in order: [{"folderId": ..., "name": ..., "count": n}] (for "Move to folder").
    Q_PROPERTY(QVariantList folders READ folders NOTIFY foldersChanged)
public:
    enum Role {
        SessionIdRole = Qt::UserRole + 1, ///< the session identifier
        TitleRole,                        ///< the title shown ("New Chat" until one is known)
        PinnedRole,                       ///< true when the user pinned the session
        CurrentRole,                      ///< true for the session shown
        CustomTitleRole,                  ///< the title the user gave ("" when none)
        MessageCountRole,                 ///< stored messages
        LastActivityRole,                 ///< ms since the epoch of the latest save (0 unknown)
        IsFolderRole,                     ///< true for a folder's own row
        FolderIdRole,                     ///< the folder of the row ("" for a session in none)
        FolderNameRole,                   ///< that folder's name ("" for none)
        FolderCountRole,                  ///< a folder row: the conversations in it
        CollapsedRole,                    ///< a folder row: its conversations are hidden
    };
    Q_ENUM(Role)

    static constexpr const char *kUntitled = "New Chat";

    explicit SessionListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QStringList ids() const { return m_ids; }
    int sessionCount() const { return m_sessionCount; }
    QVariantList folders() const;
    /// Lists `ids` (the store's order), reading titles, pins and times from the store.
    void setIds(const QStringList &ids);
    /// The identifiers in the order the drawer shows them.
    QStringList shownIds() const;
    /// The drawer's order of `ids`: `pinned` (in its order) first, then newest activity first.
    static QStringList displayOrder(const QStringList &ids, const QStringList &pinned,
                                    const SessionIndex::Entries &entries);
    /// displayOrder() within each folder of `folders`: per folder (in order) its sessions, then
    /// the sessions in none under the folder id "".
    static QList<QPair<QString, QStringList>> groupedOrder(const QStringList &ids, const QStringList &pinned,
                                                            const SessionIndex::Entries &entries,
                                                            const SessionFolders::State &folders);

    /// True when this run gave the session a title.
    bool hasKnownTitle(const QString &id) const { return m_known.contains(id); }
    /// The title this run gave the session ("" when none).
    QString knownTitle(const QString &id) const { return m_known.value(id); }
    void setKnownTitle(const QString &id, const QString &title);
    /// The title shown for `id` (TitleRole), also for a session not listed.
    QString shownTitle(const QString &id) const;

    /// Shows the title the user gave `id` ("" for none) without reading the store.
    void setCustomTitle(const QString &id, const QString &title);

    /// Marks the session shown (CurrentRole).
    void setCurrentId(const QString &id);
    QString currentId() const { return m_currentId; }

    /// Reads order, titles and pins from the store again (the drawer opens, a pin changed).
    Q_INVOKABLE void refreshTitles();
    /// The row of `id` in the drawer's order (-1 when not listed or in a collapsed folder).
    Q_INVOKABLE int rowOf(const QString &id) const { return m_rowOf.value(id, -1); }
    /// The row of a folder (-1 when there is none).
    Q_INVOKABLE int rowOfFolder(const QString &folderId) const { return m_folderRowOf.value(folderId, -1); }
    /// Hides or shows a folder's conversations, kept for the next start.
    Q_INVOKABLE void setCollapsed(const QString &folderId, bool collapsed);
    /// The folder `sessionId` is in ("" for none).
    Q_INVOKABLE QString folderOf(const QString &sessionId) const { return m_folders.folderOf(sessionId); }

Q_SIGNALS:
    void countChanged();
    void foldersChanged();

private:
    struct Row
    {
        QString id;
        QString customTitle;
        SessionIndexEntry entry;
        bool pinned = false;
        bool indexed = false;
        bool isFolder = false;
        QString folderId;
        QString folderName;
        int folderCount = 0;
    };
    void rebuildRows();
    void watchIndex(SessionIndex *sessionIndex);
    void rowChanged(const QString &id, const QList<int> &roles);

    QStringList m_ids;
    std::vector<Row> m_rows;
    QHash<QString, int> m_rowOf;
    QHash<QString, int> m_folderRowOf;
    SessionFolders::State m_folders;
    // The closed folders of m_folders, for lookups.
    QSet<QString> m_collapsed;
    int m_sessionCount = 0;
    QHash<QString, QString> m_known;
    QString m_currentId;
    QPointer<SessionIndex> m_index;
};
