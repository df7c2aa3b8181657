// Streamed answers end exactly as the same answer sent whole: the same stored conversation, the
// same tool dispatch, the same texts. The streamed request is the plain one with "stream":true
// last; it is only asked for when the settings or the service say so. A stream that is stopped,
// stalls or is cut keeps the text that arrived, marked.
#include "engine_fixture.h"
#include "engine/stream_preference.h"
#include "raw_reply_server.h"
#include "run_task.h"

#include <QRegularExpression>

using namespace Engine;

// Drives the chat's send path against a scripted local server and checks byte for byte which
// messages result and which requests went out. Small builders turn a text or a delta into
// completion chunks, the chunks into an event stream, and the stream into a timed script that the
// server plays back. sendOnce runs one question in a fresh environment and returns a Run, so two
// runs, or a run and an expected text, can be compared after everything behind them is gone. Tests
// needing several messages or a stop in mid-answer build the same setup themselves, and the test
// of the remembered offer feeds StreamPreference by hand without a server. Settings and
// StreamPreference are shared by the whole process, so each setup installs its own settings before
// it uses them.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {
// sendOnce tells chat requests from picture requests by this path alone; a request for another
// path is answered with a picture.
const QByteArray kChatPath = "/openai/v1/chat/completions";
// Compared as plain text only. The server's reply and the expected messages both use this
// constant, so they stay equal if it changes.
const QByteArray kPicture = "iVBORw0KGgo=";

// Both arguments are pasted in as raw JSON, so a finish reason brings its own quotes: "\"stop\""
// gives "finish_reason":"stop", while the default gives a bare null. Nothing is checked here,
// which lets brokenStreams_data build a delta of the wrong type.
QByteArray chunk(const QByteArray &delta, const QByteArray &finish = "null")
{
    return R"({"id":"chatcmpl-9","object":"chat.completion.chunk","created":1718000000,"model":"gpt-4o-mini","choices":[{"index":0,"delta":)"
        + delta + R"(,"logprobs":null,"finish_reason":)" + finish + "}]}";
}

// The result includes the surrounding quotes and the escapes, so it can be joined straight into a
// JSON text. Characters outside ASCII stay as UTF-8 bytes, because dump() does not escape them by
// default.
QByteArray jsonString(const QString &text)
{
    return QByteArray::fromStdString(nlohmann::json(text.toStdString()).dump());
}

// The text's chunks, a few characters each, the way a model writes.
QList<QByteArray> textChunks(const QString &text)
{
    // The first chunk carries the role and an empty text, the last one only a finish reason.
    // Neither may change the assembled answer.
    QList<QByteArray> chunks { chunk(R"({"role":"assistant","content":""})") };
    // Steps by five UTF-16 units, and mid() shortens the last piece. The 32 units of "Hello! Here
    // is **café** for you." make seven content chunks, with "**caf" and "é** f" splitting the bold
    // markup. A character made of two units could be torn apart here, so the texts should keep to
    // characters of one unit.
    for (qsizetype at = 0; at < text.size(); at += 5)
        chunks << chunk(R"({"content":)" + jsonString(text.mid(at, 5)) + "}");
    chunks << chunk("{}", "\"stop\"");
    return chunks;
}

// Each event is one data line closed by an empty line. With done false the [DONE] event is left
// out, which gives a stream that breaks off or one that a second call continues.
QByteArray eventStream(const QList<QByteArray> &events, bool done = true)
{
    QByteArray bytes;
    for (const QByteArray &e : events)
        bytes += "data: " + e + "\n\n";
    return done ? bytes + "data: [DONE]\n\n" : bytes;
}

// The complete reply goes out as a single step with no delay.
RawReplyServer::Script whole(const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    RawReplyServer::Script script;
    script.steps = { { 0, RawReplyServer::answer(200, "application/json; charset=utf-8", body, headers) } };
    return script;
}

