// Answer versions: regenerating keeps the answer it replaces as an earlier version of the same
// message; the version shown is the message's own text, so every reader of "text" (copy, share,
// read aloud, find, search, export, and builds that know nothing of versions) sees the one
// chosen last.
#include "engine_fixture.h"
#include "run_task.h"
#include "screens/chat/chat_screen_state.h"

#include <QFile>
#include <QTest>

using namespace Engine;

namespace {
const QByteArray kChatPath = "/openai/v1/chat/completions";

QByteArray goldenPath(const char *name)
{
    return QByteArray(GOLDEN_DIR) + '/' + name;
}

void send(ChatScreenState &state, const QString &text)
{
    state.composer()->setText(text);
    state.startSendMessage();
    QTRY_VERIFY(!state.isLoading());
}

TestServer::Response answer(const char *text)
{
    return TestServer::json(chatAnswer(contentMessage(QByteArray::fromStdString(nlohmann::json(text).dump()))));
}
} // namespace

class TestAnswerVersions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Http::manager()->clearConnectionCache(); }
    void writeGoldenStores();
};

// QUILLMATE_UPDATE_GOLDEN=1 writes the store this build makes of a short, fixed conversation.
void TestAnswerVersions::writeGoldenStores()
{
    if (qEnvironmentVariableIsEmpty("QUILLMATE_UPDATE_GOLDEN"))
        QSKIP("QUILLMATE_UPDATE_GOLDEN is not set");
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.onSequence("POST", kChatPath,
                      { answer("Why did the **chicken** cross the road?"), answer("A *knock-knock* joke."),
                        answer("Honey never spoils."), answer("Hello there!") });
    ChatScreenState state;
    send(state, QStringLiteral("Tell me a joke"));
    runTask(state.regenerate());
    QTRY_VERIFY(!state.isLoading());
    state.conversation()->toggleViewMode(1);
    send(state, QStringLiteral("And a fact?"));
    const QString first = state.conversation()->sessionId();
    state.conversation()->library()->rename(first, QStringLiteral("Jokes and facts"));
    QTest::qWait(5);
    runTask(state.startNewSession());
    send(state, QStringLiteral("Hi"));
    state.conversation()->library()->setPinned(first, true);
    QFile out(QString::fromLatin1(goldenPath(qgetenv("QUILLMATE_UPDATE_GOLDEN") == "previous"
                                                 ? "store_previous_release.json"
                                                 : "store_with_versions.json")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(env.prefsFileBytes());
}

QTEST_MAIN(TestAnswerVersions)
#include "tst_answer_versions.moc"
