#pragma once

// The app's glyphs as seen from QML.

#include "asset_image_provider.h"
#include "icon_provider.h"

#include <QColor>
#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// Icons.source(name, color, crossed) gives the address an Icon's Image shows, Icons.asset(file)
// that of a picture of the app's resources; the first use installs the "icon" and "asset" image
// providers on that engine.
class IconSource : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Icons)
    QML_SINGLETON
public:
    // No default constructor: with one, Qt 6.4 would make the singleton without create().
    explicit IconSource(QQmlEngine *engine)
    {
        const QString name = QString::fromLatin1(IconProvider::kName);
        if (!engine->imageProvider(name))
            engine->addImageProvider(name, new IconProvider);
        const QString assets = QString::fromLatin1(AssetImageProvider::kName);
        if (!engine->imageProvider(assets))
            engine->addImageProvider(assets, new AssetImageProvider);
    }
    static IconSource *create(QQmlEngine *engine, QJSEngine *) { return new IconSource(engine); }

    /// "image://icon/<name>?color=...", or "" for no name.
    Q_INVOKABLE QString source(const QString &name, const QColor &color, bool crossed) const
    {
        return IconProvider::address(name, color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb),
                                     crossed);
    }
    /// "image://asset/<file>" for ":/assets/<file>".
    Q_INVOKABLE QString asset(const QString &file) const { return QStringLiteral("image://asset/") + file; }
};
