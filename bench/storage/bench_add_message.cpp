// UI-thread cost of one ChatScreenState::addMessage while the preference store holds 1, 50 and
// 200 sessions of 50 messages plus 20 images (1 MB in all). The disk write runs on the store's
// worker; what is timed is only what the UI thread does.
#include "screens/chat/chat_screen_state.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace {
constexpr int kMessagesPerSession = 50;
constexpr int kImages = 20;
constexpr int kImageBytes = 1024 * 1024 / kImages;

ChatMessages sessionMessages(int session, int imagesHere)
{
    ChatMessages list;
    for (int i = 0; i < kMessagesPerSession; ++i) {
        if (i < imagesHere) {
            list.append(ChatMessage::picture(QByteArray(kImageBytes, char('A' + (i % 26)))));
        } else if (i % 2 == 0) {
            list.append(ChatMessage::user(QStringLiteral("Question %1 of session %2: how does this work?").arg(i).arg(session)));
        } else {
            list.append(ChatMessage::markdown(QStringLiteral("## Answer %1\n\nA reply of a few sentences, with **markdown**, "
                                                     "a list:\n- one\n- two\n\nand some more text to be realistic.").arg(i)));
        }
    }
    return list;
}

bool fileIsCompleteJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    return nlohmann::json::accept(bytes.constData(), bytes.constData() + bytes.size());
}

void addMessage(benchmark::State &state)
{
    const int sessions = int(state.range(0));
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("shared_preferences.json")));
    PreferenceStore::setInstance(&store);
    // The 20 images sit in the conversation on screen (the last session): the worst case for an
    // append, whose save snapshots that conversation.
    for (int s = 0; s < sessions; ++s) {
        ChatStorage::saveSession(QString::number(1700000000000LL + s),
                                 sessionMessages(s, s == sessions - 1 ? kImages : 0),
                                 QStringLiteral("Session %1").arg(s));
    }
    store.flush();

    ChatScreenState chat;
    // The conversation on screen is the last stored session (50 messages, 20 of them images).
    const QString current = QString::number(1700000000000LL + sessions - 1);
    auto reopen = [&] {
        chat.conversation()->setSessionId(current);
        chat.sessions()->setKnownTitle(current, QStringLiteral("Session"));
        chat.conversation()->replaceMessages(sessionMessages(sessions - 1, kImages));
    };
    reopen();
    int appended = 0;
    for (auto _ : state) {
        chat.conversation()->addMessage(ChatMessage::user(QStringLiteral("One more question about the topic")));
        if (++appended % kMessagesPerSession == 0) {
            state.PauseTiming();
            reopen(); // keep the session at 50 to 100 messages
            state.ResumeTiming();
        }
    }
    store.flush();
    const bool valid = fileIsCompleteJson(store.filePath()) && store.lastWriteError().isEmpty();
    state.counters["file_MB"] = double(QFileInfo(store.filePath()).size()) / (1024.0 * 1024.0);
    state.counters["file_valid_json"] = valid ? 1 : 0;
    if (!valid)
        state.SkipWithError("the preference file is not complete valid JSON after a flush");
    PreferenceStore::setInstance(nullptr);
}
BENCHMARK(addMessage)->Arg(10)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond)->Iterations(500);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
