// The tray of the real Quillmate window on an X display. A desktop's tray is a StatusNotifier
// host on the session bus; this test is that host (a small org.kde.StatusNotifierWatcher), so
// Quillmate's tray icon registers with it and its menu can be read and clicked over D-Bus, as a
// panel would. The window is closed as a window manager closes it (WM_DELETE_WINDOW). The tray
// is there only for a start with close-to-tray on; any other start leaves Qt Widgets unloaded.
//
// It needs what scripts/headless.sh provides: an X display (Xvfb) and a private D-Bus session
// (the well-known watcher name must be free), so it refuses to run outside that private desktop.
#include "quillmate_window.h"
#include "run_program.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "qml_warning_lines.h"
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <functional>
#include <memory>

#ifndef QUILLMATE_BIN
#error "QUILLMATE_BIN must name the quillmate executable"
#endif

// The host side of the StatusNotifier protocol: it only takes registrations.
class FakeTrayHost : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // An item may give its object path instead of its bus name: the sender is the name.
        m_items << (service.startsWith(QLatin1Char('/')) ? message.service() : service);
        Q_EMIT StatusNotifierItemRegistered(m_items.last());
    }
    void RegisterStatusNotifierHost(const QString &) { }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

namespace {
int runTool(const QStringList &args, int timeoutMs, QByteArray *out = nullptr)
{
    return runProgram(QStringLiteral("xdotool"), args, timeoutMs, out);
}

// The window once it has stayed the same for a second: at start Qt may replace the first native
// window it maps, and a close sent to that one would go nowhere.
quint32 settledWindow()
{
    quint32 last = 0;
    QElapsedTimer same;
    QElapsedTimer overall;
    overall.start();
    while (overall.elapsed() < 20000) {
        const quint32 now = visibleQuillmateWindow();
        if (now != last) {
            last = now;
            same.start();
        } else if (now && same.elapsed() >= 1000) {
            return now;
        }
        QTest::qWait(100);
    }
    return 0;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return a;
}

// What a window manager sends when the user clicks the window's close button.
bool sendClose(quint32 window)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    // A round trip before hanging up: the server may drop what a closed connection still had
    // queued, and the close would never arrive.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return true;
}

// Closes the window as a user would and waits for `done`.
bool askToClose(quint32 window, const std::function<bool()> &done)
{
    return sendClose(window) && QTest::qWaitFor(done, 20000);
}

// A dbusmenu layout node: (id, properties, children as variants), labels collected by id.
void collectLabels(const QDBusArgument &node, QHash<QString, int> &labels)
{
    int id = 0;
    QVariantMap properties;
    node.beginStructure();
    node >> id >> properties;
    QString label = properties.value(QStringLiteral("label")).toString();
    label.remove(QLatin1Char('_')); // mnemonics
    if (!label.isEmpty())
        labels.insert(label, id);
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        collectLabels(child.variant().value<QDBusArgument>(), labels);
    }
    node.endArray();
    node.endStructure();
}
} // namespace

class TestTray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void menuHasItsEntries();
    void closeToTrayHidesAndShowBringsBack_data();
    void closeToTrayHidesAndShowBringsBack();
    void closingQuitsByDefault();

private:
    enum class Tray { Expected, None };
    void startQuillmate(const QStringList &arguments, Tray tray = Tray::Expected, const QByteArray &conf = {});
    bool mapsLibrary(const QString &name) const;
    QString trayItem() const;
    QHash<QString, int> menuLabels();
    bool clickMenu(int id);
    QString log() const { return QString::fromUtf8(m_appLog); }

    QTemporaryDir m_root;
    FakeTrayHost m_host;
    std::unique_ptr<QProcess> m_app;
    QByteArray m_appLog;
};

void TestTray::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("No X display: run through scripts/headless.sh (it starts Xvfb)");
    if (qEnvironmentVariableIsEmpty("QUILLMATE_HEADLESS_INNER"))
        QSKIP("Not inside scripts/headless.sh: this test takes the tray's name on the session bus");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed (scripts/install-deps.sh installs it)");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY2(bus.isConnected(), "no D-Bus session");
    QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_host,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                   | QDBusConnection::ExportAllProperties));
    QVERIFY2(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")),
             "the watcher name is taken: another tray host runs on this bus");
    QVERIFY(m_root.isValid());
}

void TestTray::init()
{
    m_appLog.clear();
}

void TestTray::cleanup()
{
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->terminate();
        if (!m_app->waitForFinished(5000)) {
            m_app->kill();
            m_app->waitForFinished(5000);
        }
    }
    if (m_app)
        m_appLog += m_app->readAll();
    m_app.reset();
    // Warnings are faults: the window's QML printed none from start to quit.
    const QStringList qmlWarnings = QmlWarnings::inProgramOutput(m_appLog);
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join(QLatin1Char('\n'))));
}

