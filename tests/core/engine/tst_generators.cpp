// The image, article and quiz generators: their requests on the wire and every reply case.
#include "engine_fixture.h"
#include "run_task.h"

#include <QFile>

using namespace Engine;

namespace {
// Reads expected bytes from the directory the GOLDEN_DIR macro names at build time. The file is
// opened without QIODevice::Text, so line ends are not translated. A missing file ends the whole
// test program, because an empty result would show up later as a puzzling mismatch in a request
// body.
QByteArray golden(const char *name)
{
    QFile f(QStringLiteral(GOLDEN_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", name);
    return f.readAll();
}

const QByteArray kImagePath = "/openai/dall-e";
// The article path is the chat path with "article" joined on without a slash. The strings are
// distinct, and articleReplies tells article requests from image requests by comparing the whole
// path.
const QByteArray kArticlePath = "/openai/v1/chat/completionsarticle";
const QByteArray kChatPath = "/openai/v1/chat/completions";
const QString kNoKey = QStringLiteral("No API key found. Please log in again.");

// Compares the conversation after `skip` records with `expected` (JSON texts, '~' = prefix).
void compareMessages(const ChatScreenState &state, int skip, const QStringList &expected)
{
    const auto &list = state.conversation()->messageList();
    // A conversation shorter than `skip` gives a negative count, which equals no expected size:
    // with skip 1 and an empty conversation the check is -1 against 0. A failed QCOMPARE leaves
    // just this helper, so the loop below does not index past the end, while the calling test goes
    // on.
    QCOMPARE(list.size() - skip, expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // dump() without arguments writes one line with no spaces after colons or commas, so the
        // expected texts have to be compact JSON with the keys in the order toJson gives them.
        const QString actual = QString::fromStdString(list.at(skip + i).toJson().dump());
        QVERIFY2(matches(actual, expected.at(i)), qPrintable(actual + " / " + expected.at(i)));
    }
}

void compareNotices(const QSignalSpy &spy, const QStringList &expected)
{
    const QStringList actual = noticeTexts(spy);
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(matches(actual.at(i), expected.at(i)), qPrintable(actual.at(i)));
}
} // namespace

// Each test builds its own TestEnv, server and ChatScreenState; a `_data` slot fills the table for
// the slot of the same name, which runs once per row. Checks placed directly after runTask rely on
// the generator having ended. A failed image reply becomes a bot record, while a failed article or
// quiz request raises a notice.
class TestGenerators : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test and after each table row. Dropping the kept connections
    // stops the next test, which has a new server, from being handed a connection to one that has
    // already gone.
    void cleanup() { Http::manager()->clearConnectionCache(); }

    void imageRequestOnTheWire();
    void imageReplies_data();
    void imageReplies();
    void imageWithoutKey();

    void articleRequestOnTheWire();
    void articlePromptDropsEmptyClauses();
    void articleReplies_data();
    void articleReplies();
    void articleWithoutKey();

    void quizRequestOnTheWire();
    void quizReplies_data();
    void quizReplies();
    void quizWithoutKey();

    void unreadableKeyStore_data();
    void unreadableKeyStore();
};

void TestGenerators::imageRequestOnTheWire()
{
    TestEnv env;
    RawServer server([](const TestServer::Request &) {
        return TestServer::json(R"({"status":"success","images":["QUJD","REVG","R0hJ"]})");
    });
    // The address comes from the server object, so it is filled in after the server is built, and
    // the settings are made current before anything is sent.
    env.settings.baseUrl = QUrl(server.baseUrl());
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    ChatScreenState state;
    runTask(state.tools()->generateImage(QStringLiteral("a red fox, \"watercolour\" & ink"), QStringLiteral("vintage"),
                                QStringLiteral("1024x1024"), 3));
    const auto requests = server.requests;
    QCOMPARE(requests.size(), 1);
    const auto &r = requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, kImagePath);
    QCOMPARE(r.rawQuery, QByteArray("vantorkey=sk-test_Key.9~"));
    QVERIFY(r.header("content-type").startsWith("multipart/form-data; boundary="));
    // The boundary can differ from request to request, so the expected body is built around the
    // content type that actually arrived. What stays fixed is the order of the five fields and
    // their values, with the count 3 going as text.
    QCOMPARE(r.body, multipartBody(r.header("content-type"),
                                   { { "prompt", "a red fox, \"watercolour\" & ink" },
                                     { "style", "vintage" },
                                     { "resolution", "1024x1024" },
                                     { "imageCount", "3" },
                                     { "mimeType", "image/png" } }));
    compareMessages(state, 0, { R"({"role":"bot","image":"QUJD"})", R"({"role":"bot","image":"REVG"})",
                                R"({"role":"bot","image":"R0hJ"})" });
    QVERIFY(!state.showSuggestions());
    // Each image was saved with the session.
    QVERIFY(env.prefsFileBytes().contains("R0hJ"));
}

