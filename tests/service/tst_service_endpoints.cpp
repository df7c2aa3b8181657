// Every endpoint of quillmate-service, called the way Quillmate calls it.
#include "service_test_support.h"
#include "test_server.h"

#include "prompt_catalogue.h"
#include "secure_random.h"

#include <QImage>
#include <QRegularExpression>
#include <QtTest>

#include <fstream>
#include <set>
#include <sstream>

// Drives the service's endpoints over HTTP and checks status codes, JSON bodies, pictures, pages
// and what the key store holds afterwards. Most tests share one service and one issued key, made
// before the first test; tests that need another configuration, an exact key count or the database
// files start a service of their own. Each _data() function fills a table, and the test of the
// same name runs once per row and fetches the row's columns by name. Chat requests pass through
// chat(), picture requests through imageForm(), and a request whose Host header matters is written
// by hand. The declaration below lets std::string serve as a column type.
Q_DECLARE_METATYPE(std::string)

namespace {
// Both feed keys reach the service through demoConfig() and the request URLs of the feed tests
// from here, so a change carries to both sides. The wrong keys in the error tables are written out
// there and must stay different from these.
const char *kWeatherKey = "0123456789abcdef0123456789abcde";  // 31 hex, like the real service's
const char *kNewsKey = "0123456789abcdef0123456789abcdef";    // 32 hex

// Sets only the two feed keys and leaves the rest at its defaults. pages() runs on this
// configuration and expects the log-in page to say that no GitHub application is configured, so
// GitHub settings do not belong here.
ServiceConfig demoConfig()
{
    ServiceConfig config;
    config.weatherKey = kWeatherKey;
    config.newsKey = kNewsKey;
    return config;
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string instead of an
// error, which keysAreLongRandomAndStoredHashed() relies on for database side files that may not
// exist.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Any character outside base64 makes the decoding return no bytes, and data that is not PNG fails
// to load even if it is another picture format. Both cases end in a null image, so callers test
// isNull().
QImage decodePng(const std::string &base64)
{
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(base64),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    QImage image;
    image.loadFromData(bytes, "PNG");
    return image;
}

// The count is text, not a number, so that a row can send "two". Every part has an empty file name
// and content type, which makes it a plain form field and not an upload.
httplib::MultipartFormDataItems imageForm(const std::string &prompt, const std::string &style,
                                          const std::string &resolution, const std::string &count,
                                          const std::string &mimeType = "image/png")
{
    return {{"prompt", prompt, "", ""}, {"style", style, "", ""}, {"resolution", resolution, "", ""},
            {"imageCount", count, "", ""}, {"mimeType", mimeType, "", ""}};
}
} // namespace

class TestServiceEndpoints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once, before the first test. The key is issued here and used by all tests
    // on the shared service, so no test may revoke it or depend on the number of keys stored
    // there.
    void initTestCase() { m_service = std::make_unique<ServiceUnderTest>(demoConfig()); m_key = m_service->issueKey(); }
    // Destroys the shared service as soon as the last test has run, instead of leaving that to the
    // destruction of the test object.
    void cleanupTestCase() { m_service.reset(); }

    void demoToolCalls_data();
    void demoToolCalls();
    void demoAnswersInMarkdown_data();
    void demoAnswersInMarkdown();
    void toolsNotOfferedAreNotCalled();
    void quizRequestGetsPlainQuiz();
    void articleAnswer();
    void keysAreChecked_data();
    void keysAreChecked();
    void badChatBodies_data();
    void badChatBodies();
    void attachmentsAndSizeLimit_data();
    void attachmentsAndSizeLimit();
    void imageGeneration_data();
    void imageGeneration();
    void imageGenerationRefusals_data();
    void imageGenerationRefusals();
    void reportIsStoredAsData();
    void reportRefusals_data();
    void reportRefusals();
    void longReports_data();
    void longReports();
    void keysAreLongRandomAndStoredHashed();
    void promptCatalogue();
    void weatherFeed_data();
    void weatherFeed();
    void weatherErrors_data();
    void weatherErrors();
    void newsFeed();
    void newsErrors_data();
    void newsErrors();
    void newsPicturesIgnoreHost_data();
    void newsPicturesIgnoreHost();
    void pages_data();
    void pages();
    void registrationIssuesKeys();
    void githubLogIn_data();
    void githubLogIn();

private:
    // Posts a chat request and returns the parsed answer, whatever its HTTP status. If no answer
    // arrives, the result is a null JSON value and *status is not written, so callers start it at
    // 0 and their comparison then fails. The key goes into the URL without percent-encoding, which
    // suits keys made of hex digits.
    ojson chat(const ojson &request, const std::string &key, int *status = nullptr,
               const char *path = "/openai/v1/chat/completions")
    {
        auto result = m_service->client()->Post((std::string(path) + "?vantorkey=" + key).c_str(), request.dump(),
                                                 "application/json; charset=utf-8");
        if (!result)
            return {};
        if (status)
            *status = result->status;
        return parseJson(result->body);
    }

    // A pointer, because the service is to exist only between initTestCase() and
    // cleanupTestCase().
    std::unique_ptr<ServiceUnderTest> m_service;
    // The key in the clear, as a client would hold it. The store keeps its SHA-256, so tests that
    // look at stored data hash this first.
    std::string m_key;
};

