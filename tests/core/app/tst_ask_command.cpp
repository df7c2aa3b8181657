// `quillmate --ask` run as the real program with no display (no QT_QPA_PLATFORM, no DISPLAY, no
// WAYLAND_DISPLAY) against the recording loopback server: the request byte for byte, what is
// printed on each stream, the exit code of each failure, standard input appended and held to the
// composer's limits, --session and --continue, --model, and the stored conversation compared
// with what the window's own core stores for the same answer. Runs itself inside the private
// headless desktop (D-Bus session, unlocked GNOME Keyring) when not started inside one: the key
// is read from the keyring as the window reads it.

#include "private_folders.h"
#include "raw_reply_server.h"
#include "test_env.h"
#include "test_server.h"
#include "run_task.h"
#include "engine/chat_request.h"
#include "model/session_document.h"
#include "platform/keychain_credential_store.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/composer_state.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"
#include "storage/session_index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
// The keyring entry the tests write and remove; the program has to look the key up under this same
// name.
const QString kKeyName = QStringLiteral("quillmate_api_key");
// Made only of characters that a URL query carries unescaped, so the request has to show the key
// exactly as it stands here.
const QString kKey = QStringLiteral("sk-ask_Key.7~");
const QByteArray kChatPath = "/openai/v1/chat/completions";
const QByteArray kImagePath = "/openai/dall-e";
// Kept as base64 text, the form the service's reply carries. The picture test compares the stored
// message with this text and the saved file with its decoded bytes.
const QByteArray kPicture = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==";

// `content` goes in as finished JSON, quotes included, and is not escaped here: a caller passes
// "Hi" with its quotes, and a \n inside a raw string stays the two-character JSON escape until the
// program parses it.
QByteArray answerWith(const QByteArray &content)
{
    return R"({"id":"chatcmpl-1","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":)"
        + content + R"(},"finish_reason":"stop"}]})";
}

// Both arguments are JSON text. `finish` is the bare word null until the last piece, which passes
// "stop" with its own quotes.
QByteArray chunk(const QByteArray &delta, const QByteArray &finish = "null")
{
    return R"({"id":"chatcmpl-9","object":"chat.completion.chunk","choices":[{"index":0,"delta":)" + delta
        + R"(,"finish_reason":)" + finish + "}]}";
}

// "Hi **you**" in three events, then [DONE].
QByteArray streamedHi()
{
    // The bold marks are split over two pieces, so the expected text comes out only if the pieces
    // are joined unchanged and nothing is printed between them. The last chunk has an empty delta
    // and only carries the finish reason. The blank line after each data line is what ends a
    // server-sent event.
    QByteArray bytes;
    for (const QByteArray &e : { chunk(R"({"role":"assistant","content":"Hi "})"), chunk(R"({"content":"**you"})"),
                                 chunk(R"({"content":"**"})"), chunk("{}", "\"stop\"") })
        bytes += "data: " + e + "\n\n";
    return bytes + "data: [DONE]\n\n";
}

// Gives a reply the event-stream type together with the X-Quillmate-Stream header, the same pair
// the paused stream further down sends.
TestServer::Response streamResponse(const QByteArray &events)
{
    TestServer::Response r = TestServer::text(events, "text/event-stream");
    r.headers = { { "X-Quillmate-Stream", "1" } };
    return r;
}

// The preference file with what differs between two runs made neutral: the session id and the
// time of the last activity.
QByteArray neutral(QByteArray store, const QString &sessionId)
{
    // An empty id is left alone, because QString::replace() with an empty search text would put
    // the word between all the characters. The id is replaced wherever it occurs, in key names
    // such as the session's own as well as in values.
    QString text = QString::fromUtf8(store);
    if (!sessionId.isEmpty())
        text.replace(sessionId, QStringLiteral("SESSION"));
    // The activity time sits in JSON that is itself stored as a string in the outer JSON, so its
    // quotes have backslashes before them in the file. The pattern has to match those backslashes
    // too.
    text.replace(QRegularExpression(QStringLiteral(R"(\\"activity\\":\d+)")), QStringLiteral("ACTIVITY"));
    return text.toUtf8();
}

// One user's private folders and no display at all: a window-system connection would fail.
struct Profile
{
    // Removed from disk with the Profile. Processes started on these folders should end first, so
    // tests declare the Profile before their QProcess objects.
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    explicit Profile(const QString &baseUrl)
    {
        // The paths used further down (data, home and runtime under root) rest on the layout this
        // call sets up.
        usePrivateFolders(root, env);
        // The environment starts as a copy of the test's own, which may have a display. Tests that
        // start a window put the offscreen platform into a second copy, so the command's runs stay
        // without one.
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QUILLMATE_BASE_URL"), baseUrl);
        // Streaming is off unless a test overwrites this entry before it starts the program.
        env.insert(QStringLiteral("QUILLMATE_STREAM_ANSWERS"), QStringLiteral("off"));
    }

