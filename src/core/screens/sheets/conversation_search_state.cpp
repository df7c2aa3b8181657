#include "conversation_search_state.h"

#include "storage/preference_store.h"
#include "storage/session_folders.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace {
using Outcome = std::optional<QList<SearchHit>>;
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
    search();
}

void ConversationSearchState::setFolderId(const QString &folderId)
{
    if (folderId == m_folderId)
        return;
    m_folderId = folderId;
    Q_EMIT folderIdChanged();
    search();
}

void ConversationSearchState::search()
{
    const QString query = m_query;
    const quint64 generation = ++*m_generation;
    if (query.trimmed().isEmpty()) {
        m_results->reset({});
        setIsSearching(false);
        Q_EMIT resultsReady();
        return;
    }
    setIsSearching(true);
    startSearch(query, generation);
}

void ConversationSearchState::startSearch(const QString &query, quint64 generation)
{
    // The snapshot is taken here, on the UI thread, and costs no copy of any text.
    QList<SearchSource> sources = ConversationSearch::snapshot(*PreferenceStore::instance());
    if (!m_folderId.isEmpty()) {
        const SessionFolders::State folders = SessionFolders::read(PreferenceStore::instance());
        sources.removeIf([&](const SearchSource &source) { return folders.folderOf(source.sessionId) != m_folderId; });
    }
    QPointer<ConversationSearchState> self(this);
    QThreadPool::globalInstance()->start([self, sources = std::move(sources), query, latest = m_generation, generation] {
        Outcome hits = ConversationSearch::run(sources, query, [&latest, generation] {
            return latest->load() != generation;
        });
        if (!hits)
            return; // a newer query took over
        // Back on the UI thread through the application object, which outlives this state;
        // the state itself may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, hits = std::move(*hits), latest, generation]() mutable {
                if (self && latest->load() == generation)
                    self->showResults(std::move(hits));
            },
            Qt::QueuedConnection);
    });
}

void ConversationSearchState::showResults(QList<SearchHit> hits)
{
    m_results->reset(std::move(hits));
    setIsSearching(false);
    Q_EMIT resultsReady();
}

void ConversationSearchState::setIsSearching(bool searching)
{
    if (searching == m_isSearching)
        return;
    m_isSearching = searching;
    Q_EMIT isSearchingChanged();
}
