/*
 * Picks Qt's platform theme through the environment, which Qt reads while the application object
 * is built, so a later call changes nothing.
 */
#include "desktop_file_chooser.h"

#include <QFileInfo>
#include <QLibraryInfo>

namespace DesktopFileChooser {

QString portalThemePlugin(const QString &pluginsDir)
{
    return pluginsDir + QStringLiteral("/platformthemes/libqxdgdesktopportal.so");
}

bool preferPortal(const QString &pluginsDir)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"))
        return false; // the user's (or the desktop's) choice stands
    const QString dir = pluginsDir.isEmpty() ? QLibraryInfo::path(QLibraryInfo::PluginsPath) : pluginsDir;
    // Without the plugin file the variable stays unset and Qt picks its usual theme.
    if (!QFileInfo::exists(portalThemePlugin(dir)))
        return false;
    qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
    return true;
}

} // namespace DesktopFileChooser
