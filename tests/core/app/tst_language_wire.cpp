// What goes on the wire and into the store does not depend on the window's language: every
// action runs once in English and once with the German catalogue installed, each against its
// own recording loopback server, and the requests and stored messages are compared byte for byte.
#include "../engine/engine_fixture.h"
#include "app/ui_language.h"
#include "run_task.h"

#include <QGuiApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>

using namespace Engine;

namespace {
const QByteArray kChatPath = "/openai/v1/chat/completions";
// The target is the chat path with "article" joined on without a slash, so a script that answers
// one of the two paths does not answer the other.
const QByteArray kArticlePath = "/openai/v1/chat/completionsarticle";

using Script = std::function<void(TestServer &)>;
using Action = std::function<void(ChatScreenState &)>;

// Both fields hold text already made comparable by record(): request blocks are sorted, and the
// multipart boundary in the content type and the session id are replaced by placeholders. Two runs
// can therefore be compared with plain equality.
struct Recording
{
    QByteArray requests; // every request: method, target, content type and body
    QByteArray messages; // the conversation as stored
};

// Idle and no new request for a while: tool calls start follow-up requests after the first
// answer has been handled.
void waitUntilQuiet(const ChatScreenState &state, const TestServer &server)
{
    // No request count equals -1, so the first pass can't return. With one request already in, the
    // first pass sets seen to 1 and the second returns if the state is idle, about 300 ms after
    // the start.
    qsizetype seen = -1;
    QElapsedTimer t;
    t.start();
    // Reaching the limit is not reported: the function just returns and the caller goes on with
    // whatever has arrived by then.
    while (t.elapsed() < 8000) {
        QTest::qWait(150);
        const qsizetype now = server.requests().size();
        // Both conditions are needed. An idle state may be about to send a tool's follow-up
        // request, and an unchanged count may only mean that an answer is still being handled.
        if (!state.isLoading() && now == seen)
            return;
        seen = now;
    }
}

// Runs one action against a fresh environment, server and chat state, so the second language
// starts without messages or requests from the first. The language itself is not set here: the
// caller installs it before the call.
Recording record(const Script &script, const Action &action)
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.settings.weatherKey = QStringLiteral("weather-key");
    env.settings.newsKey = QStringLiteral("news-key");
    // The two keys are written to the environment's own settings, so these are made current only
    // afterwards, and before the chat state is built.
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    // The answers are registered before the action runs, because its first request may arrive
    // while the action is still in progress.
    script(server);
    ChatScreenState state;
    action(state);
    waitUntilQuiet(state, server);

    Recording out;
    QList<QByteArray> requests;
    for (const TestServer::Request &r : server.requests()) {
        // A multipart boundary is drawn at random for every request.
        QByteArray type = r.header("content-type");
        // The value is cut from "boundary=" to its end, so "multipart/form-data; boundary=x1"
        // becomes "multipart/form-data; boundary=<boundary>". A type without a boundary is
        // compared as it came.
        if (const qsizetype b = type.indexOf("boundary="); b >= 0)
            type = type.left(b) + "boundary=<boundary>";
        // One block per request. The Host header is left out: the two runs use separate servers
        // whose ports may differ.
        requests += r.method + ' ' + r.target + '\n' + type + '\n' + r.header("content-length") + '\n' + r.body
            + "\n--\n";
    }
    // Two tool calls of one answer (weather and news) send their requests at the same time, and
    // either may reach the server first: what is compared is the set of requests, byte for byte.
    std::sort(requests.begin(), requests.end());
    // Joined only after sorting, so a change in the order of requests goes unnoticed, while a
    // missing, extra or altered request still shows.
    out.requests = requests.join();
    out.messages = messagesJson(state);
    // The session id is new in every run; everything else must match.
    const QByteArray id = state.conversation()->sessionId().toUtf8();
    // An empty search text matches at every position, so without this check the placeholder would
    // be inserted all through both texts.
    if (!id.isEmpty()) {
        out.requests.replace(id, "<session>");
        out.messages.replace(id, "<session>");
    }
    return out;
}

