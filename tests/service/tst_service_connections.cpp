// How the service holds its connections: a port in use is an error, not shared; connections left
// open idle, or trickling their requests, do not keep other clients waiting, and a request that
// does not arrive in time loses its connection.
#include "service_test_support.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include <vector>

namespace {
constexpr int kIdleConnections = 16;
constexpr int kSlowConnections = 80;

// Whether the service has closed `fd` (what it sent before closing is read and dropped).
bool closedByPeer(int fd)
{
    char buffer[512];
    while (true) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return true;
        if (n < 0)
            return false;
    }
}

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
    void requestsSentTogether_data();
    void requestsSentTogether();
    void slowClientsDoNotHoldOthers_data();
    void slowClientsDoNotHoldOthers();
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

void TestServiceConnections::requestsSentTogether_data()
{
    QTest::addColumn<QByteArray>("requests"); // sent in one write
    QTest::addColumn<int>("answers");
    const QByteArray get = "GET /logout HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QByteArray last = "GET /logout HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const QByteArray post = "POST /registration/issue HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                            "Content-Length: 2\r\n\r\n{}";
    QTest::addRow("one") << last << 1;
    QTest::addRow("two") << get + last << 2;
    QTest::addRow("three") << get + get + last << 3;
    QTest::addRow("a body, then another") << post + last << 2;
}

void TestServiceConnections::requestsSentTogether()
{
    QFETCH(QByteArray, requests);
    QFETCH(int, answers);
    ServiceUnderTest service;
    const auto answer = QByteArray::fromStdString(RawHttp::exchange(service.port(), requests.toStdString()));
    QCOMPARE(answer.count("HTTP/1.1 "), answers);
}

void TestServiceConnections::slowClientsDoNotHoldOthers_data()
{
    QTest::addColumn<QByteArray>("sentAtOnce"); // then the rest a byte every 3 s
    QTest::addColumn<QByteArray>("trickled");
    QTest::addColumn<int>("bodySeconds");
    // A byte every 3 s never lets 5 s pass without one: the read timeout alone never ends them.
    QTest::addRow("head a byte at a time") << QByteArray()
                                           << QByteArray("GET /logout HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << 30;
    QTest::addRow("body a byte at a time")
        << QByteArray("POST /api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                      "Content-Length: 64\r\n\r\n")
        << QByteArray(64, 'a') << 4;
}

void TestServiceConnections::slowClientsDoNotHoldOthers()
{
    QFETCH(QByteArray, sentAtOnce);
    QFETCH(QByteArray, trickled);
    QFETCH(int, bodySeconds);
    ServiceConfig config;
    config.requestBodySeconds = bodySeconds;
    ServiceUnderTest service(config);
    Sockets slow;
    // Each connection's bytes follow its own clock: the first at once, then one every 3 s.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> nextByte;
    std::vector<int> sent;
    for (int i = 0; i < kSlowConnections; ++i) {
        const int fd = RawHttp::connectLoopback(service.port());
        QVERIFY(fd >= 0);
        slow.fds.push_back(fd);
        const QByteArray first = sentAtOnce + trickled.left(1);
        QCOMPARE(::send(fd, first.constData(), size_t(first.size()), MSG_NOSIGNAL), ssize_t(first.size()));
        nextByte.push_back(clock.elapsed() + 3000);
        sent.push_back(1);
    }
    std::vector<bool> closed(kSlowConnections, false);
    auto trickle = [&] {
        for (int i = 0; i < kSlowConnections; ++i) {
            closed[i] = closed[i] || closedByPeer(slow.fds[i]);
            if (!closed[i] && clock.elapsed() >= nextByte[i] && sent[i] < trickled.size()) {
                ::send(slow.fds[i], trickled.constData() + sent[i], 1, MSG_NOSIGNAL);
                ++sent[i];
                nextByte[i] += 3000;
            }
        }
    };

    // While they hang on, another client is answered at once (the bound is generous: behind them
    // it would wait until they were let go).
    auto request = std::async(std::launch::async, [&service] {
        auto client = service.client();
        client->set_read_timeout(60);
        QElapsedTimer timer;
        timer.start();
        const auto result = client->Get("/logout");
        return std::pair(result && result->status == 200, timer.elapsed());
    });
    while (request.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        trickle();
    const auto [answered, elapsed] = request.get();
    QVERIFY(answered);
    QVERIFY2(elapsed < 2000, qPrintable(QStringLiteral("answered after %1 ms").arg(elapsed)));

    // They go on until the service closes them at their deadline.
    while (std::count(closed.begin(), closed.end(), false) > 0 && clock.elapsed() < 60000) {
        trickle();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    QCOMPARE(std::count(closed.begin(), closed.end(), false), 0L);
    QVERIFY2(*std::max_element(sent.begin(), sent.end()) < trickled.size(),
             "a request was whole before its connection was closed");
    QCOMPARE(service.server().slowConnectionsClosed(), kSlowConnections);
}

QTEST_MAIN(TestServiceConnections)
#include "tst_service_connections.moc"
