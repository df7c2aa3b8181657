/*
 * Accepts a client, reads its first request head, records it, and either refuses it with a 502 or
 * connects to the same port on loopback and relays bytes. A CONNECT gets its 200 before the relay
 * starts, while a plain request is first rewritten to origin form. The client's "head", "carrying"
 * and "answered" properties hold its progress: collecting the head, head parsed, and upstream
 * connected. Routes have to be set before the request arrives, since they are looked up once, when
 * its head is parsed.
 */
#include "recording_proxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
// Checked only while the blank line is still missing, so it bounds what an unfinished head can
// pile up.
constexpr qsizetype kMaxHead = 64 * 1024;

// Copies bytes both ways until one side closes, then closes the other once its bytes are out.
void pipe(QTcpSocket *client, QTcpSocket *upstream)
{
    // The context object of each connection is the other socket, so the lambda is dropped when
    // that socket is destroyed.
    QObject::connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
    QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client, upstream] {
        // Takes over what is still unread; disconnectFromHost() then closes only after the queued
        // bytes are written.
        client->write(upstream->readAll());
        client->disconnectFromHost();
    });
    QObject::connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
}

void refuse(QTcpSocket *client, const QByteArray &why)
{
    client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain\r\nContent-Length: "
                  + QByteArray::number(why.size()) + "\r\nConnection: close\r\n\r\n" + why);
    client->disconnectFromHost();
}
} // namespace

RecordingProxy::RecordingProxy(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

RecordingProxy::~RecordingProxy() = default;

bool RecordingProxy::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

int RecordingProxy::port() const
{
    return m_server->serverPort();
}

QUrl RecordingProxy::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void RecordingProxy::accept()
{
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { readHead(client); });
    }
}

void RecordingProxy::readHead(QTcpSocket *client)
{
    if (client->property("carrying").toBool())
        return; // the pipe moves the bytes now
    QByteArray head = client->property("head").toByteArray() + client->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > kMaxHead)
            refuse(client, "request head too long");
        else
            client->setProperty("head", head);
        return;
    }
    // Set before the parsing, so later bytes stay unread in the socket until the upstream is
    // connected.
    client->setProperty("carrying", true);
    // Body or tunnel bytes that came in the same read as the head.
    const QByteArray rest = head.mid(end + 4);
    QList<QByteArray> lines = head.left(end).split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    if (requestLine.size() != 3) {
        refuse(client, "malformed request line");
        return;
    }
    Request request;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    QByteArray originForm;
    if (request.method == "CONNECT") {
        // "service.test:8443" splits into that host and 8443. A port that does not parse becomes 0
        // and is refused below.
        const qsizetype colon = request.target.lastIndexOf(':');
        request.host = QString::fromLatin1(request.target.left(colon)).toLower();
        request.port = request.target.mid(colon + 1).toInt();
    } else {
        const QUrl url(QString::fromLatin1(request.target), QUrl::StrictMode);
        request.host = url.host().toLower();
        request.port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
        originForm = url.path(QUrl::FullyEncoded).isEmpty() ? QByteArray("/") : url.path(QUrl::FullyEncoded).toLatin1();
        if (url.hasQuery())
            originForm += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    request.carried = m_routes.contains(request.host) && request.port > 0;
    // Recorded before the refusal, so a test also sees the requests that were not carried.
    m_requests.append(request);
    if (!request.carried) {
        refuse(client, "not a destination of this test");
        return;
    }

    // As a child of the client, the upstream socket is deleted with it.
    auto *upstream = new QTcpSocket(client);
    if (request.method == "CONNECT") {
        connect(upstream, &QTcpSocket::connected, client, [client, upstream, rest] {
            client->setProperty("answered", true);
            client->write("HTTP/1.1 200 Connection Established\r\n\r\n");
            if (!rest.isEmpty())
                upstream->write(rest);
            pipe(client, upstream);
            // Bytes that came while connecting have already signalled readyRead, so the pipe would
            // not move them until more arrived.
            upstream->write(client->readAll());
        });
    } else {
        // One request per connection: the next one opens its own and is recorded too.
        QByteArray forwarded = request.method + ' ' + originForm + " HTTP/1.1\r\n";
        for (const QByteArray &line : std::as_const(lines)) {
            // These headers concern the client's connection to the proxy. A single "Connection:
            // close" replaces them, so the upstream closes after its answer and the pipe then
            // closes the client.
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            if (name == "connection" || name == "proxy-connection" || name == "proxy-authorization"
                || name == "keep-alive")
                continue;
            forwarded += line + "\r\n";
        }
        forwarded += "Connection: close\r\n\r\n" + rest;
        connect(upstream, &QTcpSocket::connected, client, [client, upstream, forwarded] {
            client->setProperty("answered", true);
            upstream->write(forwarded);
            pipe(client, upstream);
            upstream->write(client->readAll());
        });
    }
    connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream](QAbstractSocket::SocketError) {
        // A normal close by the upstream is also reported as an error. Once the relay has begun, a
        // 502 would land in the middle of the relayed bytes.
        if (!client->property("answered").toBool())
            refuse(client, "upstream unreachable");
    });
    // The recorded host name is not resolved: only the port is taken from the request.
    upstream->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(request.port));
}
