/*
 * Downloads pictures for message bubbles and answers through loaded() or failed(). load() replies
 * from the cache of decoded images, joins a request already under way, or starts a new one;
 * finish() ends that request, decodes the bytes and fills the cache. Both tables are keyed by the
 * URL that was asked for, and a failure is not remembered, so a later load() tries again.
 */
#include "remote_image_loader.h"

#include "markdown/markdown_renderer.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

RemoteImageLoader::RemoteImageLoader(QObject *parent)
    : QObject(parent)
    , m_nam(new QNetworkAccessManager(this))
{
    // A redirect must not lead a reply's picture to another scheme.
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

RemoteImageLoader::~RemoteImageLoader() = default;

RemoteImageLoader *RemoteImageLoader::instance()
{
    static RemoteImageLoader *loader = new RemoteImageLoader(QCoreApplication::instance());
    return loader;
}

void RemoteImageLoader::load(const QUrl &url)
{
    if (m_cache.contains(url)) {
        const QImage image = m_cache.value(url);
        QTimer::singleShot(0, this, [this, url, image] { Q_EMIT loaded(url, image); });
        return;
    }
    // No answer of its own: the signal that ends the running request serves this caller too.
    if (m_pending.contains(url))
        return;
    if (!MarkdownRenderer::isRemoteImageUrl(url)) {
        QTimer::singleShot(0, this, [this, url] {
            Q_EMIT failed(url, QStringLiteral("Only http and https pictures are loaded"));
        });
        return;
    }
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = m_nam->get(request);
    m_pending.insert(url, reply);
    // The mark has to be set before abort(), which can run finish() before it returns. Exactly
    // m_maxBytes still passes: with the default, 5242880 bytes load and 5242881 do not.
    auto overCap = [this, reply](qint64 received) {
        if (received > m_maxBytes) {
            reply->setProperty("overCap", true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, overCap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            overCap(length.toLongLong());
    });
    // Catches a body whose length was not announced.
    connect(reply, &QNetworkReply::downloadProgress, this,
            [overCap](qint64 received, qint64) { overCap(received); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void RemoteImageLoader::finish(QNetworkReply *reply)
{
    reply->deleteLater();
    // The key is the requested URL; reply->url() may differ after a redirect.
    const QUrl url = m_pending.key(reply);
    m_pending.remove(url);
    // Tested before error(), since an aborted reply also carries an error.
    if (reply->property("overCap").toBool()) {
        Q_EMIT failed(url, QStringLiteral("The picture is larger than %1 bytes").arg(m_maxBytes));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        Q_EMIT failed(url, reply->errorString());
        return;
    }
    QByteArray bytes = reply->readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // Pictures with absurd dimensions would cost far more memory than their bytes suggest.
    reader.setAllocationLimit(128);
    const QImage image = reader.read();
    if (image.isNull()) {
        Q_EMIT failed(url, reader.errorString());
        return;
    }
    m_cache.insert(url, image);
    Q_EMIT loaded(url, image);
}
