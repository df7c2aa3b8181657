#pragma once

#include "conversation/message_images.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QRunnable>
#include <QThreadPool>

#include <optional>

// "image://message/<key>": the picture of a message (MessageImages), decoded on the thread pool
// at the size it is shown, never larger than it is. Decoded pictures stay in a cache bounded in
// bytes, so a bubble scrolled away and back is not decoded again.
namespace MessageImageDecoding {
constexpr qsizetype kCacheBytes = 24 * 1024 * 1024;

inline QSize shownSize(QSize full, QSize requested)
{
    // Only shrinks, keeping the shape; a zero side of the request follows the other.
    QSize target = full;
    if (requested.width() > 0 && requested.width() < target.width())
        target = QSize(requested.width(), qMax(1, int(qint64(full.height()) * requested.width() / full.width())));
    if (requested.height() > 0 && requested.height() < target.height())
        target = QSize(qMax(1, int(qint64(target.width()) * requested.height() / target.height())), requested.height());
    return target;
}

inline QImage decode(const QByteArray &base64, QSize requested, QString *error)
{
    auto bytes = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) {
        *error = QStringLiteral("not base64");
        return {};
    }
    QBuffer buffer(&bytes.decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (const QSize full = reader.size(); full.isValid() && !full.isEmpty()) {
        if (const QSize target = shownSize(full, requested); target != full)
            reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        *error = reader.errorString();
    return image;
}

/// Whether `base64` can be a picture: base64 throughout, and its first bytes the start of a
/// format Qt reads. Cheap enough for the UI thread (a scan and a header); the full decoding still
/// happens on the pool and may yet fail for a picture cut short.
inline bool looksReadable(const QByteArray &base64)
{
    qsizetype end = base64.size();
    while (end > 0 && base64.at(end - 1) == '=')
        --end;
    if (end == 0 || base64.size() - end > 2)
        return false;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = base64.at(i);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/';
        if (!ok)
            return false;
    }
    constexpr qsizetype kHeaderChars = 1024; // 768 bytes: more than any format's signature
    const QByteArray head = base64.size() <= kHeaderChars ? base64 : base64.left(kHeaderChars);
    auto bytes = QByteArray::fromBase64Encoding(head, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return false;
    QBuffer buffer(&bytes.decoded);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).canRead();
}

struct Cache
{
    QMutex mutex;
    QCache<QString, QImage> images { kCacheBytes };

    static Cache &instance()
    {
        static Cache c;
        return c;
    }
    std::optional<QImage> find(const QString &key)
    {
        QMutexLocker lock(&mutex);
        if (const QImage *image = images.object(key))
            return *image;
        return std::nullopt;
    }
    void insert(const QString &key, const QImage &image)
    {
        QMutexLocker lock(&mutex);
        images.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    }
};
} // namespace MessageImageDecoding

// Decodes on the pool and hands the result back by a queued signal: the response may be gone
// (the bubble scrolled away) by the time the work is done.
class MessageImageJob : public QObject, public QRunnable
{
    Q_OBJECT
public:
    MessageImageJob(QString key, QSize requestedSize) : m_key(std::move(key)), m_requestedSize(requestedSize) { }

    void run() override
    {
        const QString cacheKey = m_key + QLatin1Char('@') + QString::number(m_requestedSize.width())
            + QLatin1Char('x') + QString::number(m_requestedSize.height());
        auto &cache = MessageImageDecoding::Cache::instance();
        if (std::optional<QImage> hit = cache.find(cacheKey)) {
            Q_EMIT done(*hit, QString());
            return;
        }
        const std::optional<QByteArray> base64 = MessageImages::find(m_key);
        if (!base64) {
            Q_EMIT done(QImage(), QStringLiteral("no such picture"));
            return;
        }
        QString error;
        const QImage image = MessageImageDecoding::decode(*base64, m_requestedSize, &error);
        if (!image.isNull())
            cache.insert(cacheKey, image);
        Q_EMIT done(image, error);
    }

Q_SIGNALS:
    void done(const QImage &image, const QString &error);

private:
    QString m_key;
    QSize m_requestedSize;
};

class MessageImageResponse : public QQuickImageResponse
{
public:
    MessageImageResponse(const QString &key, const QSize &requestedSize)
    {
        auto *job = new MessageImageJob(key, requestedSize);
        job->setAutoDelete(true);
        connect(job, &MessageImageJob::done, this, [this](const QImage &image, const QString &error) {
            m_image = image;
            // The bubble shows its own text for a picture that cannot be read.
            m_error = image.isNull() ? (error.isEmpty() ? QStringLiteral("unreadable picture") : error) : QString();
            Q_EMIT finished();
        }, Qt::QueuedConnection);
        QThreadPool::globalInstance()->start(job);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

private:
    QImage m_image;
    QString m_error;
};

class MessageImageProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr const char *kName = "message";

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override
    {
        return new MessageImageResponse(id, requestedSize);
    }
};
