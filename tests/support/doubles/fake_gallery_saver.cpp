/*
 * Answers from the public fields; a save is recorded before the scripted throw, so a failed
 * attempt still shows in saves.
 */
#include "fake_gallery_saver.h"

#include <stdexcept>

QCoro::Task<bool> FakeGallerySaver::requestPermission()
{
    ++permissionRequests;
    co_return permission;
}

QCoro::Task<std::optional<QString>> FakeGallerySaver::saveImage(QByteArray bytes, int quality, QString name)
{
    saves.append({ bytes, quality, name });
    if (!throwText.isEmpty())
        throw std::runtime_error(throwText.toStdString());
    co_return result;
}
