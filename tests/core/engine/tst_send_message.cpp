// Sending a message: the chat request on the wire, the reading of the answer, the tool
// dispatch, the model switch and the guidance, and keys kept out of every text.
#include "doubles/fake_clipboard.h"
#include "engine_fixture.h"
#include "run_task.h"

#include <QFile>

using namespace Engine;

namespace {
// Returns the file's bytes untranslated, since they are spliced into bodies compared byte for
// byte. A missing file aborts the program instead of quietly shrinking the expected body.
QByteArray golden(const char *name)
{
    QFile f(QStringLiteral(GOLDEN_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", name);
    return f.readAll();
}

const QByteArray kChatPath = "/openai/v1/chat/completions";
const QByteArray kUserHello = R"({"role":"user","text":"hello"})";
// The one text shown when sending or reading the answer fails. The reason itself goes to the log,
// so the tests that expect this record also look for an "Error: " line.
const QByteArray kFailedText = R"({"role":"bot","text":"An error occurred. Please try again later."})";

// Builds the request text by joining strings rather than through a JSON library, so that key order
// and spacing are compared too. The arguments are inserted as they are: contentParts has to be
// finished JSON objects joined by commas, and model and session must need no escaping. The
// messages list has a single entry, so a request that repeated earlier turns would not match.
QByteArray expectedBody(const QByteArray &model, const QByteArray &contentParts, const QString &session)
{
    return R"({"model":")" + model + R"(","messages":[{"role":"user","content":[)" + contentParts
        + R"(]}],"tools":)" + golden("tools.json") + R"(,"tool_choice":"auto","chatsession":")"
        + session.toUtf8() + R"("})";
}

// A JSON string's inside for the texts below (quotes, backslashes and line breaks are all they
// need escaped; other characters go as UTF-8).
QByteArray jsonInside(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        // The loop runs over UTF-8 bytes. The bytes of a character outside ASCII are all 0x80 or
        // higher, so none of them can be taken for a quote or a backslash. Those two get a
        // backslash here and are then added by the last branch, while a line break is replaced by
        // a backslash and the letter n.
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// `chars` characters of `pattern` repeated.
QString repeated(const QString &pattern, int chars)
{
    QString out;
    // Whole copies are added until the length is reached, then the surplus is cut. An empty
    // pattern would never end the loop. The count is in UTF-16 units, so a cut could split an
    // emoji: the 27-unit pattern that holds one, cut at 20000, leaves 20 units of its last copy
    // and ends after "caf", clear of the emoji.
    while (out.size() < chars)
        out += pattern;
    out.truncate(chars);
    return out;
}

QStringList linesStarting(const QStringList &log, const QString &prefix)
{
    QStringList out;
    for (const QString &line : log)
        if (line.startsWith(prefix))
            out << line;
    return out;
}
} // namespace

// Typically a test stores a key, sets a canned reply, puts text in the composer and runs
// sendMessage, then checks the recorded request, the conversation and the log. Tools the answer
// asked for can still be at work when the send has ended, so tests of tool calls wait with settle,
// the QTRY_ macros or a short qWait before they judge.
class TestSendMessage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test and each table row. The servers live for one test while the network
    // manager lives on, so its open connections are dropped before the next server starts.
    void cleanup() { Http::manager()->clearConnectionCache(); }

    void requestOnTheWire();
    void payloadDebugLine();
    void attachmentGoesAsImagePart();
    void foldedPasteOnTheWire_data();
    void foldedPasteOnTheWire();
    void onlyTheNewestMessageIsSent();
    void keyIsPercentEncodedInQuery();
    void refusedText_data();
    void refusedText();
    void noKeyStored();
    void emptyApiKeyIsStillAKey();
    void answers_data();
    void answers();
    void imageToolCallWithEmptyArguments();
    void articleToolCallFillsPromptFields();
    void quizToolCallDefaults();
    void badArgumentStopsTheRest_data();
    void badArgumentStopsTheRest();
    void skippedToolCalls();
    void switchModelKeepsPromptInComposer();
    void switchAfterGuidanceKeepsPromptInComposer();
    void switchToUnknownModel();
    void refusedConnectionMasksKeys();
    void echoedKeyIsMasked();
    void keyRefusalOffersSignIn_data();
    void keyRefusalOffersSignIn();
};

void TestSendMessage::requestOnTheWire()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, TestServer::json(chatAnswer(contentMessage("\"Hi!\""))));

    ChatScreenState state;
    // A mode other than the default is set so that the check below can see it go back to Default
    // after the send.
    state.selection()->setSelectedMode(QStringLiteral("aiQuiz"));
    // Leading spaces, an em space (U+2003) and a line break surround the text. The expected body
    // and record hold just "hello é", so trimming has to know Unicode spaces and not ASCII ones
    // alone.
    state.composer()->setText(QStringLiteral("  hello \u00e9\u2003\n"));
    QSignalSpy loading(&state, &ChatScreenState::isLoadingChanged);
    runTask(state.sendMessage());

    const auto requests = server.requestsTo(kChatPath);
    QCOMPARE(requests.size(), 1);
    const auto &r = requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.rawQuery, QByteArray("vantorkey=sk-test_Key.9~"));
    QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(r.body, expectedBody("gemini-2.0-flash",
                                  QStringLiteral(R"({"type":"text","text":"hello é"})").toUtf8(),
                                  state.conversation()->sessionId()));
    QCOMPARE(messagesJson(state),
             QStringLiteral(R"([{"role":"user","text":"hello é"},{"role":"bot","text":"Hi!","viewMode":"markdown"}])").toUtf8());
    QCOMPARE(state.selection()->selectedMode(), QStringLiteral("Default"));
    QCOMPARE(state.composer()->text(), QString());
    QVERIFY(!state.showSuggestions());
    QVERIFY(!state.isLoading());
    QCOMPARE(loading.size(), 2);
    // The session was saved under its first user text.
    QCOMPARE(state.sessions()->knownTitle(state.conversation()->sessionId()), QStringLiteral("hello é"));
}