// Each row pairs a user's sentence with the tool the demo must choose. The expected arguments are
// a subset: "{}" means that only the tool's name and the general shape of the call are checked.
void TestServiceEndpoints::demoToolCalls_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("tool");
    QTest::addColumn<std::string>("expectedArguments"); // members that must match exactly

    QTest::addRow("draw") << std::string("Draw a cartoon fox") << std::string("_generateImage")
                          << std::string(R"({"prompt":"cartoon fox","style":"cartoon","resolution":"512x512"})");
    // Only "1024" is said, and it must come out as the full "1024x1024". With no size named, as in
    // the row above, the result is "512x512".
    QTest::addRow("logo large") << std::string("Design a vintage logo for my bakery, 1024 please")
                                << std::string("_generateImage")
                                << std::string(R"({"style":"vintage","resolution":"1024x1024"})");
    QTest::addRow("picture wins when asked first") << std::string("Draw a logo for my news site")
                                                   << std::string("_generateImage") << std::string("{}");
    QTest::addRow("article") << std::string("Write an article about urban gardening")
                             << std::string("_generateArticle")
                             << std::string(R"({"topic":"urban gardening","tone":"neutral","style":"informative"})");
    // The counterpart of the logo for a news site: "article" comes before "logos" here, so the
    // article tool must win. Together the two rows show that the order of the words decides, not a
    // fixed ranking of the tools.
    QTest::addRow("article wins when asked first") << std::string("Write an article about logos")
                                                   << std::string("_generateArticle")
                                                   << std::string(R"({"topic":"logos"})");
    // The user's words are mapped to the tool's own values: "true or false" becomes "true-false",
    // "kids" becomes "children", and the topic loses its leading "the".
    QTest::addRow("quiz") << std::string("Make a true or false quiz about the solar system for kids")
                          << std::string("_generateQuiz")
                          << std::string(R"({"topic":"solar system","audience":"children","structure":"true-false"})");
    QTest::addRow("news") << std::string("Show me the news about renewable energy") << std::string("_generateNews")
                          << std::string(R"({"topic":"renewable energy","language":"en"})");
    QTest::addRow("weather") << std::string("What's the weather in Paris?") << std::string("_generateWeather")
                             << std::string(R"({"q":"Paris"})");
    // The place may have several words but must end before "today". In the row above, the question
    // mark must not become part of the place either.
    QTest::addRow("weather two words") << std::string("weather in New York today")
                                       << std::string("_generateWeather") << std::string(R"({"q":"New York"})");
    QTest::addRow("guidance") << std::string("What can you do?") << std::string("_sendGuidance") << std::string("{}");
    QTest::addRow("help") << std::string("help") << std::string("_sendGuidance") << std::string("{}");
    // One sentence carries both the switch and a request for the new model. The request is passed
    // on as the prompt, without the "and" that joined them.
    QTest::addRow("switch with prompt") << std::string("Switch to GPT-4o and write a haiku")
                                        << std::string("_switchModel")
                                        << std::string(R"({"model":"gpt-4o","prompt":"write a haiku"})");
    // "gpt-4o" is also the beginning of "gpt-4o-mini", so taking the first name that matches would
    // pick the wrong model. The longest matching name has to win.
    QTest::addRow("switch longest name") << std::string("switch to gpt-4o-mini") << std::string("_switchModel")
                                         << std::string(R"({"model":"gpt-4o-mini"})");
    // The user may say the name shown to people, but the argument must be the model's identifier:
    // "Deepseek R1" gives "deepseek-reasoner".
    QTest::addRow("switch by display name") << std::string("Please switch to Deepseek R1")
                                            << std::string("_switchModel")
                                            << std::string(R"({"model":"deepseek-reasoner"})");
}

// Checks the answer in the order a client unpacks it: the message, its single tool call, then the
// arguments, which need a second parse because they are JSON text inside JSON.
void TestServiceEndpoints::demoToolCalls()
{
    QFETCH(std::string, text);
    QFETCH(std::string, tool);
    QFETCH(std::string, expectedArguments);

    int status = 0;
    const auto answer = chat(clientChatRequest("gemini-2.0-flash", text), m_key, &status);
    QCOMPARE(status, 200);
    QVERIFY(answer.is_object());
    QVERIFY(!answer.contains("error"));
    const auto &message = answer["choices"][0]["message"];
    QCOMPARE_JSON(message["role"], "assistant");
    // A message that calls a demo tool has null content. The text answers in
    // demoAnswersInMarkdown() are the reverse: string content and no "tool_calls" member at all.
    QVERIFY2(message["content"].is_null(), answer.dump().c_str());
    QCOMPARE(message["tool_calls"].size(), 1u);
    const auto &call = message["tool_calls"][0];
    QVERIFY(call["id"].is_string());
    QCOMPARE_JSON(call["type"], "function");
    QCOMPARE(call["function"]["name"].get<std::string>(), tool);
    // "arguments" is JSON text holding an object whose values are all strings.
    QVERIFY(call["function"]["arguments"].is_string());
    const auto arguments = parseJson(call["function"]["arguments"].get<std::string>());
    QVERIFY(arguments.is_object());
    for (const auto &[name, value] : arguments.items())
        QVERIFY2(value.is_string(), name.c_str());
    const auto expected = parseJson(expectedArguments);
    // A member missing from the arguments falls back to null, whose dump "null" differs from any
    // expected string. The row then fails in the comparison instead of throwing. Arguments beyond
    // the expected ones are allowed.
    for (const auto &[name, value] : expected.items())
        QCOMPARE(arguments.value(name, ojson()).dump(), value.dump());
    // Applies to every picture row, including the one whose expected arguments are "{}", so a call
    // with an empty prompt cannot pass there.
    if (tool == "_generateImage")
        QVERIFY(!arguments["prompt"].get<std::string>().empty());
    // The wording of the reason is left open; it only has to be present and not empty.
    if (tool == "_switchModel")
        QVERIFY(!arguments["reason"].get<std::string>().empty());
}

// Several rows ask the same question and look for different parts of the one answer: the demo
// notice, the question as a Markdown quote, and the model's display name, which must be "Gemini
// 2..." although the request says "gemini-2.0-flash".
void TestServiceEndpoints::demoAnswersInMarkdown_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<QString>("expected");
    QTest::addRow("greeting") << std::string("hello") << QStringLiteral("## Hello!");
    QTest::addRow("anything else") << std::string("Tell me a joke") << QStringLiteral("**demo mode**");
    QTest::addRow("quoted back") << std::string("Tell me a joke") << QStringLiteral("> Tell me a joke");
    QTest::addRow("model named") << std::string("Tell me a joke") << QStringLiteral("Gemini 2");
    QTest::addRow("code") << std::string("write some code") << QStringLiteral("```cpp");
}

void TestServiceEndpoints::demoAnswersInMarkdown()
{
    QFETCH(std::string, text);
    QFETCH(QString, expected);
    const auto first = chat(clientChatRequest("gemini-2.0-flash", text), m_key);
    const auto &message = first["choices"][0]["message"];
    QVERIFY(message["content"].is_string());
    QVERIFY(!message.contains("tool_calls"));
    QVERIFY2(QString::fromStdString(message["content"].get<std::string>()).contains(expected),
             message["content"].get<std::string>().c_str());
    // Deterministic: the same request, the same answer.
    const auto second = chat(clientChatRequest("gemini-2.0-flash", text), m_key);
    QCOMPARE_JSON(second["choices"][0]["message"]["content"], message["content"]);
}

// The sentence is the one that gets _generateImage in demoToolCalls(). With that tool left out of
// the request, the service must answer in text and not call a tool the client did not offer.
void TestServiceEndpoints::toolsNotOfferedAreNotCalled()
{
    auto request = clientChatRequest("gpt-4o", "Draw a cartoon fox");
    // Depends on the order of clientTools(): index 1 must remain the article tool. If the picture
    // tool moved there, the test would no longer show anything.
    request["tools"] = ojson::array({clientTools()[1]}); // only the article tool
    const auto answer = chat(request, m_key);
    QVERIFY(answer["choices"][0]["message"]["content"].is_string());
    QVERIFY(!answer["choices"][0]["message"].contains("tool_calls"));
}

