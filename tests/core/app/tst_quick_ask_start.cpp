// `quillmate --quick-ask` as the real program: with Quillmate already running, the running
// instance shows its quick-ask window and the new start ends at once; with none running, the
// start shows the quick-ask window alone. Runs itself inside the private headless desktop (D-Bus
// session, keyring) when not started inside one.

#include "private_folders.h"
#include "test_server.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
const QByteArray kShownAlone = "The quick-ask window is shown; the main window is hidden";
const QByteArray kShownBeside = "The quick-ask window is shown; the main window is shown";
const QByteArray kHandedOver = "A start asked for the quick-ask window";

// One user's private folders, on an offscreen display, with the app's debug lines on.
struct Desktop
{
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    explicit Desktop(const QString &baseUrl)
    {
        usePrivateFolders(root, env);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillmate.app.debug=true"));
        env.insert(QStringLiteral("QUILLMATE_BASE_URL"), baseUrl);
    }

    QString askSocket() const { return root.filePath(QStringLiteral("runtime/quillmate-links-ask")); }

    std::unique_ptr<QProcess> start(const QStringList &arguments) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(QUILLMATE_BIN), arguments);
        return process;
    }
};

// Everything `process` printed until `line` appeared (or 30 s went by).
QByteArray readUntil(QProcess &process, QByteArray &log, const QByteArray &line)
{
    QTest::qWaitFor([&] {
        log += process.readAll();
        return log.contains(line) || process.state() == QProcess::NotRunning;
    }, 30000);
    log += process.readAll();
    return log;
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(30000))
        process.kill();
}
} // namespace

class TestQuickAskStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void handedToTheRunningInstance_data();
    void handedToTheRunningInstance();
    void aloneWithoutARunningInstance();
};

void TestQuickAskStart::handedToTheRunningInstance_data()
{
    QTest::addColumn<QStringList>("firstStart");
    QTest::addColumn<QByteArray>("firstShows");
    QTest::addColumn<QByteArray>("secondShows");
    // The main window running: the quick-ask window comes beside it.
    QTest::addRow("main window running") << QStringList {} << QByteArray() << kShownBeside;
    // A quick-ask start running alone: its window comes again, the main one stays hidden.
    QTest::addRow("quick-ask start running") << QStringList { QStringLiteral("--quick-ask") } << kShownAlone
                                             << kShownAlone;
}

void TestQuickAskStart::handedToTheRunningInstance()
{
    QFETCH(QStringList, firstStart);
    QFETCH(QByteArray, firstShows);
    QFETCH(QByteArray, secondShows);
    TestServer server;
    Desktop desktop(server.baseUrl());
    std::unique_ptr<QProcess> first = desktop.start(firstStart);
    QVERIFY(first->waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(desktop.askSocket()); }, 30000));
    QByteArray firstLog;
    if (!firstShows.isEmpty()) {
        readUntil(*first, firstLog, firstShows);
        QVERIFY2(firstLog.contains(firstShows), firstLog.constData());
    }
    const int shownBefore = int(firstLog.count("The quick-ask window is shown"));

    // The second start hands over and ends by itself, successfully, while the first runs on.
    std::unique_ptr<QProcess> second = desktop.start({ QStringLiteral("--quick-ask") });
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(!second->readAll().contains(secondShows), "the second start showed no window of its own");

    readUntil(*first, firstLog, kHandedOver);
    readUntil(*first, firstLog, secondShows);
    QCOMPARE(first->state(), QProcess::Running);
    stop(*first);
    firstLog += first->readAll();
    QVERIFY2(firstLog.contains(kHandedOver), firstLog.constData());
    QCOMPARE(int(firstLog.count("The quick-ask window is shown")), shownBefore + 1);
    QVERIFY2(firstLog.contains(secondShows), firstLog.constData());
}

void TestQuickAskStart::aloneWithoutARunningInstance()
{
    TestServer server;
    Desktop desktop(server.baseUrl());
    std::unique_ptr<QProcess> alone = desktop.start({ QStringLiteral("--quick-ask") });
    QVERIFY(alone->waitForStarted(10000));
    QByteArray log;
    readUntil(*alone, log, kShownAlone);
    QVERIFY2(log.contains(kShownAlone), log.constData());
    // It is the running instance now: later starts hand over to it.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(desktop.askSocket()); }, 30000));
    QCOMPARE(alone->state(), QProcess::Running);
    stop(*alone);
    log += alone->readAll();
    QVERIFY2(!log.contains(kShownBeside), log.constData());
}

int main(int argc, char *argv[])
{
    // Needs a session bus and a Secret Service: run inside the private headless desktop unless
    // already in one.
    if (qEnvironmentVariableIsEmpty("QUILLMATE_HEADLESS_INNER")) {
        std::vector<char *> args { const_cast<char *>("bash"), const_cast<char *>(QUILLMATE_HEADLESS) };
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("bash", args.data());
        perror("bash");
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestQuickAskStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quick_ask_start.moc"
