#include "tray_start.h"

#include "base/logging.h"
#include "platform/loadable_module.h"
#include "platform/system_tray.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>

bool TrayStart::wanted(const QStringList &arguments)
{
    const SettingsLoadResult loaded = loadSettings(arguments);
    return loaded.settings && loaded.settings->closeToTray;
}

QGuiApplication *TrayStart::createApplication(const QString &moduleDirectory, int &argc, char **argv)
{
    QString error;
    const auto create = reinterpret_cast<LoadableModule::CreateTrayApplication>(LoadableModule::resolve(
        moduleDirectory, LoadableModule::kTray, "quillmate_create_tray_application", &error));
    if (!create) {
        // No logging yet without an application object: say it on stderr, as Qt would.
        std::fprintf(stderr, "quillmate: the tray is not available: %s\n", qPrintable(error));
        return nullptr;
    }
    return create(&argc, argv);
}

bool TrayStart::showIcon(bool wanted, const QString &moduleDirectory, QObject *parent)
{
    if (!wanted) {
        SystemTray::setState(SystemTray::State::NotStarted);
        return false;
    }
    SystemTray::setState(SystemTray::State::Missing);
    // The icon's menu is made of widgets: only under the module's QApplication.
    if (!QCoreApplication::instance() || !QCoreApplication::instance()->inherits("QApplication"))
        return false;
    QString error;
    const auto create = reinterpret_cast<LoadableModule::CreateTrayIcon>(LoadableModule::resolve(
        moduleDirectory, LoadableModule::kTray, "quillmate_create_tray_icon", &error));
    if (!create) {
        qCWarning(lcApp).noquote() << QStringLiteral("The tray is not available: ") + error;
        return false;
    }
    // The module says whether the desktop shows it.
    return create(parent) != nullptr;
}
