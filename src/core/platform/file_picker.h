#pragma once

#include "base/platform_slot.h"

#include <QStringList>

#include <qcorotask.h>

#include <optional>

// The platform's file dialog. Gives the picked file's path and size; the caller decides
// whether to read the content (so a huge file is never read into memory).
class FilePicker
{
    QM_PLATFORM_INSTANCE(FilePicker)
public:
    struct Picked
    {
        QString path;
        qint64 size = 0;
    };
    virtual ~FilePicker() = default;
    /// nullopt when the user cancelled. `extensions` without dots, in the order offered.
    virtual QCoro::Task<std::optional<Picked>> pickFile(QStringList extensions) = 0;
};
