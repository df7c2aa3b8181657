#pragma once

#include <QObject>

class QSystemTrayIcon;

// The tray icon with "New conversation", "Show" and "Quit", where the desktop has a tray.
//
// QtWidgets' QSystemTrayIcon, so a start with a tray runs a QApplication. Qt.labs.platform's
// SystemTrayIcon would not spare that: on Linux, without a StatusNotifier host, it falls back to
// this very class and then needs a QApplication too. Widgets add libraries to the start, so
// this class lives in the tray module, which only a start with close-to-tray on loads.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    /// A tray icon when the desktop has a tray; nullptr otherwise (closing then always quits).
    static TrayIcon *createIfAvailable(QObject *parent);

private:
    explicit TrayIcon(QObject *parent);
    QSystemTrayIcon *m_icon = nullptr;
};