// An event stream: the head at once, then each piece after `pauseMs`.
RawReplyServer::Script streamed(const QList<QByteArray> &pieces, int pauseMs = 5, bool closeAtEnd = true,
                                bool chunkedFraming = false)
{
    RawReplyServer::Script script;
    QList<QPair<QByteArray, QByteArray>> headers = { { "Content-Type", "text/event-stream" },
                                                     { "Cache-Control", "no-cache" } };
    // A body without chunked framing has no announced length, so closing the connection is what
    // ends it. That is why closeAtEnd is on by default.
    headers << (chunkedFraming ? qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked"))
                               : qMakePair(QByteArray("Connection"), QByteArray("close")));
    script.steps = { { 0, RawReplyServer::head(200, headers) } };
    for (const QByteArray &piece : pieces) {
        // Chunked framing puts the size in hexadecimal before the piece: 26 bytes are announced as
        // 1a. The closing zero-length chunk is not written, so a chunked script ends as a broken
        // body. An empty piece would itself be that closing chunk, so pass none with this framing.
        const QByteArray framed = chunkedFraming ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece;
        script.steps << RawReplyServer::Step { pauseMs, framed };
    }
    // With false, the connection stays open after the last step and the client sees silence
    // instead of an end.
    script.closeAtEnd = closeAtEnd;
    return script;
}

// Splits an event stream into pieces cut in odd places (mid-line, mid-event).
QList<QByteArray> cutInPieces(const QByteArray &bytes)
{
    QList<QByteArray> pieces;
    for (qsizetype at = 0, n = 0; at < bytes.size(); ++n) {
        // Lengths run from 7 to 37 bytes and start 7, 20, 33, 15, 28, 10. The first cut of a
        // stream therefore falls right after "data: {". The cuts count bytes, so they can also
        // fall inside a UTF-8 character. The sequence is fixed, so a failure repeats with the same
        // cuts.
        const qsizetype len = 7 + (n * 13) % 31;
        pieces << bytes.mid(at, len);
        at += len;
    }
    // mid() stops at the end of the input, so the last piece may be shorter than computed, and
    // joining the pieces gives back the same bytes. Empty input gives no pieces.
    return pieces;
}

// The preference file with the session id and the time of the last activity made neutral: two
// runs differ only in when they happened.
QByteArray neutralStore(TestEnv &env, const QString &sessionId)
{
    // The pattern below expects a backslash before each quote, because the conversation lies in
    // the file as JSON text inside a JSON string.
    QString text = QString::fromUtf8(env.prefsFileBytes());
    // The activity time first: an answer within the same millisecond has the session id's value.
    text.replace(QRegularExpression(QStringLiteral(R"(\\"activity\\":\d+)")), QStringLiteral("ACTIVITY"));
    // Were this done first, an activity time equal to the id would turn into SESSION, the
    // pattern's digits would no longer match, and two equal stores would compare as different.
    text.replace(sessionId, QStringLiteral("SESSION"));
    return text.toUtf8();
}

// What one send leaves behind, held by value so that it outlives the server and the state.
// sendOnce fills it by position, so the order of the fields must match its return statement.
// firstBody() needs at least one recorded request, and works on a copy because replace() changes
// the bytes in place.
struct Run
{
    QByteArray messages;
    QByteArray store;
    QList<TestServer::Request> requests;
    QByteArray sessionId;
    /// The first request's body with the session id made neutral.
    QByteArray firstBody() const { return QByteArray(requests.first().body).replace(sessionId, "SESSION"); }
};

// Sends "hello" once against a server whose chat reply is `chatReply`; pictures are answered.
Run sendOnce(std::function<RawReplyServer::Script(const TestServer::Request &)> chatReply, const QString &mode)
{
    // Declared before the server and the chat state, so it is destroyed after both of them.
    TestEnv env;
    RawReplyServer server([chatReply](const TestServer::Request &r) {
        if (r.path == kChatPath)
            return chatReply(r);
        // Tool calls that fetch a picture end up here, so one script covers a chat answer together
        // with its follow-up requests.
        return whole(R"({"status":"success","images":[")" + kPicture + "\"]}");
    });
    env.settings.baseUrl = QUrl(server.baseUrl());
    env.settings.streamAnswers = mode;
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());
    // Tools run on after the send: the busy state clears when the last of them has ended.
    const bool settled = QTest::qWaitFor([&] { return !state.isLoading(); }, 10000)
        && (QTest::qWait(50), QTest::qWaitFor([&] { return !state.isLoading(); }, 10000));
    // A send that hangs only warns. The Run is still returned, and the caller's comparison then
    // shows what was missing.
    if (!settled)
        qWarning("The send did not end");
    // The fields are filled from left to right while the environment, the server and the state
    // still exist; all three are gone once this returns.
    return { messagesJson(state), neutralStore(env, state.conversation()->sessionId()), server.requests,
             state.conversation()->sessionId().toUtf8() };
}
} // namespace

