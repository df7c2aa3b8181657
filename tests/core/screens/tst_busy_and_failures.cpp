// Every user action ends visibly: the busy state is released and a notice or a message says what
// happened, also when the key store fails in the middle; tool calls of one answer share the busy
// state without clearing it for each other.
#include "engine_fixture.h"
#include "run_task.h"
#include "screens/chat/chat_screen_state.h"
#include "storage/chat_storage.h"

#include <QSignalSpy>
#include <QTest>

using namespace Engine;

namespace {
const QByteArray kChatPath = "/openai/v1/chat/completions";
// The rows below repeat this text literally at the end of their notices, so a change here has to
// be made there as well.
const QString kStoreGone = QStringLiteral("keyring gone");

// An answer that holds a tool call for a picture, so that a send does not end with the chat reply
// but goes on into image generation. One of the rows needs that further step to reach a third key
// read.
QByteArray imageToolAnswer()
{
    return chatAnswer(toolMessage({ toolCall("_generateImage", R"({"prompt":"a fox"})") }));
}

// Starts one user action the way the view does.
void startAction(ChatScreenState &state, const QString &action)
{
    // The names are those of the "action" column in both data tables. The callers do not rely on
    // anything having finished when this returns; they poll for the notice, the message or the
    // busy state.
    if (action == QLatin1String("send")) {
        state.startSendMessage();
    } else if (action == QLatin1String("image form")) {
        state.tools()->startGenerateImage(QStringLiteral("a fox"), QStringLiteral("realistic"),
                                          QStringLiteral("256x256"), 1);
    } else if (action == QLatin1String("article form")) {
        state.tools()->startGenerateArticle(QStringLiteral("tea"), QStringLiteral("green"),
                                            QStringLiteral("Neutral"), QString(),
                                            QStringLiteral("Informative"), QStringLiteral("gpt-4"));
    } else if (action == QLatin1String("quiz form")) {
        state.tools()->startGenerateQuiz(QStringLiteral("tea"), QStringLiteral("students"),
                                         QStringLiteral("educational"), QStringLiteral("multiple-choice"));
    } else if (action == QLatin1String("report")) {
        state.feedback()->startSubmitReport(QStringLiteral("Some reply"), QStringLiteral("Spam"));
    } else if (action == QLatin1String("logout")) {
        state.logout();
    } else if (action == QLatin1String("open session")) {
        state.startLoadSession(QStringLiteral("900"));
    } else if (action == QLatin1String("new session")) {
        state.startNewSessionConfirmed();
    } else if (action == QLatin1String("weather tool")) {
        // The tool actions leave out the chat request: the call is built in the form a model's
        // answer has, parsed, and handed straight to dispatch().
        state.tools()->dispatch(nlohmann::ordered_json::parse(toolCall("_generateWeather", R"({"q":"Paris"})").toStdString()));
    } else if (action == QLatin1String("news tool")) {
        state.tools()->dispatch(nlohmann::ordered_json::parse(toolCall("_generateNews", R"({"topic":"tea"})").toStdString()));
    } else {
        // A misspelt action in a data row is reported by its name here.
        QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
    }
}
} // namespace

class TestBusyAndFailures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The network manager is shared by all rows while every row has a server of its own on the
    // stack. Clearing the cache keeps a row from picking up a connection to a server that is
    // already gone.
    void cleanup() { Http::manager()->clearConnectionCache(); }

    void actionEndsVisibly_data();
    void actionEndsVisibly();
    void hostileReplies_data();
    void hostileReplies();
    void toolCallsShareTheBusyState();
    void busyGuardsCount();
};

