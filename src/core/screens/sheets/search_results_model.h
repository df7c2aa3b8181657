#pragma once

#include "search/conversation_search.h"

#include <QAbstractListModel>

// The conversations a search found, for the search popup's list.
class SearchResultsModel : public QAbstractListModel
{
    Q_OBJECT
    /// Number of conversations found.
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        SessionIdRole = Qt::UserRole + 1, ///< the conversation's session identifier
        TitleRole,                        ///< its title (the custom one when set)
        SnippetRole,                      ///< about 80 characters around the first match, one line
        SnippetHtmlRole,                  ///< the same as rich text, the match in bold
        MatchCountRole,                   ///< matches in the title and the message texts
        FirstMessageRole,                 ///< row of the first matching message, -1: title only
    };
    Q_ENUM(Role)

    explicit SearchResultsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The session of result `row` ("" when there is no such row).
    Q_INVOKABLE QString sessionIdAt(int row) const;
    /// The first matching message of result `row` (-1: only the title matched, or no such row).
    Q_INVOKABLE int firstMessageAt(int row) const;

    const QList<SearchHit> &hits() const { return m_hits; }
    void reset(QList<SearchHit> hits);

Q_SIGNALS:
    void countChanged();

private:
    QList<SearchHit> m_hits;
};
