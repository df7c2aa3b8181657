// Starting the companion service the default settings point at: only for the default local
// address, only when nothing answers there, and stopped again at exit only when this program
// started it. A fake service program records how it was started.
#include "app/process_companion_service.h"
#include "run_task.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

Q_DECLARE_METATYPE(CompanionService::Outcome)

namespace {
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QUrl localUrl(quint16 port)
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

bool answers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// The fake's record: its pid and its arguments, or nothing when it never ran.
struct Record
{
    qint64 pid = 0;
    QString arguments;
};

std::optional<Record> readRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 2)
        return std::nullopt;
    return Record { lines.at(0).toLongLong(), QString::fromUtf8(lines.at(1)) };
}

// Waits until a process this test started has been reaped or gone (no zombie counts as alive
// once its parent, the object under test, has waited for it).
bool gone(qint64 pid)
{
    return QTest::qWaitFor([pid] { return !processAlive(pid); }, 3000);
}
} // namespace

class TestCompanionService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startIfNeeded_data();
    void startIfNeeded();
    void stoppedWhenTheAppEnds();
    void secondRequestKeepsTheOneService();

private:
    QTemporaryDir m_dir;
};

void TestCompanionService::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qRegisterMetaType<CompanionService::Outcome>();
}

void TestCompanionService::startIfNeeded_data()
{
    QTest::addColumn<bool>("defaultAddress"); // the settings point at the default address
    QTest::addColumn<bool>("occupied"); // something already answers there
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("mode"); // how the fake behaves
    QTest::addColumn<CompanionService::Outcome>("outcome");
    QTest::addColumn<bool>("ran"); // the fake program was started

    using O = CompanionService::Outcome;
    QTest::newRow("port free: started") << true << false << true << "listen" << O::Started << true;
    QTest::newRow("something answers: left alone") << true << true << true << "listen" << O::AlreadyAnswering << false;
    QTest::newRow("other address: never started") << false << false << true << "listen" << O::OtherAddress << false;
    QTest::newRow("not installed") << true << false << false << "listen" << O::NotInstalled << false;
    QTest::newRow("service ends at once") << true << false << true << "exit" << O::DidNotStart << true;
    QTest::newRow("service never answers") << true << false << true << "silent" << O::DidNotStart << true;
}

void TestCompanionService::startIfNeeded()
{
    QFETCH(bool, defaultAddress);
    QFETCH(bool, occupied);
    QFETCH(bool, installed);
    QFETCH(QString, mode);
    QFETCH(CompanionService::Outcome, outcome);
    QFETCH(bool, ran);

    const QString record = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
    qputenv("FAKE_SERVICE_RECORD", record.toUtf8());
    qputenv("FAKE_SERVICE_MODE", mode.toUtf8());

    QTcpServer occupant;
    quint16 port = 0;
    if (occupied) {
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        port = occupant.serverPort();
    } else {
        port = freePort();
    }
    const QUrl defaultUrl = localUrl(port);
    const QUrl baseUrl = defaultAddress ? defaultUrl : QUrl(QStringLiteral("https://assistant.example"));
    const QString logFile = m_dir.filePath(QStringLiteral("state/quillmate-service/service.log"));

    std::optional<Record> started;
    {
        ProcessCompanionService service(defaultUrl, installed ? QStringLiteral(FAKE_SERVICE) : QString(), logFile);
        service.setReadyTimeout(1500);
        QCOMPARE(runTask(service.startIfNeeded(baseUrl)), outcome);

        started = readRecord(record);
        QCOMPARE(started.has_value(), ran);
        if (outcome == CompanionService::Outcome::Started) {
            // Started as scripts/run.sh starts it: on the default address's host and port.
            QCOMPARE(started->arguments, QStringLiteral("--host 127.0.0.1 --port %1").arg(port));
            QVERIFY(answers(port));
            QVERIFY(processAlive(started->pid));
            QVERIFY(QFile::exists(logFile)); // its output goes to the log, not the terminal
        }
        if (ran && outcome == CompanionService::Outcome::DidNotStart)
            QVERIFY2(gone(started->pid), "a service that never answered is not left running");

        service.stopIfStarted();
        if (ran)
            QVERIFY(gone(started->pid));
        // A service this program did not start keeps answering.
        QCOMPARE(answers(port), occupied);
    }
}

void TestCompanionService::stoppedWhenTheAppEnds()
{
    const QString record = m_dir.filePath(QStringLiteral("at_exit"));
    qputenv("FAKE_SERVICE_RECORD", record.toUtf8());
    qputenv("FAKE_SERVICE_MODE", "listen");
    const quint16 port = freePort();
    {
        auto *service = new ProcessCompanionService(localUrl(port), QStringLiteral(FAKE_SERVICE), {});
        QCOMPARE(runTask(service->startIfNeeded(localUrl(port))), CompanionService::Outcome::Started);
        QVERIFY(answers(port));
        delete service; // what the application's end does to its children
    }
    const std::optional<Record> started = readRecord(record);
    QVERIFY(started);
    QVERIFY(gone(started->pid));
    QVERIFY(!answers(port));
}

void TestCompanionService::secondRequestKeepsTheOneService()
{
    const QString record = m_dir.filePath(QStringLiteral("twice"));
    qputenv("FAKE_SERVICE_RECORD", record.toUtf8());
    qputenv("FAKE_SERVICE_MODE", "listen");
    const quint16 port = freePort();
    ProcessCompanionService service(localUrl(port), QStringLiteral(FAKE_SERVICE), {});
    QCOMPARE(runTask(service.startIfNeeded(localUrl(port))), CompanionService::Outcome::Started);
    QCOMPARE(runTask(service.startIfNeeded(localUrl(port))), CompanionService::Outcome::Started);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count('\n'), 2); // one start: one pid line, one argument line
}

QTEST_GUILESS_MAIN(TestCompanionService)
#include "tst_companion_service.moc"
