// How the service holds its connections: a port in use is an error, not shared; connections left
// open idle do not keep other clients waiting.
#include "service_test_support.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {
constexpr int kIdleConnections = 16;

// Closes the sockets it holds when the test ends, passed or failed.
struct Sockets
{
    std::vector<int> fds;
    ~Sockets()
    {
        for (int fd : fds)
            ::close(fd);
    }
};
} // namespace

class TestServiceConnections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void portInUseIsRefused_data();
    void portInUseIsRefused();
    void idleConnectionsDoNotHoldOthers_data();
    void idleConnectionsDoNotHoldOthers();
};

void TestServiceConnections::portInUseIsRefused_data()
{
    QTest::addColumn<QString>("occupant");
    QTest::addRow("plain listener") << QStringLiteral("plain");
    QTest::addRow("listener that shares its port") << QStringLiteral("reuseport");
    QTest::addRow("another service") << QStringLiteral("service");
}

void TestServiceConnections::portInUseIsRefused()
{
    QFETCH(QString, occupant);
    Sockets held;
    std::unique_ptr<ServiceUnderTest> other;
    int port = 0;
    if (occupant == QLatin1String("service")) {
        other = std::make_unique<ServiceUnderTest>();
        port = other->port();
    } else {
        held.fds.push_back(RawHttp::listenLoopback(occupant == QLatin1String("reuseport"), port));
        QVERIFY(held.fds.back() >= 0);
    }
    QTemporaryDir dir;
    ServiceConfig config;
    config.port = port;
    config.dataDir = dir.path().toStdString();
    ServiceServer server(config);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!server.start());
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestServiceConnections::idleConnectionsDoNotHoldOthers_data()
{
    QTest::addColumn<bool>("oneRequestFirst");
    QTest::addRow("connected, nothing sent") << false;
    QTest::addRow("one request, then idle") << true;
}

void TestServiceConnections::idleConnectionsDoNotHoldOthers()
{
    QFETCH(bool, oneRequestFirst);
    ServiceUnderTest service;
    Sockets idle;
    const std::string request = "GET /logout HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) + "\r\n\r\n";
    for (int i = 0; i < kIdleConnections; ++i) {
        const int fd = RawHttp::connectLoopback(service.port());
        QVERIFY(fd >= 0);
        idle.fds.push_back(fd);
        if (oneRequestFirst) {
            QCOMPARE(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
            QCOMPARE(RawHttp::statusOf(RawHttp::readOneAnswer(fd)), 200);
        }
    }

    // While they stay open, another client is answered at once: not after they time out. (The
    // bound is generous: a worker pool taken up by idle connections answers after seconds.)
    auto client = service.client();
    client->set_read_timeout(30);
    QElapsedTimer timer;
    timer.start();
    const auto result = client->Get("/logout");
    const auto elapsed = timer.elapsed();
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    QVERIFY2(elapsed < 3000, qPrintable(QStringLiteral("answered after %1 ms").arg(elapsed)));

    // And an idle connection is let go by the service after a short while.
    char byte = 0;
    QCOMPARE(::recv(idle.fds.front(), &byte, 1, 0), ssize_t(0));
}

QTEST_MAIN(TestServiceConnections)
#include "tst_service_connections.moc"
