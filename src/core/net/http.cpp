#include "http.h"
#include "net/http1_connection.h"

#include "base/key_mask.h"
#include "base/logging.h"
#include "settings/known_secrets.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QRegularExpression>
#include <QSslSocket>

#include <QCoroSignal>

#include <chrono>
#include <optional>
#include <memory>

namespace {
// Keeps no cookie and sends none: the service's requests carry only what the client puts in them.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};
} // namespace

QString describeNetworkError(int qnetworkReplyError)
{
    switch (QNetworkReply::NetworkError(qnetworkReplyError)) {
    case QNetworkReply::NoError:
        return QStringLiteral("No error");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("The connection was refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The server's name was not found");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The connection timed out");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The request was cancelled");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The secure connection could not be set up");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("The network is not available");
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("The request is not allowed in the background");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Too many redirects");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("A redirect left the secure connection");
    case QNetworkReply::ProxyConnectionRefusedError:
        return QStringLiteral("The proxy refused the connection");
    case QNetworkReply::ProxyConnectionClosedError:
        return QStringLiteral("The proxy closed the connection");
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral("The proxy's name was not found");
    case QNetworkReply::ProxyTimeoutError:
        return QStringLiteral("The proxy timed out");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("The proxy asks for a sign-in");
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("The server's answer broke the HTTP rules");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return QStringLiteral("The request's protocol is not supported");
    default:
        break;
    }
    return QStringLiteral("Network error %1").arg(qnetworkReplyError);
}

QNetworkAccessManager *Http::manager()
{
    static auto *nam = [] {
        auto *m = new QNetworkAccessManager;
        // The client follows no redirects and keeps no cookies.
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m->setCookieJar(new NoCookieJar(m));
        return m;
    }();
    return nam;
}

void Http::closeIdleConnections()
{
    manager()->clearConnectionCache();
    Http1Connection::closeIdle();
}

QByteArray Http::standardReasonPhrase(int status)
{
    // RFC 9110's phrases (plus the common WebDAV and rate-limit ones). HTTP/2 and HTTP/3 replies
    // carry no reason phrase at all, and the texts shown to the user quote it.
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 511: return "Network Authentication Required";
    default: return {};
    }
}

QUrl Http::exactUrl(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode);
}

QString Http::decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(body);
            if (decoder.hasError())
                throw HttpError("The reply is not valid " + charset.toStdString() + " text");
            return text;
        }
    }
    return QString::fromLatin1(body);
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpReply::text() const
{
    return Http::decodeBody(body, contentType);
}

void RequestStop::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    Q_EMIT stopRequested();
}

