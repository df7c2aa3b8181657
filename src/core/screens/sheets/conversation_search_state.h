#pragma once

#include "screens/sheets/search_results_model.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// The search popup's view state: the query typed and the conversations it finds. Each query is
// searched on a worker thread over a snapshot of the stored conversations; a newer query stops
// an older one, whose results never show.
class ConversationSearchState : public QObject
{
    Q_OBJECT
    /// The text searched for; setting it starts a search (blank clears the results).
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    /// The conversations the latest finished search found, newest first.
    Q_PROPERTY(SearchResultsModel *results READ results CONSTANT)
    /// True while a search for the current query runs.
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    /// The folder the search is limited to ("" for every conversation); a change searches again.
    Q_PROPERTY(QString folderId READ folderId WRITE setFolderId NOTIFY folderIdChanged)

public:
    explicit ConversationSearchState(QObject *parent = nullptr);
    ~ConversationSearchState() override;

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    SearchResultsModel *results() const { return m_results; }
    bool isSearching() const { return m_isSearching; }
    QString folderId() const { return m_folderId; }
    void setFolderId(const QString &folderId);

Q_SIGNALS:
    void queryChanged();
    void isSearchingChanged();
    void folderIdChanged();
    /// The results of the current query have arrived.
    void resultsReady();

private:
    void search();
    void startSearch(const QString &query, quint64 generation);
    void showResults(QList<SearchHit> hits);
    void setIsSearching(bool searching);

    QString m_query;
    QString m_folderId;
    SearchResultsModel *m_results = nullptr;
    bool m_isSearching = false;
    // Shared with the workers: a search whose number is no longer the latest stops.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
};
