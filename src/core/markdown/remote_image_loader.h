#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Loads the pictures a reply links to. Only http(s) URLs are fetched, asynchronously, and a
// download stops once it passes the size cap; a failure is reported for that URL alone.
// Decoded pictures are kept for the run so a bubble scrolled back into view draws at once.
class RemoteImageLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;

    explicit RemoteImageLoader(QObject *parent = nullptr);
    ~RemoteImageLoader() override;

    /// The loader of this run (created on first use, lives on the GUI thread).
    static RemoteImageLoader *instance();

    /// Starts loading `url` (once; later calls for a loaded or pending URL only answer again).
    /// Answers with loaded() or failed() for that URL, always after this call has returned.
    Q_INVOKABLE void load(const QUrl &url);
    /// The picture of a URL already loaded, null otherwise.
    QImage cached(const QUrl &url) const { return m_cache.value(url); }

    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }

Q_SIGNALS:
    void loaded(const QUrl &url, const QImage &image);
    void failed(const QUrl &url, const QString &error);

private:
    void finish(QNetworkReply *reply);

    QNetworkAccessManager *m_nam = nullptr;
    QHash<QUrl, QImage> m_cache;
    QHash<QUrl, QNetworkReply *> m_pending;
    qint64 m_maxBytes = kMaxBytes;
};
