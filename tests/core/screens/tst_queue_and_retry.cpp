// What happens around an answer that is slow, stopped or failed: messages typed meanwhile wait
// their turn instead of running into the composer; a question stopped before its answer says so
// and can be asked again; a failure names its cause with a way to try again, and trying again
// replaces the failed answer instead of adding a second one.
#include "engine_fixture.h"
#include "raw_reply_server.h"
#include "run_task.h"
#include "screens/chat/chat_screen_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Engine;

namespace {
// The path each handler here is registered for. Counting its requests through requestsTo() shows
// whether a queued or retried message went out.
const QByteArray kChatPath = "/openai/v1/chat/completions";
// The failed answer as messagesJson() prints it. Unlike a good answer it has no viewMode, and it
// stays the same whatever the cause was.
const QByteArray kFailed = R"({"role":"bot","text":"An error occurred. Please try again later."})";

// Turns a request body into a reply holding "re: " plus the question, so "q1" comes back as "re:
// q1". contentMessage() is given JSON text rather than plain text, so dump() adds the quotes and
// escapes whatever the question contains.
QByteArray answerFor(const QByteArray &body)
{
    // Echoes the question, so the order of the answers shows.
    const auto request = nlohmann::json::parse(body.toStdString());
    // Reads just the first message of the request. An expected "re: q2" therefore also requires
    // the second request to begin with q2 and not with earlier turns of the conversation.
    const std::string text = request["messages"][0]["content"][0]["text"];
    return chatAnswer(contentMessage(QByteArray::fromStdString(nlohmann::json("re: " + text).dump())));
}

// Sends the way the composer does, without waiting for the answer. The call returns while the
// request is pending, which lets a test type the next message meanwhile.
void type(ChatScreenState &state, const QString &text)
{
    state.composer()->setText(text);
    state.startSendMessage();
}
} // namespace

class TestQueueAndRetry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test function and each data row. The manager is shared while the servers are
    // locals of the tests, so connections kept open to a finished server are dropped here before
    // the next one starts.
    void cleanup() { Http::manager()->clearConnectionCache(); }
    void messagesWaitTheirTurn();
    void waitingMessageCanBeRemoved();
    void queueBelongsToItsConversation();
    void stoppedQuestionCanBeRetried();
    void failureNamesItsCause_data();
    void failureNamesItsCause();
    void retryReplacesFailedAnswer();
};

void TestQueueAndRetry::messagesWaitTheirTurn()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    // The 300 ms delay keeps q1 unanswered long enough for q2 and q3 to be typed behind it.
    server.on("POST", kChatPath, [](const TestServer::Request &r) {
        TestServer::Response answer = TestServer::json(answerFor(r.body));
        answer.delayMs = 300;
        return answer;
    });
    ChatScreenState state;
    // Checks the queue model's signals and indexes while rows are added and taken out, and reports
    // a violation as a failure of this test.
    QAbstractItemModelTester tester(state.queued(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    type(state, QStringLiteral("q1"));
    // Messages are queued only while an answer is pending, so q1 has to be loading before q2 is
    // typed.
    QTRY_VERIFY(state.isLoading());
    type(state, QStringLiteral("q2"));
    // The surrounding spaces are deliberate: the queue has to show this entry trimmed, as "q3".
    type(state, QStringLiteral("  q3 "));
    // The composer is free at once: what is typed next does not run into the waiting text.
    QCOMPARE(state.composer()->text(), QString());
    QCOMPARE(state.queued()->rowCount(), 2);
    QCOMPARE(state.queued()->data(state.queued()->index(0), QueuedMessages::TextRole).toString(), QStringLiteral("q2"));
    QCOMPARE(state.queued()->data(state.queued()->index(1), QueuedMessages::TextRole).toString(), QStringLiteral("q3"));

    // All three conditions are needed. The third request is counted while its answer is still
    // delayed, and loading may pause between two answers while a message waits. Three answers in
    // turn take at least 900 ms, hence the generous limit.
    QTRY_VERIFY_WITH_TIMEOUT(server.requestsTo(kChatPath).size() == 3 && !state.isLoading()
                                 && state.queued()->rowCount() == 0, 10000);
    // Each question stands directly before its own answer. Had q2 entered the conversation when it
    // was typed, it would come before "re: q1".
    QCOMPARE(messagesJson(state),
             QByteArray(R"([{"role":"user","text":"q1"},{"role":"bot","text":"re: q1","viewMode":"markdown"},)"
                        R"({"role":"user","text":"q2"},{"role":"bot","text":"re: q2","viewMode":"markdown"},)"
                        R"({"role":"user","text":"q3"},{"role":"bot","text":"re: q3","viewMode":"markdown"}])"));
}

void TestQueueAndRetry::waitingMessageCanBeRemoved()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, [](const TestServer::Request &r) {
        TestServer::Response answer = TestServer::json(answerFor(r.body));
        answer.delayMs = 300;
        return answer;
    });
    ChatScreenState state;
    type(state, QStringLiteral("q1"));
    QTRY_VERIFY(state.isLoading());
    type(state, QStringLiteral("q2"));
    type(state, QStringLiteral("q3"));
    // Row 0 is the oldest waiting message, here q2, and q3 moves up to take its turn. This has to
    // happen before q1's answer arrives, because q2 would then leave the queue by being sent.
    state.queued()->remove(0);
    QTRY_VERIFY_WITH_TIMEOUT(server.requestsTo(kChatPath).size() == 2 && !state.isLoading(), 10000);
    // Two requests are also reached on the way to three, so the pause gives an unwanted third one
    // time to arrive before the count is checked again.
    QTest::qWait(100);
    QCOMPARE(server.requestsTo(kChatPath).size(), 2);
    // Rules out both the removed question and its echo "re: q2".
    QVERIFY(!messagesJson(state).contains("q2"));
    QVERIFY(messagesJson(state).endsWith(R"({"role":"bot","text":"re: q3","viewMode":"markdown"}])"));
}

