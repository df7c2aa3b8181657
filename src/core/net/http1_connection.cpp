/*
 * Sends HTTP/1.1 requests over plain or TLS sockets and keeps connections for reuse.
 * Http1Exchange::start() takes an idle connection to the URL's origin or makes a new one; attach()
 * links the socket's signals to the exchange and sends once the connection is ready. Arriving
 * bytes pass through m_parser into m_body, with signals for head, body and end. An exchange ends
 * through complete(), which may hand the connection to the pool, or failWith(), which deletes it.
 * The pool is one static hash, and a connection in it belongs to no exchange.
 */
#include "http1_connection.h"

#include <QHostAddress>
#include <QLocale>
#include <QMultiHash>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

namespace {
// As many idle connections per origin as Qt keeps channels per host; an idle one is closed after
// a minute, well before servers usually drop theirs.
constexpr int kMaxIdlePerOrigin = 6;
constexpr auto kIdleExpiry = std::chrono::seconds(60);

// Holds bare pointers and has no lock: ~Http1Connection() takes itself out so that none dangles,
// and connections must all be used from one thread.
QMultiHash<QString, Http1Connection *> &idlePool()
{
    static QMultiHash<QString, Http1Connection *> pool;
    return pool;
}

QNetworkReply::NetworkError networkErrorOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    // The detail lost here still reaches errorString() through the socket's own text.
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// Qt's Accept-Language for the system's locale: "en,*" for C, "en-US,*" for an English one,
// "de-DE,en,*" for any other.
QByteArray acceptLanguage()
{
    QString locale = QLocale::system().name();
    locale.replace(u'_', u'-');
    if (locale == QLatin1String("C"))
        return "en,*";
    if (locale.startsWith(QLatin1String("en-")))
        return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}
} // namespace

// Only prepares the socket; open() connects it. The default ports match those in originOf(), so
// connections under one pool key dial the same port.
Http1Connection::Http1Connection(const QUrl &url)
    : m_origin(originOf(url)),
      m_host(url.host()),
      m_port(quint16(url.port(url.scheme() == QLatin1String("https") ? 443 : 80))),
      m_tls(url.scheme() == QLatin1String("https"))
{
    if (m_tls) {
        auto *tls = new QSslSocket(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // Http1ResponseParser reads only HTTP/1.x, so the server must not be left to choose HTTP/2
        // in the handshake.
        configuration.setAllowedNextProtocols({ QByteArrayLiteral("http/1.1") });
        tls->setSslConfiguration(configuration);
        // With TLS, ready() waits for the handshake rather than the TCP connect, as the request
        // may only go out encrypted.
        connect(tls, &QSslSocket::encrypted, this, &Http1Connection::ready);
        m_socket = tls;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &Http1Connection::ready);
    }
    // Only requests that go without a proxy come here.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_idleExpiry = new QTimer(this);
    m_idleExpiry->setSingleShot(true);
    m_idleExpiry->setInterval(kIdleExpiry);
    connect(m_idleExpiry, &QTimer::timeout, this, &Http1Connection::dropWhileIdle);
}

Http1Connection::~Http1Connection()
{
    idlePool().remove(m_origin, this);
    // abort() can emit disconnected(); with the receivers dropped first, no slot runs on a
    // half-destroyed object.
    m_socket->disconnect();
    m_socket->abort();
}

QString Http1Connection::originOf(const QUrl &url)
{
    const bool tls = url.scheme() == QLatin1String("https");
    // The port is always written out, so a URL without one and a URL naming the default port get
    // the same key.
    return url.scheme() + QLatin1String("://") + url.host() + u':' + QString::number(url.port(tls ? 443 : 80));
}

bool Http1Connection::isReady() const
{
    // During a TLS handshake the TCP state is already ConnectedState, hence the further check for
    // encryption.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return !m_tls || static_cast<QSslSocket *>(m_socket)->isEncrypted();
}

void Http1Connection::open()
{
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_tls)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(m_host, m_port);
    else
        m_socket->connectToHost(m_host, m_port);
}

Http1Connection *Http1Connection::takeIdle(const QUrl &url)
{
    QMultiHash<QString, Http1Connection *> &pool = idlePool();
    const QString origin = originOf(url);
    // value() gives null once the origin has no connection left, which ends the loop; unusable
    // ones met on the way are deleted.
    while (Http1Connection *connection = pool.value(origin)) {
        pool.remove(origin, connection);
        connection->m_idleExpiry->stop();
        connection->m_socket->disconnect(connection);
        // Bytes already waiting belong to no request and would be read as the start of the next
        // answer.
        if (connection->isReady() && connection->m_socket->bytesAvailable() == 0)
            return connection;
        connection->deleteLater();
    }
    return nullptr;
}

