// The real Quillmate window on an X display: a two-line message typed with xdotool (Shift+Return
// between the lines, Return to send) reaches a recording loopback server with both lines.
//
// It needs what scripts/headless.sh provides: an X display (Xvfb) and a D-Bus session with an
// unlocked Secret Service in private folders. It writes and removes the stored Quillmate key, so
// it refuses to run outside that private desktop.
#include "quillmate_window.h"
#include "run_program.h"
#include "test_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>

#include "qml_warning_lines.h"
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>
#include <qt6keychain/keychain.h>

#include <memory>

#ifndef QUILLMATE_BIN
#error "QUILLMATE_BIN must name the quillmate executable"
#endif

namespace {
// Setup stores the key under this service and name and cleanup deletes that same pair, so a change
// here keeps both in step.
const QString kKeyService = QStringLiteral("Quillmate");
const QString kKeyName = QStringLiteral("quillmate_api_key");
const QByteArray kChatPath = "/openai/v1/chat/completions";

// Runs a write or delete job to its end in a local event loop. True needs both the finished signal
// and no error: after ten silent seconds the loop quits with done still false, and the caller gets
// false.
template<typename Job>
bool runKeychainJob(Job &job)
{
    // The jobs live on the caller's stack and are asked for their error after finishing, so they
    // must not delete themselves.
    job.setAutoDelete(false);
    // Without a usable keyring the job then fails, where QtKeychain could otherwise keep the key
    // in plain text.
    job.setInsecureFallback(false);
    job.setKey(kKeyName);
    bool done = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    job.start();
    // A job that finished inside start() has already called quit(), which does nothing to a loop
    // not yet running; entering it now would wait out the whole timer.
    if (!done)
        loop.exec();
    return done && job.error() == QKeychain::NoError;
}

int runTool(const QStringList &args, int timeoutMs, QByteArray *out = nullptr)
{
    return runProgram(QStringLiteral("xdotool"), args, timeoutMs, out);
}
} // namespace

class TestMultilineTyping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void twoTypedLinesArriveTogether();
    void cleanupTestCase();

private:

    // Declared ahead of m_app and so destroyed after it: the folders and the server outlast the
    // process that uses them.
    QTemporaryDir m_root;
    TestServer m_server;
    std::unique_ptr<QProcess> m_app;
    // Standard output and error together, quoted in failure messages and searched for QML warnings
    // at the end.
    QByteArray m_appLog;
};

// The order matters: the skips come before anything is written, and the key, the folders and the
// server's answer are in place before the program starts.
void TestMultilineTyping::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("No X display: run through scripts/headless.sh (it starts Xvfb)");
    if (qEnvironmentVariableIsEmpty("QUILLMATE_HEADLESS_INNER"))
        QSKIP("Not inside scripts/headless.sh: this test writes the Quillmate key to the keyring, which must be a "
              "private one");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed (scripts/install-deps.sh installs it)");
    QVERIFY(m_root.isValid());
    for (const char *dir : { "data", "config", "cache", "runtime" })
        QVERIFY(QDir(m_root.path()).mkpath(QString::fromLatin1(dir)));
    // The XDG rules want the runtime folder open to its owner alone, while mkpath follows the
    // umask (022 would give 0755).
    QVERIFY(QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Signed in already: the chat screen opens at once.
    QKeychain::WritePasswordJob write(kKeyService);
    write.setTextData(QStringLiteral("e2e-typing-key"));
    QVERIFY2(runKeychainJob(write), "the key could not be stored in the private keyring");

    // This answer's text is not checked; the test looks at the requests the server recorded.
    m_server.on("POST", kChatPath, TestServer::json(R"({"choices":[{"message":{"content":"Two lines seen."}}]})"));

    // Starting from the inherited environment keeps DISPLAY and the session bus address, which the
    // window and the keyring need.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Some Qt builds log to the system journal when stderr is not a terminal; forced to stderr,
    // the lines reach m_appLog.
    env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("QUILLMATE_BASE_URL"), m_server.baseUrl());
    m_app = std::make_unique<QProcess>();
    m_app->setProcessEnvironment(env);
    m_app->setProcessChannelMode(QProcess::MergedChannels);
    // Connected before the start, so early output is collected too.
    connect(m_app.get(), &QProcess::readyRead, this, [this] { m_appLog += m_app->readAll(); });
    m_app->start(QStringLiteral(QUILLMATE_BIN), {});
    QVERIFY2(m_app->waitForStarted(5000), qPrintable(m_app->errorString()));
}

