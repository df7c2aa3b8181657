// A key the service refuses, whichever operation meets it: the conversation and the notices
// show what that operation shows for the answer, and the screen offers to sign in again as the
// chat request does. Each row answers one operation's request on a loopback server.

#include "app/navigator.h"
#include "conversation/conversation.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/feedback_state.h"
#include "screens/chat/tool_runner.h"
#include "net/http.h"
#include "run_task.h"
#include "test_env.h"
#include "test_server.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The offer to sign in again must carry exactly this text, whichever operation met the refusal.
// The test compares it in full, while the shown text is compared by its start only.
const QString kSignInAgain = QStringLiteral("The service did not accept your sign-in. Please sign in again.");
const QByteArray kJson = "application/json";
// Names the refused key in a nested error object. The image, article and quiz rows for 401 share
// it; weather, news and report bring bodies of their own shape.
const QByteArray kServiceRefusal =
    R"({"error":{"message":"Invalid API key. Sign in to Quillmate again.","type":"invalid_request_error","code":"invalid_api_key"}})";
// A body that is not JSON, so no error code can be read from it and the status is all that tells
// of the refusal.
const QByteArray kHtmlPage = "<html><body><h1>401 Authorization Required</h1></body></html>";

// Where the loopback server registers the row's answer. The same path is used afterwards to count
// the requests that arrived.
struct Operation
{
    QByteArray method;
    QByteArray path;
};

// The names have to match those in run(), since a row registers its answer through this function
// and starts its request through that one. Article and quiz differ in path, so each meets only its
// own answer.
Operation operationFor(const QString &name)
{
    if (name == QLatin1String("image"))
        return { "POST", "/openai/dall-e" };
    if (name == QLatin1String("article"))
        return { "POST", "/openai/v1/chat/completionsarticle" };
    if (name == QLatin1String("quiz"))
        return { "POST", "/openai/v1/chat/completions" };
    if (name == QLatin1String("weather"))
        return { "GET", "/v1/forecast.json" };
    if (name == QLatin1String("news"))
        return { "GET", "/v2/everything" };
    // A name that matches nothing lands here and in the last branch of run() as well, so a
    // misspelt row would test the report instead of failing on its name.
    return { "POST", "/api.php" }; // report
}

// The caller reads the signals and messages straight after this returns, without waiting, so each
// branch has to go through runTask rather than merely start its operation.
void run(ChatScreenState &state, const QString &name)
{
    ToolRunner *tools = state.tools();
    if (name == QLatin1String("image"))
        runTask(tools->generateImage(QStringLiteral("a cat"), QStringLiteral("cartoon"), QStringLiteral("256x256"), 1));
    else if (name == QLatin1String("article"))
        runTask(tools->generateArticle(QStringLiteral("tea"), QStringLiteral("green"), {}, {}, {}, QStringLiteral("gpt-4o")));
    else if (name == QLatin1String("quiz"))
        runTask(tools->generateQuiz(QStringLiteral("tea"), QStringLiteral("students"), QStringLiteral("fun"),
                                    QStringLiteral("multiple-choice")));
    else if (name == QLatin1String("weather"))
        runTask(tools->generateWeather(QStringLiteral("Paris")));
    else if (name == QLatin1String("news"))
        runTask(tools->generateNews(QStringLiteral("tea"), QStringLiteral("en")));
    else
        runTask(state.feedback()->submitReport(QStringLiteral("An answer"), QStringLiteral("Spam")));
}
} // namespace

class TestKeyRefused : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The navigator is one shared instance, so each row starts from the chat screen whatever the
    // row before it left showing.
    void init() { Navigator::instance()->showChat(); }
    void refusedKeyOffersSignIn_data();
    void refusedKeyOffersSignIn();
};

