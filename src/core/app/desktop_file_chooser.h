#pragma once

#include <QString>

// Save and open dialogs through the desktop's own file chooser. Qt asks the XDG desktop portal
// for it only inside a sandbox; elsewhere the portal theme has to be named. It wraps the
// desktop's usual theme (look unchanged) and keeps Qt's dialog when no portal answers.
namespace DesktopFileChooser {
/// The platform theme plugin that talks to the portal, in `pluginsDir`/platformthemes/.
QString portalThemePlugin(const QString &pluginsDir);
/// Before the application object exists: names the portal theme when the user named none and
/// its plugin is installed under `pluginsDir` (Qt's plugin folder when empty). True when named.
bool preferPortal(const QString &pluginsDir = {});
} // namespace DesktopFileChooser