void TestSendMessage::payloadDebugLine()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, TestServer::json(R"({"choices":[{"message":{"content":"ok"}}]})"));
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());

    QCOMPARE(env.log.size(), 2);
    const QString payload = env.log.at(0);
    // The log writes maps and lists with braces and brackets but no quotes, so it is not JSON and
    // is matched as text. The tools part is long, so its start, one piece in the middle and its
    // end are checked instead of the whole line.
    QVERIFY2(payload.startsWith(QStringLiteral(
                 "Payload: {model: gemini-2.0-flash, messages: [{role: user, content: [{type: text, "
                 "text: hello}]}], tools: [{type: function, function: {name: _generateImage, "
                 "description: Generate images, logos, or illustrations based on text descriptions, "
                 "parameters: {type: object, properties: {prompt: {type: string, description: Detailed")),
             qPrintable(payload));
    QVERIFY(payload.contains(QStringLiteral(
        "{type: function, function: {name: _sendGuidance, description: Send guidance to the user "
        "about the app features and usage}}, ")));
    QVERIFY(payload.endsWith(QStringLiteral("required: [model, reason, prompt]}}}], tool_choice: auto, chatsession: ")
                             + state.conversation()->sessionId() + QLatin1Char('}')));
    QCOMPARE(env.log.at(1), QStringLiteral("Response: {choices: [{message: {content: ok}}]}"));
    QVERIFY(!payload.contains(QLatin1String(kKey)));
}

void TestSendMessage::attachmentGoesAsImagePart()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, TestServer::json(chatAnswer(contentMessage("\"Seen.\""))));

    ChatScreenState state;
    AttachedFile file;
    file.path = QStringLiteral("/tmp/notes.pdf");
    file.name = QStringLiteral("notes.pdf");
    // The length is given because the data holds a zero byte, at which a plain C string would end
    // after five bytes. The ten bytes become 16 base64 characters, the last two being padding. The
    // bytes 0xFF 0xFE and the question mark come out as //4/, which needs the standard alphabet
    // with the slash, not the URL one.
    file.bytes = QByteArray("%PDF-\x00\xff\xfe?>", 10);
    file.size = file.bytes.size();
    state.composer()->setAttachedFile(file);
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());

    const auto requests = server.requestsTo(kChatPath);
    QCOMPARE(requests.size(), 1);
    // The prefix says JPEG whatever the file is; base64 with padding, no line breaks.
    QCOMPARE(requests.first().body,
             expectedBody("gemini-2.0-flash",
                          R"({"type":"text","text":"hello"},{"type":"image_url","image_url":{"url":"data:image/jpeg;base64,JVBERi0A//4/Pg=="}})",
                          state.conversation()->sessionId()));
    QVERIFY(!state.composer()->hasAttachment());
}

// A long paste stays folded in the field; the request carries the text as pasted, in its place
// among what was typed.
void TestSendMessage::foldedPasteOnTheWire_data()
{
    QTest::addColumn<QStringList>("typed");  // typed[i] goes before pasted[i], the last one after all
    QTest::addColumn<QStringList>("pasted"); // each one folded

    const QString code = repeated(QStringLiteral("for (int i = 0; i < n; ++i)\n    total += v[i];\n"), 30000);
    const QString log = repeated(QStringLiteral("06:40:12 INFO request done in 12 ms\n"), 25000);
    QTest::addRow("a paste alone") << QStringList { QString(), QString() } << QStringList { code };
    QTest::addRow("typed before and after") << QStringList { QStringLiteral("Please review:\n"), QStringLiteral("\nThanks!") }
                                            << QStringList { code };
    QTest::addRow("two pastes") << QStringList { QStringLiteral("A: "), QStringLiteral(" B: "), QStringLiteral(" end") }
                                << QStringList { code, log };
    QTest::addRow("quotes, backslashes, accents and emoji")
        << QStringList { QString(), QString() }
        << QStringList { repeated(QStringLiteral("say \"hi\" C:\\dir\\ caf\u00e9 \u2713 \U0001F600\n"), 20000) };
    // The circled numbers here are ordinary text. Inside the paste and after it they have to reach
    // the request as themselves and must not be taken for the place of a paste. The next row does
    // the same with typed ones.
    QTest::addRow("a paste holding circled numbers") << QStringList { QString(), QStringLiteral(" \u2461") }
                                                     << QStringList { repeated(QStringLiteral("\u2460 \u2461 step\n"), 20000) };
    QTest::addRow("a circled number typed beside a paste")
        << QStringList { QStringLiteral("step \u2460 then "), QStringLiteral(" and \u2462") } << QStringList { log };
    // The trim works on the text with the paste put back, so it also removes the paste's own outer
    // line breaks and spaces and keeps what is between. The code text begins with "for" and, cut
    // at 30000 characters (638 copies of 47 and 14 more), ends in "0", so nothing of it is
    // trimmed.
    QTest::addRow("the message is trimmed, the paste inside kept")
        << QStringList { QStringLiteral("  "), QStringLiteral("  \n") }
        << QStringList { QStringLiteral("\n  ") + code + QStringLiteral("  \n") };
    QTest::addRow("a megabyte") << QStringList { QString(), QStringLiteral("ok?") }
                                << QStringList { repeated(QStringLiteral("0123456789abcdef\n"), 1024 * 1024) };
}