// Qt Test runs the private slots in the order of declaration, and calls a test once for each row
// of the _data slot that shares its name.
class TestStreamedAnswers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after every row, so no kept-alive connection to that row's finished server is left for
    // the next one.
    void cleanup() { Http::manager()->clearConnectionCache(); }
    void sameStoreAsWhole_data();
    void sameStoreAsWhole();
    void whenToStream_data();
    void whenToStream();
    void offeringIsRememberedPerAddress();
    void wholeAnswerToStreamedRequest();
    void partialAnswersKept_data();
    void partialAnswersKept();
    void brokenStreams_data();
    void brokenStreams();
};

// Each row gives one answer in two forms, a whole body and the events of a stream, plus the JSON
// of the messages expected after the user's. A leading "GUIDE," is a marker that sameStoreAsWhole
// strips; it is not part of the JSON.
void TestStreamedAnswers::sameStoreAsWhole_data()
{
    QTest::addColumn<QByteArray>("wholeBody");
    QTest::addColumn<QList<QByteArray>>("events");
    QTest::addColumn<QByteArray>("expectedBot");

    const QString text = QStringLiteral("Hello! Here is **café** for you.");
    QTest::addRow("text") << chatAnswer(contentMessage(jsonString(text))) << textChunks(text)
                          << R"({"role":"bot","text":)" + jsonString(text) + R"(,"viewMode":"markdown"})";
    // Line breaks, quotes, a code block and a table must survive both the JSON escaping and the
    // cuts at every fifth unit.
    const QString markdown = QStringLiteral(
        "## Plan\n\n1. First\n2. Second\n\n```python\nprint(\"hi\")\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n> quoted ☕\n");
    QTest::addRow("markdown") << chatAnswer(contentMessage(jsonString(markdown))) << textChunks(markdown)
                              << R"({"role":"bot","text":)" + jsonString(markdown) + R"(,"viewMode":"markdown"})";
    // The arguments arrive in three parts, an empty one, {"prompt": and "a fox"}, and are valid
    // JSON only once joined. Only the first part names the function, so the later ones must be
    // matched to it by index.
    QTest::addRow("one tool call")
        << chatAnswer(toolMessage({ toolCall("_generateImage", R"({"prompt":"a fox"})") }))
        << QList<QByteArray> {
               chunk(R"({"role":"assistant","content":null,"tool_calls":[{"index":0,"id":"call_0xYz","type":"function","function":{"name":"_generateImage","arguments":""}}]})"),
               chunk(R"({"tool_calls":[{"index":0,"function":{"arguments":"{\"prompt\":"}}]})"),
               chunk(R"({"tool_calls":[{"index":0,"function":{"arguments":"\"a fox\"}"}}]})"),
               chunk("{}", "\"tool_calls\"") }
        << R"({"role":"bot","image":")" + kPicture + "\"}";
    // The parts of the two calls are interleaved: call 1 begins before the arguments of call 0
    // arrive. Joined by index they give {} and {"prompt":"owl"}; joined by arrival they would mix.
    // The expected messages also fix the order, the guide first and then the picture.
    QTest::addRow("two tool calls")
        << chatAnswer(toolMessage({ toolCall("_sendGuidance", "{}"), toolCall("_generateImage", R"({"prompt":"owl"})", 1) }))
        << QList<QByteArray> {
               chunk(R"({"role":"assistant","tool_calls":[{"index":0,"id":"call_0xYz","type":"function","function":{"name":"_sendGuidance","arguments":""}}]})"),
               chunk(R"({"tool_calls":[{"index":1,"id":"call_1xYz","type":"function","function":{"name":"_generateImage","arguments":"{\"pro"}}]})"),
               chunk(R"({"tool_calls":[{"index":0,"function":{"arguments":"{}"}}]})"),
               chunk(R"({"tool_calls":[{"index":1,"function":{"arguments":"mpt\":\"owl\"}"}}]})"),
               chunk("{}", "\"tool_calls\"") }
        << QByteArray("GUIDE,") + R"({"role":"bot","image":")" + kPicture + "\"}";
    // The stream's only event is the error object itself, with no choices around it, and its
    // message becomes the bot's text.
    QTest::addRow("error")
        << QByteArray(R"({"error":{"message":"The model is overloaded.","type":"server_error","code":null}})")
        << QList<QByteArray> { R"({"error":{"message":"The model is overloaded.","type":"server_error","code":null}})" }
        << QByteArray(R"({"role":"bot","text":"The model is overloaded."})");
    QTest::addRow("empty")
        << chatAnswer(R"({"role":"assistant","content":null})")
        << QList<QByteArray> { chunk(R"({"role":"assistant"})"), chunk("{}", "\"stop\"") }
        << QByteArray(R"({"role":"bot","text":"Received empty response from AI."})");
    // No empty bubble, streamed or not.
    QTest::addRow("empty text")
        << chatAnswer(contentMessage("\"\""))
        << QList<QByteArray> { chunk(R"({"role":"assistant","content":""})"), chunk("{}", "\"stop\"") }
        << QByteArray(R"({"role":"bot","text":"Received empty response from AI."})");
    // The streamed form is an event that carries only usage figures. It must give a different text
    // from the empty answers above, which do have a choice.
    QTest::addRow("no choices")
        << QByteArray(R"({"id":"x","choices":[]})")
        << QList<QByteArray> { R"({"choices":[],"usage":{"total_tokens":1}})" }
        << QByteArray(R"({"role":"bot","text":"Failed to get a valid response."})");
}

