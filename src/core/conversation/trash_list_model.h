#pragma once

#include "conversation/session_trash.h"

#include <QAbstractListModel>
#include <QList>

// The deleted conversations for the drawer's "Trash", most recently deleted first.
class TrashListModel : public QAbstractListModel
{
    Q_OBJECT
    /// Number of deleted conversations kept.
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        SessionIdRole = Qt::UserRole + 1, ///< the session identifier
        TitleRole,                        ///< the title the drawer showed
        DeletedAtRole,                    ///< ms since the epoch of the deletion
        DeletedDateRole,                  ///< the deletion date as the user reads it
    };
    Q_ENUM(Role)

    explicit TrashListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Reads the trash from the store again.
    void reload();

Q_SIGNALS:
    void countChanged();

private:
    QList<SessionTrash::Item> m_items;
};
