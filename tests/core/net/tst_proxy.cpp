// Proxies: which requests go through which proxy, and real requests through a real tinyproxy
// (with and without BasicAuth) to the recording loopback server.
//
// Loopback addresses bypass every proxy, so the client is pointed at a name that is not written
// as loopback but that the proxy resolves to 127.0.0.1: this machine's host name (in /etc/hosts)
// or localhost.localdomain. The Via header tinyproxy adds tells a proxied request from a direct one.
#include "net/http.h"
#include "net/proxy_factory.h"
#include "run_task.h"
#include "test_env.h"
#include "test_server.h"
#include "tiny_proxy.h"

#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QTcpServer>
#include <QTest>

namespace {
// Three kinds of test build on each other here. The table tests call ProxyFactory directly for its
// host check, URL parsing and proxy choice, with no network. The end-to-end tests then send real
// GETs: loopbackAlias() finds a usable name, aliasUrl() builds the address, and failureOf() runs
// the request and turns an HttpError into text to compare. The proxy choice, the environment
// variables and the connection cache belong to the whole process, so cleanup() resets them after
// each row and no row depends on the one before.
const QString kApiKey = QStringLiteral("sk-proxytest-0123456789abcdef");
// Searched for as a substring in the log check, so the "wrong password" row, which sends this text
// plus an "x", is covered by the same search.
const QString kProxyPassword = QStringLiteral("Pr0xy-pa55word-zq");

// A name for this machine that is not a loopback literal, or "" when there is none.
QString loopbackAlias()
{
    for (const QString &name : { QHostInfo::localHostName(), QStringLiteral("localhost.localdomain") }) {
        // A name the factory itself counts as loopback would be sent direct, so it could not show
        // whether the proxy was used.
        if (name.isEmpty() || ProxyFactory::isLoopbackHost(name))
            continue;
        const QHostInfo info = QHostInfo::fromName(name);
        bool allLoopback = !info.addresses().isEmpty();
        for (const QHostAddress &a : info.addresses())
            allLoopback &= a.isLoopback();
        if (allLoopback)
            return name;
    }
    return {};
}

QUrl aliasUrl(const TestServer &server, const QString &alias, const QString &path)
{
    return Http::exactUrl(QStringLiteral("http://%1:%2%3?vantorkey=%4")
                              .arg(alias).arg(server.port()).arg(path, kApiKey));
}

// Runs a GET; the error text when it failed, "" when it got an answer.
QString failureOf(const QUrl &url, HttpReply *reply = nullptr)
{
    // Only HttpError becomes text; another exception leaves the helper and fails the test. The
    // caller's reply is written only on success, so after a failure it still holds what it held
    // before.
    try {
        HttpReply r = runTask(Http::get(url));
        if (reply)
            *reply = r;
        return {};
    } catch (const HttpError &e) {
        return QString::fromUtf8(e.what());
    }
}
} // namespace

class TestProxy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void loopbackHosts_data();
    void loopbackHosts();
    void proxyFromUrl_data();
    void proxyFromUrl();
    void configuredProxyIsChosen_data();
    void configuredProxyIsChosen();
    void throughTinyProxy_data();
    void throughTinyProxy();
    void loopbackBypassesTheProxy();
    void systemSettingsFromEnvironment_data();
    void systemSettingsFromEnvironment();
};

// Runs after every row, also when a check failed and left the test function early, which is why
// the resets are here and not at the end of the tests.
void TestProxy::cleanup()
{
    // A connection kept open from one row could carry the next row's request along the old route.
    Http::manager()->clearConnectionCache();
    // Sign-ins are remembered by the manager. Without this, the password accepted in the "right
    // password" row could answer for the rows after it that must be refused.
    Http::manager()->clearAccessCache();
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
}

void TestProxy::loopbackHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("localhost") << "localhost" << true;
    // Covers two things at once: upper case and the trailing dot of a fully qualified name.
    QTest::newRow("LOCALHOST.") << "LOCALHOST." << true;
    QTest::newRow("sub.localhost") << "api.localhost" << true;
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    QTest::newRow("127.1.2.3") << "127.1.2.3" << true;
    QTest::newRow("::1") << "::1" << true;
    // The bracketed form is how an IPv6 address is written inside a URL.
    QTest::newRow("[::1]") << "[::1]" << true;
    QTest::newRow("10.0.0.1") << "10.0.0.1" << false;
    // This row and the next guard against matching by plain prefix or suffix: "localhost" counts
    // only as the whole name or as the last label after a dot.
    QTest::newRow("localhost.example") << "localhost.example" << false;
    QTest::newRow("notlocalhost") << "notlocalhost" << false;
    QTest::newRow("example.org") << "example.org" << false;
    QTest::newRow("empty") << "" << false;
}

void TestProxy::loopbackHosts()
{
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(ProxyFactory::isLoopbackHost(host), loopback);
}