// For "send" the number moves the failure along the way of one message: read 1 comes before the
// request, read 2 belongs to the request, and read 3 to the image tool that the answer asks for.
void TestBusyAndFailures::actionEndsVisibly_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("failFromRead");   // 0: the key store works; -1: every call fails
    QTest::addColumn<QString>("notice");     // expected notice ("" for none)
    QTest::addColumn<QString>("lastMessage"); // expected last message text ("" for no check)

    QTest::addRow("send: store gone at the first key read")
        << "send" << 1 << "Sending failed: keyring gone" << "hello";
    // Here the failure happens inside the chat request, so it is told as a message in the
    // conversation. The empty notice is checked as well: none may appear besides.
    QTest::addRow("send: store gone at the request's key read")
        << "send" << 2 << "" << "An error occurred. Please try again later.";
    // The chat request has succeeded and only the tool fails, so the user's "hello" is still the
    // last message and the failure comes as a notice.
    QTest::addRow("send: store gone at the image tool's key read")
        << "send" << 3 << "Image generation failed: keyring gone" << "hello";
    QTest::addRow("image form") << "image form" << 1 << "Image generation failed: keyring gone" << "";
    QTest::addRow("article form") << "article form" << 1 << "Error generating article: keyring gone" << "";
    QTest::addRow("quiz form") << "quiz form" << 1 << "Error generating quiz: keyring gone" << "";
    QTest::addRow("report") << "report" << 1 << "Could not send the report: keyring gone" << "";
    // With -1 the failure is not tied to a counted read; the test turns it into a failFromRead of
    // 0.
    QTest::addRow("logout") << "logout" << -1 << "Logout failed: keyring gone" << "";
    // The key store works in this row. What fails is the text stored for session 900, which the
    // test makes invalid JSON.
    QTest::addRow("open a session the store cannot read")
        << "open session" << 0 << "Could not open the chat: The stored session is not valid JSON" << "";
}

void TestBusyAndFailures::actionEndsVisibly()
{
    QFETCH(QString, action);
    QFETCH(int, failFromRead);
    QFETCH(QString, notice);
    QFETCH(QString, lastMessage);

    TestEnv env;
    Server server;
    env.useServer(server);
    // Signing in comes while the key store still works; the failure is switched on only after
    // that.
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, TestServer::json(imageToolAnswer()));
    // Stored for every row, but only "open session" asks for session 900.
    env.prefs->setString(QStringLiteral("session_900"), QStringLiteral("{not json"));
    if (failFromRead != 0) {
        env.credentials.failWith = kStoreGone;
        // Turns -1 into 0 and leaves 1, 2 and 3 as they are.
        env.credentials.failFromRead = std::max(failFromRead, 0);
    }

    ChatScreenState state;
    state.composer()->setText(QStringLiteral("hello"));
    // Attached for every action, so that the check after a send has something that must have gone
    // away.
    AttachedFile file;
    file.name = QStringLiteral("a.txt");
    file.bytes = "text";
    state.composer()->setAttachedFile(file);
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);

    startAction(state, action);
    // The whole list is compared, so a second notice or a wrong text fails as surely as a missing
    // one.
    if (!notice.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(noticeTexts(notices), QStringList { notice }, 5000);
    if (!lastMessage.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(state.conversation()->messageList().last().textOrEmpty(), lastMessage, 5000);
    QTRY_VERIFY(!state.isLoading());
    // Lets events that are still queued run. An action that became busy again, or a late notice,
    // would show up in the checks after this wait.
    QTest::qWait(20);
    QVERIFY(!state.isLoading());
    // That nothing was said cannot be polled for, so it is checked only now, when the action has
    // ended and the extra wait is over.
    if (notice.isEmpty())
        QVERIFY2(notices.isEmpty(), qPrintable(noticeTexts(notices).join(u'|')));
    // A send that began always ends with its attachment gone.
    if (action == QLatin1String("send"))
        QVERIFY(!state.composer()->hasAttachment());
    // No failure text carries the key.
    for (const QString &text : noticeTexts(notices))
        QVERIFY(!text.contains(QLatin1String(kKey)));
}

void TestBusyAndFailures::hostileReplies_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome"); // "message: <text>" or "notice: <text>", both prefixes
    // Correct JSON, every bracket closed, but so deep that a parser calling itself for each level
    // could use up the stack.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    // This one begins like a real reply, so it goes wrong only within "tool_calls". Its brackets
    // are never closed, which makes it incomplete as well as deep.
    const QByteArray deepInside = R"({"choices":[{"message":{"content":null,"tool_calls":)" + QByteArray(80000, '[');
    const QList<QPair<QByteArray, QByteArray>> bodies = { { "nested 100000 deep", deep },
                                                          { "deep inside a reply", deepInside } };
    // The word before the first ": " says where the text must appear, and the rest is how it must
    // begin. Where the text ends in ": ", a detail follows that the test leaves open.
    const QList<QPair<const char *, const char *>> actions = {
        { "send", "message: An error occurred. Please try again later." },
        { "image form", "message: Connection error: " },
        { "article form", "notice: Error generating article: " },
        { "quiz form", "notice: Error generating quiz: " },
        { "weather tool", "notice: Error fetching weather: " },
        { "news tool", "notice: Error fetching news: " },
        { "report", "notice: Error: unexpected answer from the service (200 OK)" },
    };
    // Seven actions with two bodies each make 14 rows, each named after both.
    for (const auto &[action, outcome] : actions) {
        for (const auto &[name, body] : bodies)
            QTest::addRow("%s, %s", action, name.constData())
                << QString::fromLatin1(action) << body << QString::fromLatin1(outcome);
    }
}