    QString storePath() const { return root.filePath(QStringLiteral("data/quillmate/quillmate/shared_preferences.json")); }
    QString picturesPath() const { return root.filePath(QStringLiteral("home/Pictures/Quillmate")); }

    // A missing file reads as empty bytes. store() is then an empty object and sessionIds() an
    // empty list, which is how the tests can check that nothing was stored even if the file was
    // never made.
    QByteArray storeBytes() const
    {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QJsonObject store() const { return QJsonDocument::fromJson(storeBytes()).object(); }
    // Gives the ids in the order of the stored list, which is not the order of last activity.
    QStringList sessionIds() const
    {
        QStringList ids;
        for (const QJsonValue &v : store().value(QStringLiteral("qm.pref.all_sessions")).toArray())
            ids << v.toString();
        return ids;
    }
    // A conversation is stored as a string of JSON inside the outer JSON, so it is parsed a second
    // time here. An unknown id hands an empty string to fromJson().
    SessionDocument document(const QString &id) const
    {
        return SessionDocument::fromJson(store().value(QStringLiteral("qm.pref.session_") + id).toString());
    }

    // Sessions stored as the window stores them, each active at the given time.
    void seed(const QList<std::tuple<QString, ChatMessages, qint64>> &sessions) const
    {
        // Saving goes through the process-wide store, so one on the profile's file takes its place
        // for the length of this call. The previous one must be put back before returning, or the
        // instance would point at a local that no longer exists.
        PreferenceStore prefs(storePath());
        PreferenceStore *previous = PreferenceStore::instance();
        PreferenceStore::setInstance(&prefs);
        for (const auto &[id, messages, activity] : sessions) {
            // The save takes its activity time from this clock, which is set anew before each
            // session. The time is captured by value, so the clock does not depend on the loop's
            // variables.
            SessionIndex::setClock([at = activity] { return at; });
            runTask(ChatStorage::saveSession(id, messages, QStringLiteral("Seeded ") + id));
        }
        SessionIndex::setClock({});
        // Written out before the store goes away, since the program started next reads the file
        // and shares no memory with the test.
        prefs.flush();
        PreferenceStore::setInstance(previous);
    }

    // What one run of the program left behind. The code stays -1 when the program could not be
    // started, and ask() also gives -1 for a crash, so neither can be taken for an exit code the
    // tests expect.
    struct Run
    {
        int code = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs the program to its end and collects both streams. The wait does not run this thread's
    // event loop, so the test server has to be able to answer without it. A test that must look at
    // the output while the program is still running uses a QProcess of its own.
    Run ask(const QStringList &arguments, const QByteArray &input = {}) const
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUILLMATE_BIN), arguments);
        if (!process.waitForStarted(10000))
            return {};
        process.write(input);
        // The program can read standard input to its end only once this side is closed. This
        // matters with empty input too: left open, a read to the end would go on waiting.
        process.closeWriteChannel();
        if (!process.waitForFinished(60000))
            process.kill();
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                 process.readAllStandardOutput(), process.readAllStandardError() };
    }
};

// The store the window's own core leaves after sending `text` once to `server`.
QByteArray windowStore(const TestServer &server, const QString &text, const QString &streamMode, int timeoutSeconds)
{
    // An environment apart from the Profile's, so this send starts from a store of its own and the
    // two results can be compared whole.
    TestEnv env;
    // Address, stream mode and time limit have to match the command's run, because a different
    // reply or failure would store a different conversation. They are made current, and the key is
    // put in place, before the chat state is created.
    env.settings.baseUrl = QUrl(server.baseUrl());
    env.settings.streamAnswers = streamMode;
    env.settings.requestTimeoutSeconds = timeoutSeconds;
    Settings::setCurrent(env.settings);
    env.signIn(kKey);
    ChatScreenState state;
    // The question goes in through the composer and sendMessage(), the same core the window uses,
    // with no window shown.
    state.composer()->setText(text);
    runTask(state.sendMessage());
    // Only a warning, as QVERIFY returns without a value and cannot be used in a function that
    // returns one. The caller's comparison of the two stores is what fails the test.
    if (!QTest::qWaitFor([&] { return !state.isLoading(); }, 30000))
        qWarning("The window's send did not end");
    return neutral(env.prefsFileBytes(), state.conversation()->sessionId());
}
} // namespace

// Runs the built program as a separate process and judges it by its exit code, its two streams,
// the requests a loopback server recorded and the file it stored. Tests use a fresh Profile and a
// server address of their own; what they share is the key in the keyring, which is written before
// each test and removed after it. Slots ending in _data supply the rows for the slot of the same
// name.
class TestAskCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { runTask(KeychainCredentialStore().write(kKeyName, kKey)); }
    // Also runs after a failed test, so no key is left for the next one. After
    // noKeyStoresNothing() the entry is already gone when this removes it.
    void cleanup() { runTask(KeychainCredentialStore().remove(kKeyName)); }

    void answers_data();
    void answers();
    void noKeyStoresNothing();
    void unreachableServiceIsANetworkFailure();
    void refusedInput_data();
    void refusedInput();
    void continueAndSession_data();
    void continueAndSession();
    void modelIsSentAndNotRemembered();
    void pictureAnswerIsSaved();
    void streamedPiecesPrintBeforeTheEnd();
    void runningWindowAnswers_data();
    void runningWindowAnswers();
    void windowStartedDuringAskWaitsForIt();
};