void TestProxy::proxyFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("type"); // -1: no proxy
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expectedPassword");
    QTest::newRow("http") << "http://proxy.example:3128" << "" << int(QNetworkProxy::HttpProxy)
                          << "proxy.example" << 3128 << "" << "";
    QTest::newRow("http with user") << "http://me@proxy.example:3128" << "pw"
                                    << int(QNetworkProxy::HttpProxy) << "proxy.example" << 3128 << "me" << "pw";
    QTest::newRow("socks5 with user") << "socks5://me@10.1.1.1:1080" << "pw"
                                      << int(QNetworkProxy::Socks5Proxy) << "10.1.1.1" << 1080 << "me" << "pw";
    QTest::newRow("password without user is dropped") << "http://proxy.example:3128" << "pw"
                                                      << int(QNetworkProxy::HttpProxy) << "proxy.example" << 3128 << "" << "";
    // For type -1 the remaining columns are fillers, since proxyFromUrl() returns before it reads
    // them.
    QTest::newRow("empty") << "" << "" << -1 << "" << 0 << "" << "";
    QTest::newRow("ftp") << "ftp://proxy.example:21" << "" << -1 << "" << 0 << "" << "";
}

void TestProxy::proxyFromUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, password);
    QFETCH(int, type);
    const std::optional<QNetworkProxy> proxy = ProxyFactory::fromUrl(QUrl(url), password);
    // Compared before the value is touched, because reading an empty optional is undefined. Rows
    // that expect no proxy end just below.
    QCOMPARE(proxy.has_value(), type != -1);
    if (!proxy)
        return;
    QCOMPARE(int(proxy->type()), type);
    QTEST(proxy->hostName(), "host");
    // The port is a 16-bit number while the column holds an int, and QTEST needs both sides to
    // have the same type.
    QTEST(int(proxy->port()), "port");
    QTEST(proxy->user(), "user");
    QTEST(proxy->password(), "expectedPassword");
}

void TestProxy::configuredProxyIsChosen_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("proxied");
    QTest::newRow("remote https") << "https://assistant.example/v1/chat" << true;
    QTest::newRow("remote http") << "http://weather.example/forecast" << true;
    QTest::newRow("127.0.0.1") << "http://127.0.0.1:8808/v1/chat" << false;
    QTest::newRow("localhost") << "http://localhost:8808/" << false;
    QTest::newRow("[::1]") << "http://[::1]:8808/" << false;
}

void TestProxy::configuredProxyIsChosen()
{
    QFETCH(QString, target);
    QFETCH(bool, proxied);
    // The factory is asked directly and never installed, so no name is resolved and no connection
    // is made; the .example hosts need not exist.
    ProxyFactory factory(ProxyFactory::fromUrl(QUrl("socks5://me@proxy.example:1080"), "pw"));
    const QList<QNetworkProxy> chosen = factory.queryProxy(QNetworkProxyQuery(QUrl(target)));
    // Qt treats the list as alternatives in order, so a second entry would be a fallback route,
    // such as a direct connection behind the user's back.
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().type(), proxied ? QNetworkProxy::Socks5Proxy : QNetworkProxy::NoProxy);
}

void TestProxy::throughTinyProxy_data()
{
    QTest::addColumn<QString>("proxyUser");     // BasicAuth of tinyproxy ("" none)
    QTest::addColumn<QString>("clientUser");    // user in --proxy
    QTest::addColumn<QString>("clientPassword");
    QTest::addColumn<bool>("passes");
    QTest::newRow("no sign-in") << "" << "" << "" << true;
    QTest::newRow("right password") << "alice" << "alice" << kProxyPassword << true;
    QTest::newRow("wrong password") << "alice" << "alice" << (kProxyPassword + "x") << false;
    QTest::newRow("wrong user") << "alice" << "bob" << kProxyPassword << false;
    QTest::newRow("no credentials given") << "alice" << "" << "" << false;
}