void TestSendMessage::foldedPasteOnTheWire()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, pasted);
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, TestServer::json(chatAnswer(contentMessage("\"Read it.\""))));
    FakeClipboard clipboard;
    Clipboard::setInstance(&clipboard);
    // The clipboard is a local object behind a global pointer. The guard resets the pointer on
    // each way out, including the early return of a failed check. Being declared after the
    // clipboard, it runs before the clipboard is destroyed, so no dangling pointer is left.
    const auto unset = qScopeGuard([] { Clipboard::setInstance(nullptr); });

    ChatScreenState state;
    ComposerState *composer = state.composer();
    QString field;
    QString whole;
    // Two texts grow side by side: field is what the composer shows, with one marker character per
    // paste, and whole is what must be sent. In the row with two pastes field ends at 13
    // characters (3 + 1 + 4 + 1 + 4) and whole at 55011.
    for (int i = 0; i < typed.size(); ++i) {
        field += typed.at(i);
        whole += typed.at(i);
        // The composer gets the text typed so far before the paste is folded, and the field again
        // afterwards with the marker at its end: foldPaste hands back the marker and the test puts
        // it in place.
        composer->setFieldText(field);
        // typed has one entry more than pasted, so the last round adds its text and stops before
        // asking for a paste that does not exist.
        if (i == pasted.size())
            break;
        clipboard.textToPaste = pasted.at(i);
        const QString marker = composer->foldPaste().toString();
        QCOMPARE(marker.size(), 1);
        field += marker;
        whole += pasted.at(i);
        composer->setFieldText(field);
    }
    QCOMPARE(composer->pastedTexts()->rowCount(), pasted.size());
    QVERIFY(composer->fieldText().size() < 100);
    QCOMPARE(composer->text(), whole);
    runTask(state.sendMessage());

    const auto requests = server.requestsTo(kChatPath);
    QCOMPARE(requests.size(), 1);
    const QByteArray expected = expectedBody(
        "gemini-2.0-flash", R"({"type":"text","text":")" + jsonInside(whole.trimmed()) + R"("})",
        state.conversation()->sessionId());
    // Sizes are compared first because they make a readable failure. The bodies are then compared
    // with a plain ==, which reports no more than a mismatch instead of printing parts of a very
    // long text.
    QCOMPARE(requests.first().body.size(), expected.size());
    QVERIFY(requests.first().body == expected);
    QCOMPARE(composer->text(), QString());
    QCOMPARE(composer->pastedTexts()->rowCount(), 0);
}

void TestSendMessage::onlyTheNewestMessageIsSent()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, TestServer::json(chatAnswer(contentMessage("\"Sure.\""))));
    ChatScreenState state;
    state.selection()->setSelectedModel(QStringLiteral("deepseek-chat"));
    // All three sends use one state, so the conversation grows to six records, a question and an
    // answer each time, while the last body still holds "third" alone. The model chosen before the
    // first send holds for the later ones.
    for (const char *text : { "first", "second", "third" }) {
        state.composer()->setText(QString::fromLatin1(text));
        runTask(state.sendMessage());
    }
    const auto requests = server.requestsTo(kChatPath);
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.last().body, expectedBody("deepseek-chat", R"({"type":"text","text":"third"})",
                                                state.conversation()->sessionId()));
    QCOMPARE(state.conversation()->messageList().size(), 6);
}

void TestSendMessage::keyIsPercentEncodedInQuery()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    // Several of these characters would change the query if sent raw: & starts a new parameter, #
    // ends the query, and + is often read as a space. The accented letter goes as its two UTF-8
    // bytes, %C3%A9, and the space as %20, not as +.
    env.signIn(QStringLiteral("k&model=x#frag= +/\u00e9"));
    server.on("POST", kChatPath, TestServer::json(chatAnswer(contentMessage("\"ok\""))));
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());
    const auto requests = server.requestsTo(kChatPath);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().rawQuery, QByteArray("vantorkey=k%26model%3Dx%23frag%3D%20%2B%2F%C3%A9"));
}

// The texts Qt gives for a failed request carry the address; none of the known keys survive.
void TestSendMessage::refusedText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addRow("ordinary") << QStringLiteral("sk-LIVE-abcdef0123456789");
    // This key looks different once encoded (a%26b%3Dc%20d), so the test searches the log for both
    // forms. For the ordinary key the two are the same.
    QTest::addRow("with delimiters") << QStringLiteral("a&b=c d");
}

void TestSendMessage::refusedText()
{
    QFETCH(QString, key);
    TestEnv env;
    env.settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    Settings::setCurrent(env.settings);
    env.signIn(key);
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());
    QCOMPARE(messagesJson(state), "[" + kUserHello + "," + kFailedText + "]");
    const QStringList errors = linesStarting(env.log, QStringLiteral("Error: "));
    QCOMPARE(errors.size(), 1);
    // "Error: " is seven characters, so this asks for some reason after it: masking must not wipe
    // out the message.
    QVERIFY(errors.first().size() > 7);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(key));
    for (const QString &line : env.log) {
        QVERIFY2(!line.contains(key) && !line.contains(encoded), qPrintable(line));
    }
}

// The user's message is kept and the missing key is answered in the conversation, where the
// generators use a notice. The log stays empty, so the payload line must not be written before the
// key is found. The attachment is cleared all the same.
void TestSendMessage::noKeyStored()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    ChatScreenState state;
    state.composer()->setAttachedFile(AttachedFile { QStringLiteral("/tmp/a.png"), QStringLiteral("a.png"), 3, "abc" });
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());
    QCOMPARE(messagesJson(state),
             "[" + kUserHello + R"(,{"role":"bot","text":"No API key found. Please log in again."}])");
    QVERIFY(server.requests().isEmpty());
    QVERIFY(env.log.isEmpty());
    QVERIFY(!state.isLoading());
    QVERIFY(!state.composer()->hasAttachment());
}

// A stored key with no characters is not a missing key: the request still goes out, with an empty
// value after vantorkey=, and it is left to the service to refuse it.
void TestSendMessage::emptyApiKeyIsStillAKey()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString());
    server.on("POST", kChatPath, TestServer::json(chatAnswer(contentMessage("\"ok\""))));
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());
    QCOMPARE(server.requestsTo(kChatPath).size(), 1);
    QCOMPARE(server.requestsTo(kChatPath).first().rawQuery, QByteArray("vantorkey="));
}