// The exit codes expected in these rows are 0 for an answer, 4 for a network failure, 5 when the
// service refuses or sends nothing usable, and 6 when time runs out. Codes 2 (refused input) and 3
// (no key) have tests of their own.
void TestAskCommand::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");       // standard input
    QTest::addColumn<QString>("streamMode");
    QTest::addColumn<QByteArray>("replyBody");
    QTest::addColumn<QByteArray>("replyType");
    QTest::addColumn<int>("replyStatus");
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<QString>("sent");          // the message text the request carries
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");         // standard output, exactly
    // An empty value here matches whatever was printed, since contains() is true for an empty
    // text. Rows with an answer therefore do not check that standard error was silent.
    QTest::addColumn<QByteArray>("err");         // found in standard error

    const QByteArray json = "application/json";
    // The markup is printed as it came, with one line end added.
    QTest::addRow("plain answer") << QStringList { "--ask", "Hello there" } << QByteArray() << "off"
                                  << answerWith(R"("Hi **you**")") << json << 200 << 0 << "Hello there" << 0
                                  << QByteArray("Hi **you**\n") << QByteArray();
    // Has the same question, output and exit code as the plain row: only the way the answer
    // travels may differ.
    QTest::addRow("streamed answer") << QStringList { "--ask", "Hello there" } << QByteArray() << "on" << streamedHi()
                                     << QByteArray("text/event-stream") << 200 << 0 << "Hello there" << 0
                                     << QByteArray("Hi **you**\n") << QByteArray();
    // What arrived stays printed and stored, marked as cut; the failure is the network's.
    QTest::addRow("stream cut before its end")
        << QStringList { "--ask", "Hello there" } << QByteArray() << "on"
        << QByteArray("data: " + chunk(R"({"role":"assistant","content":"Hi "})") + "\n\n")
        << QByteArray("text/event-stream") << 200 << 0 << "Hello there" << 4 << QByteArray("Hi \n")
        << QByteArray("An error occurred. Please try again later.");
    // The question and the input are joined by a blank line, and the input's own last line end is
    // dropped: "review this", two line ends, then the diff up to ü. The ü shows that the input is
    // read as UTF-8.
    QTest::addRow("text on standard input appended")
        << QStringList { "--ask", "review this" } << QByteArray("diff --git a/x b/x\n+new line ü\n") << "off"
        << answerWith(R"("Looks fine.")") << json << 200 << 0 << QString::fromUtf8("review this\n\ndiff --git a/x b/x\n+new line ü")
        << 0 << QByteArray("Looks fine.\n") << QByteArray();
    // An answer that already ends in a line end gets no second one. This row also covers the
    // --ask=text form.
    QTest::addRow("answer keeps its own line ends")
        << QStringList { "--ask=two lines" } << QByteArray() << "off" << answerWith(R"("one\ntwo\n")") << json << 200 << 0
        << "two lines" << 0 << QByteArray("one\ntwo\n") << QByteArray();
    // The HTTP status is 200, so the failure has to be read from the error object in the body.
    QTest::addRow("service error") << QStringList { "--ask", "Hello" } << QByteArray() << "off"
                                   << QByteArray(R"({"error":{"message":"Model overloaded"}})") << json << 200 << 0
                                   << "Hello" << 5 << QByteArray() << QByteArray("Model overloaded");
    // A well-formed reply can still hold no answer: an empty list of choices counts as the
    // service's failure and prints nothing on standard output.
    QTest::addRow("no choices") << QStringList { "--ask", "Hello" } << QByteArray() << "off"
                                << QByteArray(R"({"choices":[]})") << json << 200 << 0 << "Hello" << 5 << QByteArray()
                                << QByteArray("Failed to get a valid response.");
    // The page's markup is not the expected message; a body that is not JSON gives the general
    // sentence.
    QTest::addRow("HTML error page") << QStringList { "--ask", "Hello" } << QByteArray() << "off"
                                     << QByteArray("<html><body>Bad gateway</body></html>") << QByteArray("text/html")
                                     << 502 << 0 << "Hello" << 5 << QByteArray()
                                     << QByteArray("An error occurred. Please try again later.");
    // Here the error is a plain string, where the service error row has an object with a message
    // in it. Both forms must reach the user as text.
    QTest::addRow("refused key") << QStringList { "--ask", "Hello" } << QByteArray() << "off"
                                 << QByteArray(R"({"error":"Invalid API key"})") << json << 401 << 0 << "Hello" << 5
                                 << QByteArray() << QByteArray("Invalid API key");
    // The reply comes after 4000 ms against a limit of 1 second. The sentence is the same as for a
    // stream that was cut, so only the exit code, 6 against 4, tells a script which of the two
    // happened.
    QTest::addRow("timeout") << QStringList { "--ask", "Hello", "--request-timeout", "1" } << QByteArray() << "off"
                             << answerWith(R"("late")") << json << 200 << 4000 << "Hello" << 6 << QByteArray()
                             << QByteArray("An error occurred. Please try again later.");
}

