/*
 * Shows the trash as a flat list for a view. It works on a copy taken by reload, so changes in the
 * store appear only after the next reload.
 */
#include "trash_list_model.h"

#include "storage/preference_store.h"

#include <QDateTime>
#include <QLocale>

TrashListModel::TrashListModel(QObject *parent) : QAbstractListModel(parent) { }

int TrashListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows in a flat list have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant TrashListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SessionTrash::Item &item = m_items.at(index.row());
    switch (role) {
    case SessionIdRole:
        return item.id;
    case TitleRole:
        return item.shownTitle().isEmpty() ? QStringLiteral("New Chat") : item.shownTitle();
    case DeletedAtRole:
        return item.deletedAtMs;
    case DeletedDateRole:
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(item.deletedAtMs), QLocale::ShortFormat);
    default:
        return {};
    }
}

QHash<int, QByteArray> TrashListModel::roleNames() const
{
    return { { SessionIdRole, "sessionId" },
             { TitleRole, "title" },
             { DeletedAtRole, "deletedAt" },
             { DeletedDateRole, "deletedDate" } };
}

void TrashListModel::reload()
{
    // The copy must change between begin and end, so that views drop their old indexes and read
    // every row anew.
    beginResetModel();
    m_items = SessionTrash::items(PreferenceStore::instance());
    endResetModel();
    Q_EMIT countChanged();
}
