#include "service_test_support.h"

#include <QtTest>

ServiceUnderTest::ServiceUnderTest(ServiceConfig config)
{
    config.host = "127.0.0.1";
    config.port = 0;
    config.dataDir = m_dir.path().toStdString();
    m_server = std::make_unique<ServiceServer>(config);
    if (!m_server->start())
        qFatal("the service could not listen on loopback");
}

ServiceUnderTest::~ServiceUnderTest()
{
    m_server->stop();
}

std::string ServiceUnderTest::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_server->port());
}

std::string ServiceUnderTest::issueKey()
{
    return m_server->keys().issueKey("test");
}

std::unique_ptr<httplib::Client> ServiceUnderTest::client() const
{
    auto c = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
    c->set_read_timeout(60);
    c->set_url_encode(false); // send targets exactly as written, like the client
    return c;
}

ojson parseJson(const std::string &text)
{
    return ojson::parse(text, nullptr, false);
}

ojson clientTools()
{
    ojson tools = ojson::array();
    auto tool = [&](const char *name, ojson parameters) {
        ojson function {{"name", name}, {"description", std::string("Tool ") + name}};
        if (!parameters.is_null())
            function["parameters"] = parameters;
        tools.push_back({{"type", "function"}, {"function", function}});
    };
    auto strings = [](std::initializer_list<const char *> names, std::initializer_list<const char *> required) {
        ojson props = ojson::object();
        for (const char *n : names)
            props[n] = {{"type", "string"}};
        ojson req = ojson::array();
        for (const char *r : required)
            req.push_back(r);
        return ojson {{"type", "object"}, {"properties", props}, {"required", req}};
    };
    tool("_generateImage", strings({"prompt", "style", "resolution"}, {"prompt"}));
    tool("_generateArticle", strings({"topic", "keywords", "tone", "audience", "style"}, {"topic", "keywords"}));
    tool("_generateQuiz", strings({"topic", "audience", "tone", "structure"}, {"topic"}));
    tool("_generateNews", strings({"topic", "language"}, {"topic"}));
    tool("_sendGuidance", nullptr);
    tool("_generateWeather", strings({"q"}, {"q"}));
    tool("_switchModel", strings({"model", "reason", "prompt"}, {"model", "reason", "prompt"}));
    return tools;
}

ojson clientChatRequest(const std::string &model, const std::string &text, const std::string &session,
                        const std::string &imageBase64)
{
    ojson content = ojson::array({{{"type", "text"}, {"text", text}}});
    if (!imageBase64.empty())
        content.push_back({{"type", "image_url"}, {"image_url", {{"url", "data:image/jpeg;base64," + imageBase64}}}});
    return {{"model", model},
            {"messages", ojson::array({{{"role", "user"}, {"content", content}}})},
            {"tools", clientTools()},
            {"tool_choice", "auto"},
            {"chatsession", session}};
}
