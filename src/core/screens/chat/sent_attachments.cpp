/*
 * Remembers, per conversation row, the file that went with a message, and answers lookups from
 * that memory. record() fills the hash and moves the revision on; at() serves the bubble and
 * base64For() the sending side, both through find(), so the two agree on which entry belongs to a
 * message.
 */
#include "sent_attachments.h"

#include <QBuffer>
#include <QImage>

namespace {
// Row 3 of session "abc" gives "abc/3".
QString keyOf(const QString &sessionId, int row)
{
    return sessionId + QLatin1Char('/') + QString::number(row);
}

// A small PNG of the picture as a data URL; "" when the bytes are no picture.
QString thumbnailOf(const QByteArray &bytes)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return {};
    // Pictures are only made smaller: 800x400 becomes 160x80, while 100x90 keeps its size.
    if (image.width() > SentAttachments::kThumbnailSide || image.height() > SentAttachments::kThumbnailSide)
        image = image.scaled(SentAttachments::kThumbnailSide, SentAttachments::kThumbnailSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
} // namespace

SentAttachments::SentAttachments(QObject *parent) : QObject(parent) { }

void SentAttachments::record(const QString &sessionId, int row, const QString &text, const QString &name,
                             const QByteArray &bytes)
{
    // An entry already held for the same session and row is replaced. The insert comes before the
    // signal, so a binding that calls at() again finds the new entry.
    m_entries.insert(keyOf(sessionId, row), Entry { text, name, bytes, thumbnailOf(bytes) });
    ++m_revision;
    Q_EMIT revisionChanged();
}

const SentAttachments::Entry *SentAttachments::find(const QString &sessionId, int row, const QString &text) const
{
    // The key alone is not enough, as a row number can be used again with another text. The
    // pointer returned leads into the hash, so use it before the next record().
    const auto it = m_entries.constFind(keyOf(sessionId, row));
    if (it == m_entries.cend() || it->text != text)
        return nullptr;
    return &*it;
}

std::optional<QString> SentAttachments::base64For(const QString &sessionId, int row, const QString &text) const
{
    const Entry *entry = find(sessionId, row, text);
    if (!entry)
        return std::nullopt;
    return QString::fromLatin1(entry->bytes.toBase64());
}

QVariantMap SentAttachments::at(const QString &sessionId, int row, const QString &text, int revision) const
{
    Q_UNUSED(revision)
    const Entry *entry = find(sessionId, row, text);
    if (!entry)
        return {};
    return { { QStringLiteral("name"), entry->name },
             { QStringLiteral("isImage"), !entry->thumbnail.isEmpty() },
             { QStringLiteral("thumbnail"), entry->thumbnail } };
}
