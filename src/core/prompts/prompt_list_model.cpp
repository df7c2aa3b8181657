/*
 * Serves a flat list from two parallel lists, entries and favourite flags, matched by row number
 * and replaced together in reset().
 */
#include "prompt_list_model.h"

PromptListModel::PromptListModel(QObject *parent) : QAbstractListModel(parent) { }

int PromptListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant PromptListModel::data(const QModelIndex &index, int role) const
{
    // Stops an out-of-range row before the at() calls below, which need a valid one.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PromptEntry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return e.title;
    case PromptRole:
        return e.prompt;
    case CategoryRole:
        return e.category;
    case IsFavoriteRole:
        // Needs one flag per entry: the index check covers only the size of m_entries.
        return m_favorite.at(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> PromptListModel::roleNames() const
{
    return {
        { TitleRole, "title" },
        { PromptRole, "prompt" },
        { CategoryRole, "category" },
        { IsFavoriteRole, "isFavorite" },
    };
}

void PromptListModel::reset(PromptEntries entries, QList<bool> favorite)
{
    // Both lists change inside the reset, so views never pair new entries with old flags.
    beginResetModel();
    m_entries = std::move(entries);
    m_favorite = std::move(favorite);
    endResetModel();
}
