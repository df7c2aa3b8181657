#pragma once

// The pictures of the messages as seen from QML.

#include "message_image_provider.h"

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// MessageImages.source(key) gives the address a bubble's Image shows; the first use installs the
// "message" image provider on that engine, so the address always has a provider behind it.
class MessageImageSource : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MessageImages)
    QML_SINGLETON
public:
    // No default constructor: with one, Qt 6.4 would make the singleton without create().
    explicit MessageImageSource(QQmlEngine *engine)
    {
        const QString name = QString::fromLatin1(MessageImageProvider::kName);
        if (!engine->imageProvider(name))
            engine->addImageProvider(name, new MessageImageProvider);
    }
    static MessageImageSource *create(QQmlEngine *engine, QJSEngine *) { return new MessageImageSource(engine); }

    /// "image://message/<key>", or "" for a message without a picture.
    Q_INVOKABLE QString source(const QString &key) const
    {
        return key.isEmpty() ? QString() : QStringLiteral("image://message/") + key;
    }
    /// False when the picture of `key` is plainly no picture (not base64, no known format, no
    /// such key): the bubble then says so without asking the Image, which would print a warning
    /// for every picture it cannot load.
    Q_INVOKABLE bool readable(const QString &key) const
    {
        const std::optional<QByteArray> base64 = MessageImages::find(key);
        return base64 && MessageImageDecoding::looksReadable(*base64);
    }
};
