#pragma once

#include <QObject>

class QSystemTrayIcon;

// The tray icon with "New conversation", "Show" and "Quit", where the desktop has a tray.
//
// QtWidgets' QSystemTrayIcon, so the program runs a QApplication. Qt.labs.platform's
// SystemTrayIcon would not spare that: on Linux, without a StatusNotifier host, it falls back to
// this very class and then needs a QApplication too. Measured with QUILLMATE_EXIT_AFTER_FIRST_FRAME
// (offscreen, six interleaved starts each on a busy 2-core machine), QApplication against the
// former QGuiApplication showed no start-up difference beyond the noise (about 1.7 s both).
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
