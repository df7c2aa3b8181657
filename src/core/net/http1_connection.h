#pragma once

#include "net/http1_response_parser.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QAbstractSocket;
class QTimer;

// One connection to an origin (scheme, host, port) without a proxy: plain TCP, or TLS with Qt's
// default verification and HTTP/1.1 as the only protocol offered. Carries one exchange at a time;
// between exchanges it waits idle in the pool (Http1Exchange takes and returns it).
class Http1Connection : public QObject
{
    Q_OBJECT
public:
    explicit Http1Connection(const QUrl &url);
    ~Http1Connection() override;

    /// "scheme://host:port", the key connections are shared by.
    static QString originOf(const QUrl &url);
    QString origin() const { return m_origin; }
    QAbstractSocket *socket() const { return m_socket; }
    /// Whether the connection is up (for TLS: encrypted) and can take a request.
    bool isReady() const;
    /// Starts connecting; ready() or failed() follows.
    void open();

    /// An idle connection to the origin of `url` that is still up (taken out of the pool), or
    /// null.
    static Http1Connection *takeIdle(const QUrl &url);
    /// Puts a connection whose exchange is done back in the pool (or closes it when the origin
    /// already has enough idle ones).
    static void putIdle(Http1Connection *connection);
    /// Closes every idle connection.
    static void closeIdle();

Q_SIGNALS:
    void ready();

private:
    void dropWhileIdle();

    QString m_origin;
    QString m_host;
    quint16 m_port = 0;
    bool m_tls = false;
    QAbstractSocket *m_socket = nullptr;
    QTimer *m_idleExpiry = nullptr;
};

// One request and its answer over an Http1Connection: writes the request's bytes, reads the
// answer as it arrives. A request whose reused connection turns out to have been closed by the
// server before any byte of the answer came is sent once more on a fresh connection.
class Http1Exchange : public QObject
{
    Q_OBJECT
public:
    Http1Exchange(const QUrl &url, QByteArray requestBytes);
    ~Http1Exchange() override;

    /// The bytes of a request as Qt's own HTTP stack writes them for a request without a proxy
    /// (request line, Host, the request's headers in order, Content-Length for a body,
    /// Connection, Accept-Language, User-Agent): services see the same request either way.
    static QByteArray requestBytes(const QByteArray &method, const QNetworkRequest &request,
                                   const QByteArray *body);

    void start();
    /// Ends the exchange at once and closes its connection (finished() follows, with
    /// OperationCanceledError).
    void abort();

    bool isFinished() const { return m_finished; }
    bool hasHead() const { return m_parser.hasHead(); }
    int status() const { return m_parser.status(); }
    QByteArray reasonPhrase() const { return m_parser.reasonPhrase(); }
    const Http1ResponseParser::Headers &headers() const { return m_parser.headers(); }
    QByteArray header(const QByteArray &name) const;
    std::optional<qint64> contentLength() const { return m_parser.contentLength(); }
    /// The body bytes that have arrived and not been read yet.
    qint64 bytesAvailable() const { return m_body.size(); }
    QByteArray readAll() { return std::exchange(m_body, QByteArray()); }

    /// NoError, or what went wrong in the terms of QNetworkReply (describeNetworkError words it).
    QNetworkReply::NetworkError error() const { return m_error; }
    /// The transport's own English words for the failure, for the debug log.
    QString errorString() const { return m_errorString; }

Q_SIGNALS:
    void headReceived();
    void bodyReceived();
    void bytesSent();
    void finished();

private:
    void attach(Http1Connection *connection, bool reused);
    void send();
    void readSocket();
    void socketEnded();
    void complete();
    void failWith(QNetworkReply::NetworkError error, const QString &text);
    void detach();

    QUrl m_url;
    QByteArray m_request;
    QPointer<Http1Connection> m_connection;
    bool m_reused = false;
    bool m_retried = false;
    bool m_finished = false;
    Http1ResponseParser m_parser;
    QByteArray m_body;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorString;
};
