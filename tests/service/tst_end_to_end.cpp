// Quillmate and quillmate-service together, as a user meets them: the real service in demo mode on
// loopback, the real Quillmate window on an X display, the real keyring. The sign-in link arrives
// through a second start (the single-instance hand-over the desktop's link handler uses), a message
// is typed with xdotool, the assistant answers with the weather tool, and the conversation is found
// in the preference file after the window is closed and Quillmate started again.
//
// It needs what scripts/headless.sh provides: an X display (Xvfb), a D-Bus session with an unlocked
// Secret Service, private HOME and XDG folders. It reads and removes the stored Quillmate key, so
// it refuses to run outside that private desktop.
#include "quillmate_window.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <qt6keychain/keychain.h>
#include <xcb/xcb.h>

#include <memory>

#ifndef QUILLMATE_BIN
#error "QUILLMATE_BIN must name the quillmate executable"
#endif
#ifndef QUILLMATE_SERVICE_BIN
#error "QUILLMATE_SERVICE_BIN must name the quillmate-service executable"
#endif

namespace {
// The programs under test; QUILLMATE_E2E_BIN_DIR points at another build's bin folder.
QString program(const char *builtPath)
{
    const QString dir = qEnvironmentVariable("QUILLMATE_E2E_BIN_DIR");
    if (dir.isEmpty())
        return QString::fromUtf8(builtPath);
    return QDir(dir).filePath(QFileInfo(QString::fromUtf8(builtPath)).fileName());
}

const QString kKeyService = QStringLiteral("Quillmate");
const QString kKeyName = QStringLiteral("quillmate_api_key");
const QString kTyped = QStringLiteral("what's the weather in Paris");
const QByteArray kSignedInLine = "Signed in by deep link: chat screen shown";
const QByteArray kChatRequestLine = "POST /openai/v1/chat/completions 200";
const QByteArray kForecastLine = "GET /v1/forecast.json 200";
const QString kReportHeading = QStringLiteral("Weather Report for Paris");

QString randomHex(int length)
{
    QString out;
    for (int i = 0; i < length; ++i)
        out += QString::number(QRandomGenerator::system()->bounded(16), 16);
    return out;
}

// Runs a short helper program to its end; -1 when it could not start or overran `timeoutMs`.
int runTool(const QString &program, const QStringList &args, int timeoutMs, QByteArray *out = nullptr,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted(5000))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qWarning("%s %s: exit %d: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))), process.exitCode(),
                 process.readAllStandardError().constData());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

template<typename Job>
bool runKeychainJob(Job &job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, [&done] { done = true; });
    job.start();
    if (!done)
        loop.exec();
    return done;
}

// The key Quillmate keeps in the Secret Service, or an empty string.
QString storedKey()
{
    QKeychain::ReadPasswordJob job(kKeyService);
    job.setInsecureFallback(false);
    job.setKey(kKeyName);
    if (!runKeychainJob(job) || job.error() != QKeychain::NoError)
        return {};
    return job.textData();
}

void removeStoredKey()
{
    QKeychain::DeletePasswordJob job(kKeyService);
    job.setInsecureFallback(false);
    job.setKey(kKeyName);
    runKeychainJob(job);
}

// Asks the window to close the way a window manager does (WM_DELETE_WINDOW), so Quillmate quits
// through its normal path and writes what it still holds. There is no window manager under Xvfb
// and this xdotool's windowclose destroys the window instead.
bool requestClose(quint32 window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return false;
    }
    auto atom = [connection](const char *name) -> xcb_atom_t {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    };
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    const bool ok = xcb_flush(connection) > 0;
    xcb_disconnect(connection);
    return ok;
}
} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signInThroughSecondStart();
    void typedRequestAnsweredByTool();
    void sessionAndKeySurviveRestart();
    void cleanupTestCase();

private:
    QProcessEnvironment appEnvironment() const;
    std::unique_ptr<QProcess> startApp();
    void stopApp(bool orderly);
    QString preferenceFile() const;
    QJsonObject readPreferences() const;
    QString sessionText(const QJsonObject &prefs) const;
    QByteArray appLog() const { return m_appLog; }
    QByteArray serviceLog() const { return m_serviceLog; }

    QTemporaryDir m_root;
    QProcess m_service;
    QByteArray m_serviceLog;
    QString m_baseUrl;
    QString m_weatherKey = randomHex(31);
    QString m_newsKey = randomHex(32);
    QString m_key;
    std::unique_ptr<QProcess> m_app;
    QByteArray m_appLog;
    quint32 m_window = 0;
    bool m_signedIn = false;
    bool m_answered = false;
};

