#pragma once

#include "platform/share_service.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>

// A desktop has no share sheet: sharing offers the text (or file) to copy, to save to a file or
// to send by e-mail. The offer is shown by the view (offerRequested) and answered through the
// Q_INVOKABLEs; a shared file is also kept as a temporary file so a mail or file manager can take it.
class DesktopShareService : public QObject, public ShareService
{
    Q_OBJECT
    /// Text of the current offer.
    Q_PROPERTY(QString text READ text NOTIFY offerRequested)
    /// True when the current offer is a file (an image), not only a text.
    Q_PROPERTY(bool hasFile READ hasFile NOTIFY offerRequested)
    /// File name suggested for saving the current offer.
    Q_PROPERTY(QString suggestedFileName READ suggestedFileName NOTIFY offerRequested)
public:
    using QObject::QObject;
    ~DesktopShareService() override;

    /// The installed service when it is this kind, else an idle one nobody asks.
    static DesktopShareService *current();

    QCoro::Task<> shareText(QString text) override;
    QCoro::Task<> shareFile(QByteArray bytes, QString mimeType, QString text) override;

    QString text() const { return m_text; }
    bool hasFile() const { return !m_filePath.isEmpty(); }
    QString suggestedFileName() const;
    /// Path of the temporary copy of the shared file ("" for a text).
    QString filePath() const { return m_filePath; }

    /// Copies the offered text to the clipboard.
    Q_INVOKABLE void copy();
    /// Writes the offer (the file's bytes, else the text) to `url`; false when it cannot.
    Q_INVOKABLE bool saveTo(const QString &url);
    /// Opens the mail program with the offered text as the body.
    Q_INVOKABLE bool email();

    /// The mailto: address that carries `text` as the body.
    static QUrl mailtoUrl(const QString &text);

Q_SIGNALS:
    /// The view should show the share choices for the current offer.
    void offerRequested();

private:
    QString m_text;
    QByteArray m_bytes;
    QString m_mimeType;
    QString m_filePath;
    std::unique_ptr<QTemporaryDir> m_tempDir;
};