// Each row streams seven values in the order of the columns. A plain literal becomes a QString in
// QtTest, which is why the bodies for the QByteArray column are wrapped explicitly.
void TestKeyRefused::refusedKeyOffersSignIn_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // What the operation shows for this answer: the start of its notice when it shows one, else
    // the start of the last message of the conversation.
    QTest::addColumn<QString>("shown");
    // True expects exactly one offer to sign in, false expects none.
    QTest::addColumn<bool>("offersSignIn");
    // The weather and news services refuse keys of the settings, not the sign-in: their notice
    // sends the user to the settings, and signing in again is not offered (it would sign out
    // for nothing).
    QTest::addColumn<QString>("offersSettings");

    const QByteArray html = "text/html";
    QTest::addRow("image 401") << "image" << 401 << kJson << kServiceRefusal << "Error: 401 - Unauthorized" << true << QString();
    // The operation reports this as a connection error because the page is not the JSON it reads,
    // yet the 401 must still lead to the offer.
    QTest::addRow("image 401 HTML page") << "image" << 401 << html << kHtmlPage << "Connection error: " << true << QString();
    // The status says success here, so only the code in the body can lead to the offer.
    QTest::addRow("image 200, error names the key")
        << "image" << 200 << kJson << QByteArray(R"({"status":"error","error":{"message":"Key expired.","code":"expired_api_key"}})")
        << "Error: 200 - OK" << true << QString();
    // The counterpart of the rows above: an error whose status and code say nothing of the key
    // must not offer a new sign-in.
    QTest::addRow("image 500: no sign-in") << "image" << 500 << kJson
                                           << QByteArray(R"({"error":{"message":"Down.","code":"server_error"}})")
                                           << "Error: 500 - Internal Server Error" << false << QString();

    QTest::addRow("article 401") << "article" << 401 << kJson << kServiceRefusal << "Failed to generate article: 401" << true << QString();
    QTest::addRow("article 401 HTML page") << "article" << 401 << html << kHtmlPage << "Failed to generate article: 401" << true << QString();
    // The key is named in "type" and there is no "code" at all, so looking at "code" alone would
    // miss this refusal.
    QTest::addRow("article 200, error names the key")
        << "article" << 200 << kJson << QByteArray(R"({"error":{"message":"No key.","type":"missing_key"}})")
        << "Error generating article: " << true << QString();
    QTest::addRow("article 429: no sign-in") << "article" << 429 << kJson
                                             << QByteArray(R"({"error":{"message":"Slow down.","code":"rate_limited"}})")
                                             << "Failed to generate article: 429" << false << QString();

    QTest::addRow("quiz 401") << "quiz" << 401 << kJson << kServiceRefusal << "Failed to generate quiz: 401" << true << QString();
    QTest::addRow("quiz 401 HTML page") << "quiz" << 401 << html << kHtmlPage << "Error generating quiz: " << true << QString();
    QTest::addRow("quiz 200, error names the key")
        << "quiz" << 200 << kJson << QByteArray(R"({"error":{"message":"Key expired.","code":"expired_api_key"}})")
        << "The quiz service sent no quiz." << true << QString();
    // A 403 is not enough by itself, unlike a 401: without a code that names the key, the user
    // stays signed in.
    QTest::addRow("quiz 403 without a key code: no sign-in")
        << "quiz" << 403 << kJson << QByteArray(R"({"error":{"message":"Not for you."}})")
        << "Failed to generate quiz: 403" << false << QString();

    // Two texts are expected: the failure with its status, and the separate notice that leads to
    // the settings.
    QTest::addRow("weather 401") << "weather" << 401 << kJson
                                 << QByteArray(R"({"error":{"code":2006,"message":"API key is invalid."}})")
                                 << "Failed to fetch weather: 401" << false << QStringLiteral("The weather service did not accept the weather key. Check it in the settings.");
    QTest::addRow("weather 401 HTML page") << "weather" << 401 << html << kHtmlPage << "Failed to fetch weather: 401" << false << QStringLiteral("The weather service did not accept the weather key. Check it in the settings.");
    // An error code alone does not send the user to the settings; this one concerns the place and
    // not the key.
    QTest::addRow("weather 400 unknown place: no sign-in")
        << "weather" << 400 << kJson << QByteArray(R"({"error":{"code":1006,"message":"No matching location found."}})")
        << "Failed to fetch weather: 400" << false << QString();

    // This service puts "code" at the top level of the answer, not inside an "error" object.
    QTest::addRow("news 401") << "news" << 401 << kJson
                              << QByteArray(R"({"status":"error","code":"apiKeyInvalid","message":"Your API key is invalid or incorrect."})")
                              << "Failed to fetch news: 401" << false << QStringLiteral("The news service did not accept the news key. Check it in the settings.");
    // The status is 400, as in the weather row for an unknown place, but here the code names the
    // key, so the settings notice is due.
    QTest::addRow("news 400, code names the missing key")
        << "news" << 400 << kJson
        << QByteArray(R"({"status":"error","code":"apiKeyMissing","message":"Your API key is missing."})")
        << "Failed to fetch news: 400" << false << QStringLiteral("The news service did not accept the news key. Check it in the settings.");
    QTest::addRow("news 429: no sign-in")
        << "news" << 429 << kJson << QByteArray(R"({"status":"error","code":"rateLimited","message":"Too many."})")
        << "Failed to fetch news: 429" << false << QString();

    // The report shows the service's own message after "Error: ", where the other operations begin
    // with a status or a fixed text.
    QTest::addRow("report 401") << "report" << 401 << kJson
                                << QByteArray(R"({"response_code":401,"message":"Invalid API key."})")
                                << "Error: Invalid API key." << true << QString();
    // There is no message to take from the page, so status and reason phrase stand in for it.
    QTest::addRow("report 401 HTML page") << "report" << 401 << html << kHtmlPage << "Error: 401 Unauthorized" << true << QString();
    // HTTP reports success while the body carries 401 in response_code; that inner code has to
    // count as the refusal.
    QTest::addRow("report 200, answer code 401")
        << "report" << 200 << kJson << QByteArray(R"({"response_code":401,"message":"Invalid API key."})")
        << "Error: Invalid API key." << true << QString();
    QTest::addRow("report 413: no sign-in") << "report" << 413 << kJson
                                            << QByteArray(R"({"response_code":413,"message":"Too long."})")
                                            << "Error: Too long." << false << QString();
}

