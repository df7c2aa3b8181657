// Run: QT_QPA_PLATFORM=offscreen QT_QUICK_CONTROLS_STYLE=Material bench_stream_answer
// Under Xvfb with the default renderer: bash scripts/headless.sh env QT_QPA_PLATFORM=xcb
// bench_stream_answer
//
// A long answer streaming into the chat screen while a 10,000-message conversation is open.
// The pieces are fed as fast as the live answer draws them: each update is the pieces that
// arrive at 500 a second during one drawing interval, then the drawing and the frame; the
// figures are the UI thread's CPU time per update, so waiting on the clock does not count.
#include "run_task.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/streaming_answer.h"
#include "storage/chat_storage.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

namespace {
constexpr int kMessages = 10000;
constexpr qsizetype kAnswerBytes = 400 * 1024;
constexpr int kEventsPerSecond = 500;
constexpr int kRedrawIntervalMs = 50; // the live answer's drawing interval
const QString kSessionId = QStringLiteral("1700000000000");

double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name(field);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double processCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

double mean(const std::vector<double> &values, size_t from, size_t to)
{
    if (to <= from)
        return 0;
    return std::accumulate(values.begin() + qsizetype(from), values.begin() + qsizetype(to), 0.0)
        / double(to - from);
}

ChatMessages conversation()
{
    ChatMessages out;
    out.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        if (i % 2 == 0) {
            out.append(ChatMessage::user(
                QStringLiteral("Question number %1: how does this work?").arg(i)));
        } else if (i % 3 == 0) {
            out.append(
                ChatMessage::bot(QStringLiteral("A plain answer %1.\nWith a second line.").arg(i)));
        } else {
            out.append(ChatMessage::markdown(
                QStringLiteral("## Answer %1\n\nSome **bold** and `code` text with a "
                               "[link](https://example.org).\n\n"
                               "- first point\n- second point\n\n```\nint x = %1;\n```")
                    .arg(i)));
        }
    }
    return out;
}

// About 400 KB of markdown: headings, paragraphs with links, code blocks with and without a
// language, tables, nested lists, quotes. The same text on every run.
QString longAnswer()
{
    QString out;
    for (int i = 0; out.size() < kAnswerBytes; ++i) {
        out += QStringLiteral(
            "## Section %1\n\nThis part explains step %1 in some detail, with **bold** words, "
            "`inline code` and a [reference](https://example.org/docs/%1). It goes on for "
            "a while so that the paragraph wraps over several lines in the bubble.\n\n")
                   .arg(i);
        switch (i % 5) {
        case 0:
            out += QStringLiteral("```cpp\n");
            for (int l = 0; l < 12; ++l)
                out += QStringLiteral("    int value%1_%2 = compute(%1, %2); // line %2\n")
                           .arg(i)
                           .arg(l);
            out += QStringLiteral("```\n\n");
            break;
        case 1:
            out += QStringLiteral("| Name | Kind | Size |\n|------|:----:|-----:|\n");
            for (int r = 0; r < 8; ++r)
                out += QStringLiteral("| item%1_%2 | `kind` | %3 |\n")
                           .arg(i)
                           .arg(r)
                           .arg(r * 17 + i);
            out += QStringLiteral("\n");
            break;
        case 2:
            out += QStringLiteral(
                "1. First point of %1\n2. Second point\n   - nested detail\n   - another detail\n"
                "3. Third point with a [link](https://example.com/%1)\n\n")
                       .arg(i);
            break;
        case 3:
            out += QStringLiteral(
                "> A quoted remark about section %1,\n> spread over two lines.\n\n")
                       .arg(i);
            break;
        default:
            out += QStringLiteral("```\nplain output %1\n\nmore output\n```\n\n").arg(i);
            break;
        }
    }
    return out;
}

struct Screen
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QObject *root = nullptr;
    ChatScreenState *state = nullptr;
    StreamingAnswer *answer = nullptr;

    Screen()
    {
        window = std::make_unique<QQuickWindow>();
        engine.addImportPath(QStringLiteral("qrc:/"));
        window->resize(1000, 760);
        QQmlComponent component(
            &engine, QUrl(QStringLiteral("qrc:/Quillmate/screens/ChatScreen.qml")));
        root = component.create();
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        auto *item = qobject_cast<QQuickItem *>(root);
        item->setParentItem(window->contentItem());
        item->setSize(window->size());
        state = root->property("chatState").value<ChatScreenState *>();
        answer = state->streamingAnswer();
        window->show();
        waitFrame();
        runTask(state->loadSession(kSessionId));
        settle(600);
    }
    ~Screen() { delete root; }

    void waitFrame()
    {
        QEventLoop loop;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        window->update();
        loop.exec();
    }
    void settle(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Returns once the live answer has drawn what was appended and that frame is on screen;
    // the UI thread's CPU time (ms) at the moment the rows changed goes to `drawnAt`.
    void waitDrawnAndShown(double *drawnAt)
    {
        QEventLoop loop;
        auto *model = answer->blocks();
        auto quit = [&loop, drawnAt] {
            *drawnAt = threadCpuMs();
            loop.quit();
        };
        const auto c1 = QObject::connect(model, &QAbstractItemModel::dataChanged, &loop, quit);
        const auto c2 = QObject::connect(model, &QAbstractItemModel::rowsInserted, &loop, quit);
        QTimer::singleShot(
            2000, &loop, [&loop] { loop.quit(); }); // pieces that changed nothing drawn
        loop.exec();
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        waitFrame();
    }
};

