// The lock that keeps the store to one writer: held for as long as its holder runs, however long
// that is (an answer can take minutes), taken over only from a holder that has died, and waited
// for without blocking the thread.
#include "app/start_lock.h"
#include "run_task.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestStartLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heldUntilItsHolderDies_data();
    void heldUntilItsHolderDies();
    void lockWaitsWithoutBlocking();
};

void TestStartLock::heldUntilItsHolderDies_data()
{
    QTest::addColumn<int>("ageSeconds"); // how long ago the holder took it
    QTest::addColumn<bool>("holderDied");
    QTest::addColumn<bool>("taken");
    QTest::addRow("just taken") << 0 << false << false;
    // QLockFile's default takes a lock older than 30 s for stale even while its holder runs,
    // unless the file system keeps a native lock for the holder (as Linux's local ones do).
    QTest::addRow("held for an hour") << 3600 << false << false;
    QTest::addRow("holder died") << 0 << true << true;
}

void TestStartLock::heldUntilItsHolderDies()
{
    QFETCH(int, ageSeconds);
    QFETCH(bool, holderDied);
    QFETCH(bool, taken);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillmate-links.lock"));
    StartLock holder(path);
    if (holderDied) {
        // The file a holder leaves when it is killed: its process id, which no process has now.
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted(10000));
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished(10000));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(pid) + "\ntrue\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    } else {
        QVERIFY(holder.tryLock(0));
    }
    if (ageSeconds > 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
    StartLock other(path);
    QCOMPARE(other.tryLock(0), taken);
}

void TestStartLock::lockWaitsWithoutBlocking()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillmate-links.lock"));
    StartLock holder(path);
    QVERIFY(holder.tryLock(0));
    // The holder lets go from the event loop: a wait that blocked the thread would never see it.
    bool ticked = false;
    QTimer::singleShot(300, [&] {
        ticked = true;
        holder.unlock();
    });
    StartLock waiter(path);
    runTask(waiter.lock());
    QVERIFY(ticked);
    QVERIFY(waiter.isLocked());
}

QTEST_GUILESS_MAIN(TestStartLock)
#include "tst_start_lock.moc"