// The expected records show the order of reading: parse the body, log it as "Response", look for
// an error, then choices, then text, then tool calls. A failure along the way gives kFailedText,
// and the log lines tell how far the reading got. The payload line comes first in each row and is
// left out of the column.
void TestSendMessage::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("botMessages"); // records after the user's, as JSON text
    QTest::addColumn<QStringList>("logAfterPayload"); // exact; "~prefix" matches a prefix

    const QByteArray json = "application/json";
    const QByteArray md = R"({"role":"bot","text":"# Title\n\nSome *markdown*.","viewMode":"markdown"})";
    QTest::addRow("content")
        << 200 << json << chatAnswer(contentMessage(R"("# Title\n\nSome *markdown*.")")) << md
        << QStringList { "~Response: {id: chatcmpl-AbC123, object: chat.completion, created: 1718000000, " };
    // An empty bubble would say nothing: a blank text reads as no text.
    QTest::addRow("empty content gives the empty-answer text")
        << 200 << json << QByteArray(R"({"choices":[{"message":{"content":""}}]})")
        << QByteArray(R"({"role":"bot","text":"Received empty response from AI."})")
        << QStringList { "Response: {choices: [{message: {content: }}]}" };
    QTest::addRow("blank content gives the empty-answer text")
        << 200 << json << QByteArray(R"({"choices":[{"message":{"content":"\n  "}}]})")
        << QByteArray(R"({"role":"bot","text":"Received empty response from AI."})") << QStringList { "~Response: " };
    // ...and the tool calls beside it are read.
    QTest::addRow("empty content beside a tool call reads the call")
        << 200 << json
        << chatAnswer("{\"role\":\"assistant\",\"content\":\"\",\"tool_calls\":["
                      + toolCall("translate", "{}") + "]}")
        << QByteArray(R"({"role":"bot","text":"The assistant asked for a tool Quillmate does not have (translate)."})")
        << QStringList { "~Response: " };
    // Once there is text, the calls beside it are not run: the answers test allows one request, so
    // a picture request would fail it.
    QTest::addRow("content wins over tool calls")
        << 200 << json
        << chatAnswer("{\"role\":\"assistant\",\"content\":\"Here.\",\"tool_calls\":["
                      + toolCall("_generateImage", "{}") + "]}")
        << QByteArray(R"({"role":"bot","text":"Here.","viewMode":"markdown"})") << QStringList { "~Response: " };
    // A body that holds a proper answer is shown even under status 500, so the outcome here
    // depends on the body and not on the status. The image, article and quiz requests do check it.
    QTest::addRow("status ignored for a normal answer")
        << 500 << json << QByteArray(R"({"choices":[{"message":{"content":"fine"}}]})")
        << QByteArray(R"({"role":"bot","text":"fine","viewMode":"markdown"})") << QStringList { "~Response: " };
    QTest::addRow("no choices: empty list")
        << 200 << json << QByteArray(R"({"choices": []})")
        << QByteArray(R"({"role":"bot","text":"Failed to get a valid response."})")
        << QStringList { "Response: {choices: []}" };
    QTest::addRow("no choices: null") << 200 << json << QByteArray(R"({"id":"x","choices":null})")
                                      << QByteArray(R"({"role":"bot","text":"Failed to get a valid response."})")
                                      << QStringList { "Response: {id: x, choices: null}" };
    QTest::addRow("no choices: absent") << 200 << json << QByteArray(R"({"object":"chat.completion"})")
                                        << QByteArray(R"({"role":"bot","text":"Failed to get a valid response."})")
                                        << QStringList { "Response: {object: chat.completion}" };
    const QByteArray apiError = "{\n  \"error\": {\n    \"message\": \"Invalid model.\",\n    \"type\": "
                                "\"invalid_request_error\",\n    \"param\": \"model\",\n    \"code\": null\n  }\n}\n";
    const QString renderedError = QStringLiteral(
        "{error: {message: Invalid model., type: invalid_request_error, param: model, code: null}}");
    // The service's own words reach the conversation: an error must never pass unseen.
    QTest::addRow("service error object, status 400")
        << 400 << json << apiError << QByteArray(R"({"role":"bot","text":"Invalid model."})")
        << QStringList { "Response: " + renderedError, "Error: " + renderedError };
    QTest::addRow("service error string, status 200")
        << 200 << json << QByteArray(R"({"error":"quota"})") << QByteArray(R"({"role":"bot","text":"quota"})")
        << QStringList { "Response: {error: quota}", "Error: {error: quota}" };
    // With no message to show, the error object itself goes to the conversation as compact JSON,
    // while the log writes it in its own style without quotes.
    QTest::addRow("service error without a message")
        << 200 << json << QByteArray(R"({"error":{"code":"rate_limited"}})")
        << QByteArray(R"({"role":"bot","text":"{\"code\":\"rate_limited\"}"})")
        << QStringList { "Response: {error: {code: rate_limited}}", "Error: {error: {code: rate_limited}}" };
    QTest::addRow("service error: empty string")
        << 200 << json << QByteArray(R"({"error":""})")
        << QByteArray(R"({"role":"bot","text":"The service reported an error without saying which."})")
        << QStringList { "Response: {error: }", "Error: {error: }" };
    QTest::addRow("tool calls: empty list")
        << 200 << json << chatAnswer(R"({"role":"assistant","content":null,"tool_calls":[]})")
        << QByteArray(R"({"role":"bot","text":"Received empty response from AI."})") << QStringList { "~Response: " };
    // This call has no function part at all, so the type has to be checked before the name is
    // read. The record names the type instead.
    QTest::addRow("tool of an unknown type")
        << 200 << json << chatAnswer(R"({"role":"assistant","content":null,"tool_calls":[{"type":"retrieval"}]})")
        << QByteArray(R"({"role":"bot","text":"The assistant asked for a tool Quillmate does not have (retrieval)."})")
        << QStringList { "~Response: " };
    QTest::addRow("tool the client does not have")
        << 200 << json << chatAnswer(toolMessage({ toolCall("_brewCoffee", "{}") }))
        << QByteArray(R"({"role":"bot","text":"The assistant asked for a tool Quillmate does not have (_brewCoffee)."})")
        << QStringList { "~Response: " };
    QTest::addRow("error null is read like any answer")
        << 200 << json << QByteArray(R"({"error":null,"choices":[{"message":{"content":"hi"}}]})")
        << QByteArray(R"({"role":"bot","text":"hi","viewMode":"markdown"})")
        << QStringList { "Response: {error: null, choices: [{message: {content: hi}}]}" };
    QTest::addRow("neither content nor tool calls")
        << 200 << json << QByteArray(R"({"choices":[{"message":{"role":"assistant"}}]})")
        << QByteArray(R"({"role":"bot","text":"Received empty response from AI."})")
        << QStringList { "Response: {choices: [{message: {role: assistant}}]}" };
    QTest::addRow("null content and null tool calls")
        << 200 << json << chatAnswer(R"({"role":"assistant","content":null,"tool_calls":null})")
        << QByteArray(R"({"role":"bot","text":"Received empty response from AI."})") << QStringList { "~Response: " };
    // The body cannot be parsed, so there is no "Response" line: the error follows the payload
    // directly. In the next two rows the JSON is valid but has the wrong shape, so the response is
    // logged and the error comes after it.
    QTest::addRow("HTML error page")
        << 502 << QByteArray("text/html")
        << QByteArray("<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>nginx</body></html>")
        << kFailedText << QStringList { "~Error: [json.exception.parse_error.101]" };
    QTest::addRow("answer is not an object") << 200 << json << QByteArray("[1,2]") << kFailedText
                                             << QStringList { "Response: [1, 2]", "~Error: " };
    QTest::addRow("choice is not an object") << 200 << json << QByteArray(R"({"choices":["x"]})")
                                             << kFailedText
                                             << QStringList { "Response: {choices: [x]}", "~Error: " };
    QTest::addRow("empty body") << 200 << json << QByteArray() << kFailedText
                                << QStringList { "~Error: [json.exception.parse_error" };
    // The byte 0xE9 is é in Latin-1 and would be invalid as UTF-8 here, so the charset in the
    // header has to be used before the JSON is parsed.
    QTest::addRow("charset named: latin-1")
        << 200 << QByteArray("application/json; charset=ISO-8859-1")
        << QByteArray("{\"choices\":[{\"message\":{\"content\":\"caf\xe9\"}}]}")
        << QStringLiteral(R"({"role":"bot","text":"café","viewMode":"markdown"})").toUtf8()
        << QStringList { QStringLiteral("Response: {choices: [{message: {content: café}}]}") };
    // Without a charset the two UTF-8 bytes of é, 0xC3 0xA9, are read as two Latin-1 characters
    // and shown as Ã©. The row fixes this reading, so a change of the default charset would show
    // here.
    QTest::addRow("no charset: read as latin-1")
        << 200 << json << QStringLiteral(R"({"choices":[{"message":{"content":"café"}}]})").toUtf8()
        << QStringLiteral(R"({"role":"bot","text":"cafÃ©","viewMode":"markdown"})").toUtf8()
        << QStringList { "~Response: " };
    QTest::addRow("charset utf-8")
        << 200 << QByteArray("application/json; charset=utf-8")
        << QStringLiteral(R"({"choices":[{"message":{"content":"café ☕"}}]})").toUtf8()
        << QStringLiteral(R"({"role":"bot","text":"café ☕","viewMode":"markdown"})").toUtf8()
        << QStringList { "~Response: " };
    // The bytes 0xFF and 0xFE occur in no valid UTF-8 text, so with that charset named the answer
    // is refused as a whole and not shown with replacement characters. No "Response" line is
    // written.
    QTest::addRow("not valid in its charset")
        << 200 << QByteArray("application/json; charset=utf-8")
        << QByteArray("{\"choices\":[{\"message\":{\"content\":\"\xff\xfe\"}}]}") << kFailedText
        << QStringList { "~Error: " };
}

void TestSendMessage::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, botMessages);
    QFETCH(QStringList, logAfterPayload);

    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, TestServer::text(body, contentType, status));
    ChatScreenState state;
    state.composer()->setAttachedFile(AttachedFile { QStringLiteral("/tmp/a.png"), QStringLiteral("a.png"), 3, "abc" });
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());

    QCOMPARE(messagesJson(state), "[" + kUserHello + (botMessages.isEmpty() ? "" : "," + botMessages) + "]");
    QVERIFY(!state.isLoading());
    QVERIFY(!state.composer()->hasAttachment());
    QVERIFY(env.log.size() >= 1);
    QVERIFY(env.log.first().startsWith(QStringLiteral("Payload: {model: gemini-2.0-flash, ")));
    const QStringList rest = env.log.mid(1);
    QCOMPARE(rest.size(), logAfterPayload.size());
    for (int i = 0; i < rest.size(); ++i) {
        const QString &want = logAfterPayload.at(i);
        if (want.startsWith(QLatin1Char('~')))
            QVERIFY2(rest.at(i).startsWith(want.mid(1)), qPrintable(rest.at(i)));
        else
            QCOMPARE(rest.at(i), want);
    }
    // Nothing else was started.
    QCOMPARE(server.requests().size(), 1);
}