void TestServiceEndpoints::quizRequestGetsPlainQuiz()
{
    // The quiz generator's request: no tools, no tool_choice, its own prompt text.
    ojson request {{"model", "gpt-4o"},
                   {"messages", ojson::array({{{"role", "user"},
                                               {"content", ojson::array({{{"type", "text"},
                                                                          {"text", "Generate a detailed true-false quiz on the topic of bees\n                 for audience: children\n                 with tone: educational\n                "}}})}}})},
                   {"chatsession", "1700000000000"}};
    const auto answer = chat(request, m_key);
    const auto &message = answer["choices"][0]["message"];
    QVERIFY(!message.contains("tool_calls"));
    // The heading is built from the prompt's lines: "topic of bees" and "audience: children" give
    // "Quiz: bees (for children)", without the line breaks and padding between them. The structure
    // "true-false" shows in the questions.
    const auto text = QString::fromStdString(message["content"].get<std::string>());
    QVERIFY2(text.startsWith(QStringLiteral("Quiz: bees (for children)")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("True or false:")));
}

// An article is the one answer here that has both text and a tool call: the article as content,
// plus a request for a picture to go with it. The prompt has the article form's layout, with
// trailing blanks and indented lines, and "Bees " must still give the heading "# Bees" with
// nothing after it.
void TestServiceEndpoints::articleAnswer()
{
    const std::string prompt = "Generate a detailed article on the topic of Bees \n          with the following keywords: "
                               "honey, pollen\n           with the tone of voice: Formal\n           for the target "
                               "audience: beekeepers\n           with the writing style: Informative\n          ";
    ojson articleTools = ojson::array({{{"type", "function"},
                                        {"function", {{"name", "_generateImage"}, {"description", "x"}}}}});
    ojson request {{"model", "gpt-4o"},
                   {"messages", ojson::array({{{"role", "user"},
                                               {"content", ojson::array({{{"type", "text"}, {"text", prompt}}})}}})},
                   {"tools", articleTools},
                   {"tool_choice", "auto"},
                   {"chatsession", "1700000000000"},
                   {"dataType", "article"}};
    int status = 0;
    // Articles have a path of their own. chat() adds the key to whichever path it is given.
    const auto answer = chat(request, m_key, &status, "/openai/v1/chat/completionsarticle");
    QCOMPARE(status, 200);
    const auto &message = answer["choices"][0]["message"];
    const auto text = QString::fromStdString(message["content"].get<std::string>());
    QVERIFY(text.startsWith(QStringLiteral("# Bees\n")));
    QVERIFY(text.contains(QStringLiteral("**honey**")));
    QVERIFY(text.contains(QStringLiteral("beekeepers")));
    QCOMPARE(message["tool_calls"].size(), 1u);
    QCOMPARE_JSON(message["tool_calls"][0]["function"]["name"], "_generateImage");
    const auto arguments = parseJson(message["tool_calls"][0]["function"]["arguments"].get<std::string>());
    QVERIFY(arguments["prompt"].get<std::string>().find("Bees") != std::string::npos);
    QCOMPARE_JSON(arguments["style"], "realistic");
    // The picture call in an article names its dimension "size", while the same tool called from a
    // chat uses "resolution", as demoToolCalls() expects. The two are not interchangeable.
    QCOMPARE_JSON(arguments["size"], "512x512");
}

// Four rows for each of the three paths, so every endpoint that takes a key in its URL is tried
// with a good, an unknown and an empty key and with a hash. The unknown key has the length and
// digits of a real one, so only looking it up can tell that it was never issued.
void TestServiceEndpoints::keysAreChecked_data()
{
    QTest::addColumn<std::string>("path");
    QTest::addColumn<bool>("goodKey");
    QTest::addColumn<std::string>("keyText"); // used when goodKey is false
    QTest::addColumn<int>("status");

    for (const char *path : {"/openai/v1/chat/completions", "/openai/v1/chat/completionsarticle", "/openai/dall-e"}) {
        QTest::addRow("%s good", path) << std::string(path) << true << std::string() << 200;
        QTest::addRow("%s unknown", path) << std::string(path) << false << std::string(64, 'a') << 401;
        QTest::addRow("%s empty", path) << std::string(path) << false << std::string() << 401;
        // "HASH" is a marker that the test replaces with the SHA-256 of the good key. That hash is
        // itself 64 hex digits, so its form does not give it away; it would be accepted only if
        // the service compared the given text with its stored hashes directly.
        QTest::addRow("%s hash of a key", path) << std::string(path) << false << std::string("HASH") << 401;
    }
}

void TestServiceEndpoints::keysAreChecked()
{
    QFETCH(std::string, path);
    QFETCH(bool, goodKey);
    QFETCH(std::string, keyText);
    QFETCH(int, status);
    // The stored hash itself must not work as a key.
    const std::string key = goodKey ? m_key : keyText == "HASH" ? SecureRandom::sha256Hex(m_key) : keyText;
    auto client = m_service->client();
    // The picture endpoint takes a multipart form and the two chat endpoints take JSON. Each gets
    // a request that is valid apart from its key, so that the key alone decides the status.
    const std::string target = path + "?vantorkey=" + key;
    httplib::Result result = path == "/openai/dall-e"
        ? client->Post(target.c_str(), imageForm("a fox", "realistic", "256x256", "1"))
        : client->Post(target.c_str(), clientChatRequest("gpt-4o", "hello").dump(), "application/json");
    QVERIFY(result);
    QCOMPARE(result->status, status);
    const auto body = parseJson(result->body);
    QVERIFY(body.is_object());
    if (path == "/openai/dall-e") {
        // The endpoints report failure differently: pictures through a "status" string, chats
        // through an "error" object in place of "choices".
        QCOMPARE_JSON(body["status"], goodKey ? "success" : "error");
    } else if (goodKey) {
        QVERIFY(body["choices"].is_array());
    } else {
        // The client treats any non-null "error" member as a service error.
        QVERIFY(body["error"].is_object());
        QVERIFY(!body.contains("choices"));
    }
}

void TestServiceEndpoints::badChatBodies_data()
{
    QTest::addColumn<std::string>("body");
    QTest::addRow("not json") << std::string("<html>nope</html>");
    QTest::addRow("array") << std::string("[1,2]");
    QTest::addRow("no messages") << std::string(R"({"model":"gpt-4o"})");
    QTest::addRow("empty messages") << std::string(R"({"model":"gpt-4o","messages":[]})");
    QTest::addRow("no model") << std::string(R"({"messages":[{"role":"user","content":"hi"}]})");
}