// Read together, the rows show an order of checks: parse the body, look at the HTTP status and the
// "status" field, then read the images one by one. That is why the 404 HTML page ends in a parse
// error, while a 400 whose body is the valid JSON [] gives "Error: 400 - Bad Request".
void TestGenerators::imageReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("messages");

    const QByteArray json = "application/json";
    QTest::addRow("one image") << 200 << json
                               << QByteArray("{\n  \"status\": \"success\",\n  \"images\": [\"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==\"]\n}")
                               << QStringList { R"({"role":"bot","image":"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg=="})" };
    // An empty list is told apart from a missing or null one: here the service succeeded but sent
    // nothing, and the text invites another try, while the next two rows get the general failure
    // text.
    QTest::addRow("empty images list") << 200 << json << QByteArray(R"({"status":"success","images":[]})")
                                       << QStringList { R"({"role":"bot","text":"The image service sent no pictures. Please try again."})" };
    QTest::addRow("success without images") << 200 << json << QByteArray(R"({"status":"success"})")
                                             << QStringList { R"({"role":"bot","text":"Failed to generate image(s)."})" };
    QTest::addRow("images null") << 200 << json << QByteArray(R"({"status":"success","images":null})")
                                 << QStringList { R"({"role":"bot","text":"Failed to generate image(s)."})" };
    QTest::addRow("server error with JSON")
        << 500 << json << QByteArray(R"({"status":"error","message":"upstream timeout"})")
        << QStringList { R"({"role":"bot","text":"Error: 500 - Internal Server Error"})" };
    QTest::addRow("refused with JSON list") << 400 << json << QByteArray("[]")
                                            << QStringList { R"({"role":"bot","text":"Error: 400 - Bad Request"})" };
    // HTTP 200 is not enough: without "success" in the body the picture sent along is dropped. The
    // text still reads "Error: 200 - OK", because it is made from the HTTP status and not from the
    // body's field.
    QTest::addRow("status not success") << 200 << json << QByteArray(R"({"status":"failed","images":["AAAA"]})")
                                        << QStringList { R"({"role":"bot","text":"Error: 200 - OK"})" };
    QTest::addRow("status missing") << 200 << json << QByteArray(R"({"images":["AAAA"]})")
                                    << QStringList { R"({"role":"bot","text":"Error: 200 - OK"})" };
    QTest::addRow("404 HTML page") << 404 << QByteArray("text/html")
                                   << QByteArray("<!DOCTYPE html><html><body><h1>Not Found</h1></body></html>")
                                   << QStringList { R"(~{"role":"bot","text":"Connection error: [json.exception.parse_error)" };
    QTest::addRow("images is a string") << 200 << json << QByteArray(R"({"status":"success","images":"AAAA"})")
                                        << QStringList { R"(~{"role":"bot","text":"Connection error: )" };
    QTest::addRow("reply is a list") << 200 << json << QByteArray(R"(["AAAA"])")
                                     << QStringList { R"(~{"role":"bot","text":"Connection error: )" };
    // Pictures are added as they are read, so the one before the bad element stays. The number 7
    // stops the reading with an error record, and "BBBB" after it is not shown.
    QTest::addRow("bad element after a good one")
        << 200 << json << QByteArray(R"({"status":"success","images":["AAAA",7,"BBBB"]})")
        << QStringList { R"({"role":"bot","image":"AAAA"})", R"(~{"role":"bot","text":"Connection error: )" };
    // The byte 0xE9 is a valid letter in the charset the header names, but the expected error
    // shows that the header does not help here: read as UTF-8, 0xE9 followed by a quote is a
    // broken sequence.
    QTest::addRow("not UTF-8") << 200 << QByteArray("application/json; charset=iso-8859-1")
                               << QByteArray("{\"status\":\"success\",\"images\":[\"\xe9\"]}")
                               << QStringList { R"(~{"role":"bot","text":"Connection error: )" };
}