namespace {
// Why a transfer was ended by the client rather than by the server.
enum class EndedBy { Server, Timeout, SizeCap, Stop, Reader };

bool isEventStream(const QByteArray &contentType)
{
    return contentType.split(';').constFirst().trimmed().toLower() == "text/event-stream";
}

QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Qt would ask for gzip and inflate it without a bound; plain bodies are counted as they come.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

// The proxy the request went through (NoProxy for none).
QNetworkProxy proxyOf(const QUrl &url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
}

// Whether the request went to an HTTP proxy with a user name (and so may be refused by it).
bool viaHttpProxyWithUser(const QUrl &url)
{
    const QNetworkProxy proxy = proxyOf(url);
    return proxy.type() == QNetworkProxy::HttpProxy && !proxy.user().isEmpty();
}

// A failure of the proxy rather than of the service, in words the user can act on. Some proxies
// (tinyproxy) answer wrong credentials with 401 and a WWW-Authenticate challenge instead of 407;
// the service's own 401s never carry a challenge, so a challenge met behind such a proxy is the
// proxy's.
// Qt's own error text, for the debug log only. It names the request's address, whose query may
// hold a key: the query is cut from every address in it, and the secrets the settings know are
// masked.
QString qtErrorForLog(QNetworkReply *reply)
{
    static const QRegularExpression query(QStringLiteral("\\?[^\\s]*"));
    QString text = reply->errorString();
    text.replace(query, QStringLiteral("?") + QLatin1String(KeyMask::kMask));
    return KeyMask::maskKnown(text);
}

// A proxy's failure in Quillmate's English (for what() and anything stored) and as shown.
struct ProxyFault
{
    QString english;
    QString shown;
};

std::optional<ProxyFault> proxyFailure(QNetworkReply *reply)
{
    // Without a proxy every answer is the server's own, a 407 included.
    if (proxyOf(reply->url()).type() == QNetworkProxy::NoProxy)
        return std::nullopt;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const bool challenged = reply->hasRawHeader("Proxy-Authenticate")
        || (reply->hasRawHeader("WWW-Authenticate") && viaHttpProxyWithUser(reply->url()));
    if (error == QNetworkReply::ProxyAuthenticationRequiredError || status == 407
        || (status == 401 && challenged))
    {
        static const char *const text = QT_TRANSLATE_NOOP(
            "Http", "The proxy refused the sign-in: check the proxy user name and password "
                    "(keyring entry quillmate_proxy_password).");
        return ProxyFault { QString::fromLatin1(text), QCoreApplication::translate("Http", text) };
    }
    // No answer at all: behind a proxy it is the proxy that could not be reached (Qt reports a
    // refused proxy connection as a plain ConnectionRefusedError).
    const bool noAnswer = !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
        && error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError
        && error != QNetworkReply::OperationCanceledError && error != QNetworkReply::TimeoutError;
    if (noAnswer || (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError))
    {
        static const char *const text = QT_TRANSLATE_NOOP("Http", "The proxy could not be used: %1");
        const QString cause = describeNetworkError(error);
        return ProxyFault { QString::fromLatin1(text).arg(cause), QCoreApplication::translate("Http", text).arg(cause) };
    }
    return std::nullopt;
}

// What differs between Qt's replies and Quillmate's own HTTP/1.1 exchanges, for watchTransfer().
struct QtTransfer
{
    using Type = QNetworkReply;
    static constexpr auto sent = &QNetworkReply::uploadProgress;
    static constexpr auto headArrived = &QNetworkReply::metaDataChanged;
    static constexpr auto bodyArrived = &QNetworkReply::readyRead;
    static constexpr auto finished = &QNetworkReply::finished;
    static QByteArray contentType(QNetworkReply *r) { return r->rawHeader("Content-Type"); }
    static qint64 announcedLength(QNetworkReply *r) { return r->header(QNetworkRequest::ContentLengthHeader).toLongLong(); }
    static void start(QNetworkReply *) { } // Qt starts a reply when it is made
};

struct OwnTransfer
{
    using Type = Http1Exchange;
    static constexpr auto sent = &Http1Exchange::bytesSent;
    static constexpr auto headArrived = &Http1Exchange::headReceived;
    static constexpr auto bodyArrived = &Http1Exchange::bodyReceived;
    static constexpr auto finished = &Http1Exchange::finished;
    static QByteArray contentType(Http1Exchange *e) { return e->header("Content-Type"); }
    static qint64 announcedLength(Http1Exchange *e) { return e->contentLength().value_or(0); }
    static void start(Http1Exchange *e) { e->start(); }
};

// Runs a transfer to its end under the client's own rules, the same over either transport: the
// idle timeout (any byte in either direction restarts it), the size cap on a plain body, the
// user's stop, and an event stream fed to `reader` as it comes (what the reader throws ends the
// transfer). Throws for an end the client chose; returns whether the body was streamed.
template <typename Transfer>
QCoro::Task<bool> watchTransfer(typename Transfer::Type *transfer, qint64 maxBodyBytes, RequestStopHandle stop,
                                Http::StreamReader reader)
{
    // Shared with the watchers below, which live as long as the transfer (deleted after the caller).
    const auto endedBy = std::make_shared<EndedBy>(EndedBy::Server);
    const auto end = [endedBy, transfer](EndedBy why) {
        if (*endedBy != EndedBy::Server || transfer->isFinished())
            return;
        *endedBy = why;
        transfer->abort();
    };

    const int timeoutSeconds = Settings::current().requestTimeoutSeconds;
    auto *idle = new QTimer(transfer);
    idle->setSingleShot(true);
    idle->setInterval(std::chrono::seconds(timeoutSeconds));
    QObject::connect(idle, &QTimer::timeout, transfer, [end] { end(EndedBy::Timeout); });
    QObject::connect(transfer, Transfer::sent, idle, [idle] { idle->start(); });
    const auto streaming = std::make_shared<bool>(false);
    const auto readerFailure = std::make_shared<std::exception_ptr>();
    const auto feed = [reader, streaming, readerFailure, end, idle, transfer] {
        if (!*streaming || *readerFailure)
            return;
        const QByteArray piece = transfer->readAll();
        if (piece.isEmpty())
            return;
        try {
            if (reader(piece))
                idle->start();
        } catch (...) {
            *readerFailure = std::current_exception();
            end(EndedBy::Reader);
        }
    };
    QObject::connect(transfer, Transfer::headArrived, idle, [idle, end, maxBodyBytes, reader, streaming, transfer] {
        idle->start();
        *streaming = reader && isEventStream(Transfer::contentType(transfer));
        // A length announced over the cap ends it before a byte of the body is held.
        if (!*streaming && Transfer::announcedLength(transfer) > maxBodyBytes)
            end(EndedBy::SizeCap);
    });
    // Each piece is announced as it comes; nothing reads a whole body before the end, so what is
    // available is all that has arrived.
    QObject::connect(transfer, Transfer::bodyArrived, idle, [idle, end, maxBodyBytes, feed, streaming, transfer] {
        if (*streaming) {
            feed();
            return;
        }
        idle->start();
        if (transfer->bytesAvailable() > maxBodyBytes)
            end(EndedBy::SizeCap);
    });
    if (stop) {
        QObject::connect(stop.get(), &RequestStop::stopRequested, transfer, [end] { end(EndedBy::Stop); });
        if (stop->isStopped())
            end(EndedBy::Stop);
    }

    if (!transfer->isFinished()) {
        idle->start();
        Transfer::start(transfer);
        if (!transfer->isFinished())
            co_await qCoro(transfer, Transfer::finished);
    }
    idle->stop();
    // The last piece may come with the end.
    if (*endedBy == EndedBy::Server)
        feed();
    if (*readerFailure)
        std::rethrow_exception(*readerFailure);
    switch (*endedBy) {
    case EndedBy::Reader:
        std::rethrow_exception(*readerFailure);
    case EndedBy::Stop:
        throw RequestStopped();
    case EndedBy::Timeout:
        throw HttpTimeout(QStringLiteral("The server sent nothing for %1 seconds").arg(timeoutSeconds).toStdString());
    case EndedBy::SizeCap:
        throw HttpTooLarge(QStringLiteral("The reply is larger than %1 MB").arg(maxBodyBytes / (1024 * 1024)).toStdString());
    case EndedBy::Server:
        break;
    }
    co_return *streaming;
}

QCoro::Task<HttpReply> finish(QNetworkReply *rawReply, qint64 maxBodyBytes, RequestStopHandle stop,
                              Http::StreamReader reader = nullptr)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        rawReply, [](QNetworkReply *r) {
            r->disconnect();
            r->deleteLater();
        });
    const bool streamed = co_await watchTransfer<QtTransfer>(rawReply, maxBodyBytes, std::move(stop), std::move(reader));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt's own words for a transfer that got no answer: for the debug log only, as they follow
    // the UI language and what is shown or stored must not. (An HTTP status is an answer.)
    if (reply->error() != QNetworkReply::NoError && !status.isValid())
        qCDebug(lcNet).noquote() << "Transfer ended with" << reply->error() << qtErrorForLog(reply.get());
    if (const std::optional<ProxyFault> proxyFault = proxyFailure(reply.get()))
        throw HttpProxyFailure(proxyFault->english.toStdString(), proxyFault->shown);
    if (!status.isValid())
        throw HttpUnreachable(describeNetworkError(reply->error()).toStdString());
    // A status of 4xx/5xx is an answer like any other (Qt reports it as an error too); a failure
    // of the transfer itself (a body cut short, a reset, a protocol fault) is not an answer.
    const QNetworkReply::NetworkError error = reply->error();
    // (Qt maps statuses onto its error codes, 400 onto a protocol error; only the connection
    // errors and a broken transfer encoding mean the body is not whole.)
    const bool transferFailed = (error > QNetworkReply::NoError && error <= QNetworkReply::UnknownNetworkError)
        || error == QNetworkReply::ProtocolFailure;
    if (transferFailed)
        throw HttpError(describeNetworkError(reply->error()).toStdString());
    HttpReply out;
    out.status = status.toInt();
    out.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    if (out.reasonPhrase.isEmpty())
        out.reasonPhrase = Http::standardReasonPhrase(out.status);
    out.contentType = reply->rawHeader("Content-Type");
    out.headers = reply->rawHeaderPairs();
    out.streamed = streamed;
    if (!out.streamed)
        out.body = reply->readAll();
    co_return out;
}

