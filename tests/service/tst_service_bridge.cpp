// Bridge mode against a fake OpenAI-compatible provider on loopback: what is forwarded (tools,
// model mapping, history, the key) and what comes back.
#include "service_test_support.h"
#include "test_server.h"

#include <QtTest>

#include <iostream>
#include <sstream>

// The data tables below have std::string columns, which QtTest carries by meta type. The macro
// must stand outside any namespace and before the first addColumn of that type.
Q_DECLARE_METATYPE(std::string)

namespace {
// The tests use this text in two ways: it must arrive in the provider's Authorization header, and
// it must not turn up in an answer or in the log.
const char *kUpstreamKey = "sk-upstream-secret-0123456789";

// Builds the smallest chat answer the tests need: one finished choice holding `content`. Going
// through ojson escapes quotes and line breaks in the text.
QByteArray completion(const std::string &content)
{
    // A braced list of pairs that begin with a string becomes a JSON object, so the single choice
    // is wrapped in ojson::array to stay an array.
    return QByteArray::fromStdString(
        ojson {{"id", "x"}, {"choices", ojson::array({{{"index", 0},
                                                       {"message", {{"role", "assistant"}, {"content", content}}},
                                                       {"finish_reason", "stop"}}})}}
            .dump());
}

// Captures what the service writes to std::cerr (its log) while alive.
class LogCapture
{
public:
    // rdbuf(new) installs the buffer and returns the one it replaced, so a single call both
    // redirects std::cerr and remembers what to put back.
    LogCapture() : m_old(std::cerr.rdbuf(m_buffer.rdbuf())) { }
    // The destructor body runs before the members are destroyed, so std::cerr has its own buffer
    // again before m_buffer goes.
    ~LogCapture() { std::cerr.rdbuf(m_old); }
    std::string text() const { return m_buffer.str(); }

private:
    // Must stay declared before m_old: members are built in this order, and m_old's initialiser
    // already hands this stream's buffer to std::cerr.
    std::stringstream m_buffer;
    std::streambuf *m_old;
};
} // namespace

// Each test sets up a fake provider, points a service at it, sends a request as the client would,
// and then checks both ends: the answer that came back and the request the provider recorded. A
// slot ending in _data supplies the rows for the slot of the same name. The provider is created
// first because the service's config needs its address.
class TestServiceBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void forwardsToolsAndMapsModels_data();
    void forwardsToolsAndMapsModels();
    void keepsBoundedHistoryPerSession();
    void passesToolCallsBack();
    void upstreamFailures_data();
    void upstreamFailures();
    void articleGoesWithoutHistory();
    void images_data();
    void images();

private:
    // Reads the address of a running provider, so `upstream` must already exist. `suffix` is
    // appended unchanged to imitate an address typed with a path.
    ServiceConfig bridgeConfig(const TestServer &upstream, const std::string &suffix = {})
    {
        ServiceConfig config;
        config.upstreamUrl = upstream.baseUrl().toStdString() + suffix;
        config.upstreamKey = kUpstreamKey;
        // The map mixes a comma with a space and a line break as separators, so parsing both is
        // covered too. The "*" entry takes models without an entry of their own; the expected
        // names in the tests below come from here.
        config.modelMap = ServiceConfig::parseModelMap("gpt-4o=llama3, *=qwen2.5\ndall-e=sdxl");
        return config;
    }
    // Issues a new key for each call, so turns that share a history do so through their session
    // name, not their key. Without an answer it returns an empty value and leaves *status alone,
    // so a caller that starts it at 0 fails its status check.
    static ojson post(ServiceUnderTest &service, const std::string &path, const ojson &body, int *status = nullptr)
    {
        auto key = service.issueKey();
        auto result = service.client()->Post((path + "?vantorkey=" + key).c_str(), body.dump(), "application/json");
        if (!result)
            return {};
        if (status)
            *status = result->status;
        return parseJson(result->body);
    }
};

void TestServiceBridge::forwardsToolsAndMapsModels_data()
{
    QTest::addColumn<std::string>("suffix"); // what the user put after the host
    QTest::addColumn<std::string>("model");
    QTest::addColumn<std::string>("upstreamModel");
    QTest::addColumn<bool>("withImage");
    QTest::addRow("mapped") << std::string() << std::string("gpt-4o") << std::string("llama3") << false;
    // This model has no entry of its own in the map, so the "*" entry decides.
    QTest::addRow("fallback") << std::string() << std::string("gemini-2.0-flash") << std::string("qwen2.5") << false;
    // An address that already ends in /v1/ must still lead to /v1/chat/completions, the one path
    // the fake provider answers, and not to a doubled /v1/v1.
    QTest::addRow("address with /v1") << std::string("/v1/") << std::string("gpt-4o") << std::string("llama3") << false;
    QTest::addRow("with picture") << std::string() << std::string("gpt-4o") << std::string("llama3") << true;
}

