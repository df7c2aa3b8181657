#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

// An HTTP proxy on loopback that records every request it is asked to carry, with the
// destination as the client named it, and carries only those to names the test routed: such a
// name stands for this machine, so made-up names (service.test) reach the loopback test servers
// while the client still believes them remote and sends them through the proxy. Anything else
// is answered 502 and never leaves the machine. Plain requests (absolute-form) and CONNECT
// tunnels both; every carried request is closed after its answer, so each one is seen.
// Lives on the test's thread: requests move while the test waits in an event loop.
class RecordingProxy : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QString host;       // as the client named it, lower-case
        int port = 0;
        QByteArray target;  // the request target as sent (absolute URL, or host:port for CONNECT)
        bool carried = false;
    };

    explicit RecordingProxy(QObject *parent = nullptr);
    ~RecordingProxy() override;

    /// Listens on a free loopback port; false when it cannot.
    bool start();
    int port() const;
    /// "http://127.0.0.1:<port>".
    QUrl url() const;
    /// Requests to `host` (any port) go to 127.0.0.1 on the port asked for.
    void route(const QString &host) { m_routes.insert(host.toLower()); }

    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    void accept();
    void readHead(QTcpSocket *client);

    QTcpServer *m_server = nullptr;
    QSet<QString> m_routes;
    QList<Request> m_requests;
};