// The same contract as finish() over Quillmate's own HTTP/1.1 transport (requests without a
// proxy): a body is an answer only when its framing says it is whole.
QCoro::Task<HttpReply> finishDirect(Http1Exchange *rawExchange, qint64 maxBodyBytes, RequestStopHandle stop,
                                    Http::StreamReader reader = nullptr)
{
    std::unique_ptr<Http1Exchange, void (*)(Http1Exchange *)> exchange(
        rawExchange, [](Http1Exchange *e) {
            e->disconnect();
            e->abort();
            e->deleteLater();
        });
    const bool streamed = co_await watchTransfer<OwnTransfer>(rawExchange, maxBodyBytes, std::move(stop), std::move(reader));
    if (exchange->error() != QNetworkReply::NoError) {
        if (!exchange->hasHead()) {
            // The transport's own words for a transfer that got no answer, for the debug log
            // only (as Qt's are on the other path).
            qCDebug(lcNet).noquote() << "Transfer ended with" << exchange->error()
                                     << KeyMask::maskKnown(exchange->errorString());
            throw HttpUnreachable(describeNetworkError(exchange->error()).toStdString());
        }
        // A head came but the body is not whole: not an answer.
        throw HttpError(describeNetworkError(exchange->error()).toStdString());
    }
    HttpReply out;
    out.status = exchange->status();
    out.reasonPhrase = exchange->reasonPhrase();
    if (out.reasonPhrase.isEmpty())
        out.reasonPhrase = Http::standardReasonPhrase(out.status);
    out.contentType = exchange->header("Content-Type");
    out.headers = exchange->headers();
    out.streamed = streamed;
    if (!out.streamed)
        out.body = exchange->readAll();
    co_return out;
}