std::unique_ptr<TestEnv> g_env;

// Arg: bytes per piece. At 500 pieces a second one drawing interval brings 25 pieces: 16 bytes
// (a few tokens) is a fast model, 80 bytes five times that, 800 bytes the whole answer in a second.
void BM_StreamLongAnswer(benchmark::State &st)
{
    const int pieceSize = int(st.range(0));
    const QString text = longAnswer();
    const int piecesPerUpdate = kEventsPerSecond * kRedrawIntervalMs / 1000;
    for (auto _ : st) {
        Screen screen;
        const double rssBefore = statusMegabytes("VmRSS:");
        double rssPeak = rssBefore;
        std::vector<double> updateMs;
        std::vector<double>
            frameMs; // of which the frame: polish, sync and render after the rows changed
        screen.answer->begin(kSessionId);
        qsizetype at = 0;
        // The first piece is drawn at once; each later update waits for the drawing interval.
        screen.answer->append(kSessionId, text.mid(at, pieceSize));
        at += pieceSize;
        screen.waitFrame();
        while (at < text.size()) {
            const double start = threadCpuMs();
            for (int p = 0; p < piecesPerUpdate && at < text.size(); ++p, at += pieceSize)
                screen.answer->append(kSessionId, text.mid(at, pieceSize));
            double drawnAt = start;
            screen.waitDrawnAndShown(&drawnAt);
            const double end = threadCpuMs();
            updateMs.push_back(end - start);
            frameMs.push_back(end - drawnAt);
            rssPeak = std::max(rssPeak, statusMegabytes("VmRSS:"));
        }
        const size_t tenth = std::max<size_t>(1, updateMs.size() / 10);
        st.counters["updates"] = double(updateMs.size());
        st.counters["rows"] = screen.answer->blocks()->rowCount();
        st.counters["median_ms"] = percentile(updateMs, 0.5);
        st.counters["p99_ms"] = percentile(updateMs, 0.99);
        st.counters["max_ms"] = *std::max_element(updateMs.begin(), updateMs.end());
        st.counters["frame_median_ms"] = percentile(frameMs, 0.5);
        st.counters["last_vs_first_tenth"]
            = mean(updateMs, updateMs.size() - tenth, updateMs.size()) / mean(updateMs, 0, tenth);
        st.counters["rss_before_MB"] = rssBefore;
        st.counters["rss_peak_MB"] = rssPeak;
        st.counters["rss_goal_MB"]
            = 1.2 * rssBefore + 4.0 * double(text.size()) / (1024.0 * 1024.0);
        screen.answer->end(kSessionId);
    }
}
BENCHMARK(BM_StreamLongAnswer)
    ->Arg(16)
    ->Arg(80)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// From append() of an answer's first piece to the frame that shows it.
void BM_FirstPieceOnScreen(benchmark::State &st)
{
    Screen screen;
    std::vector<double> ms;
    for (auto _ : st) {
        screen.answer->begin(kSessionId);
        QElapsedTimer timer;
        timer.start();
        screen.answer->append(kSessionId, QStringLiteral("Sure, here is how it works"));
        QEventLoop loop;
        QObject::connect(
            screen.window.get(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsed = timer.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        st.SetIterationTime(elapsed / 1e3);
        screen.answer->end(kSessionId);
        screen.waitFrame();
    }
    st.counters["median_ms"] = percentile(ms, 0.5);
    st.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(BM_FirstPieceOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A slow stream: 5 pieces a second for 10 seconds, in real time. The process's CPU share.
void BM_SlowTrickleCpu(benchmark::State &st)
{
    Screen screen;
    const QString text = longAnswer();
    for (auto _ : st) {
        screen.answer->begin(kSessionId);
        qsizetype at = 0;
        QTimer feeder;
        feeder.setTimerType(Qt::PreciseTimer);
        feeder.setInterval(200);
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            screen.answer->append(kSessionId, text.mid(at, 40));
            at += 40;
        });
        const double cpuStart = processCpuMs();
        QElapsedTimer wall;
        wall.start();
        feeder.start();
        screen.settle(10000);
        feeder.stop();
        const double cpu = processCpuMs() - cpuStart;
        st.counters["cpu_percent"] = 100.0 * cpu / double(wall.elapsed());
        st.counters["pieces"] = double(at / 40);
        screen.answer->end(kSessionId);
    }
}
BENCHMARK(BM_SlowTrickleCpu)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QGuiApplication app(argc, argv);
    g_env = std::make_unique<TestEnv>();
    runTask(ChatStorage::saveSession(kSessionId, conversation(), QStringLiteral("Long session")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_env.reset();
    return 0;
}