void TestSendMessage::imageToolCallWithEmptyArguments()
{
    TestEnv env;
    // One handler plays both services: the chat path answers with the tool call, and any other
    // path gets the picture.
    RawServer server([](const TestServer::Request &r) {
        if (r.path == kChatPath)
            return TestServer::json(chatAnswer(toolMessage({ toolCall("_generateImage", "{}") })));
        return TestServer::json(R"({"status":"success","images":["iVBORw0KGgo="]})");
    });
    env.settings.baseUrl = QUrl(server.baseUrl());
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("draw"));
    runTask(state.sendMessage());
    // sendMessage can end before the picture it asked for arrives, so both the record count and
    // the loading flag are waited for.
    QTRY_COMPARE(state.conversation()->messageList().size(), 2);
    QTRY_VERIFY(!state.isLoading());

    QCOMPARE(server.requests.size(), 2);
    const auto image = server.requests.at(1);
    QCOMPARE(image.path, QByteArray("/openai/dall-e"));
    QCOMPARE(image.rawQuery, QByteArray("vantorkey=sk-test_Key.9~"));
    // The call had no arguments, so each field holds a default. The user's word "draw" is not used
    // as the prompt.
    QCOMPARE(image.body, multipartBody(image.header("content-type"),
                                       { { "prompt", "abstract art" }, { "style", "realistic" },
                                         { "resolution", "512x512" }, { "imageCount", "1" },
                                         { "mimeType", "image/png" } }));
    QCOMPARE(messagesJson(state), R"([{"role":"user","text":"draw"},{"role":"bot","image":"iVBORw0KGgo="}])");
}

