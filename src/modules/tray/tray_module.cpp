// The tray module: QtWidgets' QSystemTrayIcon and the QApplication it needs, loaded only by a
// start with close-to-tray on.
#include "tray_icon.h"

#include <QApplication>

extern "C" Q_DECL_EXPORT QGuiApplication *quillmate_create_tray_application(int *argc, char **argv)
{
    return new QApplication(*argc, argv);
}

extern "C" Q_DECL_EXPORT QObject *quillmate_create_tray_icon(QObject *parent)
{
    return TrayIcon::createIfAvailable(parent);
}
