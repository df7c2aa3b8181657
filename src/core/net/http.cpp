#include "http.h"

#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <QCoroSignal>

#include <memory>

QNetworkAccessManager *Http::manager()
{
    static auto *nam = [] {
        auto *m = new QNetworkAccessManager;
        // The client follows no redirects and keeps no cookies of its own.
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return m;
    }();
    return nam;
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

QString HttpReply::text() const
{
    return Http::decodeBody(body, contentType);
}

namespace {
QCoro::Task<HttpReply> finish(QNetworkReply *rawReply)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        rawReply, [](QNetworkReply *r) { r->deleteLater(); });
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw HttpError(reply->errorString().toStdString());
    HttpReply out;
    out.status = status.toInt();
    out.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    out.contentType = reply->rawHeader("Content-Type");
    out.body = reply->readAll();
    co_return out;
}
} // namespace

QCoro::Task<HttpReply> Http::get(QUrl url)
{
    QNetworkRequest request(url);
    co_return co_await finish(manager()->get(request));
}

QCoro::Task<HttpReply> Http::post(QUrl url, QByteArray body, QByteArray contentType)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    co_return co_await finish(manager()->post(request, body));
}

QCoro::Task<HttpReply> Http::postMultipart(QUrl url, QList<QPair<QString, QString>> fields)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    QNetworkRequest request(url);
    QNetworkReply *reply = manager()->post(request, multipart);
    multipart->setParent(reply);
    co_return co_await finish(reply);
}