void TestQueueAndRetry::queueBelongsToItsConversation()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, [](const TestServer::Request &r) {
        TestServer::Response answer = TestServer::json(answerFor(r.body));
        // Long enough to switch conversations before the first answer arrives, and shorter than
        // the 700 ms wait below.
        answer.delayMs = 400;
        return answer;
    });
    ChatScreenState state;
    type(state, QStringLiteral("first"));
    QTRY_VERIFY(state.isLoading());
    type(state, QStringLiteral("waiting"));
    // Has to be read before the new session starts, since conversation() then no longer gives the
    // one that holds the waiting message.
    const QString asked = state.conversation()->sessionId();
    QTest::qWait(5); // session ids count milliseconds
    runTask(state.startNewSession());
    // Another conversation shows nothing waiting and is free to use.
    QCOMPARE(state.queued()->rowCount(), 0);
    QVERIFY(!state.isLoading());
    // Outlasts the 400 ms answer by 300 ms. A queue that went on sending in the background would
    // have made its second request by then.
    QTest::qWait(700);
    // The waiting message stays with its conversation until it is shown again.
    QCOMPARE(server.requestsTo(kChatPath).size(), 1);
    runTask(state.loadSession(asked));
    // Loading the conversation is enough to send the waiting message: the count goes from one to
    // two without another call to send.
    QTRY_VERIFY_WITH_TIMEOUT(server.requestsTo(kChatPath).size() == 2 && !state.isLoading(), 10000);
    QVERIFY(messagesJson(state).endsWith(R"({"role":"user","text":"waiting"},{"role":"bot","text":"re: waiting","viewMode":"markdown"}])"));
}

void TestQueueAndRetry::stoppedQuestionCanBeRetried()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    int calls = 0;
    server.on("POST", kChatPath, [&calls](const TestServer::Request &r) {
        TestServer::Response answer = TestServer::json(answerFor(r.body));
        // The first request is held for 2000 ms so that stop() comes before its answer; the retry
        // is answered at once.
        answer.delayMs = ++calls == 1 ? 2000 : 0;
        return answer;
    });
    ChatScreenState state;
    type(state, QStringLiteral("hello"));
    // Waits for the request to reach the server, not just for loading to begin. The stop then
    // interrupts a real request, and its body is there for the comparison at the end.
    QTRY_COMPARE(server.requestsTo(kChatPath).size(), 1); // the service is thinking
    state.stop();
    QTRY_VERIFY(!state.isLoading());
    // The question carries the mark, stored with it.
    QCOMPARE(messagesJson(state), QByteArray(R"([{"role":"user","text":"hello","ended":"stopped"}])"));
    QCOMPARE(state.messages()->data(state.messages()->index(0), MessageListModel::EndedRole).toString(),
             QStringLiteral("stopped"));
    // The messages are stored as JSON text inside a JSON string, so their quotes appear escaped in
    // the file. The raw literal keeps those backslashes in the searched text.
    QVERIFY(env.prefsFileBytes().contains(R"(\"ended\":\"stopped\")"));

    runTask(state.regenerate());
    QTRY_VERIFY(!state.isLoading());
    // The retry clears the "ended" mark and adds the answer below the existing question instead of
    // repeating the question.
    QCOMPARE(messagesJson(state),
             QByteArray(R"([{"role":"user","text":"hello"},{"role":"bot","text":"re: hello","viewMode":"markdown"}])"));
    // The same question went out again, unchanged.
    QCOMPARE(server.requestsTo(kChatPath).at(1).body, server.requestsTo(kChatPath).at(0).body);
}

