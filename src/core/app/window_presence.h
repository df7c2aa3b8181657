#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

// Where the main window is when the user is not looking at it: closing it either quits (the
// default) or, with close-to-tray on and a tray icon to come back through, only hides it. Any
// later start of the program, the tray's "Show" or "New conversation" bring it to the front.
class WindowPresence : public QObject
{
    Q_OBJECT
public:
    static WindowPresence *instance();

    /// The window to manage; filters its close events.
    void attach(QWindow *window);
    QWindow *window() const { return m_window; }

    /// Whether a tray icon is shown: without one, a hidden window could not come back.
    void setTrayShown(bool shown) { m_trayShown = shown; }
    /// Whether a close only hides: the close-to-tray setting in force now (the settings sheet
    /// may flip it) and a tray icon to come back through.
    bool closeToTray() const;

    /// Shows the window, restores it from minimised, raises it and asks for the focus.
    void bringToFront();
    /// Brings the window to the front and asks the chat screen to start a new conversation at
    /// once, as Ctrl+N does (the current one stays in the drawer).
    void requestNewConversation();

Q_SIGNALS:
    void newConversationRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowPresence(QObject *parent = nullptr);
    QPointer<QWindow> m_window;
    bool m_trayShown = false;
};
