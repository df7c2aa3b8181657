#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

// A real HTTP server on loopback for tests: records every request as it arrived and answers what
// the test scripted for its path (or 404). Status lines carry the standard reason phrases.
class TestServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;     // path without the query
        QByteArray rawQuery; // the query exactly as sent (without '?')
        QByteArray target;   // the whole request target as sent
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;     // raw body bytes (empty for multipart/form-data: the server parses
                             // those into parts; record them byte for byte with a raw socket)
        QByteArray raw;      // every byte of the request as it arrived, head and body (recorded
                             // by RawReplyServer only)
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    };

    struct Response
    {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        int delayMs = 0;        // wait before answering
        QList<QPair<QByteArray, QByteArray>> headers; // more response headers (e.g. Set-Cookie)
    };

    TestServer();
    ~TestServer();

    /// Base address, e.g. "http://127.0.0.1:34567".
    QString baseUrl() const;
    int port() const { return m_port; }

    /// Every request to `path` gets `response` (replacing an earlier script for that path).
    void on(const QByteArray &method, const QByteArray &path, Response response);
    /// Every request to `path` is answered by `handler`.
    void on(const QByteArray &method, const QByteArray &path,
            std::function<Response(const Request &)> handler);
    /// Queue of answers for `path`, used in order; the last one repeats.
    void onSequence(const QByteArray &method, const QByteArray &path, QList<Response> responses);

    QList<Request> requests() const;
    /// Requests recorded so far for one path.
    QList<Request> requestsTo(const QByteArray &path) const;
    void clearRequests();

    /// Convenience builders.
    static Response json(const QByteArray &body, int status = 200);
    static Response text(const QByteArray &body, const QByteArray &contentType, int status = 200);

private:
    struct Route;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable QMutex m_mutex;
    QList<Request> m_requests;
    QMap<QByteArray, std::shared_ptr<Route>> m_routes; // "METHOD path"
};
