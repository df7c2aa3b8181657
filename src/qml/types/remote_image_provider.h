/*
 * Turns an image id back into a URL and fetches the picture without blocking the caller. The
 * provider decodes the id and returns a response, which subscribes to the shared loader and then
 * queues the load there. The loader's signals reach all live responses, so a response picks its
 * own by URL and reports its end once, with either a picture or an error text.
 */
#pragma once

#include "markdown/remote_image_loader.h"

#include <QMetaObject>
#include <QQuickAsyncImageProvider>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>

// "image://remote/<base64url of an http(s) URL>": a picture linked from a reply, fetched by
// RemoteImageLoader (scheme check and size cap there). Works off the image reader thread.
class RemoteImageResponse : public QQuickImageResponse
{
public:
    RemoteImageResponse(const QUrl &url, const QSize &requestedSize)
        : m_url(url)
        , m_requestedSize(requestedSize)
    {
        RemoteImageLoader *loader = RemoteImageLoader::instance();
        // Connected before the load is queued, so that a quick answer cannot be missed.
        connect(loader, &RemoteImageLoader::loaded, this, [this](const QUrl &u, const QImage &image) {
            // Two responses for one URL both take the first answer; m_done keeps a later one from
            // emitting finished() again.
            if (u != m_url || m_done)
                return;
            m_done = true;
            m_image = image;
            // With no size asked for, or a side of 0, the picture keeps its own size. A 400x200
            // picture asked for at 100x100 becomes 100x50.
            if (m_requestedSize.isValid() && !m_requestedSize.isEmpty())
                m_image = image.scaled(m_requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            Q_EMIT finished();
        });
        connect(loader, &RemoteImageLoader::failed, this, [this](const QUrl &u, const QString &error) {
            if (u != m_url || m_done)
                return;
            m_done = true;
            m_error = error;
            Q_EMIT finished();
        });
        QMetaObject::invokeMethod(loader, "load", Qt::QueuedConnection, Q_ARG(QUrl, url));
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

private:
    QUrl m_url;
    QSize m_requestedSize;
    QImage m_image;
    QString m_error;
    bool m_done = false;
};

class RemoteImageProvider : public QQuickAsyncImageProvider
{
public:
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override
    {
        const QUrl url(QString::fromUtf8(QByteArray::fromBase64(
                id.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
        return new RemoteImageResponse(url, requestedSize);
    }
};