void TestProxy::throughTinyProxy()
{
    QFETCH(QString, proxyUser);
    QFETCH(QString, clientUser);
    QFETCH(QString, clientPassword);
    QFETCH(bool, passes);
    const QString alias = loopbackAlias();
    if (alias.isEmpty())
        QSKIP("No host name of this machine resolves to loopback (see /etc/hosts)");

    TestEnv env;
    // Switches on the program's log categories, debug level included, so that the search for
    // secrets at the end has the most detailed lines to look through.
    QLoggingCategory::setFilterRules(QStringLiteral("quillmate.*=true"));
    TestServer server;
    server.on("GET", "/v1/models", TestServer::json(R"({"data":[]})"));
    TinyProxy proxy;
    QString error;
    QVERIFY2(proxy.start(proxyUser, kProxyPassword, &error), qPrintable(error));

    QUrl proxyUrl(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
    // The user name goes into the URL but the password never does; it is passed beside it, as a
    // separate argument.
    if (!clientUser.isEmpty())
        proxyUrl.setUserName(clientUser);
    env.settings.proxyUrl = proxyUrl;
    env.settings.proxyPassword = clientPassword;
    Settings::setCurrent(env.settings);
    // Has to come after proxy.start(), since the port in the URL is known only then, and before
    // the request, which is routed by what is installed here.
    ProxyFactory::install(proxyUrl, clientPassword);

    HttpReply reply;
    const QString failure = failureOf(aliasUrl(server, alias, QStringLiteral("/v1/models")), &reply);
    if (passes) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray(R"({"data":[]})"));
        const QList<TestServer::Request> got = server.requestsTo("/v1/models");
        QCOMPARE(got.size(), 1);
        // The request reaches the service as the client wrote it; the proxy's sign-in stays with
        // the proxy.
        QCOMPARE(got.first().method, QByteArray("GET"));
        // The target is compared whole, so a key that was re-encoded, cut or dropped on the way
        // through the proxy would show.
        QCOMPARE(got.first().target, ("/v1/models?vantorkey=" + kApiKey).toUtf8());
        QCOMPARE(got.first().header("Accept-Encoding"), QByteArray("identity"));
        // Proves the route. Without it a request that went direct would pass all the checks above.
        QVERIFY(got.first().header("Via").contains("tinyproxy"));
        QVERIFY(!got.first().headers.contains("proxy-authorization"));
    } else {
        QVERIFY2(failure.startsWith(QStringLiteral("The proxy refused the sign-in")), qPrintable(failure));
        // A refused sign-in must end the request: nothing may reach the service, not even by a
        // direct retry.
        QVERIFY(server.requests().isEmpty());
    }
    // Neither the key nor the proxy password reaches a log line or the message.
    for (const QString &line : env.log + QStringList { failure }) {
        // Runs for rows that pass and rows that fail alike; the failure text is simply added as
        // one more line, empty when the request went through.
        QVERIFY2(!line.contains(kApiKey), qPrintable(line));
        QVERIFY2(!line.contains(kProxyPassword), qPrintable(line));
    }
}

void TestProxy::loopbackBypassesTheProxy()
{
    const QString alias = loopbackAlias();
    if (alias.isEmpty())
        QSKIP("No host name of this machine resolves to loopback (see /etc/hosts)");
    TestEnv env;
    TestServer server;
    server.on("GET", "/v1/models", TestServer::json("{}"));
    // Port 0 lets the system pick a free port. The inner block ends the probe's life, which closes
    // the socket, while the number is kept for the proxy URL.
    int deadPort = 0;
    {
        QTcpServer probe; // closed again: nothing listens there
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    ProxyFactory::install(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(deadPort)), QString());

    HttpReply reply;
    // With a dead proxy installed this can succeed only if the request goes straight to the
    // server.
    QCOMPARE(failureOf(Http::exactUrl(server.baseUrl() + "/v1/models"), &reply), QString());
    QCOMPARE(reply.status, 200);
    // The counterpart: the same server under its alias must fail, which shows that the dead proxy
    // really was in force during the request above.
    const QString failure = failureOf(aliasUrl(server, alias, QStringLiteral("/v1/models")));
    QVERIFY2(failure.startsWith(QStringLiteral("The proxy could not be used")), qPrintable(failure));
    // Still the one direct request, so the failed one did not fall back to a direct connection.
    QCOMPARE(server.requests().size(), 1);
}

void TestProxy::systemSettingsFromEnvironment_data()
{
    QTest::addColumn<bool>("toAlias");   // else to 127.0.0.1
    QTest::addColumn<bool>("noProxy");   // no_proxy names the alias
    QTest::addColumn<bool>("proxied");
    QTest::newRow("http_proxy") << true << false << true;
    QTest::newRow("no_proxy") << true << true << false;
    QTest::newRow("loopback") << false << false << false;
}

void TestProxy::systemSettingsFromEnvironment()
{
    QFETCH(bool, toAlias);
    QFETCH(bool, noProxy);
    QFETCH(bool, proxied);
    const QString alias = loopbackAlias();
    if (alias.isEmpty())
        QSKIP("No host name of this machine resolves to loopback (see /etc/hosts)");
    TestEnv env;
    TestServer server;
    server.on("GET", "/v1/models", TestServer::json("{}"));
    TinyProxy proxy;
    QString error;
    QVERIFY2(proxy.start({}, {}, &error), qPrintable(error));
    // Set in every row, the "loopback" one included, so a request that goes direct does so in
    // spite of the variable. It is set before install() so that the factory finds it whenever it
    // looks.
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()).toUtf8());
    if (noProxy)
        qputenv("no_proxy", alias.toUtf8());
    // An empty URL means no proxy is configured, which leaves the choice to the environment.
    ProxyFactory::install(QUrl(), QString());

    const QUrl url = toAlias ? aliasUrl(server, alias, QStringLiteral("/v1/models"))
                             : Http::exactUrl(server.baseUrl() + "/v1/models");
    HttpReply reply;
    const QString failure = failureOf(url, &reply);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(server.requests().size(), 1);
    // All rows succeed and reach the server once; only the Via header tells the routes apart.
    QCOMPARE(server.requests().first().header("Via").contains("tinyproxy"), proxied);
}

QTEST_GUILESS_MAIN(TestProxy)
#include "tst_proxy.moc"