void TestGenerators::imageReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, messages);
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kImagePath, TestServer::text(body, contentType, status));
    ChatScreenState state;
    QSignalSpy loading(&state, &ChatScreenState::isLoadingChanged);
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    runTask(state.tools()->generateImage(QStringLiteral("p"), QStringLiteral("realistic"), QStringLiteral("512x512"), 1));
    compareMessages(state, 0, messages);
    QVERIFY(!state.isLoading());
    // Two changes mean the flag went on once and off once, on the error rows as well, so a new way
    // out of the generator also has to clear it.
    QCOMPARE(loading.size(), 2);
    QVERIFY(notices.isEmpty());
}

// Nothing may change before the missing key is noticed: no request, no flip of the loading flag,
// no record, and the suggestions stay visible. Moving the key check behind one of these steps
// would break this test.
void TestGenerators::imageWithoutKey()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    ChatScreenState state;
    QSignalSpy loading(&state, &ChatScreenState::isLoadingChanged);
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    runTask(state.tools()->generateImage(QStringLiteral("p"), QStringLiteral("realistic"), QStringLiteral("512x512"), 1));
    QCOMPARE(noticeTexts(notices), QStringList { kNoKey });
    QVERIFY(server.requests().isEmpty());
    QVERIFY(loading.isEmpty());
    QVERIFY(state.showSuggestions());
    QVERIFY(state.conversation()->messageList().isEmpty());
}

void TestGenerators::articleRequestOnTheWire()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kArticlePath, TestServer::json(chatAnswer(contentMessage("\"# Tea\""))));
    ChatScreenState state;
    runTask(state.tools()->generateArticle(QStringLiteral("green tea"), QStringLiteral("health, \"matcha\""),
                                  QStringLiteral("Friendly"), QStringLiteral("students"),
                                  QStringLiteral("Narrative"), QStringLiteral("gpt-4o")));
    const auto requests = server.requestsTo(kArticlePath);
    QCOMPARE(requests.size(), 1);
    const auto &r = requests.first();
    QCOMPARE(r.rawQuery, QByteArray("vantorkey=sk-test_Key.9~"));
    QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
    // In these raw strings the backslash and the letter n are two characters, as a line break is
    // written inside JSON, and the quotes around matcha are already escaped. The spaces after each
    // break belong to the prompt and are compared too.
    const QByteArray prompt =
        R"(Generate a detailed article on the topic of green tea \n          with the following keywords: )"
        R"(health, \"matcha\"\n           with the tone of voice: Friendly\n           for the target audience: )"
        R"(students\n           with the writing style: Narrative\n          )";
    // The body is matched byte for byte, so key order counts, and article_tools.json has to hold
    // the exact bytes sent, with no final line break added by an editor.
    QCOMPARE(r.body, R"({"model":"gpt-4o","messages":[{"role":"user","content":[{"type":"text","text":")" + prompt
                 + R"("}]}],"tools":)" + golden("article_tools.json") + R"(,"tool_choice":"auto","chatsession":")"
                 + state.conversation()->sessionId().toUtf8() + R"(","dataType":"article"})");
    compareMessages(state, 0, { R"({"role":"user","text":"Generate an article on green tea with keywords: health, \"matcha\""})",
                                R"({"role":"bot","text":"# Tea","viewMode":"markdown"})" });
    QVERIFY(env.log.isEmpty());
    QVERIFY(!state.isLoading());
}

