#pragma once

#include "base/platform_slot.h"

#include <QUrl>

#include <qcorotask.h>

// Opens URLs in the system browser (a separate application).
class UrlLauncher
{
    QM_PLATFORM_INSTANCE(UrlLauncher)
public:
    virtual ~UrlLauncher() = default;
    /// True when the page was opened; false otherwise. May throw std::runtime_error.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
    /// True when some application can open the URL.
    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
};
