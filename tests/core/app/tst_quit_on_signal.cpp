#include "app/quit_on_signal.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <csignal>

// A termination signal must end the event loop normally (so the stores get flushed), not kill
// the process.
class TestQuitOnSignal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signalEndsEventLoop_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addRow("SIGTERM") << int(SIGTERM);
        QTest::addRow("SIGINT") << int(SIGINT);
        QTest::addRow("SIGHUP") << int(SIGHUP);
    }
    void signalEndsEventLoop()
    {
        QFETCH(int, signal);
        QuitOnSignal::install(*QCoreApplication::instance());
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        // A watchdog: without the handler the process would already be dead; with a broken
        // notifier the loop would never end.
        bool timedOut = false;
        QTimer::singleShot(5000, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!timedOut);
    }
};

QTEST_GUILESS_MAIN(TestQuitOnSignal)
#include "tst_quit_on_signal.moc"