// The key is good, so a 400 here comes from the body; a bad key would give 401. The text is posted
// directly because chat() takes a JSON value and could not send something that is not JSON.
void TestServiceEndpoints::badChatBodies()
{
    QFETCH(std::string, body);
    auto result = m_service->client()->Post(("/openai/v1/chat/completions?vantorkey=" + m_key).c_str(), body,
                                            "application/json");
    QVERIFY(result);
    QCOMPARE(result->status, 400);
    QVERIFY(parseJson(result->body)["error"].is_object());
}

// The sizes lie on both sides of the default body limit: 10 * 1024 * 1024 = 10,485,760 characters
// must pass and 13 * 1024 * 1024 = 13,631,488 must be refused with 413. A change of the default
// has to stay between them or move these rows.
void TestServiceEndpoints::attachmentsAndSizeLimit_data()
{
    QTest::addColumn<int>("attachmentBytes"); // base64 characters
    QTest::addColumn<int>("status");
    QTest::addRow("small picture") << 4000 << 200;
    QTest::addRow("10 MB of base64") << 10 * 1024 * 1024 << 200;
    QTest::addRow("13 MB of base64") << 13 * 1024 * 1024 << 413;
}

void TestServiceEndpoints::attachmentsAndSizeLimit()
{
    QFETCH(int, attachmentBytes);
    QFETCH(int, status);
    // A run of 'A' is valid base64, and each length in the table is a multiple of four, so no
    // padding is needed. The content is no real picture; the test only expects the answer to count
    // one attachment.
    const auto request = clientChatRequest("gpt-4o", "Can you describe this?", "1700000000000",
                                           std::string(static_cast<std::size_t>(attachmentBytes), 'A'));
    int got = 0;
    const auto answer = chat(request, m_key, &got);
    QCOMPARE(got, status);
    if (status == 200) {
        const auto text = answer["choices"][0]["message"]["content"].get<std::string>();
        QVERIFY2(text.find("1 image attachment") != std::string::npos, text.c_str());
    } else {
        QVERIFY(answer["error"].is_object()); // still JSON the client can read
    }
}

void TestServiceEndpoints::imageGeneration_data()
{
    QTest::addColumn<std::string>("style");
    QTest::addColumn<std::string>("resolution");
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    QTest::addRow("realistic 512") << std::string("realistic") << std::string("512x512") << 1 << QSize(512, 512);
    QTest::addRow("cartoon 256 x3") << std::string("cartoon") << std::string("256x256") << 3 << QSize(256, 256);
    QTest::addRow("abstract 1024") << std::string("abstract") << std::string("1024x1024") << 1 << QSize(1024, 1024);
    QTest::addRow("vintage x2") << std::string("vintage") << std::string("256x256") << 2 << QSize(256, 256);
    QTest::addRow("fantasy") << std::string("fantasy") << std::string("256x256") << 1 << QSize(256, 256);
    // An unknown style is no error, unlike an unusable resolution, count or type in
    // imageGenerationRefusals(): the request still succeeds and gives a picture of the size asked
    // for.
    QTest::addRow("unknown style drawn realistic") << std::string("neon") << std::string("256x256") << 1
                                                   << QSize(256, 256);
}

void TestServiceEndpoints::imageGeneration()
{
    QFETCH(std::string, style);
    QFETCH(std::string, resolution);
    QFETCH(int, count);
    QFETCH(QSize, size);
    const std::string target = "/openai/dall-e?vantorkey=" + m_key;
    auto result = m_service->client()->Post(target.c_str(),
                                            imageForm("a lighthouse at dusk", style, resolution, std::to_string(count)));
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    const auto body = parseJson(result->body);
    QCOMPARE_JSON(body["status"], "success");
    QCOMPARE(body["images"].size(), static_cast<std::size_t>(count));
    // The set drops repeated pictures, so for a count of 3 it reaches size 3 only if all three
    // encoded pictures differ.
    std::set<std::string> distinct;
    for (const auto &image : body["images"]) {
        const QImage decoded = decodePng(image.get<std::string>());
        QVERIFY(!decoded.isNull());
        QCOMPARE(decoded.size(), size);
        distinct.insert(image.get<std::string>());
    }
    QCOMPARE(distinct.size(), static_cast<std::size_t>(count)); // each picture of a batch differs
    // The same request draws the same pictures.
    auto again = m_service->client()->Post(target.c_str(),
                                           imageForm("a lighthouse at dusk", style, resolution, std::to_string(count)));
    QCOMPARE_JSON(parseJson(again->body)["images"], body["images"]);
}

// Each row spoils one field of a form that is otherwise valid, so the 400 can be traced to that
// field. For the count, 0 and 5 are refused here, while imageGeneration() shows 1 to 3 accepted.
void TestServiceEndpoints::imageGenerationRefusals_data()
{
    QTest::addColumn<std::string>("prompt");
    QTest::addColumn<std::string>("resolution");
    QTest::addColumn<std::string>("count");
    QTest::addColumn<std::string>("mimeType");
    QTest::addRow("no prompt") << std::string() << std::string("512x512") << std::string("1") << std::string("image/png");
    QTest::addRow("count 0") << std::string("fox") << std::string("512x512") << std::string("0") << std::string("image/png");
    QTest::addRow("count 5") << std::string("fox") << std::string("512x512") << std::string("5") << std::string("image/png");
    QTest::addRow("count text") << std::string("fox") << std::string("512x512") << std::string("two") << std::string("image/png");
    QTest::addRow("bad resolution") << std::string("fox") << std::string("huge") << std::string("1") << std::string("image/png");
    // Well formed, unlike "huge", so it has to be refused for its size: 99,999 x 99,999 is about
    // ten thousand million pixels.
    QTest::addRow("too large") << std::string("fox") << std::string("99999x99999") << std::string("1") << std::string("image/png");
    QTest::addRow("jpeg") << std::string("fox") << std::string("512x512") << std::string("1") << std::string("image/jpeg");
}

void TestServiceEndpoints::imageGenerationRefusals()
{
    QFETCH(std::string, prompt);
    QFETCH(std::string, resolution);
    QFETCH(std::string, count);
    QFETCH(std::string, mimeType);
    auto result = m_service->client()->Post(("/openai/dall-e?vantorkey=" + m_key).c_str(),
                                            imageForm(prompt, "realistic", resolution, count, mimeType));
    QVERIFY(result);
    QCOMPARE(result->status, 400);
    const auto body = parseJson(result->body);
    QCOMPARE_JSON(body["status"], "error");
    QVERIFY(!body.contains("images"));
}

