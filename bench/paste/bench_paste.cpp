// Run: QT_QPA_PLATFORM=offscreen QT_QUICK_CONTROLS_STYLE=Material bench_paste
// Under Xvfb with the default renderer: bash scripts/headless.sh env QT_QPA_PLATFORM=xcb bench_paste
//
// The text goes on the system clipboard and Ctrl+V goes to the window, as a user pastes; a
// 1 ms timer on the UI thread measures the longest gap between its ticks (the longest time the
// thread did not come back to its event loop) from the key press until the frame showing the
// result has been swapped and the loop has idled a little.
#include "platform/clipboard.h"
#include "platform/system_clipboard.h"
#include "screens/chat/chat_screen_state.h"
#include "test_env.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

namespace {
// Idle time after the frame, so that work queued by the paste (layout, bindings, accessibility)
// is caught too.
constexpr int kSettleMs = 60;
constexpr int kTypedAfter = 20;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Text as people paste it: lines of source code and log output of varying length.
QString pastedText(int bytes)
{
    static const char *const lines[] = {
        "2026-12-18 06:40:12.331 INFO  [worker-3] request finished in 12 ms, status 200, path /v1/items",
        "    for (const auto &item : items) { total += item.price * item.quantity; }",
        "",
        "def handle(event):  # the handler gets every event once",
        "Traceback (most recent call last): File \"main.py\", line 42, in <module>",
        "    return sorted(values, key=lambda v: (v.kind, -v.score))[:limit]",
        "ERROR connection reset by peer while reading the response body after 3 retries",
    };
    QString out;
    out.reserve(bytes);
    int i = 0;
    while (out.size() < bytes) {
        out += QLatin1String(lines[i % std::size(lines)]);
        out += QLatin1Char('\n');
        ++i;
    }
    out.truncate(bytes);
    return out;
}

// Measures the longest stretch the UI thread spends away from its event loop.
class Watchdog
{
public:
    Watchdog()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longestNs = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopMs()
    {
        tick();
        m_timer.stop();
        return double(m_longestNs) / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestNs = 0;
};

struct Screen
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QObject *root = nullptr;
    ChatScreenState *state = nullptr;
    QQuickItem *input = nullptr;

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
        input = root->findChild<QQuickItem *>(QStringLiteral("messageInput"));
        if (!input)
            qFatal("no message field");
        window->show();
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window.get()))
            qFatal("the window never became active");
        input->forceActiveFocus();
        settle();
    }
    ~Screen() { delete root; }

    // Until a frame has been swapped after the action, then kSettleMs of idling.
    void settle()
    {
        QEventLoop loop;
        bool swapped = false;
        auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, [&] {
            if (!swapped) {
                swapped = true;
                QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
            }
        });
        window->update();
        loop.exec();
        QObject::disconnect(connection);
    }
    // The same for the text field's own paste.
    double timedPaste()
    {
        Watchdog dog;
        dog.start();
        QTimer::singleShot(0, window.get(), [&] { QMetaObject::invokeMethod(input, "paste"); });
        settle();
        return dog.stopMs();
    }
    // The longest UI-thread block from the keystroke until the result is on screen.
    double timedKey(Qt::Key key, Qt::KeyboardModifiers modifiers, char ascii = 0)
    {
        Watchdog dog;
        dog.start();
        QTimer::singleShot(0, window.get(), [&] {
            if (ascii)
                QTest::keyClick(window.get(), ascii, modifiers);
            else
                QTest::keyClick(window.get(), key, modifiers);
        });
        settle();
        return dog.stopMs();
    }
};

// Arg: the pasted size in KB. Iteration time: the longest UI-thread block of the paste.
// `unfolded`: the text field pastes the text itself (its own paste(), which a short paste and
// every paste before folding took), so the field lays out the whole text.
void pasteIntoComposer(benchmark::State &st, bool unfolded)
{
    const QString text = pastedText(int(st.range(0)) * 1024);
    std::vector<double> pasteMs;
    std::vector<double> keyMedianMs;
    std::vector<double> keyMaxMs;
    for (auto _ : st) {
        st.PauseTiming();
        Screen screen;
        QGuiApplication::clipboard()->setText(text);
        st.ResumeTiming();
        const double paste = unfolded ? screen.timedPaste() : screen.timedKey(Qt::Key_V, Qt::ControlModifier);
        st.SetIterationTime(paste / 1000.0);
        pasteMs.push_back(paste);

        st.PauseTiming();
        std::vector<double> keys;
        QTest::keyClick(screen.window.get(), Qt::Key_End, Qt::ControlModifier);
        for (int i = 0; i < kTypedAfter; ++i)
            keys.push_back(screen.timedKey(Qt::Key_unknown, Qt::NoModifier, char('a' + i % 26)));
        keyMedianMs.push_back(median(keys));
        keyMaxMs.push_back(*std::max_element(keys.begin(), keys.end()));
        // What the message would send: the paste and the typed letters, nothing lost.
        const QString sent = screen.state->composer()->text();
        if (sent.size() != text.size() + kTypedAfter || !sent.startsWith(text))
            st.SkipWithError("the composer does not hold the pasted and typed text");
        st.ResumeTiming();
    }
    st.counters["paste_block_ms_median"] = median(pasteMs);
    st.counters["paste_block_ms_max"] = *std::max_element(pasteMs.begin(), pasteMs.end());
    st.counters["key_block_ms_median"] = median(keyMedianMs);
    st.counters["key_block_ms_max"] = *std::max_element(keyMaxMs.begin(), keyMaxMs.end());
}
void BM_PasteIntoComposer(benchmark::State &st)
{
    pasteIntoComposer(st, false);
}
BENCHMARK(BM_PasteIntoComposer)->Arg(100)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_PasteIntoComposerUnfolded(benchmark::State &st)
{
    pasteIntoComposer(st, true);
}
BENCHMARK(BM_PasteIntoComposerUnfolded)->Arg(100)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QGuiApplication app(argc, argv);
    TestEnv env;
    // The real clipboard, as the running program has it.
    SystemClipboard clipboard;
    Clipboard::setInstance(&clipboard);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Clipboard::setInstance(nullptr);
    return 0;
}