void TestGenerators::articlePromptDropsEmptyClauses()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    // Any answer will do for reading the prompt. The 503 keeps an article from arriving, which
    // leaves the progress record alone in the conversation for the checks at the end.
    server.on("POST", kArticlePath, TestServer::text("Service Unavailable", "text/plain", 503));
    ChatScreenState state;
    runTask(state.tools()->generateArticle(QString(), QString(), QString(), QString(), QString(), QStringLiteral("gpt-4")));
    const auto body = nlohmann::ordered_json::parse(server.requestsTo(kArticlePath).first().body.toStdString());
    const std::string prompt = body["messages"][0]["content"][0]["text"];
    // The wording for topic and keywords stays when they are empty, which leaves two spaces after
    // "topic of". Tone, audience and style drop their clause but not their line: a line is a break
    // and ten spaces, then a clause that starts with its own space. So "Friendly" gives eleven
    // spaces before "with", and an empty tone leaves just the ten.
    QCOMPARE(prompt, std::string("Generate a detailed article on the topic of  \n          with the following keywords: "
                                 "\n          \n          \n          \n          "));
    // The progress record is in the conversation but was not saved and did not title the session.
    compareMessages(state, 0, { R"({"role":"user","text":"Generate an article on  with keywords: "})" });
    QVERIFY(!state.sessions()->hasKnownTitle(state.conversation()->sessionId()));
    QVERIFY(!env.prefsFileBytes().contains("Generate an article"));
}

void TestGenerators::articleReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("messages"); // after the progress record
    QTest::addColumn<QStringList>("notices");
    // Each entry is split at '|' into three parts, so a prompt in this table must not hold that
    // character. The entries are listed in the order in which the requests have to arrive.
    QTest::addColumn<QStringList>("imagePrompts"); // "prompt|style|size" per image request

    const QByteArray json = "application/json";
    const QByteArray articleMd = R"({"role":"bot","text":"# Article\n\nBody.","viewMode":"markdown"})";
    // Calls other than _generateImage are passed over, so _lookup leaves no trace and the picture
    // after it is still asked for. The second image call names just its prompt and gets the
    // defaults realistic and 512x512.
    QTest::addRow("article with two image calls")
        << 200 << json
        << chatAnswer("{\n        \"role\": \"assistant\",\n        \"content\": \"# Article\\n\\nBody.\",\n"
                      "        \"tool_calls\": [" + toolCall("_generateImage", "{\n  \"prompt\": \"first\",\n  \"style\": \"cartoon\",\n  \"size\": \"256x256\"\n}")
                      + "," + toolCall("_lookup", "{}", 1) + "," + toolCall("_generateImage", R"({"prompt":"second"})", 2) + "]\n      }")
        << QStringList { QString::fromUtf8(articleMd), R"({"role":"bot","image":"first"})", R"({"role":"bot","image":"second"})" }
        << QStringList {} << QStringList { "first|cartoon|256x256", "second|realistic|512x512" };
    // A reply without text leaves no empty bubble: the empty-answer text, or only its pictures.
    const QString empty = QStringLiteral(R"({"role":"bot","text":"Received empty response from AI."})");
    QTest::addRow("reply with null content")
        << 200 << json << chatAnswer(R"({"role":"assistant","content":null})")
        << QStringList { empty } << QStringList {} << QStringList {};
    QTest::addRow("reply without content")
        << 200 << json << chatAnswer(R"({"role":"assistant"})")
        << QStringList { empty } << QStringList {} << QStringList {};
    QTest::addRow("reply with empty content")
        << 200 << json << chatAnswer(R"({"role":"assistant","content":""})")
        << QStringList { empty } << QStringList {} << QStringList {};
    QTest::addRow("reply with blank content")
        << 200 << json << chatAnswer(R"({"role":"assistant","content":" \n\t"})")
        << QStringList { empty } << QStringList {} << QStringList {};
    // The stray byte does not fail the whole reply. It changes the name, so no "content" field is
    // found and the row ends as the one without content does.
    QTest::addRow("content name broken by bytes that are not UTF-8")
        << 200 << json << chatAnswer("{\"role\":\"assistant\",\"con\xfftent\":\"# Tea\"}")
        << QStringList { empty } << QStringList {} << QStringList {};
    QTest::addRow("null content with an image call: only the picture")
        << 200 << json
        << chatAnswer(R"({"role":"assistant","content":null,"tool_calls":[)" + toolCall("_generateImage", R"({"prompt":"first"})") + "]}")
        << QStringList { R"({"role":"bot","image":"first"})" } << QStringList {} << QStringList { "first|realistic|512x512" };
    QTest::addRow("null content with another tool's call")
        << 200 << json
        << chatAnswer(R"({"role":"assistant","content":null,"tool_calls":[)" + toolCall("_lookup", "{}") + "]}")
        << QStringList { empty } << QStringList {} << QStringList {};
    // Here the status is looked at before the body is parsed, the reverse of the image and quiz
    // requests: an HTML page with status 500 gives the plain status notice, and one with status
    // 200 gives the parser's error.
    QTest::addRow("status 500 body not read")
        << 500 << QByteArray("text/html") << QByteArray("<html>oops</html>") << QStringList {}
        << QStringList { "Failed to generate article: 500" } << QStringList {};
    QTest::addRow("status 401 JSON")
        << 401 << json << QByteArray(R"({"error":{"message":"Invalid key","code":null}})") << QStringList {}
        << QStringList { "Failed to generate article: 401" } << QStringList {};
    QTest::addRow("status 200 HTML")
        << 200 << QByteArray("text/html") << QByteArray("<html>maintenance</html>") << QStringList {}
        << QStringList { "~Error generating article: [json.exception.parse_error" } << QStringList {};
    QTest::addRow("no choices") << 200 << json << QByteArray(R"({"choices":[]})") << QStringList {}
                                << QStringList { "~Error generating article: " } << QStringList {};
    // The article is already in the conversation when the calls are read, so it stays. The first
    // call lacks its prompt, which raises the notice and ends the run, so the second call adds no
    // picture.
    QTest::addRow("image call without prompt stops the rest")
        << 200 << json
        << chatAnswer("{\"content\":\"# Article\\n\\nBody.\",\"tool_calls\":[" + toolCall("_generateImage", R"({"style":"cartoon"})")
                      + "," + toolCall("_generateImage", R"({"prompt":"never"})", 1) + "]}")
        << QStringList { QString::fromUtf8(articleMd) } << QStringList { "~Error generating article: " } << QStringList {};
    QTest::addRow("image call arguments not JSON")
        << 200 << json
        << chatAnswer("{\"content\":\"# Article\\n\\nBody.\",\"tool_calls\":[" + toolCall("_generateImage", R"({"prompt":)") + "]}")
        << QStringList { QString::fromUtf8(articleMd) } << QStringList { "~Error generating article: [json.exception" }
        << QStringList {};
}