// The texts hold quotes and semicolons that would end an SQL string if they were pasted into a
// statement, and an "&" that would split a form field if it were not encoded. They must come back
// from the store exactly as sent.
void TestServiceEndpoints::reportIsStoredAsData()
{
    const std::string message = "x'); DROP TABLE reports; --";
    const std::string reason = "Robert'); DELETE FROM api_keys; -- & more=1";
    httplib::Params form {{"vantorkey", m_key}, {"action", "report"}, {"message", message}, {"user_message", reason}};
    auto result = m_service->client()->Post("/api.php", form);
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    const auto body = parseJson(result->body);
    QCOMPARE_JSON(body["response_code"], 200);
    QVERIFY(body["message"].is_string());
    // lastReport() is read right after the post. Tests run one after another, so no other report
    // can have come in between.
    const auto stored = m_service->server().keys().lastReport();
    QCOMPARE(stored.message, message);
    QCOMPARE(stored.userMessage, reason);
    QCOMPARE(stored.action, std::string("report"));
    // A report is tied to its sender by the hash of the key, so the key itself need not appear in
    // the stored record.
    QCOMPARE(stored.keyHash, SecureRandom::sha256Hex(m_key));
    QVERIFY(m_service->server().keys().isValid(m_key)); // nothing was deleted
}

void TestServiceEndpoints::reportRefusals_data()
{
    QTest::addColumn<std::string>("key");
    QTest::addColumn<std::string>("action");
    QTest::addColumn<int>("responseCode");
    QTest::addRow("unknown key") << std::string("nope") << std::string("report") << 401;
    QTest::addRow("no key") << std::string() << std::string("report") << 401;
    QTest::addRow("unknown action") << std::string("GOOD") << std::string("delete") << 400;
}

// Only the "response_code" in the body is compared, not the HTTP status. The rows with a bad key
// use a valid action and the row with a bad action uses the good key, so each refusal has a single
// cause.
void TestServiceEndpoints::reportRefusals()
{
    QFETCH(std::string, key);
    QFETCH(std::string, action);
    QFETCH(int, responseCode);
    // "GOOD" is a marker for the shared key; any other text is sent as it stands.
    httplib::Params form {{"vantorkey", key == "GOOD" ? m_key : key}, {"action", action}, {"message", "m"},
                          {"user_message", ""}};
    auto result = m_service->client()->Post("/api.php", form);
    QVERIFY(result);
    const auto body = parseJson(result->body);
    QCOMPARE(body["response_code"].get<int>(), responseCode);
    QVERIFY(body["message"].is_string() && !body["message"].get<std::string>().empty());
}

void TestServiceEndpoints::longReports_data()
{
    QTest::addColumn<int>("length");      // characters of the reported message
    QTest::addColumn<bool>("multipart");   // sent as multipart/form-data instead of url-encoded
    QTest::addColumn<std::size_t>("limit"); // the service's body limit, 0 for the default
    QTest::addColumn<int>("status");
    // httplib by itself parses url-encoded bodies of at most 8192 bytes.
    QTest::addRow("8,000 characters") << 8000 << false << std::size_t(0) << 200;
    // With its other fields and the encoding, the 8,000-character form above comes to roughly
    // 8,150 bytes, just under 8192. 8,200 characters exceed that on their own, so the two rows lie
    // on either side of the parser's own bound.
    QTest::addRow("just past 8 KB") << 8200 << false << std::size_t(0) << 200;
    QTest::addRow("100,000 characters") << 100000 << false << std::size_t(0) << 200;
    QTest::addRow("100,000 characters, multipart") << 100000 << true << std::size_t(0) << 200;
    QTest::addRow("within a smaller limit") << 100000 << false << std::size_t(150000) << 200;
    // With the limit lowered to 150,000 bytes, 100,000 characters still fit and 200,000 do not.
    // This shows that the configured limit is what counts, not only the default.
    QTest::addRow("beyond the limit") << 200000 << false << std::size_t(150000) << 413;
}

void TestServiceEndpoints::longReports()
{
    QFETCH(int, length);
    QFETCH(bool, multipart);
    QFETCH(std::size_t, limit);
    QFETCH(int, status);
    ServiceConfig config;
    if (limit)
        config.maxBodyBytes = limit;
    // The limit is part of the configuration given at construction, so each row needs its own
    // service. That service does not know m_key, hence a key of its own below.
    ServiceUnderTest service(config);
    const std::string key = service.issueKey();
    // Characters that form-encoding changes, at both ends of the text.
    const std::string message = "a&b=c+d \xc3\xbc%" + std::string(static_cast<std::size_t>(length), 'x') + "&end=1";
    // Multipart parts are not form-encoded, so the special characters travel as they are, while
    // the url-encoded form has to be decoded by the service. The stored message must be the same
    // either way.
    httplib::Result result = multipart
        ? service.client()->Post("/api.php", httplib::MultipartFormDataItems {{"vantorkey", key, "", ""},
                                                                            {"action", "report", "", ""},
                                                                            {"message", message, "", ""},
                                                                            {"user_message", "why", "", ""}})
        : service.client()->Post("/api.php", httplib::Params {{"vantorkey", key}, {"action", "report"},
                                                              {"message", message}, {"user_message", "why"}});
    QVERIFY(result);
    QCOMPARE(result->status, status);
    const auto body = parseJson(result->body);
    if (status == 200) {
        QCOMPARE_JSON(body["response_code"], 200);
        QCOMPARE(service.server().keys().lastReport().message, message);
        QCOMPARE(service.server().keys().lastReport().userMessage, std::string("why"));
    } else {
        QVERIFY(body["error"]["message"].is_string()); // still JSON the client can read
    }
}

// Uses a fresh service because the count must be exactly 20; the shared one already holds m_key
// and the keys other tests had issued.
void TestServiceEndpoints::keysAreLongRandomAndStoredHashed()
{
    ServiceUnderTest service;
    std::set<std::string> keys;
    for (int i = 0; i < 20; ++i) {
        const auto key = service.issueKey();
        // 64 lower-case hex digits hold 32 bytes, the same form a SHA-256 has.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(QString::fromStdString(key)).hasMatch());
        keys.insert(key);
    }
    QCOMPARE(keys.size(), 20u);
    QCOMPARE(service.server().keys().keyCount(), 20);
    service.server().stop();
    // Neither the database nor its journal holds a key in the clear.
    std::string files;
    // The empty suffix is the database itself; "-wal" and "-shm" are the names SQLite gives its
    // write-ahead log and shared-memory file. Recent writes may still be in the log, so reading
    // the database alone could miss a key. A file that is absent adds nothing.
    for (const char *suffix : {"", "-wal", "-shm"})
        files += readFile(service.dataDir() + "/service.sqlite3" + suffix);
    // Guards the loop below: finding one key's hash proves that the files were really read and
    // hold the keys. Without it, a wrong path would give empty text and the search for clear keys
    // would pass without testing anything.
    QVERIFY(files.find(SecureRandom::sha256Hex(*keys.begin())) != std::string::npos);
    for (const auto &key : keys)
        QVERIFY(files.find(key) == std::string::npos);
}