// The caller must have dropped its own links to the socket first, as complete() does.
void Http1Connection::putIdle(Http1Connection *connection)
{
    QMultiHash<QString, Http1Connection *> &pool = idlePool();
    // With six idle connections to the origin, a seventh is deleted instead of stored.
    if (!connection->isReady() || pool.count(connection->m_origin) >= kMaxIdlePerOrigin) {
        connection->deleteLater();
        return;
    }
    // A server that closes an idle connection, or sends on it unasked, ends it.
    connect(connection->m_socket, &QAbstractSocket::readyRead, connection, &Http1Connection::dropWhileIdle);
    connect(connection->m_socket, &QAbstractSocket::disconnected, connection, &Http1Connection::dropWhileIdle);
    connect(connection->m_socket, &QAbstractSocket::errorOccurred, connection, &Http1Connection::dropWhileIdle);
    connection->m_idleExpiry->start();
    pool.insert(connection->m_origin, connection);
}

void Http1Connection::dropWhileIdle()
{
    // Leaves a connection alone that was already taken or dropped, so a late signal cannot delete
    // one an exchange is using.
    if (!idlePool().contains(m_origin, this))
        return;
    idlePool().remove(m_origin, this);
    m_socket->disconnect(this);
    deleteLater();
}

void Http1Connection::closeIdle()
{
    // Works on a copy with the pool already emptied, so the loop does not depend on a hash that
    // changes under it.
    const QList<Http1Connection *> idle = idlePool().values();
    idlePool().clear();
    for (Http1Connection *connection : idle) {
        connection->m_socket->disconnect(connection);
        connection->m_socket->abort();
        connection->deleteLater();
    }
}

Http1Exchange::Http1Exchange(const QUrl &url, QByteArray requestBytes)
    : m_url(url), m_request(std::move(requestBytes))
{
}

Http1Exchange::~Http1Exchange()
{
    // Still set only when the exchange is destroyed before its end. The answer may be half read,
    // so the connection is deleted rather than pooled, and finished() is not emitted.
    if (m_connection) {
        m_connection->socket()->disconnect(this);
        m_connection->disconnect(this);
        m_connection->deleteLater();
    }
}

QByteArray Http1Exchange::requestBytes(const QByteArray &method, const QNetworkRequest &request,
                                       const QByteArray *body)
{
    const QUrl url = request.url();
    // The request target as Qt writes it: path (normalised, "/" when empty) and query, fully
    // encoded, without fragment or user.
    QUrl copy = url;
    // For example, /a/../b?x=1#f is written as /b?x=1.
    QUrl::FormattingOptions format(QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded
                                   | QUrl::RemoveScheme | QUrl::RemoveAuthority);
    if (copy.path().isEmpty())
        copy.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    QByteArray host;
    QHostAddress address;
    // An IPv6 literal needs brackets to keep its colons apart from the port's: host ::1 with port
    // 8080 gives [::1]:8080.
    if (address.setAddress(url.host()))
        host = address.protocol() == QAbstractSocket::IPv6Protocol ? '[' + url.host().toLatin1() + ']'
                                                                   : url.host().toLatin1();
    else
        host = QUrl::toAce(url.host());
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());

    QByteArray bytes = method + ' ' + copy.toEncoded(format) + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const QByteArray &name : request.rawHeaderList())
        bytes += name + ": " + request.rawHeader(name) + "\r\n";
    // A null body sends no Content-Length, while an empty one sends a length of 0.
    if (body)
        bytes += "Content-Length: " + QByteArray::number(body->size()) + "\r\n";
    bytes += "Connection: Keep-Alive\r\nAccept-Language: " + acceptLanguage() + "\r\nUser-Agent: Mozilla/5.0\r\n\r\n";
    if (body)
        bytes += *body;
    return bytes;
}

