#pragma once

#include "storage/session_index.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <vector>

// The stored sessions for the drawer: pinned ones first (most recently pinned on top), then the
// rest newest first by their last activity (a session without one by its identifier, its start
// time). Titles, times and counts come from the session index, never from the documents; a title
// the user gave wins over all, then a title given in this run (the first user text, an opened
// session), then the stored one. A store without index entries for some sessions shows them as
// "New Chat" until the index has read their documents off the UI thread.
class SessionListModel : public QAbstractListModel
{
    Q_OBJECT
    /// Number of stored sessions.
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    /// The stored session identifiers, in the store's order.
    Q_PROPERTY(QStringList ids READ ids NOTIFY countChanged)
public:
    enum Role {
        SessionIdRole = Qt::UserRole + 1, ///< the session identifier
        TitleRole,                        ///< the title shown ("New Chat" until one is known)
        PinnedRole,                       ///< true when the user pinned the session
        CurrentRole,                      ///< true for the session shown
        CustomTitleRole,                  ///< the title the user gave ("" when none)
        MessageCountRole,                 ///< stored messages
        LastActivityRole,                 ///< ms since the epoch of the latest save (0 unknown)
    };
    Q_ENUM(Role)

    static constexpr const char *kUntitled = "New Chat";

    explicit SessionListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QStringList ids() const { return m_ids; }
    /// Lists `ids` (the store's order), reading titles, pins and times from the store.
    void setIds(const QStringList &ids);
    /// The identifiers in the order the drawer shows them.
    QStringList shownIds() const;
    /// The drawer's order of `ids`: `pinned` (in its order) first, then newest activity first.
    static QStringList displayOrder(const QStringList &ids, const QStringList &pinned,
                                    const SessionIndex::Entries &entries);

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
    /// The row of `id` in the drawer's order (-1 when not listed).
    Q_INVOKABLE int rowOf(const QString &id) const { return m_rowOf.value(id, -1); }

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        QString id;
        QString customTitle;
        SessionIndexEntry entry;
        bool pinned = false;
        bool indexed = false;
    };
    void rebuildRows();
    void watchIndex(SessionIndex *sessionIndex);
    void rowChanged(const QString &id, const QList<int> &roles);

    QStringList m_ids;
    std::vector<Row> m_rows;
    QHash<QString, int> m_rowOf;
    QHash<QString, QString> m_known;
    QString m_currentId;
    QPointer<SessionIndex> m_index;
};
