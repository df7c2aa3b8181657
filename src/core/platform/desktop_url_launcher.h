#pragma once

#include "platform/url_launcher.h"

// Opens URLs with the desktop's own handler (QDesktopServices: xdg-open on Linux).
class DesktopUrlLauncher : public UrlLauncher
{
public:
    QCoro::Task<bool> launch(QUrl url) override;
    /// http(s) and file URLs count as openable when the desktop has any opener; other schemes
    /// only when a handler is registered for them (xdg-mime on Linux).
    QCoro::Task<bool> canLaunch(QUrl url) override;
};
