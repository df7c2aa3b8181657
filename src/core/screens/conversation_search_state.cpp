/*
 * Runs the conversation search on a pool thread and publishes its hits through one results model.
 * Each changed query raises a shared generation number; a non-blank one then hands a snapshot of
 * the sources to a worker and awaits the outcome. A run whose number is no longer the newest is
 * told to stop, and its outcome is dropped. The worker shares ownership of the counter, so it can
 * still read it after this object is gone.
 */
#include "conversation_search_state.h"

#include "base/async.h"
#include "storage/preference_store.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <QCoroFuture>

namespace {
using Outcome = std::optional<QList<SearchHit>>;

QFuture<Outcome> runOnWorker(QList<SearchSource> sources, QString query,
                             std::shared_ptr<std::atomic<quint64>> latest, quint64 generation)
{
    // A QPromise cannot be copied; holding it through a shared pointer keeps the lambda copyable.
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, sources = std::move(sources), query = std::move(query),
                                          latest = std::move(latest), generation] {
        promise->addResult(ConversationSearch::run(sources, query, [&latest, generation] {
            return latest->load() != generation;
        }));
        promise->finish();
    });
    return future;
}
} // namespace

ConversationSearchState::ConversationSearchState(QObject *parent)
    : QObject(parent), m_results(new SearchResultsModel(this))
{
}

ConversationSearchState::~ConversationSearchState()
{
    // A search still running stops at its next conversation.
    ++*m_generation;
}

void ConversationSearchState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    // Raised before the blank check, so clearing the query also outdates a running search: with 4
    // in flight, clearing makes it 5 and the late hits of 4 cannot refill the emptied list.
    const quint64 generation = ++*m_generation;
    if (query.trimmed().isEmpty()) {
        m_results->reset({});
        setIsSearching(false);
        Q_EMIT resultsReady();
        return;
    }
    setIsSearching(true);
    Async::start(search(query, generation));
}

QCoro::Task<> ConversationSearchState::search(QString query, quint64 generation)
{
    // The object may be destroyed during the await, so everything after it goes through this
    // guard.
    QPointer<ConversationSearchState> self(this);
    // The snapshot is taken here, on the UI thread, and costs no copy of any text.
    QList<SearchSource> sources = ConversationSearch::snapshot(*PreferenceStore::instance());
    QFuture<Outcome> future = runOnWorker(std::move(sources), query, m_generation, generation);
    const Outcome hits = co_await future;
    // The busy flag is left alone here, since the newer query has already set it.
    if (!self || !hits || self->m_generation->load() != generation)
        co_return; // a newer query took over
    self->m_results->reset(*hits);
    self->setIsSearching(false);
    Q_EMIT self->resultsReady();
}

void ConversationSearchState::setIsSearching(bool searching)
{
    if (searching == m_isSearching)
        return;
    m_isSearching = searching;
    Q_EMIT isSearchingChanged();
}