void TestStreamedAnswers::sameStoreAsWhole()
{
    QFETCH(QByteArray, wholeBody);
    QFETCH(QList<QByteArray>, events);
    QFETCH(QByteArray, expectedBot);

    // The whole answer is the reference. It is checked against the expected text first, so the two
    // forms cannot pass by being wrong in the same way.
    const Run plain = sendOnce([wholeBody](const TestServer::Request &) { return whole(wholeBody); },
                               QStringLiteral("off"));
    const QByteArray stream = eventStream(events);
    const Run live = sendOnce([stream](const TestServer::Request &) { return streamed(cutInPieces(stream)); },
                              QStringLiteral("on"));

    // The guide's text is long: the row names it only by where it stands.
    QByteArray want = expectedBot;
    if (want.startsWith("GUIDE,")) {
        QVERIFY(plain.messages.contains(R"({"role":"bot","text":")"));
        // Drops the six characters of "GUIDE," and leaves the JSON of the last message, which the
        // conversation must end with.
        want.remove(0, 6);
        QVERIFY(plain.messages.endsWith(want + "]"));
    } else {
        QCOMPARE(plain.messages, R"([{"role":"user","text":"hello"},)" + want + "]");
    }
    QCOMPARE(live.messages, plain.messages);
    QCOMPARE(live.store, plain.store);
    // The same requests went out, the streamed chat request asking for the stream.
    QCOMPARE(live.requests.size(), plain.requests.size());
    const QByteArray plainBody = plain.firstBody();
    // Takes the closing brace off the plain body and appends the new member, so {"a":1} would
    // become {"a":1,"stream":true}. Any other difference in the body fails the test.
    QCOMPARE(live.firstBody(), plainBody.left(plainBody.size() - 1) + ",\"stream\":true}");
    // Starts at 1 because the first request was just compared in full. For the later ones, such as
    // the picture requests, only the path is compared.
    for (int i = 1; i < live.requests.size(); ++i)
        QCOMPARE(live.requests.at(i).path, plain.requests.at(i).path);
}

void TestStreamedAnswers::whenToStream_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("offer");
    QTest::addColumn<QList<bool>>("asksForStream"); // per request of three
    QTest::addRow("auto, service silent") << QStringLiteral("auto") << QByteArray() << QList<bool> { false, false, false };
    // The first request is still plain, since the offer becomes known only with the first reply.
    QTest::addRow("auto, service offers") << QStringLiteral("auto") << QByteArray("1") << QList<bool> { false, true, true };
    // The header alone is no offer; its value counts.
    QTest::addRow("auto, service says 0") << QStringLiteral("auto") << QByteArray("0") << QList<bool> { false, false, false };
    QTest::addRow("on, service silent") << QStringLiteral("on") << QByteArray() << QList<bool> { true, true, true };
    QTest::addRow("off, service offers") << QStringLiteral("off") << QByteArray("1") << QList<bool> { false, false, false };
}