// Checks one run in three steps: what the program returned and printed, then the request it sent,
// then the file it stored. The last two compare with what the shared code gives in this process,
// so a change to the request or the store format needs no new text here, while a difference
// between command and window shows up.
void TestAskCommand::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, streamMode);
    QFETCH(QByteArray, replyBody);
    QFETCH(QByteArray, replyType);
    QFETCH(int, replyStatus);
    QFETCH(int, replyDelayMs);
    QFETCH(QString, sent);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    TestServer server;
    // The content type of the row decides which kind of reply is built. Streamed replies take no
    // status from the row.
    TestServer::Response reply = replyType == "text/event-stream" ? streamResponse(replyBody)
                                                                  : TestServer::text(replyBody, replyType, replyStatus);
    reply.delayMs = replyDelayMs;
    server.on("POST", kChatPath, reply);
    Profile profile(server.baseUrl());
    profile.env.insert(QStringLiteral("QUILLMATE_STREAM_ANSWERS"), streamMode);
    const Profile::Run run = profile.ask(arguments, input);
    // Written so that a wrong code shows the program's standard error, which says more than the
    // two numbers would.
    QVERIFY2(run.code == code, run.err.constData());
    QCOMPARE(run.out, out);
    QVERIFY2(run.err.contains(err), run.err.constData());
    // Guards the claim that no display is needed: a complaint from Qt about its platform plugin or
    // a display would show up here.
    QVERIFY2(!run.err.contains("platform") && !run.err.contains("display"), run.err.constData());

    // One request, byte for byte the window's.
    const QList<TestServer::Request> requests = server.requestsTo(kChatPath);
    QCOMPARE(requests.size(), 1);
    // The program makes up the session id during the run and sends it in the request, so the
    // expected body can be built only after the id has been read from the store.
    const QStringList ids = profile.sessionIds();
    QCOMPARE(ids.size(), 1);
    // The model named here is the one expected when --model is not given.
    nlohmann::ordered_json body = ChatRequest::body(sent, QStringLiteral("gemini-2.0-flash"), std::nullopt, ids.first());
    if (streamMode == QLatin1String("on"))
        body = ChatRequest::streamingBody(body);
    // The ordered JSON type keeps its keys in the order they were added, which is what makes a
    // comparison by bytes possible.
    QCOMPARE(requests.first().body, QByteArray::fromStdString(body.dump()));
    QCOMPARE(requests.first().rawQuery, QUrl::toPercentEncoding(kKey, "~").prepend("vantorkey="));
    QCOMPARE(requests.first().header("content-type"), QByteArray("application/json; charset=utf-8"));

    // The conversation as the window's own core stores the same answer.
    server.clearRequests();
    // The core in this process does not read the command's arguments, so the limit is passed on by
    // hand. In the timeout row the option is at index 2 and its value "1" at index 3, which makes
    // the second send run out of time as well. Other rows use the default of a fresh Settings.
    const qsizetype timeoutAt = arguments.indexOf(QStringLiteral("--request-timeout"));
    const int timeout = timeoutAt >= 0 ? arguments.at(timeoutAt + 1).toInt() : Settings().requestTimeoutSeconds;
    // Sends the question a second time, to the same server with the same reply still in place.
    // Both stores are made neutral before they are compared, as their ids and times differ.
    const QByteArray expected = windowStore(server, sent, streamMode, timeout);
    QCOMPARE(neutral(profile.storeBytes(), ids.first()), expected);
}

void TestAskCommand::noKeyStoresNothing()
{
    // Undoes what init() has just written, so the program finds an empty keyring entry.
    runTask(KeychainCredentialStore().remove(kKeyName));
    TestServer server;
    // An answer is ready on purpose: that no request arrives then shows that the program stopped
    // by itself before sending.
    server.on("POST", kChatPath, TestServer::json(answerWith(R"("Hi")")));
    Profile profile(server.baseUrl());
    const Profile::Run run = profile.ask({ QStringLiteral("--ask"), QStringLiteral("Hello") });
    QCOMPARE(run.code, 3);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains("No API key found"), run.err.constData());
    QCOMPARE(server.requests().size(), 0);
    QVERIFY(profile.sessionIds().isEmpty());
}

