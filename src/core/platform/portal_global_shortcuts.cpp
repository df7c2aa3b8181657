#include "portal_global_shortcuts.h"

#include "base/logging.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}
} // namespace

Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcuts)

// Every call of the portal answers later, by a Response signal on a request object whose path
// follows from the caller's bus name and a token of its own choosing: the signal is subscribed
// before the call, so an early answer is not missed.
class PortalGlobalShortcuts::Portal : public QObject
{
    Q_OBJECT
public:
    explicit Portal(PortalGlobalShortcuts *owner);

    bool available = false;
    void registerShortcut(const QString &id, const QString &description, const QString &preferredTrigger);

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

    PortalGlobalShortcuts *m_owner;
    bool m_creatingSession = false;
    QString m_session; // the session's object path, once created
    QList<Binding> m_waiting; // asked for before the session existed
    QString m_bindingId; // the shortcut a BindShortcuts now pending is for
    int m_tokens = 0;
};

PortalGlobalShortcuts::PortalGlobalShortcuts(QObject *parent) : GlobalShortcuts(parent), m_portal(new Portal(this)) { }

PortalGlobalShortcuts::~PortalGlobalShortcuts() = default;

bool PortalGlobalShortcuts::isAvailable() const
{
    return m_portal->available;
}

void PortalGlobalShortcuts::registerShortcut(const QString &id, const QString &description,
                                             const QString &preferredTrigger)
{
    m_portal->registerShortcut(id, description, preferredTrigger);
}

PortalGlobalShortcuts::Portal::Portal(PortalGlobalShortcuts *owner) : QObject(owner), m_owner(owner)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Asked without waiting: a desktop without the portal answers with an error, and the
    // settings row stays hidden.
    QDBusMessage probe = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
    probe << kInterface << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(probe, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            qCDebug(lcPlatform).noquote() << "No global shortcuts on this desktop:" << reply.error().message();
            return;
        }
        available = true;
        Q_EMIT m_owner->availableChanged();
        // A shortcut bound in an earlier run works again once this run has its session.
        createSession();
    });
}

QString PortalGlobalShortcuts::Portal::nextToken()
{
    return QStringLiteral("quillmate%1").arg(++m_tokens);
}

void PortalGlobalShortcuts::Portal::expectResponse(const QString &token, const char *slot)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // ":1.42" answers on .../request/1_42/TOKEN.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus.connect(kService, path, kRequestInterface, QStringLiteral("Response"), this, slot);
}

void PortalGlobalShortcuts::Portal::createSession()
{
    if (m_creatingSession || !m_session.isEmpty())
        return;
    m_creatingSession = true;
    const QString token = nextToken();
    expectResponse(token, SLOT(sessionCreated(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CreateSession"));
    call << QVariantMap { { QStringLiteral("handle_token"), token },
                          { QStringLiteral("session_handle_token"), nextToken() } };
    QDBusConnection::sessionBus().asyncCall(call);
}

void PortalGlobalShortcuts::Portal::sessionCreated(uint response, const QVariantMap &results)
{
    m_creatingSession = false;
    if (response != 0) {
        qCDebug(lcPlatform) << "The global-shortcuts session was refused:" << response;
        for (qsizetype i = 0; i < m_waiting.size(); ++i)
            Q_EMIT m_owner->registrationFailed(PortalGlobalShortcuts::tr("The desktop refused global shortcuts."));
        m_waiting.clear();
        return;
    }
    m_session = results.value(QStringLiteral("session_handle")).toString();
    if (m_session.isEmpty())
        m_session = results.value(QStringLiteral("session_handle")).value<QDBusObjectPath>().path();
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                                          SLOT(shortcutActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    const QList<Binding> waiting = std::exchange(m_waiting, {});
    for (const Binding &binding : waiting)
        bind(binding);
}

void PortalGlobalShortcuts::Portal::registerShortcut(const QString &id, const QString &description,
                                                     const QString &preferredTrigger)
{
    if (!available) {
        Q_EMIT m_owner->registrationFailed(PortalGlobalShortcuts::tr("This desktop offers no global shortcuts."));
        return;
    }
    const Binding binding { id, description, preferredTrigger };
    if (m_session.isEmpty()) {
        m_waiting << binding;
        createSession();
        return;
    }
    bind(binding);
}

void PortalGlobalShortcuts::Portal::bind(const Binding &binding)
{
    const QString token = nextToken();
    expectResponse(token, SLOT(shortcutsBound(uint, QVariantMap)));
    m_bindingId = binding.id;
    QVariantMap properties { { QStringLiteral("description"), binding.description } };
    if (!binding.preferredTrigger.isEmpty())
        properties.insert(QStringLiteral("preferred_trigger"), binding.preferredTrigger);
    const PortalShortcuts shortcuts { { binding.id, properties } };
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap { { QStringLiteral("handle_token"), token } };
    QDBusConnection::sessionBus().asyncCall(call);
}

void PortalGlobalShortcuts::Portal::shortcutsBound(uint response, const QVariantMap &results)
{
    // 1: the user cancelled the desktop's dialog; 2: anything else.
    if (response != 0) {
        Q_EMIT m_owner->registrationFailed(response == 1 ? PortalGlobalShortcuts::tr("No shortcut was set.")
                                                     : PortalGlobalShortcuts::tr("The desktop could not set the shortcut."));
        return;
    }
    QString trigger;
    const auto shortcuts = qdbus_cast<PortalShortcuts>(results.value(QStringLiteral("shortcuts")).value<QDBusArgument>());
    for (const PortalShortcut &shortcut : shortcuts) {
        if (shortcut.id == m_bindingId)
            trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    }
    Q_EMIT m_owner->registered(m_bindingId, trigger);
}

void PortalGlobalShortcuts::Portal::shortcutActivated(const QDBusObjectPath &session, const QString &id, qulonglong,
                                              const QVariantMap &)
{
    if (session.path() == m_session)
        Q_EMIT m_owner->activated(id);
}

#include "portal_global_shortcuts.moc"