void TestServiceEndpoints::promptCatalogue()
{
    auto result = m_service->client()->Get("/betav2/prompts-ajax.json");
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    QVERIFY(QString::fromStdString(result->get_header_value("Content-Type")).startsWith(QStringLiteral("application/json")));
    const auto catalogue = parseJson(result->body);
    QVERIFY(catalogue.is_array());
    QVERIFY(catalogue.size() >= 30);
    // The complete set of placeholders a prompt may use. A new one in the catalogue must be added
    // here, and one listed here must appear in at least one prompt, or the last comparison fails.
    const QStringList allowed {"$topic", "$keyword", "$industry", "$highlights", "$target", "$language",
                               "$language2", "$tone", "$text"};
    std::set<std::string> categories, titles, used;
    // The match takes as many letters, digits and underscores as it can, so "$language2" is found
    // whole and not as "$language" followed by a 2.
    const QRegularExpression placeholder(QStringLiteral("\\$[A-Za-z0-9_]+"));
    for (const auto &entry : catalogue) {
        for (const char *key : {"prompt_category", "prompt_title", "prompt"})
            QVERIFY2(entry.contains(key) && entry[key].is_string() && !entry[key].get<std::string>().empty(), key);
        categories.insert(entry["prompt_category"]);
        // insert() reports false in its second member when the title is already in the set, which
        // is how a duplicate is caught.
        QVERIFY2(titles.insert(entry["prompt_title"]).second, "titles are unique (favourites are kept by title)");
        auto it = placeholder.globalMatch(QString::fromStdString(entry["prompt"].get<std::string>()));
        while (it.hasNext()) {
            const QString p = it.next().captured();
            QVERIFY2(allowed.contains(p), qPrintable(p));
            used.insert(p.toStdString());
        }
    }
    QVERIFY(categories.count("Generic"));
    QVERIFY(categories.size() >= 5);
    // Everything in "used" was checked against "allowed" above, so equal sizes mean equal sets.
    QCOMPARE(used.size(), static_cast<std::size_t>(allowed.size())); // every placeholder is put to use
}

// The queries are put into the URL as written, so the service has to decode both forms of a space:
// "New+York" and "Zanzibar%20Town". A place it does not know is not refused but answered under its
// own name, with the country "Demoland".
void TestServiceEndpoints::weatherFeed_data()
{
    QTest::addColumn<std::string>("query"); // as the client writes it: form-encoded
    QTest::addColumn<std::string>("name");
    QTest::addColumn<std::string>("country");
    QTest::addColumn<int>("days");
    QTest::addRow("Paris") << std::string("Paris") << std::string("Paris") << std::string("France") << 3;
    QTest::addRow("plus for space") << std::string("New+York") << std::string("New York")
                                    << std::string("United States of America") << 3;
    QTest::addRow("unknown place") << std::string("Zanzibar%20Town") << std::string("Zanzibar Town")
                                   << std::string("Demoland") << 3;
}

void TestServiceEndpoints::weatherFeed()
{
    QFETCH(std::string, query);
    QFETCH(std::string, name);
    QFETCH(std::string, country);
    QFETCH(int, days);
    auto result = m_service->client()->Get(
        ("/v1/forecast.json?key=" + std::string(kWeatherKey) + "&q=" + query + "&days=3&aqi=yes").c_str());
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    const auto body = parseJson(result->body);
    QCOMPARE(body["location"]["name"].get<std::string>(), name);
    QCOMPARE(body["location"]["country"].get<std::string>(), country);
    const auto &current = body["current"];
    for (const char *n : {"temp_c", "temp_f", "wind_kph", "humidity"})
        QVERIFY2(current[n].is_number(), n);
    QVERIFY(current["wind_dir"].is_string());
    QVERIFY(current["last_updated"].is_string());
    for (const char *n : {"pm2_5", "pm10", "us-epa-index"})
        QVERIFY2(current["air_quality"][n].is_number(), n);
    const auto &forecastDays = body["forecast"]["forecastday"];
    // The request always asks for days=3, and each row expects 3. A row with another number would
    // need the URL to change with it.
    QCOMPARE(forecastDays.size(), static_cast<std::size_t>(days));
    for (const auto &day : forecastDays) {
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"))
                    .match(QString::fromStdString(day["date"].get<std::string>())).hasMatch());
        QVERIFY(day["day"]["maxtemp_c"].is_number());
        QVERIFY(day["day"]["mintemp_c"].is_number());
        QVERIFY(day["day"]["maxtemp_c"].get<double>() >= day["day"]["mintemp_c"].get<double>());
        QVERIFY(day["day"]["condition"]["text"].is_string());
        // Must be written as a whole number: a value such as 30.0 would fail here, though it would
        // satisfy the plain number checks on the temperatures.
        QVERIFY(day["day"]["daily_chance_of_rain"].is_number_integer());
    }
}

// The first two rows share the status 401 and differ only in the code inside the body: 1002 for a
// missing key, 2006 for a wrong one. The last row sends the right key, so that the missing place
// is what gets refused.
void TestServiceEndpoints::weatherErrors_data()
{
    QTest::addColumn<std::string>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addRow("no key") << std::string("/v1/forecast.json?q=Paris&days=3&aqi=yes") << 401 << 1002;
    QTest::addRow("wrong key") << std::string("/v1/forecast.json?key=ffffffffffffffffffffffffffffff0&q=Paris&days=3&aqi=yes")
                               << 401 << 2006;
    QTest::addRow("no place") << (std::string("/v1/forecast.json?key=") + kWeatherKey + "&days=3&aqi=yes") << 400 << 1003;
}

void TestServiceEndpoints::weatherErrors()
{
    QFETCH(std::string, target);
    QFETCH(int, status);
    QFETCH(int, code);
    auto result = m_service->client()->Get(target.c_str());
    QVERIFY(result);
    QCOMPARE(result->status, status);
    const auto body = parseJson(result->body);
    QCOMPARE(body["error"]["code"].get<int>(), code);
    QVERIFY(body["error"]["message"].is_string());
}

