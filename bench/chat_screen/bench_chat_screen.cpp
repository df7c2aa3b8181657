// Run: QT_QPA_PLATFORM=offscreen QT_QUICK_CONTROLS_STYLE=Material bench_chat_screen
// Under Xvfb with the default renderer: bash scripts/headless.sh env QT_QPA_PLATFORM=xcb bench_chat_screen
#include "markdown/code_highlighter.h"
#include "platform/heap_arenas.h"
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

// Measures how the chat screen copes with a conversation of 10,000 messages, and what colouring a
// code block costs on its own. main stores two sessions, one ordinary and one rich in code, before
// the benchmarks run; the open and scroll benchmarks then build a Screen, load a session by its id
// and wait for real frame swaps. The highlighting benchmarks need no window and call
// CodeHighlighter directly, on the same samples that fill the code session. The macro here refers
// to the statically linked QML plugin, so that the linker keeps it and ChatScreen.qml can load.
Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

namespace {
constexpr int kMessages = 10000;
constexpr int kImages = 20;
const QString kSessionId = QStringLiteral("1700000000000");
// The same length with 500 answers holding a tagged code block each, in a dozen languages.
const QString kCodeSessionId = QStringLiteral("1700000000001");
constexpr int kCodeBlocks = 500;

// "VmRSS" now, or "VmHWM" the peak so far, in MB.
double statusMegabytes(const char *field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name(field);
    // A line reads like "VmRSS:  204800 kB": the name is cut off, the rest trimmed and its first
    // word taken as kB, so 204800 gives 200 MB. A field that is not found gives 0, as does a file
    // that cannot be opened.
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
// The high-water mark belongs to the whole process and is not reset between benchmarks, so it also
// covers the building of both sessions in main, and a later benchmark never shows less than an
// earlier one.
double peakMegabytes()
{
    return statusMegabytes("VmHWM:");
}

// Takes its own copy of the values, so the caller's order survives the sort. An empty list must
// return early, because size() - 1 would wrap round.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Adding 0.5 rounds to the nearest rank: of 200 values, p = 0.99 gives 0.99 * 199 + 0.5 =
    // 197.51, so index 197. The min keeps the index inside the list.
    const auto at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

// The seed fixes both the red offset and the noise in blue, so a row gets the same picture in
// every run while different rows differ. The noise keeps the PNG from compressing to almost
// nothing.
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
        // Tested first, since picture rows would otherwise become answers: 10000 / 20 = 500, so
        // rows 499, 999 and so on to 9999 hold pictures, all of them odd. Of the other rows, even
        // ones are questions, odd multiples of three plain answers and the rest markdown.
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

// The tag serves both as the fence's language in the stored message and as the benchmark's label.
// Both pointers refer to string literals, so they stay valid for the whole run.
struct Sample
{
    const char *tag;
    const char *code;
};
// About fifteen lines each, as answers show them.
const Sample kSamples[] = {
    { "cpp", "#include <vector>\n// Sums the even numbers.\nint sumEven(const std::vector<int> &v)\n{\n"
             "    int total = 0; /* running */\n    for (int x : v) {\n        if (x % 2 == 0)\n"
             "            total += x;\n    }\n    std::printf(\"%d\\n\", total);\n    return total;\n}\n" },
    { "python", "import os\n\n# Lists the files of a folder.\ndef files(path: str) -> list[str]:\n"
                "    out = []\n    for name in os.listdir(path):\n        if not name.startswith('.'):\n"
                "            out.append(name)\n    return sorted(out)\n\nprint(files(\"/tmp\"), 42)\n" },
    { "js", "// Debounces a function.\nfunction debounce(fn, ms) {\n  let timer = null;\n"
            "  return (...args) => {\n    clearTimeout(timer);\n    timer = setTimeout(() => fn(...args), ms);\n"
            "  };\n}\nconst log = debounce(() => console.log('hi'), 250);\n" },
    { "ts", "interface User { id: number; name: string }\n/* Finds a user. */\n"
            "export function find(users: User[], id: number): User | undefined {\n"
            "  return users.find(u => u.id === id);\n}\nconst label = `user ${1}`;\n" },
    { "rust", "use std::collections::HashMap;\n\n// Counts words.\nfn count(text: &str) -> HashMap<&str, usize> {\n"
              "    let mut map = HashMap::new();\n    for w in text.split_whitespace() {\n"
              "        *map.entry(w).or_insert(0) += 1;\n    }\n    map\n}\n" },
    { "go", "package main\n\nimport \"fmt\"\n\n// Prints a greeting.\nfunc main() {\n"
            "\tfor i := 0; i < 3; i++ {\n\t\tfmt.Println(\"hello\", i)\n\t}\n}\n" },
    { "java", "public class Greeter {\n    // The greeting.\n    private final String text = \"hi\";\n\n"
              "    public String greet(String name) {\n        return text + \", \" + name;\n    }\n}\n" },
    { "sh", "#!/bin/sh\n# Backs up a folder.\nset -e\nsrc=\"$1\"\nfor f in \"$src\"/*; do\n"
            "  if [ -f \"$f\" ]; then\n    cp \"$f\" /tmp/backup/\n  fi\ndone\necho 'done'\n" },
    { "sql", "-- Active users by country.\nSELECT country, COUNT(*) AS n\nFROM users\n"
             "WHERE active = 1 AND name <> 'test'\nGROUP BY country\nORDER BY n DESC\nLIMIT 10;\n" },
    { "json", "{\n  \"name\": \"quill\",\n  \"version\": 3,\n  \"private\": true,\n"
              "  \"tags\": [\"a\", \"b\"],\n  \"owner\": null\n}\n" },
    { "yaml", "# Service settings\nserver:\n  host: \"127.0.0.1\"\n  port: 8080\n  tls: false\n"
              "workers:\n  - name: 'fetch'\n    count: 4\n" },
    { "diff", "--- a/main.c\n+++ b/main.c\n@@ -1,4 +1,4 @@\n #include <stdio.h>\n-int main() {\n"
              "+int main(void) {\n   return 0;\n }\n" },
    { "html", "<!-- The page -->\n<!DOCTYPE html>\n<html>\n  <body class=\"main\">\n"
              "    <a href=\"https://example.org\">link</a>\n    <script>let a = 'x';</script>\n"
              "  </body>\n</html>\n" },
};

ChatMessages codeConversation()
{
    ChatMessages out = conversation();
    // 10000 / 500 = 20, so the rows replaced are 1, 21, 41 and so on to 9981. They are odd, hence
    // answers, and never meet a picture row, whose remainder by 20 is 19. The message count stays
    // the same.
    const int every = kMessages / kCodeBlocks;
    for (int n = 0; n < kCodeBlocks; ++n) {
        const int i = n * every + 1; // an answer's row
        const Sample &sample = kSamples[n % std::size(kSamples)];
        // Tag and code go in through one two-argument arg() call, after the number, so a percent
        // sign inside the sample is not taken for a place marker. Each sample ends with a newline,
        // which puts the closing fence on its own line.
        out[i] = ChatMessage::markdown(QStringLiteral("Answer %1 with code:\n\n```%2\n%3```\n\nThat is all.")
                                           .arg(i)
                                           .arg(QLatin1String(sample.tag), QString::fromUtf8(sample.code)));
    }
    return out;
}

// One chat screen in a window of its own. The engine is declared before the window and so outlives
// it; state and list are borrowed from the object tree under root.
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
        // This sets only the visual parent and passes no ownership, which is why the destructor
        // deletes root itself, while the window and the engine still exist.
        item->setParentItem(window->contentItem());
        item->setSize(window->size());
        state = root->property("chatState").value<ChatScreenState *>();
        list = root->findChild<QQuickItem *>(QStringLiteral("messageList"));
        window->show();
        waitFrame();
    }
    ~Screen() { delete root; }

