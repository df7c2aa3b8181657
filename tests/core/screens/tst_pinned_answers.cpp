// An answer belongs to the conversation that asked: switching or starting another conversation
// while it is on its way neither loses it nor puts it on screen. The busy state is per
// conversation; the user may stop the requests of the conversation shown, and a request that
// hears nothing for the timeout ends like a network failure.
#include "engine_fixture.h"
#include "run_task.h"
#include "screens/chat/chat_screen_state.h"
#include "storage/chat_storage.h"

#include <QSignalSpy>
#include <QTest>

using namespace Engine;

namespace {
const QByteArray kChatPath = "/openai/v1/chat/completions";

// The user text of a chat request.
QString askedText(const TestServer::Request &request)
{
    const auto body = nlohmann::ordered_json::parse(request.body.toStdString());
    return QString::fromStdString(body["messages"][0]["content"][0]["text"].get<std::string>());
}

QStringList texts(const ChatMessages &messages)
{
    QStringList out;
    for (const ChatMessage &m : messages)
        out << m.textOrEmpty();
    return out;
}

QStringList storedTexts(const QString &sessionId)
{
    return texts(runTask(ChatStorage::loadSession(sessionId)));
}

void send(ChatScreenState &state, const QString &text)
{
    state.composer()->setText(text);
    state.startSendMessage();
}

// Answers each chat request "answer to <text>" after `delayMs`, or with a weather tool call
// when the text asks for the weather.
void answerEveryChat(TestServer &server, int delayMs)
{
    server.on("POST", kChatPath, [delayMs](const TestServer::Request &request) {
        const QString asked = askedText(request);
        TestServer::Response response = asked.startsWith(QLatin1String("weather"))
            ? TestServer::json(chatAnswer(toolMessage({ toolCall("_generateWeather", R"({"q":"Paris"})") })))
            : TestServer::json(chatAnswer(contentMessage(
                  QByteArray::fromStdString(nlohmann::json(("answer to " + asked).toStdString()).dump()))));
        response.delayMs = asked.startsWith(QLatin1String("weather")) ? 0 : delayMs;
        return response;
    });
}

TestServer::Response slowWeather(int delayMs)
{
    TestServer::Response response = TestServer::json(
        R"({"location":{"name":"Paris","country":"France"},"current":{"temp_c":21.5,"temp_f":70.7,)"
        R"("wind_kph":5.0,"wind_dir":"N","humidity":40,"last_updated":"2024-11-14 09:45","condition":{"text":"Sunny"},)"
        R"("air_quality":{"pm2_5":8.1,"pm10":15.0}},"forecast":{"forecastday":[]}})");
    response.delayMs = delayMs;
    return response;
}
} // namespace

class TestPinnedAnswers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Http::manager()->clearConnectionCache(); }

    void answerLandsInTheConversationThatAsked_data();
    void answerLandsInTheConversationThatAsked();
    void answerForAClearedChatIsDropped();
    void stopEndsQuietly_data();
    void stopEndsQuietly();
    void silentServerTimesOut();
};

void TestPinnedAnswers::answerLandsInTheConversationThatAsked_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("moveTo");   // "new" or "stored"
    QTest::addColumn<QString>("expected"); // the last message stored in the asking session
    for (const char *moveTo : { "new", "stored" }) {
        QTest::addRow("reply text, then a %s chat", moveTo)
            << "first question" << moveTo << "answer to first question";
        QTest::addRow("weather tool, then a %s chat", moveTo) << "weather in Paris" << moveTo << "~";
    }
}