// Checks the shape of the articles and that the search takes effect: "renewable+energy" must
// appear as "Renewable Energy" in each title.
void TestServiceEndpoints::newsFeed()
{
    auto result = m_service->client()->Get(
        ("/v2/everything?q=renewable+energy&language=en&apiKey=" + std::string(kNewsKey) + "&pageSize=5").c_str());
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    const auto body = parseJson(result->body);
    QCOMPARE_JSON(body["status"], "ok");
    QVERIFY(body["totalResults"].is_number_integer());
    QCOMPARE(body["articles"].size(), 5u);
    for (const auto &article : body["articles"]) {
        QVERIFY(article["source"].is_object());
        QVERIFY(article["source"]["name"].is_string());
        // The "id" has to be present but may be null, so only its presence is tested; the author
        // may be null in the same way.
        QVERIFY(article["source"].contains("id"));
        QVERIFY(article["author"].is_string() || article["author"].is_null());
        for (const char *n : {"title", "description", "url", "urlToImage", "publishedAt", "content"})
            QVERIFY2(article[n].is_string(), n);
        QVERIFY(article["title"].get<std::string>().find("Renewable Energy") != std::string::npos);
    }
    // The pictures the digest shows are served here too.
    const auto imageUrl = body["articles"][0]["urlToImage"].get<std::string>();
    const auto prefix = m_service->baseUrl();
    // rfind() from position 0 is a starts-with test. It has to hold before the prefix is cut off
    // below, which leaves the path and query to fetch through the same service.
    QVERIFY2(imageUrl.rfind(prefix, 0) == 0, imageUrl.c_str());
    auto image = m_service->client()->Get(imageUrl.substr(prefix.size()).c_str());
    QVERIFY(image);
    QCOMPARE(image->status, 200);
    QImage decoded;
    QVERIFY(decoded.loadFromData(QByteArray::fromStdString(image->body), "PNG"));

    // A second page size shows that the number of articles follows the request and is not fixed at
    // five.
    auto fewer = m_service->client()->Get(
        ("/v2/everything?q=x&language=de&apiKey=" + std::string(kNewsKey) + "&pageSize=2").c_str());
    QCOMPARE(parseJson(fewer->body)["articles"].size(), 2u);
}

void TestServiceEndpoints::newsErrors_data()
{
    QTest::addColumn<std::string>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("code");
    QTest::addRow("no key") << std::string("/v2/everything?q=ai&language=en&pageSize=5") << 401 << std::string("apiKeyMissing");
    QTest::addRow("wrong key") << std::string("/v2/everything?q=ai&language=en&apiKey=00000000000000000000000000000000&pageSize=5")
                               << 401 << std::string("apiKeyInvalid");
    // Sends the right key, so the 400 is due to the missing search text; the two rows above are
    // refused with 401 before that matters.
    QTest::addRow("no query") << (std::string("/v2/everything?language=en&apiKey=") + kNewsKey + "&pageSize=5") << 400
                              << std::string("parametersMissing");
}

void TestServiceEndpoints::newsErrors()
{
    QFETCH(std::string, target);
    QFETCH(int, status);
    QFETCH(std::string, code);
    auto result = m_service->client()->Get(target.c_str());
    QVERIFY(result);
    QCOMPARE(result->status, status);
    const auto body = parseJson(result->body);
    QCOMPARE_JSON(body["status"], "error");
    QCOMPARE(body["code"].get<std::string>(), code);
    QVERIFY(body["message"].is_string());
}

// The client controls the Host header, so it must not decide where the picture links point.
// Whatever the row sends there, the links must start with the service's own address or, if one is
// configured, its public URL.
void TestServiceEndpoints::newsPicturesIgnoreHost_data()
{
    QTest::addColumn<std::string>("publicUrl"); // "" for the default
    QTest::addColumn<std::string>("host");      // "%P" is the service's port
    QTest::addColumn<std::string>("pictures");  // where every picture must be
    const std::string own = "http://127.0.0.1:%P/demo/news-image.png?topic=";
    QTest::addRow("own address") << std::string() << std::string("127.0.0.1:%P") << own;
    QTest::addRow("another host") << std::string() << std::string("attacker.example:%P") << own;
    // In a URL, everything before the "@" is user info. Copied into a link, this Host would seem
    // to begin with the service's address, yet the browser would go to the name after the "@".
    QTest::addRow("user info") << std::string() << std::string("127.0.0.1:%P@attacker.example") << own;
    // A "#" would turn the path that follows into a fragment, and the "?" in the next row would
    // turn it into a query, so the link would no longer lead to the picture's path.
    QTest::addRow("fragment") << std::string() << std::string("attacker.example#") << own;
    QTest::addRow("query") << std::string() << std::string("attacker.example?") << own;
    QTest::addRow("no Host") << std::string() << std::string() << own;
    // A public URL may have a path of its own: "/svc" must stay in front of
    // "/demo/news-image.png".
    QTest::addRow("public address") << std::string("https://news.quill.example/svc") << std::string("attacker.example:%P")
                                    << std::string("https://news.quill.example/svc/demo/news-image.png?topic=");
}

void TestServiceEndpoints::newsPicturesIgnoreHost()
{
    QFETCH(std::string, publicUrl);
    QFETCH(std::string, host);
    QFETCH(std::string, pictures);
    auto config = demoConfig();
    config.publicUrl = publicUrl;
    ServiceUnderTest service(config);
    const auto port = std::to_string(service.port());
    // Puts the port, known only once the service runs, in place of each "%P". The loop ends
    // because the digits put in never form another "%P".
    auto expand = [&port](std::string text) {
        for (auto at = text.find("%P"); at != std::string::npos; at = text.find("%P"))
            text.replace(at, 2, port);
        return text;
    };
    // Written by hand because an HTTP client would supply a Host header itself, and one row needs
    // to send none. "Connection: close" makes the service end the connection after this one
    // answer.
    const std::string request = "GET /v2/everything?q=solar&language=en&apiKey=" + std::string(kNewsKey)
        + "&pageSize=3 HTTP/1.1\r\n" + (host.empty() ? std::string() : "Host: " + expand(host) + "\r\n")
        + "Connection: close\r\n\r\n";
    const auto answer = RawHttp::exchange(service.port(), request);
    QCOMPARE(RawHttp::statusOf(answer), 200);
    const auto body = parseJson(RawHttp::bodyOf(answer));
    QCOMPARE(body["articles"].size(), 3u);
    for (const auto &article : body["articles"]) {
        const auto url = article["urlToImage"].get<std::string>();
        // Compares the link up to and including "topic=", which is 6 characters long; the topic
        // after it is left open. If "topic=" is missing, npos + 6 wraps round to 5, only "http:"
        // or "https" is left, and the comparison fails as it should.
        QCOMPARE(QString::fromStdString(url.substr(0, url.find("topic=") + 6)), QString::fromStdString(expand(pictures)));
        QVERIFY2(url.find("attacker") == std::string::npos, url.c_str());
    }
}

