/*
 * Puts an icon in the desktop's tray and turns a click on it, or on its menu, into a call on the
 * shared WindowPresence or into quitting. The tray check comes first and its outcome is published
 * through SystemTray either way, so an icon is built only where it can be shown.
 */
#include "tray_icon.h"

#include "app/window_presence.h"
#include "platform/system_tray.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

TrayIcon *TrayIcon::createIfAvailable(QObject *parent)
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    // The settings sheet offers close-to-tray only where it can work.
    SystemTray::setState(available ? SystemTray::State::Shown : SystemTray::State::Missing);
    if (!available)
        return nullptr;
    return new TrayIcon(parent);
}

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent)
{
    // The installed theme icon; the logo in the resources for a build that is not installed.
    const QIcon icon = QIcon::fromTheme(QStringLiteral("quillmate"),
                                        QIcon(QStringLiteral(":/assets/logo.png")));
    m_icon = new QSystemTrayIcon(icon, this);
    m_icon->setToolTip(QStringLiteral("Quillmate"));

    auto *menu = new QMenu;
    // QSystemTrayIcon does not own its context menu, and a QMenu takes only a widget as parent, so
    // the menu's deletion is tied to this object's end.
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    WindowPresence *presence = WindowPresence::instance();
    connect(menu->addAction(tr("New conversation")), &QAction::triggered, presence,
            &WindowPresence::requestNewConversation);
    connect(menu->addAction(tr("Show")), &QAction::triggered, presence, &WindowPresence::bringToFront);
    menu->addSeparator();
    // Queued, so that quitting starts from the event loop, after the menu has finished handling
    // the click.
    connect(menu->addAction(tr("Quit")), &QAction::triggered, qApp, &QCoreApplication::quit,
            Qt::QueuedConnection);
    m_icon->setContextMenu(menu);
    connect(m_icon, &QSystemTrayIcon::activated, presence, [presence](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger)
            presence->bringToFront();
    });
    m_icon->show();
}