void TestSendMessage::articleToolCallFillsPromptFields()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath,
              TestServer::json(chatAnswer(toolMessage({ toolCall("_generateArticle", "{\n  \"topic\": \"gardening\"\n}") }))));
    server.on("POST", "/openai/v1/chat/completionsarticle",
              TestServer::json(chatAnswer(contentMessage("\"# Gardening\""))));
    ChatScreenState state;
    state.selection()->setSelectedModel(QStringLiteral("gpt-4"));
    // The fields start with old values and the call names a topic and nothing else: what it leaves
    // out has to be cleared, not kept from an earlier article. The defaults, such as the neutral
    // tone, go into the request alone and do not appear in the fields.
    state.promptFields()->setKeyword(QStringLiteral("old keywords"));
    state.promptFields()->setTarget(QStringLiteral("old target"));
    state.promptFields()->setTone(QStringLiteral("old tone"));
    state.composer()->setText(QStringLiteral("write about gardening"));
    runTask(state.sendMessage());

    QCOMPARE(state.promptFields()->topic(), QStringLiteral("gardening"));
    QCOMPARE(state.promptFields()->keyword(), QString());
    QCOMPARE(state.promptFields()->target(), QString());
    QCOMPARE(state.promptFields()->tone(), QString());
    QVERIFY(settle(state, server, "/openai/v1/chat/completionsarticle", 1));
    QTRY_COMPARE(state.conversation()->messageList().size(), 3);
    const QByteArray body = server.requestsTo("/openai/v1/chat/completionsarticle").first().body;
    const auto parsed = nlohmann::ordered_json::parse(body.toStdString());
    QCOMPARE(QString::fromStdString(parsed["model"].get<std::string>()), QStringLiteral("gpt-4"));
    QCOMPARE(parsed["messages"][0]["content"][0]["text"].get<std::string>(),
             std::string("Generate a detailed article on the topic of gardening \n          with the following keywords: "
             "technology, gadgets\n           with the tone of voice: neutral\n           for the target "
             "audience: general\n           with the writing style: informative\n          "));
    QCOMPARE(messagesJson(state),
             R"([{"role":"user","text":"write about gardening"},{"role":"user","text":"Generate an article on gardening with keywords: technology, gadgets"},{"role":"bot","text":"# Gardening","viewMode":"markdown"}])");
}

void TestSendMessage::quizToolCallDefaults()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    // The chat question and the quiz go to the same path, so the replies are given as a sequence:
    // the tool call for the first request, the quiz for the second.
    server.onSequence("POST", kChatPath,
                      { TestServer::json(chatAnswer(toolMessage({ toolCall("_generateQuiz", R"({"topic":null,"tone":"engaging"})") }))),
                        TestServer::json(chatAnswer(contentMessage("\"Q1?\""))) });
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("quiz me"));
    runTask(state.sendMessage());
    QVERIFY(settle(state, server, kChatPath, 2));
    QTRY_COMPARE(state.conversation()->messageList().size(), 3);
    // A null topic is treated like a missing one and becomes science, the audience left out
    // becomes students, and the tone that was given is kept.
    QCOMPARE(messagesJson(state),
             R"([{"role":"user","text":"quiz me"},{"role":"bot","text":"Generating a quiz on science for students with engaging tone"},{"role":"bot","text":"Q1?"}])");
}

void TestSendMessage::badArgumentStopsTheRest_data()
{
    QTest::addColumn<QByteArray>("badCall");
    // The number 42 is not turned into text. An argument of the wrong type is an error, just like
    // broken JSON or a list in place of an object in the rows below.
    QTest::addRow("numeric q") << toolCall("_generateWeather", "{\"q\": 42}", 1);
    QTest::addRow("arguments not JSON") << toolCall("_generateWeather", "{q: Paris", 1);
    QTest::addRow("arguments a list") << toolCall("_generateNews", "[\"x\"]", 1);
    QTest::addRow("object-valued topic") << toolCall("_generateNews", R"({"topic":{"a":1}})", 1);
    QTest::addRow("boolean model") << toolCall("_switchModel", R"({"model":true})", 1);
}

void TestSendMessage::badArgumentStopsTheRest()
{
    QFETCH(QByteArray, badCall);
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath,
              TestServer::json(chatAnswer(toolMessage({ toolCall("_generateImage", R"({"prompt":"a cat"})"), badCall,
                                                         toolCall("_generateNews", R"({"topic":"ai"})", 2) }))));
    server.on("POST", "/openai/dall-e", TestServer::json(R"({"status":"success","images":["AAAA"]})"));
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("go"));
    runTask(state.sendMessage());
    // The image call before the failure runs on; nothing after it starts.
    QVERIFY(settle(state, server, "/openai/dall-e", 1));
    // The three records are the user's message, the failure text and the picture. The failure
    // comes before the picture, because it is noticed while the picture is still on its way.
    QTRY_COMPARE(state.conversation()->messageList().size(), 3);
    // A request that should not happen can only be checked after giving it time to happen.
    QTest::qWait(50);
    QCOMPARE(messagesJson(state), R"([{"role":"user","text":"go"},)" + kFailedText + R"(,{"role":"bot","image":"AAAA"}])");
    QVERIFY(server.requestsTo("/v1/forecast.json").isEmpty());
    QVERIFY(server.requestsTo("/v2/everything").isEmpty());
    QCOMPARE(state.selection()->selectedModel(), QStringLiteral("gemini-2.0-flash"));
    QCOMPARE(linesStarting(env.log, QStringLiteral("Error: ")).size(), 1);
}

