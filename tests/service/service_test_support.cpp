/*
 * Gives the service tests a running server, two ways to talk to it, and ready-made chat requests.
 * ServiceUnderTest starts the service on a free port and hands out clients, keys and the base URL.
 * RawHttp works on plain sockets for tests that need control over the exact bytes or the
 * connection, and its parsing helpers take the answers apart. The functions at the end build the
 * JSON of a client's chat request, tools included.
 */
#include "service_test_support.h"

#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// The config is a copy, and its host, port and data directory are overwritten whatever the caller
// set. Port 0 lets the system pick a free one, which is read back through port(). A constructor
// can't return a failure, so a failed start aborts the run.
ServiceUnderTest::ServiceUnderTest(ServiceConfig config, const std::string &host)
{
    config.host = host;
    config.port = 0;
    config.dataDir = m_dir.path().toStdString();
    m_server = std::make_unique<ServiceServer>(config);
    if (!m_server->start())
        qFatal("the service could not listen on %s", host.c_str());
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

// Returns a connected socket that the caller must close, or -1. The timeout bounds each receive,
// so a silent server can't hang a test.
int RawHttp::connectLoopback(int port, int timeoutMs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 µs.
    timeval timeout {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Collects bytes until the server closes the connection or a receive fails, for instance on
// timeout. On a connection kept open it therefore returns only after the timeout, with whatever
// had arrived. No connection gives an empty string.
std::string RawHttp::exchange(int port, const std::string &request)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return {};
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

// Reads one answer from a connection that may stay open, so it goes by the length and doesn't wait
// for the close. A close, error or timeout before the answer is complete gives an empty string.
// The socket remains the caller's.
std::string RawHttp::readOneAnswer(int socket)
{
    std::string answer;
    char buffer[4096];
    while (true) {
        const auto headerEnd = answer.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            std::size_t length = 0;
            const auto field = answer.find("Content-Length: ");
            // The field counts only if it lies inside the headers, not when the body holds the
            // same text. Its name, colon and space take 16 characters, and stoul stops at the
            // line's end.
            if (field != std::string::npos && field < headerEnd)
                length = std::stoul(answer.substr(field + 16));
            // With the header end found at 40 and a length of 5, at least 49 bytes are needed: 40,
            // the 4 of the blank line, and the body.
            if (answer.size() >= headerEnd + 4 + length)
                return answer;
        }
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {};
        answer.append(buffer, static_cast<std::size_t>(n));
    }
}

// The zeroed address asks for port 0, so the system picks one and getsockname() reports it. The
// port argument is written only on success. Port sharing has to be requested before bind() to take
// effect.
int RawHttp::listenLoopback(bool reusePort, int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    if (reusePort)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 5) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// In "HTTP/1.1 200" the code starts at offset 9 and ends at 12, hence the minimum length. Anything
// else gives 0.
int RawHttp::statusOf(const std::string &answer)
{
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12)
        return 0;
    return std::atoi(answer.c_str() + 9);
}

std::string RawHttp::bodyOf(const std::string &answer)
{
    const auto headerEnd = answer.find("\r\n\r\n");
    return headerEnd == std::string::npos ? std::string() : answer.substr(headerEnd + 4);
}

ojson parseJson(const std::string &text)
{
    // With exceptions turned off, malformed text yields a discarded value, which callers can test
    // with is_discarded().
    return ojson::parse(text, nullptr, false);
}

ojson clientTools()
{
    ojson tools = ojson::array();
    // A null parameters value leaves the key out altogether, as for _sendGuidance below.
    auto tool = [&](const char *name, ojson parameters) {
        ojson function {{"name", name}, {"description", std::string("Tool ") + name}};
        if (!parameters.is_null())
            function["parameters"] = parameters;
        tools.push_back({{"type", "function"}, {"function", function}});
    };
    // Builds an object schema whose properties are all strings. Names missing from the second list
    // are optional.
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
    // The content is a list of parts even for text alone; the image part is added only when there
    // is a picture, and is labelled JPEG whatever its bytes are.
    ojson content = ojson::array({{{"type", "text"}, {"text", text}}});
    if (!imageBase64.empty())
        content.push_back({{"type", "image_url"}, {"image_url", {{"url", "data:image/jpeg;base64," + imageBase64}}}});
    return {{"model", model},
            {"messages", ojson::array({{{"role", "user"}, {"content", content}}})},
            {"tools", clientTools()},
            {"tool_choice", "auto"},
            {"chatsession", session}};
}
