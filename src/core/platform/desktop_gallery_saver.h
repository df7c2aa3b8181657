#pragma once

#include "platform/gallery_saver.h"

// The desktop gallery: a "Quillmate" folder in the user's Pictures folder. Bytes are written as
// they are, under the given name plus the extension of their image format.
class DesktopGallerySaver : public GallerySaver
{
public:
    /// Uses `folder`, or Pictures/Quillmate when it is empty.
    explicit DesktopGallerySaver(QString folder = {});

    static QString defaultFolder();
    QString folder() const { return m_folder; }

    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<std::optional<QString>> saveImage(QByteArray bytes, int quality, QString name) override;

    /// The file extension (with the dot) for image bytes, "" when the format is not known.
    static QString extensionFor(const QByteArray &bytes);

private:
    QString m_folder;
};
