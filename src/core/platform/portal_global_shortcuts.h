#pragma once

#include "platform/global_shortcuts.h"

// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts on the
// session bus).
class PortalGlobalShortcuts : public GlobalShortcuts
{
    Q_OBJECT
public:
    explicit PortalGlobalShortcuts(QObject *parent = nullptr);
    ~PortalGlobalShortcuts() override;

    bool isAvailable() const override;
    void registerShortcut(const QString &id, const QString &description, const QString &preferredTrigger) override;

private:
    // The conversation with the portal over D-Bus; only its source file sees QtDBus.
    class Portal;
    Portal *m_portal = nullptr;
};
