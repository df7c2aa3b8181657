/*
 * Holds one share offer at a time and carries out what the user picks for it. shareText() and
 * shareFile() replace the offer and then emit offerRequested(); copy(), saveTo() and email() act
 * on whatever offer is current. An empty m_mimeType marks a text offer.
 */
#include "desktop_share_service.h"

#include "platform/clipboard.h"

#include <QDesktopServices>
#include <QFile>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUrl>
#include <QUrlQuery>

DesktopShareService::~DesktopShareService() = default;

DesktopShareService *DesktopShareService::current()
{
    if (auto *service = dynamic_cast<DesktopShareService *>(ShareService::instance()))
        return service;
    static DesktopShareService idle;
    return &idle;
}

QCoro::Task<> DesktopShareService::shareText(QString text)
{
    m_text = text;
    m_bytes.clear();
    m_mimeType.clear();
    m_filePath.clear();
    // Emitted once the fields are set, because the properties are read again on this signal. The
    // task completes without waiting for the user's choice.
    Q_EMIT offerRequested();
    co_return;
}

QCoro::Task<> DesktopShareService::shareFile(QByteArray bytes, QString mimeType, QString text)
{
    m_text = text;
    m_bytes = bytes;
    m_mimeType = mimeType;
    m_filePath.clear();
    // One directory serves all file offers, so a second PNG overwrites the first "shared.png".
    if (!m_tempDir)
        m_tempDir = std::make_unique<QTemporaryDir>();
    if (m_tempDir->isValid()) {
        // suggestedFileName() reads m_mimeType, which must be set by now.
        QFile file(m_tempDir->filePath(suggestedFileName()));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
            m_filePath = file.fileName();
    }
    Q_EMIT offerRequested();
    co_return;
}

QString DesktopShareService::suggestedFileName() const
{
    if (m_mimeType.isEmpty())
        return QStringLiteral("shared.txt");
    const QString suffix = QMimeDatabase().mimeTypeForName(m_mimeType).preferredSuffix();
    return QStringLiteral("shared.") + (suffix.isEmpty() ? QStringLiteral("bin") : suffix);
}

void DesktopShareService::copy()
{
    if (Clipboard *clipboard = Clipboard::instance())
        clipboard->setText(m_text);
}

bool DesktopShareService::saveTo(const QString &url)
{
    const QUrl asUrl(url);
    // Takes a file URL or a plain path, which is used as it stands.
    QSaveFile file(asUrl.isLocalFile() ? asUrl.toLocalFile() : url);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(m_mimeType.isEmpty() ? m_text.toUtf8() : m_bytes);
    // The target is replaced only here; commit() also returns false when the write before it
    // failed.
    return file.commit();
}

QUrl DesktopShareService::mailtoUrl(const QString &text)
{
    QUrl url(QStringLiteral("mailto:"));
    QUrlQuery query;
    // Encoded first so that the text cannot break up the query: "a b&c" becomes "a%20b%26c" and
    // stays one body.
    query.addQueryItem(QStringLiteral("body"), QString::fromUtf8(QUrl::toPercentEncoding(text)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

bool DesktopShareService::email()
{
    return QDesktopServices::openUrl(mailtoUrl(m_text));
}
