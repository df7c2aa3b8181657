#pragma once

#include <QFileInfo>
#include <QImageReader>
#include <QQuickImageProvider>

// "image://asset/<file>": a picture of the app's own resources (":/assets/<file>"), read as the
// format its name says and scaled to the size asked for. Qt Quick's own loader lets the reader ask
// every image plugin on the system about the file first, which loads them all (and the SVG
// library) for the sign-in screen's logo.
class AssetImageProvider : public QQuickImageProvider
{
public:
    static constexpr const char *kName = "asset";

    AssetImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) { }

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        QImage image;
        // Only plain names: nothing outside the resources' assets folder.
        if (!id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.startsWith(QLatin1Char('.'))) {
            const QString path = QStringLiteral(":/assets/") + id;
            QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
            reader.setAutoDetectImageFormat(false); // the built-in reader of that format only
            const QSize natural = reader.size();
            if (natural.isValid() && (requestedSize.width() > 0 || requestedSize.height() > 0)) {
                // A side left at 0 follows the picture's proportions.
                QSize box = requestedSize;
                if (box.width() <= 0)
                    box.setWidth(natural.width() * box.height() / natural.height());
                if (box.height() <= 0)
                    box.setHeight(natural.height() * box.width() / natural.width());
                reader.setScaledSize(natural.scaled(box, Qt::KeepAspectRatio));
            }
            image = reader.read();
        }
        if (size)
            *size = image.size();
        return image;
    }
};
