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
    /// A path to write a new file to, suggested as `suggestedName`; nullopt when the user
    /// cancelled (or the platform has no save dialog).
    virtual QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName, QStringList extensions)
    {
        Q_UNUSED(suggestedName);
        Q_UNUSED(extensions);
        co_return std::nullopt;
    }
};