void TestServiceBridge::forwardsToolsAndMapsModels()
{
    QFETCH(std::string, suffix);
    QFETCH(std::string, model);
    QFETCH(std::string, upstreamModel);
    QFETCH(bool, withImage);
    TestServer upstream;
    upstream.on("POST", "/v1/chat/completions", TestServer::json(completion("Hi from the provider")));
    ServiceUnderTest service(bridgeConfig(upstream, suffix));

    const auto request = clientChatRequest(model, "Hello there", "1700000000001", withImage ? "iVBORw0KGgo=" : "");
    int status = 0;
    const auto answer = post(service, "/openai/v1/chat/completions", request, &status);
    QCOMPARE(status, 200);
    QCOMPARE_JSON(answer["choices"][0]["message"]["content"], "Hi from the provider");

    const auto requests = upstream.requestsTo("/v1/chat/completions");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer ") + kUpstreamKey);
    QVERIFY(requests[0].header("Content-Type").startsWith("application/json"));
    const auto forwarded = parseJson(requests[0].body.toStdString());
    QCOMPARE(forwarded["model"].get<std::string>(), upstreamModel);
    QCOMPARE(forwarded["tools"], request["tools"]); // every tool, unchanged
    QCOMPARE_JSON(forwarded["tool_choice"], "auto");
    // The session name is meant for the service, which removes it before forwarding.
    QVERIFY(!forwarded.contains("chatsession"));
    const auto &messages = forwarded["messages"];
    // The client sent one message and two arrive: the service puts a system message in front.
    QCOMPARE(messages.size(), 2u);
    QCOMPARE_JSON(messages[0]["role"], "system");
    QCOMPARE_JSON(messages[1]["role"], "user");
    if (withImage) {
        QCOMPARE(messages[1]["content"], request["messages"][0]["content"]); // the parts as sent
    } else {
        QCOMPARE(messages[1]["content"], "Hello there"); // a lone text part goes as plain text
    }
}

void TestServiceBridge::keepsBoundedHistoryPerSession()
{
    TestServer upstream;
    // Numbers the replies across all sessions, so each reply text tells which request produced it.
    int n = 0;
    upstream.on("POST", "/v1/chat/completions", [&n](const TestServer::Request &) {
        return TestServer::json(completion("reply " + std::to_string(++n)));
    });
    auto config = bridgeConfig(upstream);
    // The limit counts single messages, not question and answer pairs: 4 means two questions with
    // their replies.
    config.historyMessages = 4;
    ServiceUnderTest service(config);

    for (int i = 1; i <= 4; ++i)
        post(service, "/openai/v1/chat/completions", clientChatRequest("gpt-4o", "A" + std::to_string(i), "session-a"));
    post(service, "/openai/v1/chat/completions", clientChatRequest("gpt-4o", "B1", "session-b"));

    const auto requests = upstream.requestsTo("/v1/chat/completions");
    QCOMPARE(requests.size(), 5);
    // Lists the forwarded messages as "role:text" without the system message. It relies on content
    // being plain text, which holds here because a lone text part is forwarded that way; content
    // parts would make get<std::string>() throw.
    auto texts = [](const QByteArray &body) {
        std::vector<std::string> out;
        const auto request = parseJson(body.toStdString());
        for (const auto &m : request["messages"])
            if (m["role"] != "system")
                out.push_back(m["role"].get<std::string>() + ":" + m["content"].get<std::string>());
        return out;
    };
    QCOMPARE(texts(requests[0].body), (std::vector<std::string> {"user:A1"}));
    QCOMPARE(texts(requests[1].body), (std::vector<std::string> {"user:A1", "assistant:reply 1", "user:A2"}));
    // Only the last four turns are kept.
    QCOMPARE(texts(requests[3].body), (std::vector<std::string> {"user:A2", "assistant:reply 2", "user:A3",
                                                                 "assistant:reply 3", "user:A4"}));
    // Another session starts with nothing of the first.
    QCOMPARE(texts(requests[4].body), (std::vector<std::string> {"user:B1"}));
    // The limit applies to what is stored, not to what is sent: the fourth request carried four
    // old messages plus A4, five in all. Once A4 and its reply are added, the store is back at
    // four.
    QCOMPARE(service.server().bridge()->history("session-a").size(), 4u);
}