void TestMultilineTyping::twoTypedLinesArriveTogether()
{
    const quint32 id = waitForQuillmateWindow();
    QVERIFY2(id, qPrintable(QStringLiteral("No Quillmate window appeared. Its output:\n") + m_appLog));
    QTest::qWait(1000);
    const QString window = QString::number(id);
    QByteArray geometry;
    // With --shell the tool prints lines such as WIDTH=800, from which the patterns below take the
    // digits.
    QCOMPARE(runTool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window }, 5000, &geometry), 0);
    const int width = QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(QString::fromUtf8(geometry)).captured(1).toInt();
    const int height = QRegularExpression(QStringLiteral("HEIGHT=(\\d+)")).match(QString::fromUtf8(geometry)).captured(1).toInt();
    // A missing field converts to 0 and stops the test before the click position is worked out: an
    // 800 by 600 window is clicked at (400, 520).
    QVERIFY(width > 0 && height > 0);
    // The type and key commands below name no window, so their keystrokes go to whichever one has
    // the focus; --sync waits until it has moved.
    QCOMPARE(runTool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window }, 10000), 0);
    // Into the message field at the foot of the window.
    QCOMPARE(runTool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(width / 2),
                       QString::number(height - 80), QStringLiteral("click"), QStringLiteral("1") },
                     5000),
             0);
    QCOMPARE(runTool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("first line") },
                     10000),
             0);
    QCOMPARE(runTool({ QStringLiteral("key"), QStringLiteral("shift+Return") }, 5000), 0);
    QCOMPARE(runTool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("second line") },
                     10000),
             0);
    // Shift+Return only broke the line: nothing has gone out yet.
    QTest::qWait(300);
    // Checked before the plain Return, since a first line sent too early would otherwise be
    // noticed only as a wrong text or count.
    QCOMPARE(m_server.requestsTo(kChatPath).size(), 0);
    QCOMPARE(runTool({ QStringLiteral("key"), QStringLiteral("Return") }, 5000), 0);

    // Returns as soon as the count is one, so a second request can still follow; the last check
    // looks for it.
    QVERIFY2(QTest::qWaitFor([this] { return m_server.requestsTo(kChatPath).size() == 1; }, 15000),
             qPrintable(QStringLiteral("No chat request arrived. Quillmate:\n") + m_appLog));
    const auto body = nlohmann::ordered_json::parse(m_server.requestsTo(kChatPath).first().body.toStdString());
    // The typed text must be the first part of the first message, joined by exactly one newline.
    QCOMPARE(QString::fromStdString(body["messages"][0]["content"][0]["text"].get<std::string>()),
             QStringLiteral("first line\nsecond line"));
    // Leaves time for a duplicate send to show up.
    QTest::qWait(300);
    QCOMPARE(m_server.requestsTo(kChatPath).size(), 1);
}

void TestMultilineTyping::cleanupTestCase()
{
    // m_app is still null if setup ended before creating it.
    if (m_app && m_app->state() != QProcess::NotRunning) {
        // A polite end first, so that warnings printed while quitting are logged too; the kill is
        // for a program still running after five seconds.
        m_app->terminate();
        if (!m_app->waitForFinished(5000)) {
            m_app->kill();
            m_app->waitForFinished(5000);
        }
    }
    QKeychain::DeletePasswordJob remove(kKeyService);
    runKeychainJob(remove);
    // Warnings are faults: the window's QML printed none from start to quit.
    if (m_app)
        m_appLog += m_app->readAll();
    const QStringList qmlWarnings = QmlWarnings::inProgramOutput(m_appLog);
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestMultilineTyping)
#include "tst_multiline_typing.moc"
