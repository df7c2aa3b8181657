#include "desktop_gallery_saver.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <stdexcept>

DesktopGallerySaver::DesktopGallerySaver(QString folder)
    : m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

QString DesktopGallerySaver::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
        + QStringLiteral("/Quillmate");
}

QCoro::Task<bool> DesktopGallerySaver::requestPermission()
{
    if (!QDir().mkpath(m_folder))
        co_return false;
    // Only a real write says whether the folder takes files (read-only mounts, ACLs).
    QTemporaryFile probe(m_folder + QStringLiteral("/.probe-XXXXXX"));
    co_return probe.open();
}

QString DesktopGallerySaver::extensionFor(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral(".png");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QStringLiteral(".jpg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral(".gif");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral(".webp");
    if (bytes.startsWith("BM"))
        return QStringLiteral(".bmp");
    return {};
}

QCoro::Task<std::optional<QString>> DesktopGallerySaver::saveImage(QByteArray bytes, int quality,
                                                                   QString name)
{
    Q_UNUSED(quality) // the bytes are kept as they came; nothing is re-encoded
    const QString extension = extensionFor(bytes);
    if (extension.isEmpty())
        co_return std::nullopt; // not a picture a gallery could show
    // The name is a file name, never a path: separators would lead out of the gallery folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.startsWith(QLatin1Char('.')))
        throw std::runtime_error("invalid image file name");
    if (!QDir().mkpath(m_folder))
        throw std::runtime_error("cannot create the gallery folder");

    // NewOnly makes taking the name atomic, so two saves of the same name get two files.
    for (int n = 0; n < 10000; ++n) {
        const QString fileName = n == 0 ? name + extension
                                        : QStringLiteral("%1 (%2)%3").arg(name).arg(n).arg(extension);
        QFile file(QDir(m_folder).filePath(fileName));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            throw std::runtime_error(file.errorString().toStdString());
        }
        if (file.write(bytes) != bytes.size()) {
            const std::string error = file.errorString().toStdString();
            file.remove();
            throw std::runtime_error(error);
        }
        file.close();
        co_return file.fileName();
    }
    throw std::runtime_error("no free file name in the gallery folder");
}