void TestTray::startQuillmate(const QStringList &arguments, Tray tray, const QByteArray &conf)
{
    // A fresh home for each start: no key (the sign-in screen), no running instance to hand over to.
    const QString home = m_root.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()));
    for (const char *dir : { "data", "config", "cache", "runtime" })
        QVERIFY(QDir(home).mkpath(QString::fromLatin1(dir)));
    if (!conf.isEmpty()) {
        QVERIFY(QDir(home).mkpath(QStringLiteral("config/quillmate")));
        QFile file(home + QStringLiteral("/config/quillmate/quillmate.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(conf);
    }
    QVERIFY(QFile::setPermissions(home + QStringLiteral("/runtime"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.remove(QStringLiteral("QUILLMATE_CLOSE_TO_TRAY"));
    m_app = std::make_unique<QProcess>();
    m_app->setProcessEnvironment(env);
    m_app->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_app.get(), &QProcess::readyRead, this, [this] { m_appLog += m_app->readAll(); });
    m_app->start(QStringLiteral(QUILLMATE_BIN), arguments);
    QVERIFY2(m_app->waitForStarted(5000), qPrintable(m_app->errorString()));
    QVERIFY2(QTest::qWaitFor([] { return visibleQuillmateWindow() != 0; }, 40000),
             qPrintable(QStringLiteral("No Quillmate window appeared. Its output:\n") + log()));
    if (tray == Tray::None)
        return;
    QVERIFY2(QTest::qWaitFor([this] { return !trayItem().isEmpty(); }, 40000),
             qPrintable(QStringLiteral("No tray icon registered. Quillmate:\n") + log()));
}

// Whether the running program has mapped a library whose file name starts with `name`.
bool TestTray::mapsLibrary(const QString &name) const
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_app->processId()));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(QByteArray("/") + name.toUtf8());
}

// This start's icon: other tests may run Quillmate on the same bus meanwhile.
QString TestTray::trayItem() const
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    for (const QString &item : m_host.items()) {
        if (bus->servicePid(item).value() == quint32(m_app->processId()))
            return item;
    }
    return {};
}

QHash<QString, int> TestTray::menuLabels()
{
    QHash<QString, int> labels;
    const QString item = trayItem();
    QDBusInterface icon(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"));
    const QDBusObjectPath menuPath = icon.property("Menu").value<QDBusObjectPath>();
    if (menuPath.path().isEmpty())
        return labels;
    QDBusInterface menu(item, menuPath.path(), QStringLiteral("com.canonical.dbusmenu"));
    const QDBusMessage reply = menu.call(QStringLiteral("GetLayout"), 0, -1, QStringList());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return labels;
    collectLabels(reply.arguments().at(1).value<QDBusArgument>(), labels);
    return labels;
}

bool TestTray::clickMenu(int id)
{
    const QString item = trayItem();
    QDBusInterface icon(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"));
    const QString menuPath = icon.property("Menu").value<QDBusObjectPath>().path();
    QDBusInterface menu(item, menuPath, QStringLiteral("com.canonical.dbusmenu"));
    const QDBusMessage reply = menu.call(QStringLiteral("Event"), id, QStringLiteral("clicked"),
                                         QVariant::fromValue(QDBusVariant(0)), 0u);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void TestTray::menuHasItsEntries()
{
    // The tray is there when close-to-tray is on at start.
    startQuillmate({ QStringLiteral("--close-to-tray"), QStringLiteral("true") });
    const QHash<QString, int> labels = menuLabels();
    for (const char *entry : { "New conversation", "Show", "Quit" })
        QVERIFY2(labels.contains(QString::fromUtf8(entry)),
                 qPrintable(QStringLiteral("missing \"%1\" in %2").arg(QString::fromUtf8(entry),
                                                                       QStringList(labels.keys()).join(u','))));
    // "Quit" ends the program, whatever close-to-tray says.
    QVERIFY(clickMenu(labels.value(QStringLiteral("Quit"))));
    QVERIFY2(m_app->waitForFinished(20000), qPrintable(log()));
    QCOMPARE(m_app->exitCode(), 0);
}

void TestTray::closeToTrayHidesAndShowBringsBack_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("conf");
    QTest::addRow("by option") << QStringList { "--close-to-tray", "true" } << QByteArray();
    // As the settings sheet's switch leaves it for the next start.
    QTest::addRow("by quillmate.conf") << QStringList() << QByteArray("close-to-tray=true\n");
}

void TestTray::closeToTrayHidesAndShowBringsBack()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, conf);
    startQuillmate(arguments, Tray::Expected, conf);
    // The tray icon's menu is Qt Widgets: loaded for this start.
    QVERIFY(mapsLibrary(QStringLiteral("libQt6Widgets.so")));
    const quint32 window = settledWindow();
    QVERIFY(window);
    QVERIFY2(askToClose(window, [] { return visibleQuillmateWindow() == 0; }), qPrintable(log()));
    QTest::qWait(500);
    QCOMPARE(m_app->state(), QProcess::Running);

    const QHash<QString, int> labels = menuLabels();
    QVERIFY(clickMenu(labels.value(QStringLiteral("Show"))));
    QVERIFY2(QTest::qWaitFor([] { return visibleQuillmateWindow() != 0; }, 20000), qPrintable(log()));

    QVERIFY(clickMenu(labels.value(QStringLiteral("Quit"))));
    QVERIFY2(m_app->waitForFinished(20000), qPrintable(log()));
    QCOMPARE(m_app->exitCode(), 0);
}

void TestTray::closingQuitsByDefault()
{
    startQuillmate({}, Tray::None);
    const quint32 window = settledWindow();
    QVERIFY(window);
    // Without close-to-tray there is no tray icon, and Qt Widgets (which it needs) never load.
    QVERIFY2(trayItem().isEmpty(), qPrintable(log()));
    QVERIFY(!mapsLibrary(QStringLiteral("libQt6Widgets.so")));
    QVERIFY(mapsLibrary(QStringLiteral("libQt6Gui.so")));
    QVERIFY2(askToClose(window, [this] { return m_app->state() == QProcess::NotRunning; }),
             qPrintable(QStringLiteral("still running after the close:\n") + log()));
    QCOMPARE(m_app->exitCode(), 0);
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