void TestEndToEnd::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("No X display: run through scripts/headless.sh (it starts Xvfb), Quillmate's window is driven with xdotool");
    if (qEnvironmentVariableIsEmpty("QUILLMATE_HEADLESS_INNER"))
        QSKIP("Not inside scripts/headless.sh: this test stores and removes the Quillmate key in the keyring, "
              "which must be a private one");
    for (const char *tool : { "xdotool", "import" })
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(tool)));
    QVERIFY(m_root.isValid());
    for (const char *dir : { "service", "data", "config", "cache", "runtime" })
        QVERIFY(QDir(m_root.path()).mkpath(QString::fromLatin1(dir)));
    QVERIFY(QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Whatever an earlier test left in this private keyring: this start must find no key.
    removeStoredKey();
    QVERIFY(storedKey().isEmpty());

    // The service in demo mode on a free port; it prints the address it got on stdout and one
    // line per request (method, path, status) on stderr.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QUILLMATE_UPSTREAM_URL"));
    env.remove(QStringLiteral("QUILLMATE_UPSTREAM_KEY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUILLMATE_WEATHER_KEY"), m_weatherKey);
    env.insert(QStringLiteral("QUILLMATE_NEWS_KEY"), m_newsKey);
    m_service.setProcessEnvironment(env);
    connect(&m_service, &QProcess::readyReadStandardError, this,
            [this] { m_serviceLog += m_service.readAllStandardError(); });
    m_service.start(program(QUILLMATE_SERVICE_BIN),
                    { QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                      QStringLiteral("0"), QStringLiteral("--data-dir"), m_root.filePath(QStringLiteral("service")) });
    QVERIFY2(m_service.waitForStarted(5000), qPrintable(m_service.errorString()));
    QByteArray banner;
    const QRegularExpression address(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    QRegularExpressionMatch match;
    QVERIFY2(QTest::qWaitFor([&] {
                 banner += m_service.readAllStandardOutput();
                 match = address.match(QString::fromUtf8(banner));
                 return match.hasMatch() || m_service.state() == QProcess::NotRunning;
             }, 10000) && match.hasMatch(),
             qPrintable(QStringLiteral("quillmate-service did not start: ") + QString::fromUtf8(banner + m_serviceLog)));
    m_baseUrl = match.captured(1);

    // A key, issued the way the registration page's button issues one.
    httplib::Client client(m_baseUrl.toStdString());
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    const auto reply = client.Post("/registration/issue", R"({"action":"quillmate"})", "application/json");
    QVERIFY(reply);
    QCOMPARE(reply->status, 200);
    const auto issued = nlohmann::json::parse(reply->body, nullptr, false);
    QVERIFY(issued.is_object() && issued.contains("api_key") && issued["api_key"].is_string());
    m_key = QString::fromStdString(issued["api_key"].get<std::string>());
    QVERIFY(m_key.size() >= 32);
}

QProcessEnvironment TestEndToEnd::appEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The real window on the X display, never the offscreen platform.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillmate.*.debug=true"));
    // Otherwise Qt sends the lines to the system journal when stderr is not a terminal.
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
    // The single-instance socket lives here: a Quillmate running elsewhere must not take our link.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("QUILLMATE_BASE_URL"), m_baseUrl);
    env.insert(QStringLiteral("QUILLMATE_WEATHER_URL"), m_baseUrl);
    env.insert(QStringLiteral("QUILLMATE_NEWS_URL"), m_baseUrl);
    env.insert(QStringLiteral("QUILLMATE_WEATHER_KEY"), m_weatherKey);
    env.insert(QStringLiteral("QUILLMATE_NEWS_KEY"), m_newsKey);
    return env;
}

std::unique_ptr<QProcess> TestEndToEnd::startApp()
{
    m_appLog.clear();
    m_window = 0;
    auto app = std::make_unique<QProcess>();
    app->setProcessEnvironment(appEnvironment());
    app->setProcessChannelMode(QProcess::MergedChannels);
    QProcess *raw = app.get();
    connect(raw, &QProcess::readyRead, this, [this, raw] { m_appLog += raw->readAll(); });
    app->start(program(QUILLMATE_BIN), {});
    return app;
}