// Whether a request goes over Quillmate's own HTTP/1.1 transport: one without a proxy, to an
// http:// or https:// address. Requests through a proxy stay with Qt's stack, which speaks the
// proxy's protocols and sign-in.
bool goesDirect(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && !(scheme == QLatin1String("https") && QSslSocket::supportsSsl()))
        return false;
    return proxyOf(url).type() == QNetworkProxy::NoProxy;
}

QCoro::Task<HttpReply> sendDirect(const QByteArray &method, const QNetworkRequest &request,
                                  const QByteArray *body, const Http::Options &options,
                                  Http::StreamReader reader = nullptr)
{
    auto *exchange = new Http1Exchange(request.url(), Http1Exchange::requestBytes(method, request, body));
    return finishDirect(exchange, options.maxBodyBytes, options.stop, std::move(reader));
}

QCoro::Task<HttpReply> stoppedBeforeStart()
{
    throw RequestStopped();
    co_return HttpReply {};
}

bool isStopped(const Http::Options &options)
{
    return options.stop && options.stop->isStopped();
}
} // namespace

QCoro::Task<HttpReply> Http::get(const QUrl &url, const Options &options)
{
    if (isStopped(options))
        return stoppedBeforeStart();
    if (goesDirect(url))
        return sendDirect("GET", makeRequest(url), nullptr, options);
    return finish(manager()->get(makeRequest(url)), options.maxBodyBytes, options.stop);
}

QCoro::Task<HttpReply> Http::post(const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                                  const Options &options)
{
    if (isStopped(options))
        return stoppedBeforeStart();
    QNetworkRequest request = makeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (goesDirect(url))
        return sendDirect("POST", request, &body, options);
    return finish(manager()->post(request, body), options.maxBodyBytes, options.stop);
}

QCoro::Task<HttpReply> Http::postStreaming(const QUrl &url, const QByteArray &body,
                                           const QByteArray &contentType, const Options &options,
                                           StreamReader reader)
{
    if (isStopped(options))
        return stoppedBeforeStart();
    QNetworkRequest request = makeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (goesDirect(url))
        return sendDirect("POST", request, &body, options, std::move(reader));
    return finish(manager()->post(request, body), options.maxBodyBytes, options.stop, std::move(reader));
}

QCoro::Task<HttpReply> Http::postMultipart(const QUrl &url, const QList<QPair<QString, QString>> &fields,
                                           const Options &options)
{
    if (isStopped(options))
        return stoppedBeforeStart();
    if (goesDirect(url)) {
        // The body as Qt's multipart device writes it: each part as "--boundary", its headers
        // and its bytes, then the closing boundary; the header values come from QNetworkRequest
        // as QHttpPart's do.
        const QByteArray boundary = QHttpMultiPart(QHttpMultiPart::FormDataType).boundary();
        QByteArray body;
        for (const auto &[name, value] : fields) {
            QNetworkRequest part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(name));
            body += "--" + boundary + "\r\nContent-Disposition: " + part.rawHeader("Content-Disposition")
                + "\r\n\r\n" + value.toUtf8() + "\r\n";
        }
        body += "--" + boundary + "--\r\n";
        QNetworkRequest request = makeRequest(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray("multipart/form-data; boundary=\"" + boundary + '"'));
        request.setRawHeader("MIME-Version", "1.0");
        return sendDirect("POST", request, &body, options);
    }
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    QNetworkReply *reply = manager()->post(makeRequest(url), multipart);
    multipart->setParent(reply);
    return finish(reply, options.maxBodyBytes, options.stop);
}