void TestAskCommand::unreachableServiceIsANetworkFailure()
{
    // A port nothing listens on: a server started and stopped again.
    QString address;
    {
        // The address is copied out before the block ends, because the server and its port go with
        // the block.
        TestServer gone;
        address = gone.baseUrl();
    }
    Profile profile(address);
    const Profile::Run run = profile.ask({ QStringLiteral("--ask"), QStringLiteral("Hello") });
    QVERIFY2(run.code == 4, run.err.constData());
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains("cannot reach the service"), run.err.constData());
    // The question is kept, with the error answer, as the window keeps it.
    const QStringList ids = profile.sessionIds();
    QCOMPARE(ids.size(), 1);
    const SessionDocument document = profile.document(ids.first());
    QCOMPARE(document.messages.size(), 2);
    QCOMPARE(document.messages.at(0), ChatMessage::user(QStringLiteral("Hello")));
    // The conversation keeps the general sentence, while standard error names the cause. The two
    // texts differ on purpose, so a change to one should leave the other alone.
    QCOMPARE(document.messages.at(1).textOrEmpty(), QStringLiteral("An error occurred. Please try again later."));
}

// Rows that must all end with exit code 2 before anything is sent or stored; they differ in the
// words expected on standard error.
void TestAskCommand::refusedInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("err");
    // The limit is 7 x 1024 x 1024 = 7340032 bytes, and this input is one byte longer.
    QTest::addRow("input over the composer's 7 MB")
        << QStringList { "--ask", "sum up" } << QByteArray(7 * 1024 * 1024 + 1, 'a') << QByteArray("7MB limit");
    // The length is given because the bytes contain zeros: without it the array would end at the
    // first one and hold 4 bytes instead of 9.
    QTest::addRow("binary input") << QStringList { "--ask", "what is it" } << QByteArray("PK\x03\x04\0\0zip", 9)
                                  << QByteArray("Unsupported file type");
    // The byte e9 would open a three-byte character in UTF-8, but a space follows it, so the text
    // cannot be decoded.
    QTest::addRow("input that is not UTF-8") << QStringList { "--ask", "what is it" } << QByteArray("caf\xe9 latin-1")
                                             << QByteArray("Unsupported file type");
    // Spaces as the question and line ends as the input: joining the two still leaves no question.
    QTest::addRow("blank question") << QStringList { "--ask", "   " } << QByteArray("\n\n") << QByteArray("needs a question");
    QTest::addRow("unknown model") << QStringList { "--ask", "hi", "--model", "gpt-99" } << QByteArray()
                                   << QByteArray("unknown model gpt-99");
    QTest::addRow("unknown session") << QStringList { "--ask", "hi", "--session", "123" } << QByteArray()
                                     << QByteArray("no stored conversation has the id 123");
    // The profile has no session 1 either, so this also fixes which complaint is given: the one
    // about the combination.
    QTest::addRow("session and continue") << QStringList { "--ask", "hi", "--session", "1", "--continue" }
                                          << QByteArray() << QByteArray("cannot be combined");
    QTest::addRow("continue without ask") << QStringList { "--continue" } << QByteArray()
                                          << QByteArray("go with --ask");
    QTest::addRow("ask with another verb") << QStringList { "--ask", "hi", "--list-sessions" } << QByteArray()
                                           << QByteArray("cannot be combined");
}

// The server has a valid answer ready and the key is in the keyring, so nothing but the input can
// be the reason for the refusal.
void TestAskCommand::refusedInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, err);
    TestServer server;
    server.on("POST", kChatPath, TestServer::json(answerWith(R"("Hi")")));
    Profile profile(server.baseUrl());
    const Profile::Run run = profile.ask(arguments, input);
    QCOMPARE(run.code, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains(err), run.err.constData());
    QCOMPARE(server.requests().size(), 0);
    QVERIFY(profile.sessionIds().isEmpty());
}

void TestAskCommand::continueAndSession_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expectedSession");
    // The older session was saved last in "all_sessions" order but is the least recently active.
    QTest::addRow("--continue takes the most recently active") << QStringList { "--ask", "and now?", "--continue" }
                                                               << "1700000000002";
    // Names the less recently active conversation, so a program that ignored the option and took
    // the latest one would fail.
    QTest::addRow("--session takes the one named") << QStringList { "--ask", "and now?", "--session", "1700000000001" }
                                                   << "1700000000001";
}

void TestAskCommand::continueAndSession()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expectedSession);
    TestServer server;
    server.on("POST", kChatPath, TestServer::json(answerWith(R"("Still here.")")));
    Profile profile(server.baseUrl());
    const ChatMessages earlier { ChatMessage::user(QStringLiteral("first")), ChatMessage::markdown(QStringLiteral("one")) };
    // Seeds two conversations with the same messages, where the one ending in 2 was active about
    // 15 minutes after the one ending in 1. The last in the list and the last active are thus
    // different ones, and taking the last in the list would be noticed.
    profile.seed({ { QStringLiteral("1700000000002"), earlier, 1700000900000 },
                   { QStringLiteral("1700000000001"), earlier, 1700000000500 } });

    const Profile::Run run = profile.ask(arguments);
    QVERIFY2(run.code == 0, run.err.constData());
    QCOMPARE(run.out, QByteArray("Still here.\n"));
    const QList<TestServer::Request> requests = server.requestsTo(kChatPath);
    QCOMPARE(requests.size(), 1);
    // The expected body is built from the new text and the session id, without the earlier
    // messages.
    QCOMPARE(requests.first().body,
             QByteArray::fromStdString(ChatRequest::body(QStringLiteral("and now?"), QStringLiteral("gemini-2.0-flash"),
                                                         std::nullopt, expectedSession)
                                           .dump()));
    // Appended to that conversation under its own title; no new conversation.
    QCOMPARE(profile.sessionIds(), QStringList({ "1700000000002", "1700000000001" }));
    const SessionDocument document = profile.document(expectedSession);
    QCOMPARE(document.title, QStringLiteral("Seeded ") + expectedSession);
    // The two earlier messages must come first and unchanged, followed by the new question and its
    // answer: four in all.
    ChatMessages expected = earlier;
    expected << ChatMessage::user(QStringLiteral("and now?")) << ChatMessage::markdown(QStringLiteral("Still here."));
    QCOMPARE(document.messages, expected);
}