void TestEndToEnd::stopApp(bool orderly)
{
    if (!m_app || m_app->state() == QProcess::NotRunning)
        return;
    if (orderly && m_window && requestClose(m_window) && m_app->waitForFinished(15000))
        return;
    m_app->terminate();
    if (!m_app->waitForFinished(5000)) {
        m_app->kill();
        m_app->waitForFinished(5000);
    }
}

QString TestEndToEnd::preferenceFile() const
{
    QDirIterator it(m_root.filePath(QStringLiteral("data")), { QStringLiteral("shared_preferences.json") },
                    QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

QJsonObject TestEndToEnd::readPreferences() const
{
    QFile file(preferenceFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The stored text of the one session listed in the preferences, or an empty string.
QString TestEndToEnd::sessionText(const QJsonObject &prefs) const
{
    const QJsonArray all = prefs.value(QStringLiteral("qm.pref.all_sessions")).toArray();
    if (all.size() != 1)
        return {};
    return prefs.value(QStringLiteral("qm.pref.session_") + all.first().toString()).toString();
}

void TestEndToEnd::signInThroughSecondStart()
{
    m_app = startApp();
    QVERIFY2(m_app->waitForStarted(5000), qPrintable(m_app->errorString()));
    m_window = waitForQuillmateWindow();
    QVERIFY2(m_window, qPrintable(QStringLiteral("No Quillmate window appeared. Its output:\n") + appLog()));
    // No key stored: the sign-in screen, and nothing signs in by itself.
    QTest::qWait(1000);
    QVERIFY(!appLog().contains(kSignedInLine));
    QVERIFY(storedKey().isEmpty());

    // What the desktop does when the registration page navigates to the link.
    QElapsedTimer handOver;
    handOver.start();
    QByteArray secondOutput;
    const int code = runTool(program(QUILLMATE_BIN), { QStringLiteral("quillmate://auth?api_key=") + m_key },
                             10000, &secondOutput, appEnvironment());
    QCOMPARE(code, 0);
    QVERIFY2(handOver.elapsed() < 5000, qPrintable(QStringLiteral("the second start took %1 ms").arg(handOver.elapsed())));
    QCOMPARE(m_app->state(), QProcess::Running);

    QVERIFY2(QTest::qWaitFor([this] { return appLog().contains(kSignedInLine); }, 10000),
             qPrintable(QStringLiteral("Quillmate did not sign in. Its output:\n") + appLog()));
    QCOMPARE(storedKey(), m_key);
    // Only one window: the second start really went away.
    QCOMPARE(waitForQuillmateWindow(), m_window);
    // The key never shows in what Quillmate prints.
    QVERIFY(!appLog().contains(m_key.toUtf8()));
    QVERIFY(!secondOutput.contains(m_key.toUtf8()));
    m_signedIn = true;
    QTest::qWait(500);
    runTool(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"),
                                        QDir::temp().filePath(QStringLiteral("quillmate-e2e-signed-in.png")) }, 15000);
}

void TestEndToEnd::typedRequestAnsweredByTool()
{
    if (!m_signedIn)
        QSKIP("Not signed in");
    const QString window = QString::number(m_window);
    QCOMPARE(runTool(QStringLiteral("xdotool"), { QStringLiteral("windowfocus"), QStringLiteral("--sync"), window }, 10000), 0);
    // Click into the message field at the foot of the window, then type.
    QByteArray geometry;
    QCOMPARE(runTool(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window },
                     5000, &geometry), 0);
    int width = 0, height = 0;
    for (const QByteArray &line : geometry.split('\n')) {
        if (line.startsWith("WIDTH="))
            width = line.mid(6).toInt();
        else if (line.startsWith("HEIGHT="))
            height = line.mid(7).toInt();
    }
    QVERIFY(width > 0 && height > 0);
    QCOMPARE(runTool(QStringLiteral("xdotool"),
                     { QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(width / 2),
                       QString::number(height - 80), QStringLiteral("click"), QStringLiteral("1") }, 5000), 0);
    QCOMPARE(runTool(QStringLiteral("xdotool"),
                     { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), kTyped }, 15000), 0);
    QCOMPARE(runTool(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Return") }, 5000), 0);

    // The chat request reached the service, the assistant asked for the weather tool, Quillmate
    // fetched the forecast from the service's weather path and put the report in the conversation.
    QVERIFY2(QTest::qWaitFor([this] { return serviceLog().contains(kChatRequestLine); }, 15000),
             qPrintable(QStringLiteral("No chat request reached the service. Service:\n") + serviceLog()
                        + QStringLiteral("\nQuillmate:\n") + appLog()));
    QVERIFY2(QTest::qWaitFor([this] { return serviceLog().contains(kForecastLine); }, 15000),
             qPrintable(QStringLiteral("No forecast was fetched. Service:\n") + serviceLog()
                        + QStringLiteral("\nQuillmate:\n") + appLog()));
    QVERIFY(appLog().contains("Payload: "));
    QVERIFY(appLog().contains(kTyped.toUtf8()));
    // The report is written to the store behind the scenes: wait until the file holds it.
    QVERIFY2(QTest::qWaitFor([this] { return sessionText(readPreferences()).contains(kReportHeading); }, 15000),
             qPrintable(QStringLiteral("The report did not reach the preference file. Quillmate:\n") + appLog()));
    QTest::qWait(1500); // let the report render before the picture
    const QString shot = QDir::temp().filePath(QStringLiteral("quillmate-e2e-chat.png"));
    if (runTool(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), shot }, 15000) == 0)
        qInfo("screenshot of the conversation: %s", qPrintable(shot));
    m_answered = true;
}

void TestEndToEnd::sessionAndKeySurviveRestart()
{
    if (!m_answered)
        QSKIP("No conversation to find");
    stopApp(true);
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);

    const QJsonObject prefs = readPreferences();
    const QJsonArray all = prefs.value(QStringLiteral("qm.pref.all_sessions")).toArray();
    QCOMPARE(all.size(), 1);
    const QString text = sessionText(prefs);
    QVERIFY2(text.contains(QStringLiteral("what\\u0027s the weather in Paris")) || text.contains(kTyped)
                 || text.contains(QStringLiteral("what's the weather in Paris")),
             qPrintable(text.left(2000)));
    QVERIFY(text.contains(kReportHeading));
    const QJsonDocument messages = QJsonDocument::fromJson(text.toUtf8());
    QVERIFY2(!messages.isNull(), "the session is not JSON");
    // No key in anything stored.
    QFile file(preferenceFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(m_key.toUtf8()));

    // A new start finds the key in the keyring and opens on the chat screen: a message typed at
    // once is sent to the service.
    QCOMPARE(storedKey(), m_key);
    const int chatsBefore = serviceLog().count(kChatRequestLine);
    m_app = startApp();
    QVERIFY2(m_app->waitForStarted(5000), qPrintable(m_app->errorString()));
    m_window = waitForQuillmateWindow();
    QVERIFY2(m_window, qPrintable(QStringLiteral("No Quillmate window appeared. Its output:\n") + appLog()));
    QTest::qWait(1000);
    const QString window = QString::number(m_window);
    QByteArray geometry;
    QCOMPARE(runTool(QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window },
                     5000, &geometry), 0);
    const int width = QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(QString::fromUtf8(geometry)).captured(1).toInt();
    const int height = QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(QString::fromUtf8(geometry)).captured(1).toInt();
    QCOMPARE(runTool(QStringLiteral("xdotool"), { QStringLiteral("windowfocus"), QStringLiteral("--sync"), window }, 10000), 0);
    QCOMPARE(runTool(QStringLiteral("xdotool"),
                     { QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(width / 2),
                       QString::number(height - 80), QStringLiteral("click"), QStringLiteral("1") }, 5000), 0);
    QCOMPARE(runTool(QStringLiteral("xdotool"), { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("hello") }, 10000), 0);
    QCOMPARE(runTool(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Return") }, 5000), 0);
    QVERIFY2(QTest::qWaitFor([&] { return serviceLog().count(kChatRequestLine) > chatsBefore; }, 15000),
             qPrintable(QStringLiteral("The second start did not open on the chat screen. Quillmate:\n") + appLog()));
    QVERIFY(!appLog().contains(kSignedInLine));
    stopApp(true);
    QVERIFY2(m_app->exitStatus() == QProcess::NormalExit && m_app->exitCode() == 0,
             qPrintable(QStringLiteral("Quillmate did not end cleanly (%1). Its output:\n")
                                .arg(m_app->exitCode()) + appLog()));
}

void TestEndToEnd::cleanupTestCase()
{
    stopApp(false);
    if (m_service.state() != QProcess::NotRunning) {
        m_service.terminate();
        if (!m_service.waitForFinished(5000)) {
            m_service.kill();
            m_service.waitForFinished(5000);
        }
    }
    if (!qEnvironmentVariableIsEmpty("QUILLMATE_HEADLESS_INNER"))
        removeStoredKey();
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
