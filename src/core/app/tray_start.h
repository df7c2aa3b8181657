#pragma once

#include <QStringList>

class QGuiApplication;
class QObject;

// The tray is decided at start: only a start with close-to-tray on loads the tray module (and
// with it Qt Widgets and a QApplication); any other start runs a QGuiApplication and never maps
// the Widgets library. Turning the setting on later takes effect at the next start.
class TrayStart
{
public:
    /// Whether the settings this start will run with (options, environment, quillmate.conf)
    /// have close-to-tray on. Read before the application object exists; false when the
    /// settings do not load (the start then reports why).
    static bool wanted(const QStringList &arguments);
    /// A QApplication made by the tray module in `moduleDirectory`; nullptr when the module
    /// cannot be loaded (the start then runs without a tray).
    static QGuiApplication *createApplication(const QString &moduleDirectory, int &argc, char **argv);
    /// Shows the tray icon, once the window is up. False, with the settings sheet told why, when
    /// the start did not want a tray, the module is missing or the desktop has no tray.
    static bool showIcon(bool wanted, const QString &moduleDirectory, QObject *parent);
};