void TestSendMessage::skippedToolCalls()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    // The function name is one the client has, but the type is not "function", so the call is
    // refused by its type and the guidance is not sent.
    const QByteArray notFunction = R"({"id":"c1","type":"retrieval","function":{"name":"_sendGuidance","arguments":"{}"}})";
    server.on("POST", kChatPath,
              TestServer::json(chatAnswer(toolMessage({ toolCall("translate", R"({"text":"hi"})"), notFunction }))));
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("translate hi"));
    runTask(state.sendMessage());
    QTest::qWait(50);
    // Nothing runs, and the conversation says why instead of going quiet.
    QCOMPARE(messagesJson(state),
             R"([{"role":"user","text":"translate hi"},)"
             R"({"role":"bot","text":"The assistant asked for a tool Quillmate does not have (translate)."},)"
             R"({"role":"bot","text":"The assistant asked for a tool Quillmate does not have (retrieval)."}])");
    QVERIFY(!state.isLoading());
    QCOMPARE(server.requests().size(), 1);
    // Unlike a bad argument, an unknown tool does not stop the calls after it: both are reported,
    // and neither counts as an error in the log.
    QCOMPARE(linesStarting(env.log, QStringLiteral("Error: ")).size(), 0);
}

void TestSendMessage::switchModelKeepsPromptInComposer()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, TestServer::json(chatAnswer(toolMessage({ toolCall(
        "_switchModel", "{\n  \"model\": \"gpt-4o\",\n  \"prompt\": \"Write a poem\",\n  \"reason\": \"Creative task\"\n}") }))));
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("poem please"));
    runTask(state.sendMessage());
    QTest::qWait(50);
    QCOMPARE(state.selection()->selectedModel(), QStringLiteral("gpt-4o"));
    // The record shows the model's display name, GPT-4o, while the selection holds its id, gpt-4o.
    QCOMPARE(messagesJson(state),
             R"([{"role":"user","text":"poem please"},{"role":"bot","text":"Switching to GPT-4o model.\n\n  Reason: Creative task","viewMode":"markdown"}])");
    // The prompt goes to the composer for the user to send. The single request counted below shows
    // it was not sent by itself.
    QCOMPARE(state.composer()->text(), QStringLiteral("Write a poem"));
    QCOMPARE(server.requestsTo(kChatPath).size(), 1);
    QVERIFY(!state.isLoading());
}

void TestSendMessage::switchAfterGuidanceKeepsPromptInComposer()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath,
              TestServer::json(chatAnswer(toolMessage(
                  { toolCall("_sendGuidance", "{}"),
                    toolCall("_switchModel", R"({"model":"gpt-4o","prompt":"Write a poem","reason":"Creative task"})", 1) }))));
    ChatScreenState state;
    QSignalSpy loading(&state, &ChatScreenState::isLoadingChanged);
    state.composer()->setText(QStringLiteral("help"));
    runTask(state.sendMessage());
    QTest::qWait(50);
    // The guide ending does not end the send that carried it: the switch finds the screen busy
    // and leaves its prompt for the user, as after any other tool call.
    QCOMPARE(server.requestsTo(kChatPath).size(), 1);
    const auto &list = state.conversation()->messageList();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(1).textOrEmpty().toUtf8(), golden("guidance.md"));
    QCOMPARE(list.at(2).textOrEmpty(), QStringLiteral("Switching to GPT-4o model.\n\n  Reason: Creative task"));
    QCOMPARE(state.selection()->selectedModel(), QStringLiteral("gpt-4o"));
    QCOMPARE(state.composer()->text(), QStringLiteral("Write a poem"));
    QVERIFY(!state.isLoading());
    QCOMPARE(loading.size(), 2); // busy once, idle once
}

void TestSendMessage::switchToUnknownModel()
{
    TestEnv env;
    ChatScreenState state;
    // The guard keeps the screen busy to the end of the test, as it is during a dispatch, and the
    // switch then leaves the prompt in the composer. No server is set up here, so a send must not
    // start.
    const ChatScreenState::BusyGuard busy(&state); // as inside a dispatch
    runTask(state.tools()->switchModel(QStringLiteral("mystery-9"), QStringLiteral("Hi"), QStringLiteral("Why not")));
    // An id the client has no name for is still selected, and the record shows the id where a
    // known model shows its name.
    QCOMPARE(state.selection()->selectedModel(), QStringLiteral("mystery-9"));
    QCOMPARE(messagesJson(state),
             R"([{"role":"bot","text":"Switching to mystery-9 model.\n\n  Reason: Why not","viewMode":"markdown"}])");
    QCOMPARE(state.composer()->text(), QStringLiteral("Hi"));
}