void TestServiceBridge::passesToolCallsBack()
{
    TestServer upstream;
    // Some providers send "arguments" as an object; the client needs JSON text.
    upstream.on("POST", "/v1/chat/completions", TestServer::json(R"({"choices":[{"index":0,"message":{"role":"assistant","content":null,
        "tool_calls":[{"id":"c1","type":"function","function":{"name":"_generateWeather","arguments":{"q":"Oslo"}}},
                      {"id":"c2","type":"function","function":{"name":"_generateImage","arguments":"{\"prompt\":\"fjord\"}"}}]},
        "finish_reason":"tool_calls"}]})"));
    ServiceUnderTest service(bridgeConfig(upstream));
    const auto answer = post(service, "/openai/v1/chat/completions", clientChatRequest("gpt-4o", "weather in Oslo", "s"));
    const auto &calls = answer["choices"][0]["message"]["tool_calls"];
    QVERIFY(answer["choices"][0]["message"]["content"].is_null());
    QCOMPARE(calls.size(), 2u);
    // The expected value is a JSON string, not parsed JSON, so its dump has outer quotes and
    // escaped inner ones. Arguments left as an object would dump as {"q":"Oslo"} and fail the
    // comparison.
    QCOMPARE_JSON(calls[0]["function"]["arguments"], R"({"q":"Oslo"})");
    // These arguments were text already and must not be encoded a second time.
    QCOMPARE_JSON(calls[1]["function"]["arguments"], R"({"prompt":"fjord"})");
    // The next turn tells the model what it called.
    post(service, "/openai/v1/chat/completions", clientChatRequest("gpt-4o", "thanks", "s"));
    // In the second request, message 0 is the system message, 1 the first question, and 2 the
    // assistant's turn. That turn came with null content, yet it is sent back as text naming the
    // tool.
    const auto second = parseJson(upstream.requestsTo("/v1/chat/completions")[1].body.toStdString());
    QVERIFY(second["messages"][2]["content"].get<std::string>().find("_generateWeather") != std::string::npos);
}

void TestServiceBridge::upstreamFailures_data()
{
    // 0 is no HTTP status here: it marks the row in which the provider is gone.
    QTest::addColumn<int>("upstreamStatus");
    QTest::addColumn<QByteArray>("upstreamBody");
    QTest::addColumn<int>("status");
    QTest::addRow("provider error echoing the key")
        << 401 << QByteArray(R"({"error":{"message":"Incorrect API key provided: )") + kUpstreamKey + "\"}}" << 401;
    QTest::addRow("html") << 502 << QByteArray("<html>bad gateway</html>") << 502;
    // A 200 that holds no usable answer becomes 502, while the provider's own 401 and 502 above
    // pass through.
    QTest::addRow("200 without json") << 200 << QByteArray("not json") << 502;
    QTest::addRow("error with 200") << 200 << QByteArray(R"({"error":{"message":"model not found"}})") << 502;
    QTest::addRow("unreachable") << 0 << QByteArray() << 502;
}

void TestServiceBridge::upstreamFailures()
{
    QFETCH(int, upstreamStatus);
    QFETCH(QByteArray, upstreamBody);
    QFETCH(int, status);
    // Held by pointer so that the unreachable row can end the server before the service starts.
    auto upstream = std::make_unique<TestServer>();
    // Status 0 is swapped for 200 only to register a valid answer; in that row the server is
    // destroyed before anyone asks for it.
    upstream->on("POST", "/v1/chat/completions", TestServer::json(upstreamBody, upstreamStatus ? upstreamStatus : 200));
    // Must come before the reset below: the address can only be read while the server exists, and
    // the config keeps it afterwards.
    auto config = bridgeConfig(*upstream);
    if (upstreamStatus == 0)
        upstream.reset(); // nobody listens there any more
    // Declared before the service so that it catches the start-up lines too. Locals are destroyed
    // in reverse order, so the service stops while the buffer still exists.
    LogCapture log;
    ServiceUnderTest service(config);
    int got = 0;
    const auto key = service.issueKey();
    // Sent by hand instead of through post(), which keeps its key to itself and returns only
    // parsed JSON; the checks below search for the key and in the raw body.
    auto result = service.client()->Post(("/openai/v1/chat/completions?vantorkey=" + key).c_str(),
                                         clientChatRequest("gpt-4o", "hi").dump(), "application/json");
    QVERIFY(result);
    got = result->status;
    QCOMPARE(got, status);
    const auto body = parseJson(result->body);
    QVERIFY(body["error"].is_object()); // the client shows nothing for an error answer
    QVERIFY(result->body.find(kUpstreamKey) == std::string::npos);
    QVERIFY(log.text().find(kUpstreamKey) == std::string::npos);
    // The client's key travels in the query string, so logging the full request address would fail
    // here.
    QVERIFY(log.text().find(key) == std::string::npos);
}

