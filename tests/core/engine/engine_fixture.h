#pragma once

// Helpers shared by the engine tests: replies shaped like the real services', and a compact
// view of what the conversation holds.

#include "screens/chat/chat_screen_state.h"
#include "net/http.h"
#include "test_env.h"
#include "test_server.h"

#include <QSignalSpy>
#include <QTest>

namespace Engine {

inline constexpr const char *kKey = "sk-test_Key.9~";

/// The conversation as compact JSON text, one record after another.
inline QByteArray messagesJson(const ChatScreenState &state)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto &m : state.conversation()->messageList())
        list.push_back(m.toJson());
    return QByteArray::fromStdString(list.dump());
}

/// A chat completion answer as an OpenAI-compatible API writes it, indented, with members the
/// client ignores. `message` is the JSON text of choices[0].message.
inline QByteArray chatAnswer(const QByteArray &message)
{
    return "{\n  \"id\": \"chatcmpl-AbC123\",\n  \"object\": \"chat.completion\",\n"
           "  \"created\": 1718000000,\n  \"model\": \"gpt-4o-mini-2024-07-18\",\n"
           "  \"choices\": [\n    {\n      \"index\": 0,\n      \"message\": "
        + message
        + ",\n      \"logprobs\": null,\n      \"finish_reason\": \"stop\"\n    }\n  ],\n"
          "  \"usage\": {\"prompt_tokens\": 812, \"completion_tokens\": 9, \"total_tokens\": 821},\n"
          "  \"service_tier\": \"default\",\n  \"system_fingerprint\": \"fp_0ba0d124f1\"\n}\n";
}

/// choices[0].message with content text (JSON-escaped by the caller).
inline QByteArray contentMessage(const QByteArray &contentJson)
{
    return "{\n        \"role\": \"assistant\",\n        \"content\": " + contentJson
        + ",\n        \"refusal\": null,\n        \"annotations\": []\n      }";
}

/// One tool call; `arguments` is the JSON text the model wrote (this escapes it into a string).
inline QByteArray toolCall(const QByteArray &name, const QByteArray &arguments, int n = 0)
{
    const std::string argsString = nlohmann::json(arguments.toStdString()).dump();
    return "{\n            \"id\": \"call_" + QByteArray::number(n) + "xYz\",\n"
           "            \"type\": \"function\",\n            \"function\": {\n"
           "              \"name\": \"" + name + "\",\n              \"arguments\": "
        + QByteArray::fromStdString(argsString) + "\n            }\n          }";
}

/// choices[0].message with "content": null beside the tool calls.
inline QByteArray toolMessage(const QList<QByteArray> &calls)
{
    QByteArray joined;
    for (const QByteArray &c : calls)
        joined += (joined.isEmpty() ? "" : ",\n          ") + c;
    return "{\n        \"role\": \"assistant\",\n        \"content\": null,\n"
           "        \"tool_calls\": [\n          " + joined
        + "\n        ],\n        \"refusal\": null,\n        \"annotations\": []\n      }";
}

/// A port nothing listens on any more.
inline int closedPort()
{
    TestServer gone;
    return gone.port();
}

/// Waits until the state is idle again and `count` requests reached `path`.
inline bool settle(const ChatScreenState &state, const TestServer &server, const QByteArray &path,
                   int count, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (!state.isLoading() && server.requestsTo(path).size() >= count)
            return true;
        QTest::qWait(10);
    }
    return false;
}

} // namespace Engine

namespace Engine {
/// Compares exactly, or by prefix when `expected` starts with '~'.
inline bool matches(const QString &actual, const QString &expected)
{
    if (expected.startsWith(QLatin1Char('~')))
        return actual.startsWith(expected.mid(1));
    return actual == expected;
}

/// The texts of the notices a spy caught.
inline QStringList noticeTexts(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out << args.first().toString();
    return out;
}

/// The multipart/form-data body Qt writes for text fields, for the boundary of `contentType`.
inline QByteArray multipartBody(const QByteArray &contentType,
                                const QList<QPair<QByteArray, QByteArray>> &fields)
{
    QByteArray boundary = contentType.mid(contentType.indexOf("boundary=") + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    QByteArray body;
    for (const auto &[name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n"
            + value + "\r\n";
    return body + "--" + boundary + "--\r\n";
}
} // namespace Engine

namespace Engine {
/// The loopback server, dropping Qt's kept-alive connections before it stops (a stop with an
/// open keep-alive connection waits seconds for it).
class Server : public TestServer
{
public:
    ~Server() { Http::manager()->clearConnectionCache(); }
};
} // namespace Engine

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace Engine {
/// A minimal HTTP/1.1 server on loopback, in the test's own thread, that keeps every request
/// body exactly as it arrived (the shared test server parses multipart bodies away). One
/// request per connection; answers come from `handler`.
class RawServer : public QObject
{
public:
    using Handler = std::function<TestServer::Response(const TestServer::Request &)>;

    explicit RawServer(Handler handler) : m_handler(std::move(handler))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }
    ~RawServer() override { Http::manager()->clearConnectionCache(); }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QList<TestServer::Request> requests;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        TestServer::Request r;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        r.method = requestLine.value(0);
        r.target = requestLine.value(1);
        const int q = r.target.indexOf('?');
        r.path = q < 0 ? r.target : r.target.left(q);
        r.rawQuery = q < 0 ? QByteArray() : r.target.mid(q + 1);
        for (const QByteArray &line : lines.mid(1)) {
            const int colon = line.indexOf(':');
            r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const int length = r.header("content-length").toInt();
        if (buffer.size() < end + 4 + length)
            return;
        r.body = buffer.mid(end + 4, length);
        m_buffers.remove(socket);
        requests.append(r);
        const TestServer::Response answer = m_handler(r);
        static const QHash<int, QByteArray> reasons = { { 200, "OK" }, { 400, "Bad Request" },
                                                        { 404, "Not Found" }, { 500, "Internal Server Error" } };
        const QByteArray bytes = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasons.value(answer.status)
            + "\r\nContent-Type: " + answer.contentType + "\r\nContent-Length: " + QByteArray::number(answer.body.size())
            + "\r\nConnection: close\r\n\r\n" + answer.body;
        QTimer::singleShot(answer.delayMs, socket, [socket, bytes] {
            socket->write(bytes);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    Handler m_handler;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
} // namespace Engine
