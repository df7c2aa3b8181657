// Run: QT_QPA_PLATFORM=offscreen QT_QUICK_CONTROLS_STYLE=Material bench_sidebar
// The drawer with 1,000 stored conversations of 50 messages plus 20 MB of images: UI-thread time
// to open it (the model's reset from the session index and the first rows made), and the
// UI-thread cost of appending a message with 10 and with 1,000 conversations stored (it should
// not grow with them). Stores written by this build: every session has its index entry.
#include "run_task.h"
#include "screens/chat/chat_screen_state.h"
#include "storage/chat_storage.h"
#include "storage/session_index.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

// Two benchmarks share storeWith, which fills a TestEnv's store with generated conversations. The
// drawer one loads ChatScreen.qml into a shown window through Screen and times each open by hand,
// while the append one drives a ChatScreenState with no QML and lets the library time the loop. In
// both, the environment is declared first, so it outlives the screen or state that works on it.
// Sessions are loaded before the loop starts, which keeps that cost out of the figures.
Q_IMPORT_QML_PLUGIN(QuillmatePlugin)

namespace {
constexpr int kMessagesPerSession = 50;
constexpr int kImages = 20;
constexpr int kImageBytes = 1024 * 1024; // 20 images of 1 MB: 20 MB in the store
constexpr qint64 kFirstId = 1700000000000LL;

ChatMessages sessionMessages(int session, int images)
{
    ChatMessages list;
    for (int i = 0; i < kMessagesPerSession; ++i) {
        // Pictures take the first slots: with 20 images, messages 0 to 19 are pictures, 20 is a
        // question, 21 an answer, and so on to 49.
        if (i < images)
            list.append(ChatMessage::picture(QByteArray(kImageBytes, char('A' + (i % 26)))));
        else if (i % 2 == 0)
            list.append(ChatMessage::user(QStringLiteral("Question %1 of session %2: how does this work?").arg(i).arg(session)));
        else
            list.append(ChatMessage::markdown(QStringLiteral("## Answer %1\n\nA reply with **markdown** and a list:\n- one\n- two").arg(i)));
    }
    return list;
}

// `count` sessions, the 20 images in the newest one.
std::unique_ptr<TestEnv> storeWith(int count)
{
    auto env = std::make_unique<TestEnv>();
    for (int s = 0; s < count; ++s) {
        // Ids rise with s, so the last session has the highest one: with a count of 10 the images
        // go to session 9, id 1700000000009.
        runTask(ChatStorage::saveSession(QString::number(kFirstId + s), sessionMessages(s, s == count - 1 ? kImages : 0),
                                         QStringLiteral("Conversation number %1 about a long and winding topic").arg(s)));
    }
    // The pinned ids belong to sessions 3 and 7, so they name stored conversations only when count
    // is at least 8.
    env->prefs->setStringList(QStringLiteral("pinned_sessions"), { QString::number(kFirstId + 3), QString::number(kFirstId + 7) });
    env->prefs->flush();
    return env;
}

// Members are destroyed in reverse order, so the window goes before the engine; the destructor
// body deletes root while both still exist. The list pointer stays null until the benchmark sets
// it, and liveRows needs it.
struct Screen
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QObject *root = nullptr;
    QObject *drawer = nullptr;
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
        // This sets only the visual parent, not ownership, hence the explicit delete in the
        // destructor.
        item->setParentItem(window->contentItem());
        item->setSize(window->size());
        drawer = root->property("drawer").value<QObject *>();
        window->show();
        waitFrame();
    }
    ~Screen() { delete root; }

    void waitFrame()
    {
        QEventLoop loop;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        // Requests a frame, since an idle window may never swap one and the loop would then not
        // end.
        window->update();
        loop.exec();
    }
    int liveRows() const
    {
        int n = 0;
        // Each row is a loader holding a folder's row or a conversation's.
        for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems()) {
            // Children without a loaded item, or without that property at all, give null and are
            // not counted.
            const auto *row = child->property("item").value<QQuickItem *>();
            n += row && row->objectName().startsWith(QLatin1String("sessionRow_")) ? 1 : 0;
        }
        return n;
    }
};

void BM_OpenDrawer1000(benchmark::State &st)
{
    std::unique_ptr<TestEnv> env = storeWith(1000);
    Screen screen;
    auto *state = screen.root->property("chatState").value<ChatScreenState *>();
    runTask(state->conversation()->loadAllSessions());
    screen.list = screen.root->findChild<QQuickItem *>(QStringLiteral("sessionList"));
    for (auto _ : st) {
        QElapsedTimer timer;
        timer.start();
        // open() runs aboutToShow (the model's reset) and lays out the rows in view at once.
        QMetaObject::invokeMethod(screen.drawer, "open");
        // A list view normally defers layout to the next polish; forcing it here brings row
        // creation inside the measured time.
        QMetaObject::invokeMethod(screen.list, "forceLayout");
        // Seconds are expected: 8,000,000 ns is reported as 0.008, shown as 8 ms.
        st.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        st.PauseTiming();
        st.counters["rows"] = screen.list->property("count").toInt();
        st.counters["rows_made"] = screen.liveRows();
        QMetaObject::invokeMethod(screen.drawer, "close");
        // The drawer can stay visible while it closes, so frames are run until it is hidden and
        // the next open starts from a closed drawer.
        while (screen.drawer->property("visible").toBool())
            screen.waitFrame();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDrawer1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AppendMessage(benchmark::State &st)
{
    const int count = int(st.range(0));
    std::unique_ptr<TestEnv> env = storeWith(count);
    ChatScreenState chat;
    runTask(chat.conversation()->loadAllSessions());
    const QString current = QString::number(kFirstId + count - 1);
    auto reopen = [&] {
        chat.conversation()->setSessionId(current);
        chat.sessions()->setKnownTitle(current, QStringLiteral("Session"));
        chat.conversation()->replaceMessages(sessionMessages(count - 1, kImages));
    };
    reopen();
    int appended = 0;
    for (auto _ : st) {
        chat.conversation()->addMessage(ChatMessage::user(QStringLiteral("One more question about the topic")));
        // The conversation grows from 50 to 100 messages, then is reset untimed; 300 iterations
        // make six such rounds, so its own length stays bounded.
        if (++appended % kMessagesPerSession == 0) {
            st.PauseTiming();
            reopen();
            st.ResumeTiming();
        }
    }
    env->prefs->flush();
    st.counters["index_entries"] = double(SessionIndex::of(env->prefs.get())->entries().size());
}
BENCHMARK(BM_AppendMessage)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond)->Iterations(300);
} // namespace

int main(int argc, char **argv)
{
    // Set before any QML loads, because Qt Quick Controls picks its style once, at first import.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