    // Blocks until the window has swapped a frame, while events keep being handled. The update()
    // is needed because an unchanged scene draws nothing and the loop would not end; for the same
    // reason the window must already be shown. The loop is the receiver, so a swap signalled from
    // a render thread still quits it on this thread.
    void waitFrame()
    {
        QEventLoop loop;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        window->update();
        loop.exec();
    }
    // Counts the visible children of the list's contentItem, where the view puts its delegates.
    // Hidden items are left out, so the number shows how many bubbles are in use and not how many
    // exist.
    int liveBubbles() const
    {
        int n = 0;
        for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems())
            n += child->isVisible() ? 1 : 0;
        return n;
    }
};

// Global so that it can outlive the benchmark functions, yet main resets it by hand while the
// application object still exists.
std::unique_ptr<TestEnv> g_env;

void openSession(benchmark::State &st, const QString &sessionId)
{
    for (auto _ : st) {
        st.PauseTiming();
        // A new screen each time, so that no iteration profits from bubbles or a model left by the
        // one before. It is destroyed after the time has been recorded.
        Screen screen;
        st.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        runTask(screen.state->loadSession(sessionId));
        screen.waitFrame();
        // With UseManualTime this is the time reported, in seconds: from the call to loadSession
        // until the next frame swap. Pausing the library's own timer does not affect it.
        st.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // The counters are overwritten in each pass, so the report shows those of the last
        // iteration.
        st.counters["count"] = screen.list->property("count").toInt();
        st.counters["rss_MB"] = rssMegabytes();
        st.counters["peak_MB"] = peakMegabytes();
    }
}
void BM_OpenSession10k(benchmark::State &st)
{
    openSession(st, kSessionId);
}
BENCHMARK(BM_OpenSession10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_OpenSession10kCode(benchmark::State &st)
{
    openSession(st, kCodeSessionId);
}
BENCHMARK(BM_OpenSession10kCode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolls from top to bottom in steps of Arg percent of the view's height, one frame a step;
// each frame is timed from the change of contentY to its swap.
void scrollEndToEnd(benchmark::State &st, const QString &sessionId)
{
    // Building the screen and loading the session stay outside the measured loop, so the result is
    // scrolling alone.
    Screen screen;
    runTask(screen.state->loadSession(sessionId));
    screen.waitFrame();
    const double step = double(st.range(0)) / 100.0;
    int maxLive = 0;
    std::vector<double> frameMs;
    for (auto _ : st) {
        // Starts at the top wherever loading left the view, and waits a frame so that the jump is
        // not counted among the scroll frames.
        QMetaObject::invokeMethod(screen.list, "positionViewAtBeginning");
        screen.waitFrame();
        const double height = screen.list->height();
        QElapsedTimer frame;
        // The view itself says when the end is reached, as the total height may change while
        // bubbles of differing heights are created. With Arg 25 and a list 600 high, each step
        // moves 150.
        while (!screen.list->property("atYEnd").toBool()) {
            frame.start();
            screen.list->setProperty("contentY", screen.list->property("contentY").toDouble() + height * step);
            screen.waitFrame();
            frameMs.push_back(frame.nsecsElapsed() / 1e6);
            // Counted after the frame's time has been taken, so walking the children does not add
            // to it.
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
void BM_ScrollEndToEnd(benchmark::State &st)
{
    scrollEndToEnd(st, kSessionId);
}
// At 25 percent a row stays in view for several frames; at 90 nearly the whole view is new each
// frame, but a tenth still overlaps, so no row is skipped.
BENCHMARK(BM_ScrollEndToEnd)->Arg(25)->Arg(90)->Unit(benchmark::kMillisecond)->Iterations(1);
// Every code block comes into view once, so each is coloured (on the UI thread) during the run.
void BM_ScrollEndToEndCode(benchmark::State &st)
{
    scrollEndToEnd(st, kCodeSessionId);
}
BENCHMARK(BM_ScrollEndToEndCode)->Arg(25)->Arg(90)->Unit(benchmark::kMillisecond)->Iterations(1);

// Colouring one block: the first of its text (the language's definition already read), and
// again from the cache. Arg: the sample.
void BM_HighlightBlock(benchmark::State &st)
{
    const Sample &sample = kSamples[st.range(0)];
    const QString tag = QLatin1String(sample.tag);
    const QVariantMap colors = { { QStringLiteral("codeKeyword"), QColor(Qt::red) } };
    CodeHighlighter::instance().tokens(tag, QStringLiteral("x")); // reads the definition
    int n = 0;
    for (auto _ : st) {
        // A text never seen before each time.
        const QString code = QString::fromUtf8(sample.code) + QStringLiteral("\n// %1\n").arg(++n);
        benchmark::DoNotOptimize(CodeHighlighter::html(code, CodeHighlighter::instance().tokens(tag, code), colors));
    }
    st.SetLabel(sample.tag);
}
// DenseRange includes both ends, hence the - 1: thirteen samples give the arguments 0 to 12.
BENCHMARK(BM_HighlightBlock)->DenseRange(0, int(std::size(kSamples)) - 1)->Unit(benchmark::kMicrosecond);
void BM_HighlightBlockCached(benchmark::State &st)
{
    const Sample &sample = kSamples[st.range(0)];
    const QString tag = QLatin1String(sample.tag);
    const QString code = QString::fromUtf8(sample.code);
    const QVariantMap colors = { { QStringLiteral("codeKeyword"), QColor(Qt::red) } };
    // The text stays the same, so only the tokens can come from the cache; the HTML is still built
    // in each pass and is part of the figure.
    for (auto _ : st)
        benchmark::DoNotOptimize(CodeHighlighter::html(code, CodeHighlighter::instance().tokens(tag, code), colors));
    st.SetLabel(sample.tag);
}
BENCHMARK(BM_HighlightBlockCached)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// Reading a language's definition, once per language and run (Ruby here, which nothing above
// reads).
void BM_FirstUseOfALanguage(benchmark::State &st)
{
    for (auto _ : st) {
        st.PauseTiming();
        const QString tag = QStringLiteral("ruby");
        st.ResumeTiming();
        benchmark::DoNotOptimize(CodeHighlighter::instance().tokens(tag, QStringLiteral("int x;")));
    }
}
// A fixed single iteration also keeps the library from repeating the function to find a suitable
// count, which would measure a language already read.
BENCHMARK(BM_FirstUseOfALanguage)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    limitHeapArenas(); // as quillmate's own start does
    // Must be set before any Qt Quick Controls are loaded, since the style is chosen then.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QGuiApplication app(argc, argv);
    g_env = std::make_unique<TestEnv>();
    // Both sessions are stored once, before any timing, and the benchmarks find them by these ids.
    runTask(ChatStorage::saveSession(kSessionId, conversation(), QStringLiteral("Long session")));
    runTask(ChatStorage::saveSession(kCodeSessionId, codeConversation(), QStringLiteral("Long session with code")));
    // Comes after QGuiApplication, which has by then taken Qt's own options out of argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_env.reset();
    return 0;
}