void TestServiceEndpoints::pages_data()
{
    QTest::addColumn<std::string>("target");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("expected");
    QTest::addRow("registration") << std::string("/registration?action=quillmate") << QStringLiteral("text/html")
                                  << QStringLiteral("quillmate://auth?api_key=");
    // The state is "{}" in percent-encoding. Without a GitHub application the code cannot be
    // traded, and the page must say so with status 200 instead of failing.
    QTest::addRow("log-in without GitHub") << std::string("/log-in?code=abc&state=%7B%7D") << QStringLiteral("text/html")
                                           << QStringLiteral("no GitHub application configured");
    QTest::addRow("log-in offers local sign-in") << std::string("/log-in") << QStringLiteral("text/html")
                                                 << QStringLiteral("id=\"issue\"");
    QTest::addRow("logout") << std::string("/logout") << QStringLiteral("application/json") << QStringLiteral("ok");
}

void TestServiceEndpoints::pages()
{
    QFETCH(std::string, target);
    QFETCH(QString, contentType);
    QFETCH(QString, expected);
    auto result = m_service->client()->Get(target.c_str());
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    // Only the beginning is compared, so a charset after the media type is allowed.
    QVERIFY(QString::fromStdString(result->get_header_value("Content-Type")).startsWith(contentType));
    QVERIFY2(QString::fromStdString(result->body).contains(expected), result->body.c_str());
}

void TestServiceEndpoints::registrationIssuesKeys()
{
    // The page's own fetch: its Host and, as browsers send with every POST, its Origin.
    httplib::Headers page {{"Origin", m_service->baseUrl()}};
    auto fromPage = m_service->client()->Post("/registration/issue", page, "{\"action\":\"quillmate\"}",
                                              "application/json");
    QVERIFY(fromPage);
    QCOMPARE(fromPage->status, 200);
    QVERIFY(m_service->server().keys().isValid(parseJson(fromPage->body)["api_key"].get<std::string>()));

    // These two requests carry no Origin header, as from a client that is not a browser, and are
    // accepted too.
    auto first = m_service->client()->Post("/registration/issue", "{\"action\":\"quillmate\"}", "application/json");
    auto second = m_service->client()->Post("/registration/issue", "{\"action\":\"quillmate\"}", "application/json");
    QVERIFY(first && second);
    QCOMPARE(first->status, 200);
    // The answer holds a key in the clear, so no cache may keep a copy.
    QCOMPARE(QString::fromStdString(first->get_header_value("Cache-Control")), QStringLiteral("no-store"));
    const auto a = parseJson(first->body)["api_key"].get<std::string>();
    const auto b = parseJson(second->body)["api_key"].get<std::string>();
    QCOMPARE(a.size(), 64u);
    QVERIFY(a != b);
    QVERIFY(m_service->server().keys().isValid(a));
    // The first key is still valid after the second was issued: a new key does not replace an
    // earlier one.
    QVERIFY(m_service->server().keys().isValid(b));
}

void TestServiceEndpoints::githubLogIn_data()
{
    QTest::addColumn<QByteArray>("githubAnswer");
    QTest::addColumn<int>("githubStatus");
    QTest::addColumn<bool>("signedIn");
    QTest::addRow("token") << QByteArray(R"({"access_token":"gho_x","token_type":"bearer"})") << 200 << true;
    // GitHub reports a bad code with status 200 and an "error" member, so the service has to read
    // the body; the status alone would look like success.
    QTest::addRow("bad code") << QByteArray(R"({"error":"bad_verification_code"})") << 200 << false;
    QTest::addRow("GitHub down") << QByteArray("oops") << 500 << false;
}

// Plays through the whole sign-in against a local server in GitHub's place: the redirect with a
// fresh state, the return with that state, the trade of the code, and the page with either a key
// link or the local sign-in.
void TestServiceEndpoints::githubLogIn()
{
    QFETCH(QByteArray, githubAnswer);
    QFETCH(int, githubStatus);
    QFETCH(bool, signedIn);
    TestServer github;
    github.on("POST", "/login/oauth/access_token", TestServer::json(githubAnswer, githubStatus));
    ServiceConfig config;
    config.githubClientId = "Iv1abcdefghijklmnopq";
    config.githubClientSecret = "github-secret";
    config.githubUrl = github.baseUrl().toStdString();
    ServiceUnderTest service(config);
    // GitHub's answer to Quillmate's own authorisation link: the service sends the browser through
    // GitHub once more with a state of its own, which comes back with the code it trades.
    auto started = service.client()->Get("/log-in?code=stale&state=%7B%22action%22%3A%22quillmate%22%7D");
    QVERIFY(started);
    QCOMPARE(started->status, 302);
    const auto state = QRegularExpression(QStringLiteral("&state=([0-9a-f]{64})&"))
                           .match(QString::fromStdString(started->get_header_value("Location")))
                           .captured(1)
                           .toStdString();
    // captured() gives an empty string when the pattern does not match, so this also catches a
    // redirect without a state of 64 hex digits.
    QVERIFY(!state.empty());
    // The code that came with the first request must not be traded, since it arrived with a state
    // the service had not made. Only the redirect may happen at this point.
    QCOMPARE(github.requestsTo("/login/oauth/access_token").size(), 0);
    // The state goes back twice, in the URL and in the cookie, as from the browser that started
    // the sign-in. The cookie is set by hand because the HTTP client keeps none between requests.
    auto result = service.client()->Get(("/log-in?code=the-code&state=" + state).c_str(),
                                        httplib::Headers {{"Cookie", "quillmate_login_state=" + state}});
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    const auto requests = github.requestsTo("/login/oauth/access_token");
    QCOMPARE(requests.size(), 1);
    // The exact text fixes the order of the fields too, and shows that the second code was traded
    // and not "stale".
    QCOMPARE(requests[0].body, QByteArray("client_id=Iv1abcdefghijklmnopq&client_secret=github-secret&code=the-code"));
    QCOMPARE(requests[0].header("Accept"), QByteArray("application/json"));
    const QString page = QString::fromStdString(result->body);
    const auto match = QRegularExpression(QStringLiteral("quillmate://auth\\?api_key=([0-9a-f]{64})")).match(page);
    // The status is 200 in every row, so the link with a key in it is what tells success from
    // failure. It must be absent when GitHub gave no token.
    QCOMPARE(match.hasMatch(), signedIn);
    if (signedIn)
        QVERIFY(service.server().keys().isValid(match.captured(1).toStdString()));
    else
        QVERIFY(page.contains(QStringLiteral("id=\"issue\""))); // the local sign-in instead
}

// The class with Q_OBJECT is defined in this source file and not in a header, so moc's output has
// to be included after it; without that the program would not link.
QTEST_MAIN(TestServiceEndpoints)
#include "tst_service_endpoints.moc"