// Takes the content as JSON, not as plain text: a string brings its own quotes, as in "Hello!"
// with them, and a bare null stands for an answer without content.
TestServer::Response chatContent(const QByteArray &contentJson)
{
    return TestServer::json(chatAnswer(contentMessage(contentJson)));
}

// Puts all the given calls into a single answer, which is how the weather and news row gets two
// tools running from one message.
TestServer::Response chatTools(const QList<QByteArray> &calls)
{
    return TestServer::json(chatAnswer(toolMessage(calls)));
}

// The text travels through the composer, as sendMessage() takes no argument. The task's end need
// not be the end of the traffic, which is why record() still waits for quiet.
void send(ChatScreenState &state, const QString &text)
{
    state.composer()->setText(text);
    runTask(state.sendMessage());
}
} // namespace

// Test data columns store their values through Qt's metatype system. These declarations let
// addColumn and QFETCH carry the function types, and they have to stand at global scope.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(Action)

class TestLanguageWire : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after every data row, also after a failed one, so a German catalogue or a
    // kept-alive connection to a server that is gone can't reach the next row.
    void cleanup()
    {
        UiLanguage::uninstall(*QCoreApplication::instance());
        Http::manager()->clearConnectionCache();
    }
    void sameInEveryLanguage_data();
    void sameInEveryLanguage();
    void storedFailureIsQuillmatesEnglish_data();
    void storedFailureIsQuillmatesEnglish();
};