// Sends three messages in one conversation and reads from the recorded bodies which of them asked
// for a stream. The server decides by the body as well, so a streamed request gets a stream and a
// plain one a whole answer.
void TestStreamedAnswers::whenToStream()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, offer);
    QFETCH(QList<bool>, asksForStream);

    TestEnv env;
    RawReplyServer server([offer](const TestServer::Request &r) {
        QList<QPair<QByteArray, QByteArray>> headers;
        // Both kinds of reply repeat the offer, because a reply without it takes the offer back,
        // as offeringIsRememberedPerAddress shows.
        if (!offer.isEmpty())
            headers << qMakePair(QByteArray(StreamPreference::kOfferHeader), offer);
        if (r.body.endsWith(",\"stream\":true}")) {
            RawReplyServer::Script s = streamed({ eventStream(textChunks(QStringLiteral("Hi!"))) });
            // The head ends with an empty line, so inserting two bytes before its end places the
            // offer as one more header line instead of at the start of the body. Without an offer
            // nothing is inserted.
            s.steps.first().bytes.insert(s.steps.first().bytes.size() - 2,
                                         offer.isEmpty() ? QByteArray() : StreamPreference::kOfferHeader + (": " + offer + "\r\n"));
            return s;
        }
        return whole(chatAnswer(contentMessage("\"Hi!\"")), headers);
    });
    env.settings.baseUrl = QUrl(server.baseUrl());
    env.settings.streamAnswers = mode;
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    ChatScreenState state;
    for (int i = 0; i < asksForStream.size(); ++i) {
        state.composer()->setText(QStringLiteral("hello"));
        runTask(state.sendMessage());
        QTRY_VERIFY(!state.isLoading());
    }
    // Checked before the loop reads by index, and it also shows that no request was repeated or
    // added.
    QCOMPARE(server.requests.size(), asksForStream.size());
    for (int i = 0; i < asksForStream.size(); ++i) {
        const QByteArray &body = server.requests.at(i).body;
        QCOMPARE(body.endsWith(",\"stream\":true}"), asksForStream.at(i));
        // Never anything else: the plain request is the designed one.
        QVERIFY(body.endsWith(",\"stream\":true}") || body.endsWith(R"(,"chatsession":")" + state.conversation()->sessionId().toUtf8() + "\"}"));
    }
    // Every answer was stored the same way.
    const QByteArray answer = R"({"role":"bot","text":"Hi!","viewMode":"markdown"})";
    QCOMPARE(messagesJson(state).count(answer), asksForStream.size());
}