void TestSendMessage::refusedConnectionMasksKeys()
{
    TestEnv env;
    const QString apiKey = QStringLiteral("live_KEY-0123456789");
    env.settings.weatherKey = QStringLiteral("0123456789abcdef0123456789abcde");
    env.settings.newsKey = QStringLiteral("fedcba9876543210fedcba9876543210");
    env.settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    // All three services point at the same closed port, so each call below fails in the
    // connection, with an error text that could carry its address and key.
    env.settings.weatherUrl = env.settings.baseUrl;
    env.settings.newsUrl = env.settings.baseUrl;
    Settings::setCurrent(env.settings);
    env.signIn(apiKey);

    ChatScreenState state;
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());
    runTask(state.tools()->generateImage(QStringLiteral("cat"), QStringLiteral("cartoon"), QStringLiteral("256x256"), 1));
    runTask(state.tools()->generateArticle(QStringLiteral("t"), QStringLiteral("k"), {}, {}, {}, QStringLiteral("gpt-4")));
    runTask(state.tools()->generateQuiz(QStringLiteral("t"), QStringLiteral("students"), QStringLiteral("fun"), QStringLiteral("true-false")));
    runTask(state.tools()->generateWeather(QStringLiteral("Paris")));
    runTask(state.tools()->generateNews(QStringLiteral("ai"), QStringLiteral("en")));

    // The places where a key could surface are gathered into one list: log lines, notices,
    // conversation records and the saved preferences.
    QStringList texts = env.log;
    for (const auto &n : notices)
        texts << n.first().toString();
    for (const auto &m : state.conversation()->messageList())
        texts << QString::fromStdString(m.toJson().dump());
    texts << QString::fromUtf8(env.prefsFileBytes());
    // Article, quiz, weather and news each raise one notice. The picture fails in the
    // conversation, as record 2 after the user's message and the failure text of the send. These
    // checks also prove that the errors were really produced, so the search below is not run on
    // nothing.
    QCOMPARE(notices.size(), 4);
    QVERIFY(notices.at(0).first().toString().startsWith(QStringLiteral("Error generating article: ")));
    QVERIFY(notices.at(3).first().toString().startsWith(QStringLiteral("Error fetching news: ")));
    QVERIFY(state.conversation()->messageList().at(2).textOrEmpty().startsWith(QStringLiteral("Connection error: ")));
    for (const QString &secret : { apiKey, env.settings.weatherKey, env.settings.newsKey })
        for (const QString &text : std::as_const(texts))
            QVERIFY2(!text.contains(secret), qPrintable(text));
}

// A service error that quotes the key back (as an invalid-key message does) is logged masked.
void TestSendMessage::echoedKeyIsMasked()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    const QString apiKey = QStringLiteral("sk-proj-ECHOED-4242");
    env.signIn(apiKey);
    server.on("POST", kChatPath,
              TestServer::json("{\n  \"error\": {\n    \"message\": \"Incorrect API key provided: sk-proj-ECHOED-4242.\",\n"
                               "    \"type\": \"invalid_request_error\",\n    \"param\": null,\n    \"code\": \"invalid_api_key\"\n  }\n}",
                               401));
    ChatScreenState state;
    QSignalSpy signInAgain(&state, &ChatScreenState::signInAgainRequested);
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());
    const QStringList errors = linesStarting(env.log, QStringLiteral("Error: "));
    // Just the message is logged here, with the key replaced by ***. The service errors in
    // answers_data, which are no key refusals, log the whole error object.
    QCOMPARE(errors, QStringList { QStringLiteral("Error: Incorrect API key provided: ***.") });
    // The refusal is shown, masked, with the way back to the sign-in screen.
    QCOMPARE(state.conversation()->messageList().last().textOrEmpty(),
             QStringLiteral("Incorrect API key provided: ***."));
    QCOMPARE(signInAgain.size(), 1);
    for (const QString &line : std::as_const(env.log))
        QVERIFY2(!line.contains(apiKey), qPrintable(line));
}

// Status 401 offers sign-in even when the body is HTML or empty, and the text falls back to "401
// Unauthorized" when there is no message to show. With status 200 the error's code or type
// decides. The last two rows keep errors about limits or rights from sending the user to the
// sign-in screen.
void TestSendMessage::keyRefusalOffersSignIn_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("offersSignIn");
    const QByteArray json = "application/json";
    QTest::addRow("401 with the service's error")
        << 401 << json << QByteArray(R"({"error":{"message":"Invalid API key. Sign in to Quillmate again.","type":"invalid_request_error","code":"invalid_api_key"}})")
        << "Invalid API key. Sign in to Quillmate again." << true;
    QTest::addRow("401 with an HTML page") << 401 << QByteArray("text/html")
                                           << QByteArray("<html><body>no</body></html>") << "401 Unauthorized" << true;
    QTest::addRow("401 with an empty body") << 401 << json << QByteArray() << "401 Unauthorized" << true;
    QTest::addRow("200, code names the key")
        << 200 << json << QByteArray(R"({"error":{"message":"Key expired.","code":"expired_api_key"}})") << "Key expired."
        << true;
    QTest::addRow("200, type names a missing key")
        << 200 << json << QByteArray(R"({"error":{"message":"No key.","type":"missing_key"}})") << "No key." << true;
    QTest::addRow("another error: no sign-in offered")
        << 429 << json << QByteArray(R"({"error":{"message":"Slow down.","type":"rate_limit","code":"rate_limited"}})")
        << "Slow down." << false;
    QTest::addRow("403 without a key code: no sign-in offered")
        << 403 << json << QByteArray(R"({"error":{"message":"Not for you."}})") << "Not for you." << false;
}

void TestSendMessage::keyRefusalOffersSignIn()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    QFETCH(bool, offersSignIn);
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, TestServer::text(body, contentType, status));
    ChatScreenState state;
    QSignalSpy signInAgain(&state, &ChatScreenState::signInAgainRequested);
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());
    QCOMPARE(state.conversation()->messageList().last().textOrEmpty(), shown);
    QCOMPARE(signInAgain.size(), offersSignIn ? 1 : 0);
    if (offersSignIn)
        QCOMPARE(signInAgain.first().first().toString(),
                 QStringLiteral("The service did not accept your sign-in. Please sign in again."));
    QVERIFY(notices.isEmpty());
    QVERIFY(!state.isLoading());
}

// Runs under a QCoreApplication without a display. The .moc include that follows holds the
// meta-object code for the Q_OBJECT class in this .cpp file.
QTEST_GUILESS_MAIN(TestSendMessage)
#include "tst_send_message.moc"
