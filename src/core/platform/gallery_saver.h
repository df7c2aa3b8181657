#pragma once

#include "base/platform_slot.h"

#include <QByteArray>
#include <QString>

#include <qcorotask.h>

#include <optional>

// Saves pictures into the user's gallery (on the desktop: Pictures/Quillmate).
class GallerySaver
{
    QM_PLATFORM_INSTANCE(GallerySaver)
public:
    virtual ~GallerySaver() = default;
    /// True when the gallery folder can be created and written.
    virtual QCoro::Task<bool> requestPermission() = 0;
    /// Saves the bytes as a new file named after `name` plus the extension their format calls
    /// for, never overwriting. `quality` (1..100) applies when the saver has to re-encode.
    /// Answers the file's path, or nullopt when nothing was saved. Throws on failure.
    virtual QCoro::Task<std::optional<QString>> saveImage(QByteArray bytes, int quality, QString name) = 0;
};