void TestStreamedAnswers::offeringIsRememberedPerAddress()
{
    TestEnv env;
    // The two addresses differ only in the port, so the port must be part of what the offer is
    // remembered under. Nothing is sent to them.
    env.settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
    Settings::setCurrent(env.settings);
    QVERIFY(!StreamPreference::wanted());
    HttpReply offering;
    // The name is written out in lower case here, while whenToStream sends the constant
    // kOfferHeader.
    offering.headers = { { "x-quillmate-stream", "1" } };
    StreamPreference::learnFrom(offering);
    QVERIFY(StreamPreference::wanted());
    // Another service address has said nothing.
    env.settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:2"));
    Settings::setCurrent(env.settings);
    QVERIFY(!StreamPreference::wanted());
    // Back at the first one, after a restart (a new store on the same file).
    env.settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
    Settings::setCurrent(env.settings);
    // The second store reads the same file, so the offer has to be written out before that store
    // is opened.
    env.prefs->flush();
    auto reopened = std::make_unique<PreferenceStore>(env.prefsPath());
    // Only the raw pointer is handed over; the unique_ptr here stays the owner.
    PreferenceStore::setInstance(reopened.get());
    QVERIFY(StreamPreference::wanted());
    // A reply without the offer: another service now answers there.
    StreamPreference::learnFrom(HttpReply {});
    QVERIFY(!StreamPreference::wanted());
    // The reopened store is destroyed at the end of this function, so the shared instance must
    // point back to the environment's store before then.
    PreferenceStore::setInstance(env.prefs.get());
}

void TestStreamedAnswers::wholeAnswerToStreamedRequest()
{
    // A service that ignores "stream": its whole answer is read as always.
    const Run run = sendOnce([](const TestServer::Request &) { return whole(chatAnswer(contentMessage("\"Whole.\""))); },
                             QStringLiteral("on"));
    QCOMPARE(run.messages, QByteArray(R"([{"role":"user","text":"hello"},{"role":"bot","text":"Whole.","viewMode":"markdown"}])"));
    // Proves that the stream was really asked for; without this the test would also pass for a
    // plain request.
    QVERIFY(run.requests.first().body.endsWith(",\"stream\":true}"));
}

void TestStreamedAnswers::partialAnswersKept_data()
{
    QTest::addColumn<QString>("how"); // "stop", "stall", "close", "reset"
    QTest::addColumn<QByteArray>("expectedAfterUser");
    // Left open on purpose after "ended":, so each row adds the value and the closing brace, for
    // example "stopped"}.
    const QByteArray partial = R"({"role":"bot","text":"Once upon a time","viewMode":"markdown","ended":)";
    const QByteArray error = R"({"role":"bot","text":"An error occurred. Please try again later."})";
    // The user's own stop adds no error message, whereas the other endings add a second bot
    // message after the partial text.
    QTest::addRow("stopped") << QStringLiteral("stop") << partial + "\"stopped\"}";
    QTest::addRow("stalled past the timeout") << QStringLiteral("stall") << partial + "\"cutOff\"}," + error;
    QTest::addRow("closed before the end") << QStringLiteral("close") << partial + "\"cutOff\"}," + error;
    QTest::addRow("connection broken mid-chunk") << QStringLiteral("reset") << partial + "\"cutOff\"}," + error;
    QTest::addRow("error event mid-answer")
        << QStringLiteral("error") << partial + R"("cutOff"},{"role":"bot","text":"Upstream went away."})";
}

