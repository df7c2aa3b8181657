/*
 * Binds desktop-wide shortcuts by asynchronous D-Bus calls to the portal and reports the outcome
 * through signals. The constructor probes for the interface; success sets m_available and opens a
 * session. Shortcuts registered before the session exists wait in m_waiting, and sessionCreated()
 * binds them or reports each as failed. bind() sends a shortcut, shortcutsBound() receives the
 * outcome, and shortcutActivated() passes on key presses that belong to this session.
 */
#include "portal_global_shortcuts.h"

#include "base/logging.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>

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

// Writes one (sa{sv}) structure. The order, id and then properties, is part of the wire type and
// must match the reading operator below.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// The reading counterpart, used by qdbus_cast in shortcutsBound(); a list of entries is read by
// applying it to each element.
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}
} // namespace

// The macros specialise a Qt template, so they must stand outside the anonymous namespace, at
// global scope.
Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcuts)

PortalGlobalShortcuts::PortalGlobalShortcuts(QObject *parent) : GlobalShortcuts(parent)
{
    // QtDBus can marshal a custom type inside a QVariant only once it is registered, so both the
    // entry and the list are registered before bind() can send them.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus m_available stays false, and registerShortcut() answers each request
    // with registrationFailed().
    if (!bus.isConnected())
        return;
    // Asked without waiting: a desktop without the portal answers with an error, and the
    // settings row stays hidden.
    QDBusMessage probe = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
    // The version number itself is never looked at: a reply without an error is enough to show
    // that the interface exists.
    probe << kInterface << QStringLiteral("version");
    // The probe gives up after 5000 ms, which arrives as an error reply like any other. The
    // watcher is a child of this object, so it cannot outlive it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(probe, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            qCDebug(lcPlatform).noquote() << "No global shortcuts on this desktop:" << reply.error().message();
            return;
        }
        // Set before the signal, so a slot that reacts by calling registerShortcut() is not turned
        // away.
        m_available = true;
        Q_EMIT availableChanged();
        // A shortcut bound in an earlier run works again once this run has its session.
        createSession();
    });
}

QString PortalGlobalShortcuts::nextToken()
{
    // Pre-increment makes the first token quillmate1, the next quillmate2. A token becomes part of
    // an object path, so it may hold only letters, digits and underscores, and each request needs
    // its own.
    return QStringLiteral("quillmate%1").arg(++m_tokens);
}

// `slot` must be a SLOT() string naming a slot that takes (uint, QVariantMap), the arguments of
// the Response signal.
void PortalGlobalShortcuts::expectResponse(const QString &token, const char *slot)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // ":1.42" answers on .../request/1_42/TOKEN.
    QString sender = bus.baseService().mid(1);
    // A dot is not allowed in an object path. For the bus name :1.42 and the token quillmate1 the
    // path ends in /request/1_42/quillmate1.
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus.connect(kService, path, kRequestInterface, QStringLiteral("Response"), this, slot);
}

void PortalGlobalShortcuts::createSession()
{
    // Both the constructor's probe and registerShortcut() can arrive here; the guard keeps them
    // from opening a second session while one is pending or already open.
    if (m_creatingSession || !m_session.isEmpty())
        return;
    m_creatingSession = true;
    const QString token = nextToken();
    expectResponse(token, SLOT(sessionCreated(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CreateSession"));
    call << QVariantMap { { QStringLiteral("handle_token"), token },
                          { QStringLiteral("session_handle_token"), nextToken() } };
    // The direct reply is not watched; the outcome reaches sessionCreated() through the
    // subscription made above.
    QDBusConnection::sessionBus().asyncCall(call);
}

void PortalGlobalShortcuts::sessionCreated(uint response, const QVariantMap &results)
{
    // Cleared on refusal as well as on success, so that a later registerShortcut() can try for a
    // session again.
    m_creatingSession = false;
    if (response != 0) {
        qCDebug(lcPlatform) << "The global-shortcuts session was refused:" << response;
        // One signal for each waiting shortcut, so every caller that was put off gets its answer.
        for (qsizetype i = 0; i < m_waiting.size(); ++i)
            Q_EMIT registrationFailed(tr("The desktop refused global shortcuts."));
        m_waiting.clear();
        return;
    }
    // The handle is read as a string first; if that yields nothing, the same entry is tried as a
    // D-Bus object path.
    m_session = results.value(QStringLiteral("session_handle")).toString();
    if (m_session.isEmpty())
        m_session = results.value(QStringLiteral("session_handle")).value<QDBusObjectPath>().path();
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                                          SLOT(shortcutActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // The list is emptied before the loop, so each waiting shortcut is bound once and the loop
    // runs over a list nothing else changes.
    const QList<Binding> waiting = std::exchange(m_waiting, {});
    for (const Binding &binding : waiting)
        bind(binding);
}

void PortalGlobalShortcuts::registerShortcut(const QString &id, const QString &description,
                                                     const QString &preferredTrigger)
{
    if (!m_available) {
        Q_EMIT registrationFailed(tr("This desktop offers no global shortcuts."));
        return;
    }
    const Binding binding { id, description, preferredTrigger };
    // Without a session the request is queued first and the session asked for second; if one is
    // already being created, createSession() returns at once and the queue waits for it.
    if (m_session.isEmpty()) {
        m_waiting << binding;
        createSession();
        return;
    }
    bind(binding);
}

void PortalGlobalShortcuts::bind(const Binding &binding)
{
    const QString token = nextToken();
    expectResponse(token, SLOT(shortcutsBound(uint, QVariantMap)));
    m_bindingId = binding.id;
    // The trigger is only a preference and is left out when empty; the one actually assigned comes
    // back in the response.
    QVariantMap properties { { QStringLiteral("description"), binding.description } };
    if (!binding.preferredTrigger.isEmpty())
        properties.insert(QStringLiteral("preferred_trigger"), binding.preferredTrigger);
    const PortalShortcuts shortcuts { { binding.id, properties } };
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("BindShortcuts"));
    // The arguments must follow the portal's signature oa(sa{sv})sa{sv}: session, shortcuts,
    // parent window, options. Wrapping m_session in QDBusObjectPath sends it as type o; a bare
    // QString would go out as s and not match.
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap { { QStringLiteral("handle_token"), token } };
    QDBusConnection::sessionBus().asyncCall(call);
}

void PortalGlobalShortcuts::shortcutsBound(uint response, const QVariantMap &results)
{
    // 1: the user cancelled the desktop's dialog; 2: anything else.
    if (response != 0) {
        Q_EMIT registrationFailed(response == 1 ? tr("No shortcut was set.")
                                                     : tr("The desktop could not set the shortcut."));
        return;
    }
    QString trigger;
    // QtDBus leaves a nested list inside a variant map undecoded as a QDBusArgument, so it has to
    // be cast to the registered type here.
    const auto shortcuts = qdbus_cast<PortalShortcuts>(results.value(QStringLiteral("shortcuts")).value<QDBusArgument>());
    for (const PortalShortcut &shortcut : shortcuts) {
        if (shortcut.id == m_bindingId)
            trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    }
    // The trigger text is empty when the response does not list the shortcut or gives no
    // description for it.
    Q_EMIT registered(m_bindingId, trigger);
}

void PortalGlobalShortcuts::shortcutActivated(const QDBusObjectPath &session, const QString &id, qulonglong,
                                              const QVariantMap &)
{
    // The signal is subscribed for the portal as a whole, so the session path decides whether an
    // activation is meant for this object.
    if (session.path() == m_session)
        Q_EMIT activated(id);
}