void TestAskCommand::modelIsSentAndNotRemembered()
{
    TestServer server;
    server.on("POST", kChatPath, TestServer::json(answerWith(R"("ok")")));
    Profile profile(server.baseUrl());
    const Profile::Run run = profile.ask({ QStringLiteral("--ask"), QStringLiteral("hi"), QStringLiteral("--model"),
                                           QStringLiteral("gpt-4o") });
    QVERIFY2(run.code == 0, run.err.constData());
    const QStringList ids = profile.sessionIds();
    QCOMPARE(ids.size(), 1);
    // The id is read from the store first, as the program chose it. The option has to show up in
    // the request body in place of the usual model.
    QCOMPARE(server.requestsTo(kChatPath).first().body,
             QByteArray::fromStdString(
                 ChatRequest::body(QStringLiteral("hi"), QStringLiteral("gpt-4o"), std::nullopt, ids.first()).dump()));
    // The window's own choice of model stays as it was.
    QVERIFY2(!profile.storeBytes().contains("gpt-4o"), profile.storeBytes().constData());
}

// A picture takes two requests: the chat reply has no text but a call to the picture tool, and the
// program then asks the image path for the picture itself.
void TestAskCommand::pictureAnswerIsSaved()
{
    TestServer server;
    server.on("POST", kChatPath,
              TestServer::json(R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function","function":{"name":"_generateImage","arguments":"{\"prompt\":\"a fox\"}"}}]}}]})"));
    // The picture goes in as a JSON string: the raw part ends with its opening quote and the last
    // part begins with its closing one.
    server.on("POST", kImagePath, TestServer::json(R"({"status":"success","images":[")" + kPicture + "\"]}"));
    Profile profile(server.baseUrl());
    const Profile::Run run = profile.ask({ QStringLiteral("--ask"), QStringLiteral("draw a fox") });
    QVERIFY2(run.code == 0, run.err.constData());
    QCOMPARE(server.requestsTo(kImagePath).size(), 1);
    // One line: the path of the saved picture, holding the answer's bytes.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    const QString path = QString::fromUtf8(lines.first());
    // The folder lies inside the profile's private home, so the test leaves nothing among the
    // user's own pictures.
    QVERIFY2(path.startsWith(profile.picturesPath() + QLatin1Char('/')) && path.endsWith(QLatin1String(".png")),
             qPrintable(path));
    QFile picture(path);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    // The file holds the decoded bytes, while the stored message compared below carries the base64
    // text.
    QCOMPARE(picture.readAll(), QByteArray::fromBase64(kPicture));
    // Stored as the window stores a picture answer.
    const SessionDocument document = profile.document(profile.sessionIds().first());
    QCOMPARE(document.messages.last(), ChatMessage::picture(kPicture));
}

void TestAskCommand::streamedPiecesPrintBeforeTheEnd()
{
    // The first words, then a long pause before the rest: they must be on standard output while
    // the service is still writing.
    const QByteArray first = "data: " + chunk(R"({"role":"assistant","content":"Hi "})") + "\n\n";
    const QByteArray rest = "data: " + chunk(R"({"content":"**you**"})") + "\n\ndata: " + chunk("{}", "\"stop\"")
        + "\n\ndata: [DONE]\n\n";
    // The script sends the head and the first piece at once and the rest 3000 ms later. That pause
    // is the time in which the first words have to be seen, so shortening it makes the test depend
    // on the machine's speed.
    RawReplyServer server([&](const TestServer::Request &) {
        RawReplyServer::Script script;
        script.steps = { { 0, RawReplyServer::head(200, { { "Content-Type", "text/event-stream" },
                                                         { "X-Quillmate-Stream", "1" },
                                                         { "Connection", "close" } }) },
                         { 0, first },
                         { 3000, rest } };
        return script;
    });
    Profile profile(server.baseUrl());
    profile.env.insert(QStringLiteral("QUILLMATE_STREAM_ANSWERS"), QStringLiteral("on"));
    // Started directly, because Profile::ask() returns only after the program has ended.
    QProcess process;
    process.setProcessEnvironment(profile.env);
    process.start(QStringLiteral(QUILLMATE_BIN), { QStringLiteral("--ask"), QStringLiteral("Hello") });
    QVERIFY(process.waitForStarted(10000));
    process.closeWriteChannel();
    QByteArray out;
    // Reading empties the process's buffer, so the pieces are added up in `out` from one poll to
    // the next.
    QVERIFY(QTest::qWaitFor([&] { out += process.readAllStandardOutput(); return out.contains("Hi "); }, 30000));
    // Checked right after the first words are seen. A program that printed everything at its end
    // would already be finished or about to finish.
    QCOMPARE(process.state(), QProcess::Running);
    // Nothing may follow the piece yet, not even a line end: the one line end comes after the
    // whole answer.
    QCOMPARE(out, QByteArray("Hi "));
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
    out += process.readAllStandardOutput();
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QCOMPARE(out, QByteArray("Hi **you**\n"));
}