void TestLanguageWire::sameInEveryLanguage_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<Action>("action");
    // Looked for in the English messages only. The German run is covered by being compared with
    // the English one as a whole.
    QTest::addColumn<QByteArray>("stored"); // a text the English run stores, kept in German too

    QTest::addRow("chat message")
        << Script([](TestServer &s) { s.on("POST", kChatPath, chatContent(R"("Hello!")")); })
        << Action([](ChatScreenState &st) { send(st, QStringLiteral("Hi there")); })
        << QByteArray("Hello!");
    QTest::addRow("regenerate")
        << Script([](TestServer &s) {
               // The answers are handed out in order: "One" to the first message, "Two" to the
               // regeneration. Finding "Two" in the store shows that the second answer was kept.
               s.onSequence("POST", kChatPath, { chatContent(R"("One")"), chatContent(R"("Two")") });
           })
        << Action([](ChatScreenState &st) {
               send(st, QStringLiteral("Count"));
               runTask(st.regenerate());
           })
        << QByteArray("Two");
    // The action starts the message without runTask, so here waitUntilQuiet() alone makes sure the
    // answer is in before the recording is taken. The expected text is the card's own message, not
    // the reply.
    QTest::addRow("suggestion card")
        << Script([](TestServer &s) { s.on("POST", kChatPath, chatContent(R"("A plan")")); })
        << Action([](ChatScreenState &st) { st.sendPredefinedMessage(QStringLiteral("Help me plan my productive day")); })
        << QByteArray("Help me plan my productive day");
    // The content is a JSON null, so the stored text comes from the program itself and would
    // differ between the runs if it were translated.
    QTest::addRow("empty answer")
        << Script([](TestServer &s) { s.on("POST", kChatPath, chatContent("null")); })
        << Action([](ChatScreenState &st) { send(st, QStringLiteral("Say nothing")); })
        << QByteArray("Received empty response from AI.");
    QTest::addRow("image generation")
        << Script([](TestServer &s) { s.on("POST", "/openai/dall-e", TestServer::json(R"({"status":"success","images":[]})")); })
        << Action([](ChatScreenState &st) {
               runTask(st.tools()->generateImage(QStringLiteral("a red fox"), QStringLiteral("realistic"),
                                                 QStringLiteral("512x512"), 1));
           })
        << QByteArray("The image service sent no pictures. Please try again.");
    QTest::addRow("article generation")
        << Script([](TestServer &s) { s.on("POST", kArticlePath, chatContent(R"("# Tea")")); })
        << Action([](ChatScreenState &st) {
               runTask(st.tools()->generateArticle(QStringLiteral("green tea"), QStringLiteral("health"),
                                                   QStringLiteral("friendly"), QStringLiteral("adults"),
                                                   QStringLiteral("blog"), QStringLiteral("gpt-4o")));
           })
        << QByteArray("Generate an article on green tea with keywords: health");
    // The answer has no choices. The expected text is built from the arguments, so it doesn't
    // depend on a usable quiz coming back.
    QTest::addRow("quiz generation")
        << Script([](TestServer &s) { s.on("POST", kChatPath, TestServer::json(R"({"choices":[]})")); })
        << Action([](ChatScreenState &st) {
               runTask(st.tools()->generateQuiz(QStringLiteral("chemistry"), QStringLiteral("students"),
                                                QStringLiteral("educational"), QStringLiteral("multiple-choice")));
           })
        << QByteArray("Generating a quiz on chemistry for students with educational tone");
    QTest::addRow("weather and news")
        << Script([](TestServer &s) {
               s.onSequence("POST", kChatPath,
                            { chatTools({ toolCall("_generateWeather", R"({"q":"Berlin"})"),
                                          toolCall("_generateNews", R"({"topic":"space","language":"en"})", 1) }) });
               // The weather request fails while the news request succeeds, so one row compares
               // the stored messages of a failed and a working tool call.
               s.on("GET", "/v1/forecast.json", TestServer::json("{}", 500));
               s.on("GET", "/v2/everything",
                    TestServer::json(R"({"status":"ok","totalResults":1,"articles":[{"title":"Mars","description":"Red",)"
                                     R"("url":"https://n.example/1","publishedAt":"2024-11-14T09:45:00Z"}]})"));
           })
        << Action([](ChatScreenState &st) { send(st, QStringLiteral("weather and news")); })
        << QByteArray("Generating news on space in en language");
    QTest::addRow("model switch")
        << Script([](TestServer &s) {
               // The first answer asks for the switch, the second serves the request that follows
               // it.
               s.onSequence("POST", kChatPath,
                            { chatTools({ toolCall("_switchModel", R"({"model":"gpt-4o","prompt":"Go on","reason":"Longer text"})") }),
                              chatContent(R"("Switched")") });
           })
        << Action([](ChatScreenState &st) { send(st, QStringLiteral("Write a long story")); })
        << QByteArray("Switching to GPT-4o model.");
    QTest::addRow("unknown tool")
        << Script([](TestServer &s) { s.on("POST", kChatPath, chatTools({ toolCall("_makeCoffee", "{}") })); })
        << Action([](ChatScreenState &st) { send(st, QStringLiteral("Coffee?")); })
        << QByteArray("The assistant asked for a tool Quillmate does not have");
    // No stored text is expected: an empty search text is always found, so this row rests on
    // comparing the requests and the two message lists.
    QTest::addRow("report")
        << Script([](TestServer &s) { s.on("POST", "/api.php", TestServer::json(R"({"response_code":202})", 202)); })
        << Action([](ChatScreenState &st) {
               runTask(st.feedback()->submitReport(QStringLiteral("Some answer"), QStringLiteral("wrong facts")));
           })
        << QByteArray();
}

void TestLanguageWire::sameInEveryLanguage()
{
    QFETCH(Script, script);
    QFETCH(Action, action);
    QFETCH(QByteArray, stored);
    QCoreApplication &app = *QCoreApplication::instance();

    QVERIFY(UiLanguage::install(app, QLocale(QLocale::English, QLocale::UnitedStates)));
    const Recording english = record(script, action);
    // Two empty recordings would be equal, so a script or action that sent nothing would otherwise
    // pass.
    QVERIFY(!english.requests.isEmpty());
    QVERIFY2(english.messages.contains(stored), english.messages.constData());

    QVERIFY(UiLanguage::install(app, QLocale(QLocale::German, QLocale::Germany)));
    // The catalogue is really in force: a text of the window reads German now.
    QCOMPARE(QCoreApplication::translate("SessionDrawer", "New Chat"), QStringLiteral("Neuer Chat"));
    const Recording german = record(script, action);

    QCOMPARE(german.requests, english.requests);
    QCOMPARE(german.messages, english.messages);
}

// A failed transfer is stored as "Connection error: " and Quillmate's own English words for it,
// in every window language; Qt's text for it (German with Qt's catalogue) reaches only the
// debug log.
void TestLanguageWire::storedFailureIsQuillmatesEnglish_data()
{
    QTest::addColumn<bool>("listening"); // else nothing listens on the service's port
    QTest::addColumn<QByteArray>("stored");
    // The expected value is the whole message list, compared for equality, so an additional
    // message would fail the row as well.
    QTest::addRow("nothing listens") << false
                                     << QByteArray(R"([{"role":"bot","text":"Connection error: The connection was refused"}])");
    QTest::addRow("the server hangs up without an answer")
        << true << QByteArray(R"([{"role":"bot","text":"Connection error: The server closed the connection"}])");
}

void TestLanguageWire::storedFailureIsQuillmatesEnglish()
{
    QFETCH(bool, listening);
    QFETCH(QByteArray, stored);
    QCoreApplication &app = *QCoreApplication::instance();
    // Does one complete run in the given language, returning the stored messages and handing the
    // log out through the pointer.
    const auto run = [&](const QLocale &language, QStringList *log) {
        UiLanguage::install(app, language);
        TestEnv env;
        env.signIn(QString::fromLatin1(kKey));
        QTcpServer server;
        // QVERIFY returns without a value and can't be used in this lambda. The text returned
        // instead matches no expected list, so the comparison below fails.
        if (!server.listen(QHostAddress::LocalHost))
            return QByteArray("listen failed");
        const quint16 port = server.serverPort();
        // Listening first and then closing yields a port number that was free a moment ago, so the
        // connection is refused there.
        if (!listening)
            server.close();
        // Reads the whole request, then closes the connection without a word.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // A request can arrive in pieces, and the end marker may be split between two
                    // of them. What has been read so far is kept on the socket itself, separately
                    // for each connection.
                    const QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
                    socket->setProperty("seen", seen);
                    // A multipart body ends with its closing boundary, two dashes and a line
                    // break. Hanging up only then makes the failure a missing answer rather than
                    // an interrupted upload.
                    if (seen.endsWith("--\r\n"))
                        socket->close();
                });
            }
        });
        env.settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        Settings::setCurrent(env.settings);
        ChatScreenState state;
        runTask(state.tools()->generateImage(QStringLiteral("a red fox"), QStringLiteral("realistic"),
                                             QStringLiteral("512x512"), 1));
        // Drops this run's connections while its server still exists, so the next run opens new
        // ones to its own port.
        Http::manager()->clearConnectionCache();
        *log = env.log;
        return messagesJson(state);
    };
    QStringList englishLog;
    QStringList germanLog;
    const QByteArray english = run(QLocale(QLocale::English, QLocale::UnitedStates), &englishLog);
    const QByteArray german = run(QLocale(QLocale::German, QLocale::Germany), &germanLog);
    QCOMPARE(english, stored);
    QCOMPARE(german, english);
    // Qt's own description went to the debug line, in the window's language.
    const auto qtLine = [](const QStringList &log) {
        // Returns the first matching line, or an empty string when there is none, which is what
        // the two checks below test for. On failure they print the whole log.
        for (const QString &line : log) {
            if (line.startsWith(QLatin1String("Transfer ended with")))
                return line;
        }
        return QString();
    };
    QVERIFY2(!qtLine(englishLog).isEmpty(), qPrintable(englishLog.join(QLatin1Char('\n'))));
    QVERIFY2(!qtLine(germanLog).isEmpty(), qPrintable(germanLog.join(QLatin1Char('\n'))));
}

// The application object has to exist before the tests run, since they dereference
// QCoreApplication::instance() to install and remove catalogues.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestLanguageWire test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_language_wire.moc"