void TestServiceBridge::articleGoesWithoutHistory()
{
    TestServer upstream;
    upstream.on("POST", "/v1/chat/completions", TestServer::json(completion("# An article")));
    ServiceUnderTest service(bridgeConfig(upstream));
    // Gives session "s" a history first; otherwise the check that the article goes without one
    // would pass trivially.
    post(service, "/openai/v1/chat/completions", clientChatRequest("gpt-4o", "earlier talk", "s"));
    // One tool instead of the usual seven, which shows that the forwarded list is the request's
    // own and not a fixed set.
    ojson articleTools = ojson::array({{{"type", "function"}, {"function", {{"name", "_generateImage"}}}}});
    ojson request {{"model", "deepseek-chat"},
                   {"messages", ojson::array({{{"role", "user"},
                                               {"content", ojson::array({{{"type", "text"}, {"text", "Generate a detailed article on the topic of x"}}})}}})},
                   {"tools", articleTools},
                   {"tool_choice", "auto"},
                   {"chatsession", "s"},
                   {"dataType", "article"}};
    int status = 0;
    const auto answer = post(service, "/openai/v1/chat/completionsarticle", request, &status);
    QCOMPARE(status, 200);
    QCOMPARE_JSON(answer["choices"][0]["message"]["content"], "# An article");
    // Index 1, because the earlier chat went to the same provider path and is request 0.
    const auto forwarded = parseJson(upstream.requestsTo("/v1/chat/completions")[1].body.toStdString());
    QCOMPARE_JSON(forwarded["model"], "qwen2.5");
    QCOMPARE_JSON(forwarded["tools"], articleTools);
    // With the session's history there would be four: system, the earlier question, its reply and
    // the article prompt.
    QCOMPARE(forwarded["messages"].size(), 2u); // system + the article prompt, no chat history
    QVERIFY(!forwarded.contains("dataType"));
}

void TestServiceBridge::images_data()
{
    QTest::addColumn<QByteArray>("upstreamBody");
    QTest::addColumn<int>("upstreamStatus");
    QTest::addColumn<int>("status");
    // Also selects the expected outcome: 0 means the answer must report an error.
    QTest::addColumn<int>("images");
    QTest::addRow("two pictures") << QByteArray(R"({"created":1,"data":[{"b64_json":"iVBORw0KGgoA"},{"b64_json":"iVBORw0KGgoB"}]})")
                                  << 200 << 200 << 2;
    // Links alone do not count as pictures, since the client is given base64 data.
    QTest::addRow("urls only") << QByteArray(R"({"data":[{"url":"http://x/y.png"}]})") << 200 << 502 << 0;
    // A provider's 400 becomes 502 here, unlike in chat, where its 401 is passed on.
    QTest::addRow("provider error") << QByteArray(R"({"error":{"message":"nope"}})") << 400 << 502 << 0;
}

void TestServiceBridge::images()
{
    QFETCH(QByteArray, upstreamBody);
    QFETCH(int, upstreamStatus);
    QFETCH(int, status);
    QFETCH(int, images);
    TestServer upstream;
    upstream.on("POST", "/v1/images/generations", TestServer::json(upstreamBody, upstreamStatus));
    ServiceUnderTest service(bridgeConfig(upstream));
    const auto key = service.issueKey();
    // Each item is name, content, file name and content type; leaving the last two empty makes it
    // a plain form field.
    httplib::MultipartFormDataItems form {{"prompt", "a red fox", "", ""}, {"style", "cartoon", "", ""},
                                          {"resolution", "256x256", "", ""}, {"imageCount", "2", "", ""},
                                          {"mimeType", "image/png", "", ""}};
    auto result = service.client()->Post(("/openai/dall-e?vantorkey=" + key).c_str(), form);
    QVERIFY(result);
    QCOMPARE(result->status, status);
    const auto body = parseJson(result->body);
    QCOMPARE_JSON(body["status"], images ? "success" : "error");
    if (images)
        QCOMPARE_JSON(body["images"], parseJson(R"(["iVBORw0KGgoA","iVBORw0KGgoB"])"));
    const auto requests = upstream.requestsTo("/v1/images/generations");
    // One provider call in each row: two pictures are asked for through "n", and a failed call is
    // not repeated.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer ") + kUpstreamKey);
    const auto forwarded = parseJson(requests[0].body.toStdString());
    QCOMPARE_JSON(forwarded["response_format"], "b64_json");
    // The form carries the count as the text "2"; the provider must get a number, and a string
    // would dump with quotes and fail.
    QCOMPARE_JSON(forwarded["n"], 2);
    QCOMPARE_JSON(forwarded["size"], "256x256");
    // The form names no model; this one comes from the dall-e entry of the map, not from "*".
    QCOMPARE_JSON(forwarded["model"], "sdxl");
    // The form's style has no field of its own in these checks: it must appear inside the prompt
    // next to the user's words, whatever the wording around them.
    QVERIFY(forwarded["prompt"].get<std::string>().find("a red fox") != std::string::npos);
    QVERIFY(forwarded["prompt"].get<std::string>().find("cartoon") != std::string::npos);
}

QTEST_MAIN(TestServiceBridge)
#include "tst_service_bridge.moc"
