// Search over 1,000 stored conversations of 50 messages (20 MB of pictures among them): the
// whole search as the worker runs it, the UI thread's share (the snapshot), and the round trip
// through the search popup's state from setting the query to the results arriving. Goal: a
// search returns within 100 ms.
#include "model/session_document.h"
#include "screens/sheets/conversation_search_state.h"
#include "search/conversation_search.h"
#include "storage/preference_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {
constexpr int kSessions = 1000;
constexpr int kMessagesPerSession = 50;
constexpr int kImages = 20;
constexpr int kImageBytes = 1024 * 1024; // 20 MB in all

ChatMessages sessionMessages(int session)
{
    ChatMessages list;
    // One picture in each of the first 20 sessions.
    const bool picture = session < kImages;
    for (int i = 0; i < kMessagesPerSession; ++i) {
        if (picture && i == 1) {
            list.append(ChatMessage::picture(QByteArray(kImageBytes, char('A' + (session % 26)))));
        } else if (i % 2 == 0) {
            list.append(ChatMessage::user(QStringLiteral("Question %1 of session %2: how does this work in Zürich?").arg(i).arg(session)));
        } else {
            list.append(ChatMessage::markdown(QStringLiteral("## Answer %1\n\nA reply of a few sentences, with **markdown**, "
                                                     "a list:\n- one\n- two\n\nand some more text to be realistic.").arg(i)));
        }
    }
    // A word found in one conversation only, near its end.
    if (session == kSessions / 2)
        list.append(ChatMessage::bot(QStringLiteral("The crème brûlée needs six yolks.")));
    return list;
}

// The store as the program finds it after a start: every document a plain stored string.
struct Library
{
    QTemporaryDir dir;
    PreferenceStore store { dir.filePath(QStringLiteral("shared_preferences.json")) };

    Library()
    {
        QStringList ids;
        PreferenceStore::Batch batch;
        for (int s = 0; s < kSessions; ++s) {
            const QString id = QString::number(1700000000000LL + s);
            batch.setString(QStringLiteral("session_") + id,
                            QString::fromStdString(SessionDocument::toJson(sessionMessages(s), QStringLiteral("Session %1").arg(s))));
            ids.append(id);
        }
        batch.setStringList(QStringLiteral("all_sessions"), ids);
        store.apply(std::move(batch));
    }
};

Library &library()
{
    static Library lib;
    return lib;
}

const char *const kQueries[] = { "CREME BRULEE", "zurich", "no such words anywhere" };

void searchOnWorker(benchmark::State &state)
{
    const QString query = QString::fromUtf8(kQueries[state.range(0)]);
    Library &lib = library();
    qsizetype hits = 0;
    for (auto _ : state) {
        const auto found = ConversationSearch::run(ConversationSearch::snapshot(lib.store), query);
        hits = found->size();
    }
    state.SetLabel(kQueries[state.range(0)]);
    state.counters["conversations_found"] = double(hits);
}
BENCHMARK(searchOnWorker)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void snapshotOnUiThread(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConversationSearch::snapshot(lib.store));
}
BENCHMARK(snapshotOnUiThread)->Unit(benchmark::kMicrosecond);

void popupRoundTrip(benchmark::State &state)
{
    Library &lib = library();
    PreferenceStore::setInstance(&lib.store);
    ConversationSearchState search;
    int n = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&search, &ConversationSearchState::resultsReady, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // A new query each time: alternating spellings of the same word.
        search.setQuery(++n % 2 ? QStringLiteral("Crème") : QStringLiteral("creme"));
        loop.exec();
        if (search.results()->rowCount() != 1)
            state.SkipWithError("the search did not find the one conversation");
    }
    PreferenceStore::setInstance(nullptr);
}
BENCHMARK(popupRoundTrip)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