// The new conversations check both ways of answering; the last row checks that --continue is
// honoured when the window does the work.
void TestAskCommand::runningWindowAnswers_data()
{
    QTest::addColumn<QString>("streamMode");
    QTest::addColumn<bool>("continueSeeded");
    QTest::addRow("plain, new conversation") << "off" << false;
    QTest::addRow("streamed, new conversation") << "on" << false;
    QTest::addRow("plain, --continue") << "off" << true;
}

// With a window already running, the command passes its question on and prints the window's
// answer. What the caller sees must be the same as without a window, so the log and the store are
// needed to tell who did the work.
void TestAskCommand::runningWindowAnswers()
{
    QFETCH(QString, streamMode);
    QFETCH(bool, continueSeeded);
    TestServer server;
    server.on("POST", kChatPath,
              streamMode == QLatin1String("on") ? streamResponse(streamedHi()) : TestServer::json(answerWith(R"("Hi **you**")")));
    Profile profile(server.baseUrl());
    profile.env.insert(QStringLiteral("QUILLMATE_STREAM_ANSWERS"), streamMode);
    const QString seeded = QStringLiteral("1700000000002");
    const ChatMessages earlier { ChatMessage::user(QStringLiteral("first")), ChatMessage::markdown(QStringLiteral("one")) };
    if (continueSeeded)
        profile.seed({ { seeded, earlier, 1700000900000 } });

    // The window: the same user, on a display of its own.
    QProcessEnvironment windowEnv = profile.env;
    // Set in a copy, so the command itself still runs without a display or platform.
    windowEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Turns on the debug lines of the category whose messages the log checks below look for.
    windowEnv.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillmate.app.debug=true"));
    QProcess window;
    window.setProcessEnvironment(windowEnv);
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(QStringLiteral(QUILLMATE_BIN), {});
    QVERIFY(window.waitForStarted(10000));
    const QString askSocket = profile.root.filePath(QStringLiteral("runtime/quillmate-links-ask"));
    // A started process is not yet a window that takes questions. The socket file is the sign that
    // it does; without this wait the command could find no window and answer by itself.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(askSocket); }, 30000));

    QStringList arguments { QStringLiteral("--ask"), QStringLiteral("Hello there") };
    if (continueSeeded)
        arguments << QStringLiteral("--continue");
    const Profile::Run run = profile.ask(arguments);
    QVERIFY2(run.code == 0, run.err.constData());
    QCOMPARE(run.out, QByteArray("Hi **you**\n"));

    // The window is ended before its log and the store are read, so that neither can still change.
    window.terminate();
    QVERIFY(window.waitForFinished(30000));
    const QByteArray windowLog = window.readAll();
    // Without this line the test would also pass if the command had asked the service itself,
    // since the output and the stored messages would be the same.
    QVERIFY2(windowLog.contains("A question was handed over from the command line"), windowLog.constData());
    // Asked once, by the window, in the conversation it stored.
    const QList<TestServer::Request> requests = server.requestsTo(kChatPath);
    // Exactly one request: window and command must not both ask.
    QCOMPARE(requests.size(), 1);
    const QStringList ids = profile.sessionIds();
    QCOMPARE(ids.size(), 1);
    if (continueSeeded)
        QCOMPARE(ids.first(), seeded);
    nlohmann::ordered_json body = ChatRequest::body(QStringLiteral("Hello there"), QStringLiteral("gemini-2.0-flash"),
                                                    std::nullopt, ids.first());
    if (streamMode == QLatin1String("on"))
        body = ChatRequest::streamingBody(body);
    QCOMPARE(requests.first().body, QByteArray::fromStdString(body.dump()));
    // A continued conversation holds the two seeded messages and then the two new ones; a new one
    // holds just the last two.
    ChatMessages expected = continueSeeded ? earlier : ChatMessages {};
    expected << ChatMessage::user(QStringLiteral("Hello there")) << ChatMessage::markdown(QStringLiteral("Hi **you**"));
    QCOMPARE(profile.document(ids.first()).messages, expected);
}

