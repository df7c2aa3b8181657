/*
 * Runs an HTTP server on its own thread and answers from a table of scripted routes keyed by
 * method and path. A request is copied into a plain record, stored, matched to a route and
 * answered from that route's handler or its queue of responses, with 404 when nothing matches.
 * Tests change routes and read the records from their own thread while the server works, so one
 * mutex guards both.
 */
#include "test_server.h"

// The companion service's tests build this server without the client's core.
#if __has_include("net/http.h")
#include "net/http.h"
#define QUILLMATE_TEST_SERVER_WITH_CLIENT 1
#endif

#include <httplib.h>

#include <QThread>

struct TestServer::Route
{
    std::function<Response(const Request &)> handler;
    QList<Response> sequence;
    int next = 0;
};

TestServer::TestServer() : m_server(std::make_unique<httplib::Server>())
{
    auto dispatch = [this](const httplib::Request &req, httplib::Response &res) {
        Request r;
        r.method = QByteArray::fromStdString(req.method);
        r.target = QByteArray::fromStdString(req.target);
        // A target of "/news?q=a" gives the path "/news" and the raw query "q=a"; routes match on
        // the path alone.
        const int q = r.target.indexOf('?');
        r.path = q < 0 ? r.target : r.target.left(q);
        r.rawQuery = q < 0 ? QByteArray() : r.target.mid(q + 1);
        // A header sent more than once keeps only the last value inserted, because the map holds
        // one value per name.
        for (const auto &[name, value] : req.headers)
            r.headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
        r.body = QByteArray::fromStdString(req.body);

        // Shared ownership keeps the route alive after the lock is released, even if a test
        // replaces it while its handler runs.
        std::shared_ptr<Route> route;
        Response answer;
        answer.status = 404;
        answer.body = "{\"error\":\"no route\"}";
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append(r);
            route = m_routes.value(r.method + ' ' + r.path);
            if (route && !route->handler) {
                // With three answers, next runs 0, 1, 2 and stops at 3, and the minimum with 2
                // keeps repeating the last one. An empty queue gives index -1, for which value()
                // returns a default Response: status 200 and no body.
                answer = route->sequence.value(std::min<int>(route->next, route->sequence.size() - 1));
                if (route->next < route->sequence.size())
                    ++route->next;
            }
        }
        // The handler and the delay run outside the lock, so a handler may call requests() or on()
        // without deadlock, and a slow answer does not hold up other threads.
        if (route && route->handler)
            answer = route->handler(r);
        if (answer.delayMs > 0)
            QThread::msleep(answer.delayMs);
        res.status = answer.status;
        for (const auto &[name, value] : answer.headers)
            res.set_header(name.toStdString(), value.toStdString());
        res.set_content(answer.body.toStdString(), answer.contentType.toStdString());
    };
    m_server->Get(".*", dispatch);
    m_server->Post(".*", dispatch);
    m_server->Put(".*", dispatch);
    m_server->Delete(".*", dispatch);
    // Binding happens before the thread starts, so the port is already known when baseUrl() is
    // first called.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The constructor returns only once the server is running, so a test can send its first
    // request right away.
    while (!m_server->is_running())
        std::this_thread::yield();
}

TestServer::~TestServer()
{
    // A connection the client keeps open for the next request would hold the stop for the
    // server's keep-alive time.
#ifdef QUILLMATE_TEST_SERVER_WITH_CLIENT
    Http::closeIdleConnections();
#endif
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void TestServer::on(const QByteArray &method, const QByteArray &path, Response response)
{
    onSequence(method, path, { response });
}

void TestServer::on(const QByteArray &method, const QByteArray &path,
                    std::function<Response(const Request &)> handler)
{
    auto route = std::make_shared<Route>();
    route->handler = std::move(handler);
    QMutexLocker lock(&m_mutex);
    // Inserting under an existing key swaps in a new route, so a replaced queue starts again from
    // its first answer.
    m_routes.insert(method + ' ' + path, route);
}

void TestServer::onSequence(const QByteArray &method, const QByteArray &path, QList<Response> responses)
{
    auto route = std::make_shared<Route>();
    route->sequence = std::move(responses);
    QMutexLocker lock(&m_mutex);
    m_routes.insert(method + ' ' + path, route);
}

QList<TestServer::Request> TestServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    // The list is copied under the lock, so the caller can walk it while new requests arrive.
    return m_requests;
}

QList<TestServer::Request> TestServer::requestsTo(const QByteArray &path) const
{
    QMutexLocker lock(&m_mutex);
    QList<Request> out;
    for (const Request &r : m_requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

void TestServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

TestServer::Response TestServer::json(const QByteArray &body, int status)
{
    Response r;
    r.status = status;
    r.body = body;
    return r;
}

TestServer::Response TestServer::text(const QByteArray &body, const QByteArray &contentType, int status)
{
    Response r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}