void TestGenerators::articleReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, notices);
    QFETCH(QStringList, imagePrompts);
    TestEnv env;
    // The image service answers each prompt with an image named after it, the first slowly, so
    // that a second call started before the first ended would show up out of order.
    RawServer server([&](const TestServer::Request &r) {
        if (r.path == kArticlePath)
            return TestServer::text(body, contentType, status);
        // The marker is 17 bytes long, 13 for the name with its quotes and 4 for the two line
        // breaks, so start is the first byte of the prompt. The next line reads up to the break
        // that ends the part. This needs the blank line directly after the name, with no other
        // part header between.
        const int start = r.body.indexOf("name=\"prompt\"\r\n\r\n") + 17;
        const QByteArray prompt = r.body.mid(start, r.body.indexOf("\r\n", start) - start);
        TestServer::Response answer = TestServer::json(R"({"status":"success","images":[")" + prompt + "\"]}");
        answer.delayMs = prompt == "first" ? 150 : 0;
        return answer;
    });
    env.settings.baseUrl = QUrl(server.baseUrl());
    Settings::setCurrent(env.settings);
    env.signIn(QString::fromLatin1(kKey));
    ChatScreenState state;
    QSignalSpy spy(&state, &ChatScreenState::noticeRequested);
    runTask(state.tools()->generateArticle(QStringLiteral("tea"), QStringLiteral("green"), QStringLiteral("Neutral"),
                                  QStringLiteral("general"), QStringLiteral("Informative"), QStringLiteral("gpt-4")));
    compareMessages(state, 1, messages);
    compareNotices(spy, notices);
    QStringList asked;
    for (const auto &r : std::as_const(server.requests)) {
        if (r.path != kImagePath)
            continue;
        const QByteArray ct = r.header("content-type");
        // Each image request is compared with a body rebuilt for each candidate under that
        // request's own boundary, and matches are noted in request order. For the two-picture row
        // asked becomes first|cartoon|256x256, then second|realistic|512x512. Entries of one row
        // have to differ, or a request would match twice.
        for (const QString &candidate : std::as_const(imagePrompts)) {
            const QList<QByteArray> p = candidate.toUtf8().split('|');
            if (r.body == multipartBody(ct, { { "prompt", p[0] }, { "style", p[1] }, { "resolution", p[2] },
                                              { "imageCount", "1" }, { "mimeType", "image/png" } }))
                asked << candidate;
        }
    }
    QCOMPARE(asked, imagePrompts);
    QVERIFY(!state.isLoading());
    QVERIFY(!state.showSuggestions());
}