void TestAskCommand::windowStartedDuringAskWaitsForIt()
{
    // A slow service keeps the command busy (and the store its own) while a window starts.
    TestServer server;
    TestServer::Response slow = TestServer::json(answerWith(R"("Hi **you**")"));
    // Long enough for the window to start and report that it is waiting while the command is still
    // without its answer.
    slow.delayMs = 6000;
    server.on("POST", kChatPath, slow);
    Profile profile(server.baseUrl());
    QProcess ask;
    ask.setProcessEnvironment(profile.env);
    ask.start(QStringLiteral(QUILLMATE_BIN), { QStringLiteral("--ask"), QStringLiteral("Hello there") });
    QVERIFY(ask.waitForStarted(10000));
    ask.closeWriteChannel();
    // A failed check returns from the test at once. This guard then ends the command, and being
    // declared after the Profile it runs before the folders are removed.
    auto stopAsk = qScopeGuard([&ask] {
        if (ask.state() != QProcess::NotRunning) {
            ask.kill();
            ask.waitForFinished(5000);
        }
    });
    // The request's arrival shows that the command is past its own start. A window started sooner
    // could get to the store first, and the test would check the opposite case.
    QVERIFY(QTest::qWaitFor([&] { return !server.requestsTo(kChatPath).isEmpty(); }, 30000));

    QProcessEnvironment windowEnv = profile.env;
    windowEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    windowEnv.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillmate.app.debug=true"));
    QProcess window;
    window.setProcessEnvironment(windowEnv);
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(QStringLiteral(QUILLMATE_BIN), {});
    QVERIFY(window.waitForStarted(10000));
    auto stopWindow = qScopeGuard([&window] {
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            window.waitForFinished(5000);
        }
    });
    QByteArray windowLog;
    // The log line is the sign that the window has noticed the command. Only after it does the
    // missing socket below mean a window that waits, and not one that has yet to get that far.
    QVERIFY2(QTest::qWaitFor([&] {
                 windowLog += window.readAll();
                 return windowLog.contains("the start waits for it");
             }, 30000),
             windowLog.constData());

    // While the command writes, the window takes no questions: it is not the store's writer yet.
    const QString askSocket = profile.root.filePath(QStringLiteral("runtime/quillmate-links-ask"));
    QVERIFY(!QFileInfo::exists(askSocket));
    QVERIFY(ask.waitForFinished(30000));
    QVERIFY2(ask.exitCode() == 0, ask.readAllStandardError().constData());
    QCOMPARE(ask.readAllStandardOutput(), QByteArray("Hi **you**\n"));
    const QStringList ids = profile.sessionIds();
    QCOMPARE(ids.size(), 1);

    // Then it starts, on the store the command left: a question for the most recent conversation
    // goes to the window and lands in the command's conversation.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(askSocket); }, 30000));
    // Replaces the slow reply, so the second question is answered without the delay and with a
    // text that can be told from the first.
    server.on("POST", kChatPath, TestServer::json(answerWith(R"("Still here.")")));
    const Profile::Run next = profile.ask({ QStringLiteral("--ask"), QStringLiteral("and now?"), QStringLiteral("--continue") });
    QVERIFY2(next.code == 0, next.err.constData());
    QCOMPARE(next.out, QByteArray("Still here.\n"));
    window.terminate();
    QVERIFY(window.waitForFinished(30000));
    windowLog += window.readAll();
    // Together the two log lines give the order: the window waited for the first command to end,
    // then took the second command's question.
    QVERIFY2(windowLog.contains("The command that wrote the saved conversations has ended"), windowLog.constData());
    QVERIFY2(windowLog.contains("A question was handed over from the command line"), windowLog.constData());
    QCOMPARE(profile.sessionIds(), ids);
    // All four messages are in one conversation, though the command stored the first two and the
    // window the last two. A window that had read the store too early would have lost the first
    // pair or begun a new conversation.
    const ChatMessages expected { ChatMessage::user(QStringLiteral("Hello there")), ChatMessage::markdown(QStringLiteral("Hi **you**")),
                                  ChatMessage::user(QStringLiteral("and now?")), ChatMessage::markdown(QStringLiteral("Still here.")) };
    QCOMPARE(profile.document(ids.first()).messages, expected);
}

int main(int argc, char *argv[])
{
    // Needs a Secret Service: run inside the private headless desktop unless already in one.
    if (qEnvironmentVariableIsEmpty("QUILLMATE_HEADLESS_INNER")) {
        // Builds the command line bash, script, this program, its arguments, so options such as a
        // single test's name survive the restart. The script has to set QUILLMATE_HEADLESS_INNER
        // before it runs the test again, or this branch would be taken without end.
        std::vector<char *> args { const_cast<char *>("bash"), const_cast<char *>(QUILLMATE_HEADLESS) };
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        // execvp() finds the end of the list by this null pointer.
        args.push_back(nullptr);
        // Replaces this process on success, so the two lines after it run only when bash could not
        // be started.
        execvp("bash", args.data());
        perror("bash");
        return 1;
    }
    // A core application is enough for the event loop and the process and network classes; the
    // test itself needs no display either.
    QCoreApplication app(argc, argv);
    TestAskCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ask_command.moc"