void TestPinnedAnswers::answerLandsInTheConversationThatAsked()
{
    QFETCH(QString, question);
    QFETCH(QString, moveTo);
    QFETCH(QString, expected);
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    answerEveryChat(server, 800);
    server.on("GET", "/v1/forecast.json", slowWeather(800));
    runTask(ChatStorage::saveSession(QStringLiteral("900"), { ChatMessage::user(QStringLiteral("old")) },
                                     QStringLiteral("old")));

    ChatScreenState state;
    const QString asking = state.conversation()->sessionId();
    send(state, question);
    QVERIFY(state.isLoading());
    QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo(kChatPath).size(), 1, 5000);
    if (question.startsWith(QLatin1String("weather")))
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/v1/forecast.json").size(), 1, 5000);

    // Move away while the answer is on its way.
    QTest::qWait(5); // a new session id must differ from the asking one (ms clock)
    if (moveTo == QLatin1String("new"))
        runTask(state.startNewSession());
    else
        runTask(state.loadSession(QStringLiteral("900")));
    const QString shown = state.conversation()->sessionId();
    QVERIFY(shown != asking);
    // The conversation shown is not busy: the user can send there meanwhile.
    QVERIFY(!state.isLoading());
    send(state, QStringLiteral("second question"));
    QTRY_VERIFY_WITH_TIMEOUT(state.isLoading(), 2000);

    // Both answers arrive, each in its own conversation.
    QTRY_VERIFY_WITH_TIMEOUT(!state.isLoading() && !state.isBusy(asking), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(texts(state.conversation()->messageList()).last(),
                              QStringLiteral("answer to second question"), 5000);
    QVERIFY(!texts(state.conversation()->messageList()).contains(QStringLiteral("answer to first question")));
    const QStringList stored = storedTexts(asking);
    QCOMPARE(stored.first(), question);
    if (expected == QLatin1String("~"))
        QVERIFY2(stored.last().contains(QLatin1String("Paris")), qPrintable(stored.join(u'|')));
    else
        QCOMPARE(stored.last(), expected);
    QVERIFY(runTask(ChatStorage::getAllSessions()).contains(asking));

    // Opening the asking conversation again shows its answer.
    runTask(state.loadSession(asking));
    QCOMPARE(texts(state.conversation()->messageList()), stored);
}

void TestPinnedAnswers::answerForAClearedChatIsDropped()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    answerEveryChat(server, 600);
    ChatScreenState state;
    const QString asking = state.conversation()->sessionId();
    send(state, QStringLiteral("question"));
    QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo(kChatPath).size(), 1, 5000);
    runTask(state.clearChats());
    QTRY_VERIFY_WITH_TIMEOUT(!state.isBusy(asking), 5000);
    QTest::qWait(900);
    QVERIFY(!runTask(ChatStorage::getAllSessions()).contains(asking));
    QVERIFY(state.conversation()->messageList().isEmpty());
}

void TestPinnedAnswers::stopEndsQuietly_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QByteArray>("waitFor"); // the request that must be on its way before the stop
    QTest::addRow("chat answer pending") << "question" << kChatPath;
    QTest::addRow("weather tool pending") << "weather in Paris" << QByteArray("/v1/forecast.json");
}

void TestPinnedAnswers::stopEndsQuietly()
{
    QFETCH(QString, question);
    QFETCH(QByteArray, waitFor);
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    answerEveryChat(server, 3000);
    server.on("GET", "/v1/forecast.json", slowWeather(3000));

    ChatScreenState state;
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    const QString asking = state.conversation()->sessionId();
    send(state, question);
    QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo(waitFor).size(), 1, 5000);
    state.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!state.isLoading(), 1000);
    QTest::qWait(100);
    // Nothing of the stopped answer is stored, nothing is reported.
    QCOMPARE(storedTexts(asking), QStringList { question });
    QVERIFY2(notices.isEmpty(), qPrintable(noticeTexts(notices).join(u'|')));

    // The next message goes out and is answered as usual.
    answerEveryChat(server, 0);
    send(state, QStringLiteral("again"));
    QTRY_COMPARE_WITH_TIMEOUT(storedTexts(asking).last(), QStringLiteral("answer to again"), 5000);
    QTRY_VERIFY(!state.isLoading());
}

void TestPinnedAnswers::silentServerTimesOut()
{
    TestEnv env;
    env.settings.requestTimeoutSeconds = 1;
    Server server;
    env.useServer(server); // applies the settings
    env.signIn(QString::fromLatin1(kKey));
    answerEveryChat(server, 2500);

    ChatScreenState state;
    send(state, QStringLiteral("anyone there?"));
    QTRY_COMPARE_WITH_TIMEOUT(texts(state.conversation()->messageList()).last(),
                              QStringLiteral("An error occurred. Please try again later."), 5000);
    QTRY_VERIFY(!state.isLoading());

    answerEveryChat(server, 0);
    send(state, QStringLiteral("hello"));
    QTRY_COMPARE_WITH_TIMEOUT(texts(state.conversation()->messageList()).last(),
                              QStringLiteral("answer to hello"), 5000);
}

QTEST_GUILESS_MAIN(TestPinnedAnswers)
#include "tst_pinned_answers.moc"
