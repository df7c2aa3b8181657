#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcorotask.h>

#include <stdexcept>

// One HTTP answer as the client sees it: status line, headers, raw body.
struct HttpReply
{
    int status = 0;            // HTTP status code
    QByteArray reasonPhrase;   // reason phrase of the status line
    QByteArray contentType;    // Content-Type header as sent
    QByteArray body;           // raw body bytes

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

// The one HTTP helper every request of the client goes through.
namespace Http {
/// The shared access manager of the UI thread.
QNetworkAccessManager *manager();

/// GET; the url is sent exactly as given (QUrl::TolerantMode, no re-encoding of the query).
QCoro::Task<HttpReply> get(QUrl url);
/// POST with a raw body and a Content-Type.
QCoro::Task<HttpReply> post(QUrl url, QByteArray body, QByteArray contentType);
/// POST a multipart/form-data body of text fields, in the given order, no file parts.
QCoro::Task<HttpReply> postMultipart(QUrl url, QList<QPair<QString, QString>> fields);

/// Decodes bytes by the charset of a Content-Type value (ISO-8859-1 when none / unknown).
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

/// The standard reason phrase of a status code ("" for a code without one): what a reply that
/// brings none (HTTP/2) is given.
QByteArray standardReasonPhrase(int status);

/// Builds a URL from text whose query must reach the wire unchanged.
QUrl exactUrl(const QString &text);
} // namespace Http
