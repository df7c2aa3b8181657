/*
 * Decides what closing the managed window means and how it comes back. attach() puts an event
 * filter on the window; at a close the filter combines the tray flag with the settings in force,
 * then either hides the window or lets the close go on. Until a window is attached, bringToFront()
 * does nothing.
 */
#include "window_presence.h"

#include "base/logging.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

WindowPresence::WindowPresence(QObject *parent)
    : QObject(parent)
{
}

WindowPresence *WindowPresence::instance()
{
    // Made on the first call and owned by the application object, which must exist by then to
    // become the parent.
    static auto *presence = new WindowPresence(QCoreApplication::instance());
    return presence;
}

void WindowPresence::attach(QWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool WindowPresence::closeToTray() const
{
    return m_trayShown && Settings::current().closeToTray;
}

void WindowPresence::bringToFront()
{
    if (!m_window)
        return;
    // Only the minimised bit is cleared, so a window that was maximised before comes back
    // maximised.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void WindowPresence::requestNewConversation()
{
    bringToFront();
    Q_EMIT newConversationRequested();
}

bool WindowPresence::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        const bool toTray = closeToTray();
        // Decided at each close, as the setting may have changed since the start.
        QGuiApplication::setQuitOnLastWindowClosed(!toTray);
        if (toTray) {
            qCDebug(lcApp) << "window closed: staying in the tray";
            // The ignored event tells its sender that the close was refused, and returning true
            // keeps it from the window's own handler.
            event->ignore();
            m_window->hide();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