void TestBusyAndFailures::hostileReplies()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    // Every path an action may call gets the same body, so the row does not have to know which
    // request its action makes.
    for (const QByteArray path : { kChatPath, QByteArray("/openai/dall-e"),
                                   QByteArray("/openai/v1/chat/completionsarticle"), QByteArray("/api.php") })
        server.on("POST", path, TestServer::json(body));
    for (const QByteArray path : { QByteArray("/v1/forecast.json"), QByteArray("/v2/everything") })
        server.on("GET", path, TestServer::json(body));

    ChatScreenState state;
    state.composer()->setText(QStringLiteral("hello"));
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    startAction(state, action);
    // It ends without a crash, and says what happened.
    const QString expected = outcome.section(QStringLiteral(": "), 1);
    // section() removed only the first part: "notice: Error fetching news: " became "Error
    // fetching news: ", with the later separator kept.
    if (outcome.startsWith(QLatin1String("notice"))) {
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), 5000);
        QVERIFY2(noticeTexts(notices).first().startsWith(expected), qPrintable(noticeTexts(notices).first()));
    } else {
        // Evaluated again at each poll. An empty list gives an empty text instead of a call to
        // last() on nothing, and the user's own "hello" does not match, so the polling goes on
        // until the answer arrives.
        const auto lastText = [&state] {
            const ChatMessages &list = state.conversation()->messageList();
            return list.isEmpty() ? QString() : list.last().textOrEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastText().startsWith(expected), 5000);
    }
    // The notice or message may come a little before the busy state is released, hence another
    // poll and not a plain check.
    QTRY_VERIFY(!state.isLoading());
}

// One answer asks for two tools: a slow weather call and a guide that ends at once. The screen has
// to be busy until the slower one is done, with one change of the busy state at the start and one
// at the end.
void TestBusyAndFailures::toolCallsShareTheBusyState()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath,
              TestServer::json(chatAnswer(toolMessage({ toolCall("_generateWeather", R"({"q":"Paris"})"),
                                                        toolCall("_sendGuidance", "{}", 1) }))));
    TestServer::Response slowWeather = TestServer::json(R"({"error":{"code":1006}})", 400);
    // The delay keeps the weather request open past the end of the send; without it the check for
    // a busy screen could come too late.
    slowWeather.delayMs = 400;
    server.on("GET", "/v1/forecast.json", slowWeather);

    ChatScreenState state;
    QSignalSpy loading(&state, &ChatScreenState::isLoadingChanged);
    state.composer()->setText(QStringLiteral("weather and help"));
    runTask(state.sendMessage());
    // The guide has ended and so has the send; the weather still runs, so the screen stays busy.
    QCOMPARE(state.conversation()->messageList().size(), 3);
    QVERIFY(state.isLoading());
    // One change so far, from idle to busy. Had the guide or the send cleared the state on ending,
    // there would be more.
    QCOMPARE(loading.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!state.isLoading(), 5000);
    QCOMPARE(loading.size(), 2);
}

// Guards are counted: the state is busy from the first guard to the end of the last one. The inner
// scopes end the guards at known points so the state can be looked at between them.
void TestBusyAndFailures::busyGuardsCount()
{
    ChatScreenState state;
    QSignalSpy loading(&state, &ChatScreenState::isLoadingChanged);
    {
        const ChatScreenState::BusyGuard first(&state);
        {
            const ChatScreenState::BusyGuard second(&state);
            QVERIFY(state.isLoading());
        }
        QVERIFY(state.isLoading()); // the second one ending does not clear the first
    }
    QVERIFY(!state.isLoading());
    // Two guards but only two changes: the inner one neither announces a start nor an end.
    QCOMPARE(loading.size(), 2);
    // A guard that outlives its screen does nothing.
    auto *gone = new ChatScreenState;
    // Kept on the heap so that the guard can be destroyed after its screen, which nested scopes
    // would not allow.
    auto guard = std::make_unique<ChatScreenState::BusyGuard>(gone);
    delete gone;
    // The guard's destructor runs with its screen already deleted and must leave it alone. No
    // check follows; getting past this line is the test.
    guard.reset();
}

// The guiless main makes a QCoreApplication, so these tests run without a windowing platform.
QTEST_GUILESS_MAIN(TestBusyAndFailures)
#include "tst_busy_and_failures.moc"
