#pragma once

#include "model/prompt_entry.h"

#include <QAbstractListModel>

// The cards of the quick-prompts sheet: the current category's entries, favourites first.
class PromptListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::UserRole + 1, ///< "prompt_title", shown in bold
        PromptRole,                   ///< the template text, placeholders unfilled
        CategoryRole,                 ///< "prompt_category"
        IsFavoriteRole,               ///< true when the title is a favourite (filled amber star)
    };
    Q_ENUM(Role)

    explicit PromptListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Replaces the rows (already filtered and ordered) and which of them are favourites.
    void reset(PromptEntries entries, QList<bool> favorite);
    const PromptEntry &entry(int row) const { return m_entries.at(row); }

private:
    PromptEntries m_entries;
    QList<bool> m_favorite;
};
