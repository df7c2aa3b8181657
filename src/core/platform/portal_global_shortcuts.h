#pragma once

#include "platform/global_shortcuts.h"

#include <QList>
#include <QVariantMap>
// Through the Qt include root: the core is not compiled with QtDBus's own include folder.
#include <QtDBus/QDBusObjectPath>

// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts on the
// session bus). Every call of the portal answers later, by a Response signal on a request object
// whose path follows from the caller's bus name and a token of its own choosing: the signal is
// subscribed before the call, so an early answer is not missed.
class PortalGlobalShortcuts : public GlobalShortcuts
{
    Q_OBJECT
public:
    explicit PortalGlobalShortcuts(QObject *parent = nullptr);

    bool isAvailable() const override { return m_available; }
    void registerShortcut(const QString &id, const QString &description, const QString &preferredTrigger) override;

private Q_SLOTS:
    void sessionCreated(uint response, const QVariantMap &results);
    void shortcutsBound(uint response, const QVariantMap &results);
    void shortcutActivated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp,
                           const QVariantMap &options);

private:
    struct Binding
    {
        QString id;
        QString description;
        QString preferredTrigger;
    };
    /// Subscribes `slot` to the Response of the request `token` names.
    void expectResponse(const QString &token, const char *slot);
    QString nextToken();
    void createSession();
    void bind(const Binding &binding);

    bool m_available = false;
    bool m_creatingSession = false;
    QString m_session; // the session's object path, once created
    QList<Binding> m_waiting; // asked for before the session existed
    QString m_bindingId; // the shortcut a BindShortcuts now pending is for
    int m_tokens = 0;
};
