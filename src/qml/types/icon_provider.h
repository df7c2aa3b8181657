#pragma once

#include <QQuickImageProvider>

// "image://icon/<name>?color=<#rrggbb>&crossed=1": one of the app's glyphs (Material icon paths
// on a 24x24 grid), filled in the colour given and drawn by Qt's SVG image plugin at the size asked
// for. Qt Quick caches each address once, so every bubble's copy button shares one small image;
// drawing each icon in its own Canvas made scrolling a long conversation slow.
class IconProvider : public QQuickImageProvider
{
public:
    static constexpr const char *kName = "icon";

    IconProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    /// The SVG path data of the glyph `name`, or null for an unknown name.
    static const char *pathData(const QString &name);
    /// The address of a glyph: what an Image's source is set to.
    static QString address(const QString &name, const QString &color, bool crossed);
};