void TestStreamedAnswers::partialAnswersKept()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, expectedAfterUser);

    TestEnv env;
    // Declared before the server because the reply function counts in it by reference. The first
    // request gets the broken answer, and later ones get a complete stream.
    int chatRequests = 0;
    RawReplyServer server([how, &chatRequests](const TestServer::Request &) {
        if (++chatRequests > 1)
            return streamed({ eventStream(textChunks(QStringLiteral("Fine."))) });
        // The first chunk carries the role and text together; joined, the two give "Once upon a
        // time".
        const QList<QByteArray> begun = { chunk(R"({"role":"assistant","content":"Once upon"})"),
                                          chunk(R"({"content":" a time"})") };
        // The error is a piece of its own, so it comes after the partial text has been sent.
        if (how == QLatin1String("error"))
            return streamed({ eventStream(begun, false), eventStream({ R"({"error":{"message":"Upstream went away."}})" }, false) });
        // The connection closes in good order, but neither a finish reason nor [DONE] has come, so
        // the answer counts as cut off.
        if (how == QLatin1String("close"))
            return streamed({ eventStream(begun, false) });
        if (how == QLatin1String("reset")) {
            RawReplyServer::Script s = streamed({ eventStream(begun, false) }, 5, true, true);
            // Added after the framing was done, so these bytes go out as written. They announce
            // 400 hexadecimal, that is 1024 bytes, but only 11 follow before the connection
            // closes.
            s.steps << RawReplyServer::Step { 5, "400\r\ndata: {\"cho" }; // a chunk that never ends
            return s;
        }
        // stop and stall: the stream goes silent, the connection open.
        return streamed({ eventStream(begun, false) }, 5, false);
    });
    env.settings.baseUrl = QUrl(server.baseUrl());
    env.settings.streamAnswers = QStringLiteral("on");
    // Keeps the stalled row short: the silence has to last only one second before the send gives
    // up.
    env.settings.requestTimeoutSeconds = 1;
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("tell me a story"));
    // Started without waiting for its end, so that the test can act while the answer is still
    // coming in.
    state.startSendMessage();
    QTRY_VERIFY(state.isLoading());
    if (how == QLatin1String("stop")) {
        // Must stay well above the few milliseconds the pieces need and below the timeout of one
        // second; past that, the answer would be marked cutOff instead of stopped.
        QTest::qWait(400); // the two pieces arrive
        state.stop();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!state.isLoading(), 10000);
    QCOMPARE(messagesJson(state), R"([{"role":"user","text":"tell me a story"},)" + expectedAfterUser + "]");
    // Stored as shown.
    QVERIFY(env.prefsFileBytes().contains(QByteArray::fromStdString(nlohmann::json(expectedAfterUser.toStdString()).dump())
                                              .mid(1).chopped(1).left(40)));

    // The next message works, and the partial answer can be regenerated.
    QVERIFY(state.canRegenerate(state.messages()->rowCount() - 1));
    // This is the second chat request, so the server answers it with "Fine.". It shows that the
    // ended stream does not block the conversation.
    state.composer()->setText(QStringLiteral("again"));
    runTask(state.sendMessage());
    QTRY_VERIFY(!state.isLoading());
    QVERIFY(messagesJson(state).endsWith(R"({"role":"user","text":"again"},{"role":"bot","text":"Fine.","viewMode":"markdown"}])"));
}

void TestStreamedAnswers::brokenStreams_data()
{
    QTest::addColumn<QByteArray>("stream");
    // The event is framed correctly and closed by its empty line; only the JSON inside it is
    // incomplete.
    QTest::addRow("not JSON") << QByteArray("data: {\"choices\":[\n\n");
    QTest::addRow("content of the wrong type") << eventStream({ chunk(R"({"content":42})") });
    // Five megabytes without a line break, so the event never completes and only a limit on the
    // line's length can end it.
    QTest::addRow("a line past its cap") << "data: " + QByteArray(5 * 1024 * 1024, 'x');
    // The stream itself is in order up to [DONE]. The failure shows only when the joined
    // arguments, {"q":, are parsed for the tool.
    QTest::addRow("tool arguments that are not JSON")
        << eventStream({ chunk(R"({"tool_calls":[{"index":0,"id":"c","type":"function","function":{"name":"_generateWeather","arguments":"{\"q\":"}}]})"),
                         chunk("{}", "\"tool_calls\"") });
}

void TestStreamedAnswers::brokenStreams()
{
    QFETCH(QByteArray, stream);
    // Only the first 4096 bytes are cut small. Pieces average about 22 bytes, so cutting the
    // five-megabyte row throughout would make some 240,000 of them, about twenty minutes at 5 ms
    // each. For the short rows the last piece is empty, which is harmless without chunked framing.
    const Run run = sendOnce([stream](const TestServer::Request &) { return streamed(cutInPieces(stream.left(4096)) + QList<QByteArray> { stream.mid(4096) }); },
                             QStringLiteral("on"));
    // The same single error message is expected for every row, with no partial text and no empty
    // bubble before it.
    QCOMPARE(run.messages,
             QByteArray(R"([{"role":"user","text":"hello"},{"role":"bot","text":"An error occurred. Please try again later."}])"));
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// below, after the class.
QTEST_MAIN(TestStreamedAnswers)
#include "tst_streamed_answers.moc"
