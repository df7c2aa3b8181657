// The quillmate-service program as it is started: it ends with a message when its port is taken,
// and says at start when registration is closed or open to other machines.
#include "service_test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Runs the service binary as a child process and judges it by its exit status and what it prints.
// One test occupies a loopback port first and expects the child to give up with an error. The
// other passes port 0, waits for the "listening on" line, asks the child to stop and then reads
// its warnings. The runs follow one another and share one temporary data directory.
Q_DECLARE_METATYPE(std::string)

namespace {
// Waits until the running program has printed its "listening" line; false when it ended first.
bool waitUntilListening(QProcess &program, QByteArray &output)
{
    QElapsedTimer timer;
    timer.start();
    // The time limit is looked at between waits of up to 200 ms, so a silent child also ends in
    // false after about 30 seconds.
    while (timer.elapsed() < 30000 && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(200);
        // Output is collected across reads, so the line is found even when it arrives in two
        // pieces.
        output += program.readAllStandardOutput();
        if (output.contains("listening on"))
            return true;
    }
    return false;
}
} // namespace

class TestServiceProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takenPortEndsTheProgram_data();
    void takenPortEndsTheProgram();
    void registrationWarningAtStart_data();
    void registrationWarningAtStart();

private:
    QTemporaryDir m_data;
};

void TestServiceProgram::takenPortEndsTheProgram_data()
{
    QTest::addColumn<bool>("sharedPort");
    QTest::addRow("plain listener") << false;
    QTest::addRow("listener that shares its port") << true;
}

void TestServiceProgram::takenPortEndsTheProgram()
{
    QFETCH(bool, sharedPort);
    int port = 0;
    // The listener is opened before the child starts and closed after it has ended, so the port is
    // taken for the child's whole run.
    const int occupant = RawHttp::listenLoopback(sharedPort, port);
    QVERIFY(occupant >= 0);
    QProcess program;
    program.start(QStringLiteral(QUILLMATE_SERVICE_BIN),
                  {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port),
                   QStringLiteral("--data-dir"), m_data.path()});
    // The result is kept until the child is killed and the socket closed, because a failing
    // QVERIFY2 returns from the function at once.
    const bool ended = program.waitForFinished(15000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ::close(occupant);
    QVERIFY2(ended, "the program kept running on a port that is taken");
    // Checked before the exit code, which means something only after a normal exit; a crash must
    // not pass for a refusal.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY(program.exitCode() != 0);
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(errors.contains("cannot listen on 127.0.0.1:" + QByteArray::number(port)), errors.constData());
}

void TestServiceProgram::registrationWarningAtStart_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("openRegistration");
    QTest::addColumn<QByteArray>("warning"); // empty: none at all
    QTest::addRow("loopback") << QStringLiteral("127.0.0.1") << false << QByteArray();
    QTest::addRow("all addresses") << QStringLiteral("0.0.0.0") << false
                                   << QByteArray("registration is closed on a non-loopback address; "
                                                 "pass --open-registration to open it");
    QTest::addRow("all addresses, opened") << QStringLiteral("0.0.0.0") << true
                                           << QByteArray("any machine that can reach it can get a key");
}

void TestServiceProgram::registrationWarningAtStart()
{
    QFETCH(QString, host);
    QFETCH(bool, openRegistration);
    QFETCH(QByteArray, warning);
    QStringList arguments {QStringLiteral("--host"), host, QStringLiteral("--port"), QStringLiteral("0"),
                           QStringLiteral("--data-dir"), m_data.path()};
    if (openRegistration)
        arguments << QStringLiteral("--open-registration");
    QProcess program;
    program.start(QStringLiteral(QUILLMATE_SERVICE_BIN), arguments);
    QByteArray output;
    const bool listening = waitUntilListening(program, output);
    // Standard error is read after the end, so it is complete; waitUntilListening() took standard
    // output alone. The exit code of 0 below requires an orderly end after this request.
    program.terminate();
    const bool ended = program.waitForFinished(15000);
    if (!ended)
        program.kill();
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(listening, errors.constData());
    QVERIFY(ended);
    QCOMPARE(program.exitCode(), 0);
    if (warning.isEmpty())
        QVERIFY2(!errors.contains("warning"), errors.constData());
    else
        QVERIFY2(errors.contains("quillmate-service: warning: ") && errors.contains(warning), errors.constData());
}

QTEST_MAIN(TestServiceProgram)
#include "tst_service_program.moc"