QByteArray Http1Exchange::header(const QByteArray &name) const
{
    // Of repeated headers the first wins; a missing one gives an empty array.
    for (const auto &[key, value] : m_parser.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void Http1Exchange::start()
{
    if (Http1Connection *idle = Http1Connection::takeIdle(m_url))
        attach(idle, true);
    else
        attach(new Http1Connection(m_url), false);
}

void Http1Exchange::attach(Http1Connection *connection, bool reused)
{
    m_connection = connection;
    m_reused = reused;
    QAbstractSocket *socket = connection->socket();
    connect(socket, &QAbstractSocket::readyRead, this, &Http1Exchange::readSocket);
    connect(socket, &QAbstractSocket::bytesWritten, this, &Http1Exchange::bytesSent);
    connect(socket, &QAbstractSocket::errorOccurred, this, &Http1Exchange::socketEnded);
    // A close can raise both signals; once the first has finished or retried the exchange, this
    // socket's links are gone and the second does nothing.
    connect(socket, &QAbstractSocket::disconnected, this, &Http1Exchange::socketEnded);
    if (connection->isReady()) {
        send();
    } else {
        // Linked before open(), so that ready() cannot be missed.
        connect(connection, &Http1Connection::ready, this, &Http1Exchange::send);
        connection->open();
    }
}

void Http1Exchange::send()
{
    // m_request is kept after the write, because a retry sends it again through here.
    if (!m_connection || m_finished)
        return;
    // Out at once rather than at the next turn of the event loop: a request started first
    // reaches the server first, as with Qt's stack.
    m_connection->socket()->write(m_request);
    m_connection->socket()->flush();
}

void Http1Exchange::readSocket()
{
    if (m_finished || !m_connection)
        return;
    const bool hadHead = m_parser.hasHead();
    m_parser.feed(m_connection->socket()->readAll());
    // Moved over before headReceived(), so its slots already see body bytes that came with the
    // head.
    m_body += m_parser.takeBody();
    if (!hadHead && m_parser.hasHead()) {
        Q_EMIT headReceived();
        // A slot may have called abort(). The exchange must still exist here, so slots may destroy
        // it only with deleteLater().
        if (m_finished)
            return;
    }
    if (!m_body.isEmpty()) {
        Q_EMIT bodyReceived();
        if (m_finished)
            return;
    }
    // Checked after the signals, so bytes decoded before a fault are announced before finished().
    if (m_parser.state() == Http1ResponseParser::State::Done)
        complete();
    else if (m_parser.state() == Http1ResponseParser::State::Failed)
        failWith(QNetworkReply::ProtocolFailure, QString::fromLatin1(m_parser.faultText()));
}

void Http1Exchange::socketEnded()
{
    if (m_finished || !m_connection)
        return;
    QAbstractSocket *socket = m_connection->socket();
    // The last bytes may still wait in the socket; parsing them first can complete the answer
    // before the close counts against it.
    if (socket->bytesAvailable() > 0) {
        readSocket();
        if (m_finished)
            return;
    }
    // The parser has seen no byte, so it can serve the second attempt as it is.
    if (!m_parser.receivedAny() && m_reused && !m_retried) {
        // The server closed the connection while it lay idle: the request never reached it.
        m_retried = true;
        // Cuts the old socket off first, so its further signals are not taken for the new
        // connection's.
        detach();
        attach(new Http1Connection(m_url), false);
        return;
    }
    const QAbstractSocket::SocketError socketError = socket->error();
    const QString socketText = socket->errorString();
    // Makes a body that runs until the close whole. Failing that, an answer without a single byte
    // reports the socket's error, and one cut short reports RemoteHostClosedError with the
    // parser's text, whatever the socket said.
    m_parser.endOfInput();
    m_body += m_parser.takeBody();
    if (!m_body.isEmpty()) {
        Q_EMIT bodyReceived();
        if (m_finished)
            return;
    }
    if (m_parser.state() == Http1ResponseParser::State::Done)
        complete();
    else if (!m_parser.receivedAny())
        failWith(networkErrorOf(socketError), socketText);
    else if (m_parser.fault() == Http1ResponseParser::Fault::Malformed)
        failWith(QNetworkReply::ProtocolFailure, QString::fromLatin1(m_parser.faultText()));
    else
        failWith(QNetworkReply::RemoteHostClosedError, QString::fromLatin1(m_parser.faultText()));
}

void Http1Exchange::detach()
{
    if (!m_connection)
        return;
    // deleteLater() keeps the connection alive for a while; without these disconnects it could
    // still signal this exchange.
    m_connection->socket()->disconnect(this);
    m_connection->disconnect(this);
    m_connection->deleteLater();
    m_connection = nullptr;
}

void Http1Exchange::complete()
{
    m_finished = true;
    if (m_connection) {
        Http1Connection *connection = m_connection;
        // Otherwise the next exchange's traffic on this socket would also signal this one.
        connection->socket()->disconnect(this);
        connection->disconnect(this);
        // Cleared before the hand-over, since the destructor deletes whatever m_connection still
        // holds, even a connection then pooled or in use elsewhere.
        m_connection = nullptr;
        if (m_parser.connectionReusable())
            Http1Connection::putIdle(connection);
        else
            connection->deleteLater();
    }
    Q_EMIT finished();
}

void Http1Exchange::failWith(QNetworkReply::NetworkError error, const QString &text)
{
    // Set, with the error, before finished(), so its slots see the final state. Body bytes not yet
    // read stay available.
    m_finished = true;
    m_error = error;
    m_errorString = text;
    detach();
    Q_EMIT finished();
}

void Http1Exchange::abort()
{
    if (m_finished)
        return;
    failWith(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}