void TestGenerators::articleWithoutKey()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    ChatScreenState state;
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    QSignalSpy loading(&state, &ChatScreenState::isLoadingChanged);
    runTask(state.tools()->generateArticle(QStringLiteral("t"), QStringLiteral("k"), {}, {}, {}, QStringLiteral("gpt-4")));
    QCOMPARE(noticeTexts(notices), QStringList { kNoKey });
    QVERIFY(server.requests().isEmpty());
    QVERIFY(state.conversation()->messageList().isEmpty());
    QVERIFY(loading.isEmpty());
}

void TestGenerators::quizRequestOnTheWire()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, TestServer::json(chatAnswer(contentMessage(R"("**Q1.** What is H2O?")"))));
    ChatScreenState state;
    // The quiz has no model argument. It takes the model chosen on the screen, which is why the
    // body below names grok-2, while the article is told its model by the caller.
    state.selection()->setSelectedModel(QStringLiteral("grok-2"));
    runTask(state.tools()->generateQuiz(QStringLiteral("chemistry"), QStringLiteral("students"), QStringLiteral("educational"),
                               QStringLiteral("multiple-choice")));
    const auto requests = server.requestsTo(kChatPath);
    QCOMPARE(requests.size(), 1);
    const auto &r = requests.first();
    QCOMPARE(r.rawQuery, QByteArray("vantorkey=sk-test_Key.9~"));
    QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(r.body, R"({"model":"grok-2","messages":[{"role":"user","content":[{"type":"text","text":")"
                     R"(Generate a detailed multiple-choice quiz on the topic of chemistry\n                 for audience: )"
                     R"(students\n                 with tone: educational\n                "}]}],"chatsession":")"
                 + state.conversation()->sessionId().toUtf8() + R"("})");
    // Shown as plain text even though it holds markdown.
    compareMessages(state, 0, { R"({"role":"bot","text":"Generating a quiz on chemistry for students with educational tone"})",
                                R"({"role":"bot","text":"**Q1.** What is H2O?"})" });
    QVERIFY(env.log.isEmpty());
}

