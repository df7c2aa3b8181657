// Run: QT_QPA_PLATFORM=offscreen QT_QUICK_CONTROLS_STYLE=Material bench_chat_screen
// Under Xvfb with the default renderer: bash scripts/headless.sh env QT_QPA_PLATFORM=xcb bench_chat_screen
#include "screens/chat/chat_screen_state.h"
#include "run_task.h"
#include "storage/chat_storage.h"
#include "test_env.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

namespace {
constexpr int kMessages = 10000;
constexpr int kImages = 20;
const QString kSessionId = QStringLiteral("1700000000000");

// "VmRSS" now, or "VmHWM" the peak so far, in MB.
double statusMegabytes(const char *field = "VmRSS:")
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
double rssMegabytes()
{
    return statusMegabytes();
}
double peakMegabytes()
{
    return statusMegabytes("VmHWM:");
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

std::string pictureBase64(int seed)
{
    QImage image(256, 256, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x + seed * 7) % 256, (y * 3) % 256, rng.bounded(64)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

ChatMessages conversation()
{
    ChatMessages out;
    out.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        if (i % (kMessages / kImages) == kMessages / kImages - 1) {
            out.append(ChatMessage::picture(QByteArray::fromStdString(pictureBase64(i))));
        } else if (i % 2 == 0) {
            out.append(ChatMessage::user(QStringLiteral("Question number %1: how does this work?").arg(i)));
        } else if (i % 3 == 0) {
            out.append(ChatMessage::bot(QStringLiteral("A plain answer %1.\nWith a second line.").arg(i)));
        } else {
            out.append(ChatMessage::markdown(QStringLiteral(
                    "## Answer %1\n\nSome **bold** and `code` text with a [link](https://example.org).\n\n"
                    "- first point\n- second point\n\n```\nint x = %1;\n```").arg(i)));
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
    QQuickItem *list = nullptr;

    Screen()
    {
        window = std::make_unique<QQuickWindow>();
        engine.addImportPath(QStringLiteral("qrc:/"));
        window->resize(1000, 760);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Quillmate/screens/ChatScreen.qml")));
        root = component.create();
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        auto *item = qobject_cast<QQuickItem *>(root);
        item->setParentItem(window->contentItem());
        item->setSize(window->size());
        state = root->property("chatState").value<ChatScreenState *>();
        list = root->findChild<QQuickItem *>(QStringLiteral("messageList"));
        window->show();
        waitFrame();
    }
    ~Screen() { delete root; }

    void waitFrame()
    {
        QEventLoop loop;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        window->update();
        loop.exec();
    }
    int liveBubbles() const
    {
        int n = 0;
        for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems())
            n += child->isVisible() ? 1 : 0;
        return n;
    }
};

std::unique_ptr<TestEnv> g_env;

void BM_OpenSession10k(benchmark::State &st)
{
    for (auto _ : st) {
        st.PauseTiming();
        Screen screen;
        st.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        runTask(screen.state->loadSession(kSessionId));
        screen.waitFrame();
        st.SetIterationTime(timer.nsecsElapsed() / 1e9);
        st.counters["count"] = screen.list->property("count").toInt();
        st.counters["rss_MB"] = rssMegabytes();
        st.counters["peak_MB"] = peakMegabytes();
    }
}
BENCHMARK(BM_OpenSession10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolls from top to bottom in steps of Arg percent of the view's height, one frame a step;
// each frame is timed from the change of contentY to its swap.
void BM_ScrollEndToEnd(benchmark::State &st)
{
    Screen screen;
    runTask(screen.state->loadSession(kSessionId));
    screen.waitFrame();
    const double step = double(st.range(0)) / 100.0;
    int maxLive = 0;
    std::vector<double> frameMs;
    for (auto _ : st) {
        QMetaObject::invokeMethod(screen.list, "positionViewAtBeginning");
        screen.waitFrame();
        const double height = screen.list->height();
        QElapsedTimer frame;
        while (!screen.list->property("atYEnd").toBool()) {
            frame.start();
            screen.list->setProperty("contentY", screen.list->property("contentY").toDouble() + height * step);
            screen.waitFrame();
            frameMs.push_back(frame.nsecsElapsed() / 1e6);
            maxLive = std::max(maxLive, screen.liveBubbles());
        }
    }
    st.counters["max_live_bubbles"] = maxLive;
    st.counters["frames"] = double(frameMs.size());
    st.counters["median_frame_ms"] = percentile(frameMs, 0.5);
    st.counters["p99_frame_ms"] = percentile(frameMs, 0.99);
    st.counters["rss_MB"] = rssMegabytes();
    st.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_ScrollEndToEnd)->Arg(25)->Arg(90)->Unit(benchmark::kMillisecond)->Iterations(1);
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
