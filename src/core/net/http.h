#pragma once

#include "base/async.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

// A failed transfer in Quillmate's own English words. Qt's error string follows the window's
// language (with Qt's translations installed), and a failure description may be stored in a
// conversation, so it never carries Qt's text (that goes to the debug log only).
QString describeNetworkError(int qnetworkReplyError);

// One HTTP answer as the client sees it: status line, headers, raw body.
struct HttpReply
{
    int status = 0;            // HTTP status code
    QByteArray reasonPhrase;   // reason phrase of the status line
    QByteArray contentType;    // Content-Type header as sent
    QByteArray body;           // raw body bytes (empty for a streamed body: it went to the reader)
    QList<QPair<QByteArray, QByteArray>> headers; // every response header as sent
    bool streamed = false;     // the body was an event stream handed to the reader as it came

    /// A response header's value ("" when absent); the name is matched without regard to case.
    QByteArray header(const QByteArray &name) const;

    /// The body decoded by the charset that Content-Type names; ISO-8859-1 when it names none or
    /// one that is not known.
    QString text() const;
};

// The request could not be made or got no HTTP answer (refused, name lookup, TLS...). what() holds
// Qt's error text, which may contain the request address (and so a key): mask before showing.
class HttpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// No bytes came or went for the request timeout: a network failure of its operation.
class HttpTimeout : public HttpError
{
public:
    using HttpError::HttpError;
};

// The reply grew past the size its caller accepts; the transfer was ended there.
class HttpTooLarge : public HttpError
{
public:
    using HttpError::HttpError;
};

// No HTTP answer came at all: the server could not be reached (refused, unknown host, no route,
// TLS failure before an answer).
class HttpUnreachable : public HttpError
{
public:
    using HttpError::HttpError;
};

// The proxy in between refused or failed the request. what() says so in Quillmate's English
// (it may be stored in a conversation); shownText() is the same in the window's language.
class HttpProxyFailure : public HttpError
{
public:
    HttpProxyFailure(const std::string &english, QString shown)
        : HttpError(english), m_shown(std::move(shown))
    {
    }
    explicit HttpProxyFailure(const std::string &english)
        : HttpProxyFailure(english, QString::fromStdString(english))
    {
    }
    QString shownText() const { return m_shown; }

private:
    QString m_shown;
};

// The user stopped the request. Deliberately not an HttpError: a stopped operation ends quietly,
// it is not a failure to report.
class RequestStopped : public OperationStopped
{
};

// Lets whoever started an operation stop its requests, also one not made yet: a request made
// with a handle that has already stopped is not sent at all. Lives on the UI thread.
class RequestStop : public QObject
{
    Q_OBJECT
public:
    void stop();
    bool isStopped() const { return m_stopped; }

Q_SIGNALS:
    void stopRequested();

private:
    bool m_stopped = false;
};
using RequestStopHandle = std::shared_ptr<RequestStop>;

// The one HTTP helper every request of the client goes through. Every request ends: after the
// request timeout of inactivity (Settings::requestTimeoutSeconds: the clock restarts with each
// byte either way, so a slow answer that keeps flowing is not cut), when the body passes its cap
// (counted as it arrives, so a huge reply is never held whole), or when its stop handle stops.
namespace Http {
/// Caps of a reply body: the default for JSON answers, and the one for base64 image answers.
inline constexpr qint64 kDefaultMaxBodyBytes = 16 * 1024 * 1024;
inline constexpr qint64 kImageMaxBodyBytes = 32 * 1024 * 1024;

struct Options
{
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    RequestStopHandle stop; // none: the request cannot be stopped
};

/// The shared access manager of the UI thread (requests through a proxy go through it; the others
/// over Quillmate's own HTTP/1.1 connections).
QNetworkAccessManager *manager();
/// Closes every connection kept open for the next request, Qt's and Quillmate's own.
void closeIdleConnections();

/// GET; the url is sent exactly as given (QUrl::TolerantMode, no re-encoding of the query).
/// Each of these throws HttpError (HttpTimeout, HttpTooLarge) when no whole answer came, and
/// RequestStopped when the options' stop handle stopped it.
QCoro::Task<HttpReply> get(const QUrl &url, const Options &options = Options());
/// POST with a raw body and a Content-Type.
QCoro::Task<HttpReply> post(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                            const Options &options = Options());
/// Reads an event-stream body piece by piece. Returns true when the piece completed an event:
/// the request timeout counts the time between events, so a stream that sends only keep-alive
/// comments ends at the timeout. May throw to end the transfer; post() then rethrows it.
using StreamReader = std::function<bool(QByteArrayView piece)>;
/// POST whose answer may be an event stream: an answer of Content-Type text/event-stream goes to
/// `reader` as it arrives and is not kept (its size cap is the reader's); any other answer is
/// gathered whole, as by post().
QCoro::Task<HttpReply> postStreaming(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                                     const Options &options, StreamReader reader);
/// POST a multipart/form-data body of text fields, in the given order, no file parts.
QCoro::Task<HttpReply> postMultipart(const QUrl &url, const QList<QPair<QString, QString>> &fields,
                                     const Options &options = Options());

/// Decodes bytes by the charset of a Content-Type value (ISO-8859-1 when none / unknown).
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

/// The standard reason phrase of a status code ("" for a code without one): what a reply that
/// brings none (HTTP/2) is given.
QByteArray standardReasonPhrase(int status);

/// Builds a URL from text whose query must reach the wire unchanged.
QUrl exactUrl(const QString &text);
} // namespace Http
