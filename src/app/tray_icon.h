#pragma once

#include <QObject>

class QSystemTrayIcon;

// The tray icon with "New conversation", "Show" and "Quit", where the desktop has a tray.
//
// QtWidgets' QSystemTrayIcon, so the program runs a QApplication. Qt.labs.platform's
// SystemTrayIcon would not spare that: on Linux, without a StatusNotifier host, it falls back to
// this very class and then needs a QApplication too. Measured with QUILLMATE_EXIT_AFTER_FIRST_FRAME
// (offscreen, 2 cores), QApplication over QGuiApplication costs a few milliseconds at start.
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
