#pragma once

#include "platform/platform_slot.h"

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

// Saves pictures into the user's gallery (on the desktop: Pictures/Quillmate).
class GallerySaver
{
    QM_PLATFORM_INSTANCE(GallerySaver)
public:
    virtual ~GallerySaver() = default;
    /// True when the gallery folder can be created and written.
    virtual QCoro::Task<bool> requestPermission() = 0;
    /// Saves the bytes under a new name (never overwriting); returns the file's path. Throws on failure.
    virtual QCoro::Task<QString> saveImage(QByteArray bytes) = 0;
};