void TestGenerators::quizReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("messages"); // after the progress record
    QTest::addColumn<QStringList>("notices");

    const QByteArray json = "application/json";
    QTest::addRow("quiz") << 200 << json << chatAnswer(contentMessage(R"("1. True or false?")"))
                          << QStringList { R"({"role":"bot","text":"1. True or false?"})" } << QStringList {};
    const QString noQuiz = R"({"role":"bot","text":"The quiz service sent no quiz. Please try again."})";
    // Missing or empty choices are told in the conversation. Once there is a message that lacks
    // content, the outcome is a notice with the status instead, even when that status is 200.
    QTest::addRow("empty choices") << 200 << json << QByteArray(R"({"choices":[]})") << QStringList { noQuiz } << QStringList {};
    QTest::addRow("choices absent") << 200 << json << QByteArray(R"({"id":"x"})") << QStringList { noQuiz } << QStringList {};
    QTest::addRow("content absent") << 200 << json << QByteArray(R"({"choices":[{"message":{"role":"assistant"}}]})")
                                    << QStringList {} << QStringList { "Failed to generate quiz: 200" };
    // The quiz does not follow tool calls, so a reply that asks for _generateQuiz ends here
    // instead of starting another quiz.
    QTest::addRow("content null beside tool calls")
        << 200 << json << chatAnswer(toolMessage({ toolCall("_generateQuiz", "{}") })) << QStringList {}
        << QStringList { "Failed to generate quiz: 200" };
    // The body has no choices either, yet the text for a missing quiz does not appear: the status
    // is checked before the choices. The service's "boom" is not passed on.
    QTest::addRow("status 500 JSON")
        << 500 << json << QByteArray("{\n  \"error\": {\n    \"message\": \"boom\",\n    \"code\": null\n  }\n}")
        << QStringList {} << QStringList { "Failed to generate quiz: 500" };
    // The body is parsed before the status is checked, so the notice begins with the parser's
    // error and not with the failed status.
    QTest::addRow("status 502 HTML") << 502 << QByteArray("text/html") << QByteArray("<html>bad gateway</html>")
                                     << QStringList {} << QStringList { "~Error generating quiz: [json.exception.parse_error" };
    QTest::addRow("status 200 HTML") << 200 << QByteArray("text/html") << QByteArray("<p>hi</p>") << QStringList {}
                                     << QStringList { "~Error generating quiz: " };
    QTest::addRow("choice without message") << 200 << json << QByteArray(R"({"choices":[{}]})") << QStringList {}
                                            << QStringList { "~Error generating quiz: " };
}

void TestGenerators::quizReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, notices);
    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", kChatPath, TestServer::text(body, contentType, status));
    ChatScreenState state;
    QSignalSpy spy(&state, &ChatScreenState::noticeRequested);
    runTask(state.tools()->generateQuiz(QStringLiteral("space"), QStringLiteral("teens"), QStringLiteral("light-hearted"),
                               QStringLiteral("true-false")));
    compareMessages(state, 0, QStringList { R"({"role":"bot","text":"Generating a quiz on space for teens with light-hearted tone"})" } + messages);
    compareNotices(spy, notices);
    QVERIFY(!state.isLoading());
}

void TestGenerators::quizWithoutKey()
{
    TestEnv env;
    Server server;
    env.useServer(server);
    ChatScreenState state;
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    runTask(state.tools()->generateQuiz(QStringLiteral("t"), QStringLiteral("students"), QStringLiteral("educational"),
                               QStringLiteral("multiple-choice")));
    QCOMPARE(noticeTexts(notices), QStringList { kNoKey });
    QVERIFY(server.requests().isEmpty());
    QVERIFY(state.conversation()->messageList().isEmpty());
}

// A credential store that cannot be read: article and quiz say so in their error notice, send
// nothing and leave the conversation and the loading flag alone.
void TestGenerators::unreadableKeyStore_data()
{
    QTest::addColumn<bool>("article");
    QTest::addColumn<QString>("notice");
    QTest::addRow("article") << true << QStringLiteral("Error generating article: no keyring here");
    QTest::addRow("quiz") << false << QStringLiteral("Error generating quiz: no keyring here");
}

void TestGenerators::unreadableKeyStore()
{
    QFETCH(bool, article);
    QFETCH(QString, notice);
    TestEnv env;
    Server server;
    env.useServer(server);
    // A failing store is not the same as a store without a key: the user is told the store's own
    // reason instead of being asked to log in again.
    env.credentials.failWith = QStringLiteral("no keyring here");
    ChatScreenState state;
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    if (article)
        runTask(state.tools()->generateArticle(QStringLiteral("t"), QStringLiteral("k"), QString(), QString(),
                                      QString(), QStringLiteral("gpt-4o")));
    else
        runTask(state.tools()->generateQuiz(QStringLiteral("t"), QStringLiteral("students"),
                                   QStringLiteral("educational"), QStringLiteral("multiple-choice")));
    QCOMPARE(noticeTexts(notices), QStringList { notice });
    QVERIFY(server.requests().isEmpty());
    QVERIFY(state.conversation()->messageList().isEmpty());
    QVERIFY(!state.isLoading());
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in this .cpp file; without it the program does
// not link.
QTEST_GUILESS_MAIN(TestGenerators)
#include "tst_generators.moc"
