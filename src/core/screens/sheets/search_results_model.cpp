/*
 * Presents the hits of a search as a flat list, by role for views and by row number for direct
 * callers. New results replace the old ones as a whole in reset(), between the calls that make
 * views drop what they knew of the earlier rows.
 */
#include "search_results_model.h"

SearchResultsModel::SearchResultsModel(QObject *parent) : QAbstractListModel(parent) { }

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    // Hits have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_hits.size());
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes of another model or past the end, since at() needs a row in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SearchHit &hit = m_hits.at(index.row());
    switch (role) {
    case SessionIdRole:
        return hit.sessionId;
    case Qt::DisplayRole:
    case TitleRole:
        return hit.title;
    case SnippetRole:
        return hit.snippet.text;
    case SnippetHtmlRole:
        return hit.snippet.html();
    case MatchCountRole:
        return hit.matchCount;
    case FirstMessageRole:
        return hit.firstMessage;
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const
{
    return {
        { SessionIdRole, "sessionId" }, { TitleRole, "title" },
        { SnippetRole, "snippet" },     { SnippetHtmlRole, "snippetHtml" },
        { MatchCountRole, "matchCount" }, { FirstMessageRole, "firstMessage" },
    };
}

QString SearchResultsModel::sessionIdAt(int row) const
{
    return row >= 0 && row < m_hits.size() ? m_hits.at(row).sessionId : QString();
}

int SearchResultsModel::firstMessageAt(int row) const
{
    return row >= 0 && row < m_hits.size() ? m_hits.at(row).firstMessage : -1;
}

void SearchResultsModel::reset(QList<SearchHit> hits)
{
    // Compared before the move overwrites the old list. Ten hits replaced by ten others reset the
    // model but emit no countChanged().
    const bool countChanges = hits.size() != m_hits.size();
    beginResetModel();
    m_hits = std::move(hits);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}
