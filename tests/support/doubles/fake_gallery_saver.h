#pragma once

#include "platform/gallery_saver.h"

#include <QList>

// Test double: answers as scripted and remembers every save.
class FakeGallerySaver : public GallerySaver
{
public:
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<std::optional<QString>> saveImage(QByteArray bytes, int quality, QString name) override;

    struct Save
    {
        QByteArray bytes;
        int quality = 0;
        QString name;
    };

    bool permission = true;           // what requestPermission answers
    std::optional<QString> result = QStringLiteral("/gallery/image.png"); // what saveImage answers
    QString throwText;                // when set, saveImage throws this
    int permissionRequests = 0;
    QList<Save> saves;
};