void TestQueueAndRetry::failureNamesItsCause_data()
{
    QTest::addColumn<QString>("server"); // how the service fails
    QTest::addColumn<QString>("notice");
    // The expected text stops after the colon because the port is picked at run time by
    // closedPort().
    QTest::addRow("nothing listens") << QStringLiteral("closed") << QStringLiteral("~Quillmate cannot reach the service at 127.0.0.1:");
    QTest::addRow("too slow") << QStringLiteral("silent") << QStringLiteral("The service took too long to answer.");
    QTest::addRow("an error page") << QStringLiteral("503") << QStringLiteral("The service answered with an error (503).");
    // An empty notice means that none may be requested; the failed answer still has to appear in
    // the conversation.
    QTest::addRow("an error page with status 200 is no cause to name") << QStringLiteral("html200") << QString();
}

void TestQueueAndRetry::failureNamesItsCause()
{
    QFETCH(QString, server);
    QFETCH(QString, notice);
    TestEnv env;
    RawReplyServer raw([server](const TestServer::Request &) {
        RawReplyServer::Script script;
        if (server == QLatin1String("silent")) {
            // Sends the headers of a good reply and then nothing, with the connection left open,
            // so only the client's own timeout can end the request.
            script.steps = { { 0, RawReplyServer::head(200, { { "Content-Type", "application/json" } }) } };
            script.closeAtEnd = false;
        } else {
            const int status = server == QLatin1String("503") ? 503 : 200;
            // Both error pages have the same body, so the status alone decides whether a cause is
            // named.
            script.steps = { { 0, RawReplyServer::answer(status, "text/html", "<html><body>Service Unavailable</body></html>") } };
        }
        return script;
    });
    env.settings.baseUrl = QUrl(server == QLatin1String("closed")
                                    ? QStringLiteral("http://127.0.0.1:%1").arg(closedPort())
                                    : raw.baseUrl());
    // One second keeps the silent row short. Both settings have to be changed before setCurrent()
    // hands them over, and that happens before the screen state is built.
    env.settings.requestTimeoutSeconds = 1;
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    ChatScreenState state;
    QSignalSpy retry(&state, &ChatScreenState::retryNoticeRequested);
    type(state, QStringLiteral("hello"));
    // Two rows are the question and its failed answer.
    QTRY_VERIFY_WITH_TIMEOUT(state.messages()->rowCount() == 2 && !state.isLoading(), 10000);
    // The conversation keeps its own words; the notice says why.
    QCOMPARE(messagesJson(state), R"([{"role":"user","text":"hello"},)" + kFailed + "]");
    // Leaves early because the checks below read the first recorded signal, and here there is
    // none.
    if (notice.isEmpty()) {
        QCOMPARE(retry.size(), 0);
        return;
    }
    QCOMPARE(retry.size(), 1);
    QVERIFY2(matches(retry.first().first().toString(), notice), qPrintable(retry.first().first().toString()));
}

void TestQueueAndRetry::retryReplacesFailedAnswer()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    // Answers the first request with a 502 page and the second with a good reply, so the retry is
    // what succeeds.
    server.onSequence("POST", kChatPath,
                      { TestServer::text("<html>Bad Gateway</html>", "text/html", 502),
                        TestServer::json(chatAnswer(contentMessage("\"Now it works.\""))) });
    ChatScreenState state;
    type(state, QStringLiteral("hello"));
    QTRY_VERIFY(state.messages()->rowCount() == 2 && !state.isLoading());
    // Row 1 is the failed answer, which has to offer a retry just as a good answer would.
    QVERIFY(state.canRegenerate(1));
    runTask(state.regenerate());
    QTRY_VERIFY(!state.isLoading());
    // There is no "versions" entry: the failed answer is dropped, not kept as an older version of
    // the new one.
    QCOMPARE(messagesJson(state),
             QByteArray(R"([{"role":"user","text":"hello"},{"role":"bot","text":"Now it works.","viewMode":"markdown"}])"));
    // A good answer is not replaced: the new one becomes its newest version.
    server.on("POST", kChatPath, TestServer::json(chatAnswer(contentMessage("\"Another.\""))));
    runTask(state.regenerate());
    QTRY_VERIFY(!state.isLoading());
    // The earlier good answer moves under "versions" while the new text takes its place, so the
    // conversation still has two entries.
    QCOMPARE(messagesJson(state),
             QByteArray(R"([{"role":"user","text":"hello"},{"role":"bot","text":"Another.","viewMode":"markdown","versions":{"shown":1,"others":[{"text":"Now it works.","viewMode":"markdown"}]}}])"));
}

QTEST_MAIN(TestQueueAndRetry)
#include "tst_queue_and_retry.moc"