void TestKeyRefused::refusedKeyOffersSignIn()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    QFETCH(bool, offersSignIn);
    QFETCH(QString, offersSettings);

    // Environment and server are declared before the state, so they outlive it: locals are
    // destroyed in reverse order.
    TestEnv env;
    TestServer server;
    env.useServer(server);
    env.signIn(QStringLiteral("sk-refused-0042"));
    const Operation op = operationFor(operation);
    // Registered before run(), because the request goes out there and needs its answer ready.
    server.on(op.method, op.path, TestServer::text(body, contentType, status));

    ChatScreenState state;
    // A spy records only what is emitted after its construction, so all three are set up before
    // the operation runs.
    QSignalSpy signInAgain(&state, &ChatScreenState::signInAgainRequested);
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    QSignalSpy keySetting(&state, &ChatScreenState::keySettingCheckRequested);
    run(state, operation);

    // Exactly one request shows that the operation used the expected path and did not try again
    // after the refusal.
    QCOMPARE(server.requestsTo(op.path).size(), 1);
    // A notice takes precedence over the conversation. When there is none, last() needs a list
    // that is not empty, so the operation must have added a message.
    const QString what = notices.isEmpty() ? state.conversation()->messageList().last().textOrEmpty()
                                           : notices.first().first().toString();
    // Only the start is compared, so details may follow it; on failure the whole text is printed.
    QVERIFY2(what.startsWith(shown), qPrintable(what));
    // A second offer for the same refusal fails just as a missing one does.
    QCOMPARE(signInAgain.size(), offersSignIn ? 1 : 0);
    // QCOMPARE leaves the function when it fails, so first() is reached only with one recorded
    // signal.
    if (offersSignIn)
        QCOMPARE(signInAgain.first().first().toString(), kSignInAgain);
    QCOMPARE(keySetting.size(), offersSettings.isEmpty() ? 0 : 1);
    if (!offersSettings.isEmpty())
        QCOMPARE(keySetting.first().first().toString(), offersSettings);
    // A refusal must end the loading state too, or the screen would stay busy after the failure.
    QVERIFY(!state.isLoading());
    // A kept-alive connection would hold the server's stop for seconds.
    Http::manager()->clearConnectionCache();
}

// Gives the test a QCoreApplication, whose event loop the network requests need, without opening a
// GUI.
QTEST_GUILESS_MAIN(TestKeyRefused)
#include "tst_key_refused.moc"
