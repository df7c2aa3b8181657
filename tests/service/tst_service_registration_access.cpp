// Who gets a key from /registration/issue: only the service's own page, named by its own
// address; on a non-loopback address nobody, unless registration was opened at start.
#include "service_test_support.h"

#include "registration_access.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Pins down who gets a key, partly over HTTP and partly by calling the rules directly. In the HTTP
// tests a row's Host and Origin templates get the real port from withPort(), issueRequest() builds
// the raw request around them, and status, body and key count are compared. Each such row starts a
// service of its own, so the count shows what that one request did. The other tests call
// RegistrationAccess or parseServiceConfig() with no server running.
Q_DECLARE_METATYPE(std::string)

namespace {
// Leaves the header out altogether, whereas an empty string sends the header with no value.
// Comparisons with it go through std::string, so they compare the text and not the pointer.
const char *kNoHeader = "(none)";

// "%P" in a header value stands for the service's port, "%Q" for another one.
std::string withPort(std::string text, int port)
{
    // With port 8808, "localhost:%P" becomes "localhost:8808" and "localhost:%Q" becomes
    // "localhost:8809". The search restarts at the front after each replacement; it ends because
    // the digits put in cannot form a new mark. Text without a mark, kNoHeader included, comes
    // back unchanged.
    for (auto [mark, value] : {std::pair {"%P", port}, std::pair {"%Q", port + 1}}) {
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, 2, std::to_string(value));
    }
    return text;
}

// The page's own request, byte for byte as a browser sends it, with the given Host and Origin.
std::string issueRequest(const std::string &host, const std::string &origin)
{
    // The length header is computed from this text, here 22 bytes, so the body can be changed
    // without touching the header.
    const std::string body = R"({"action":"quillmate"})";
    std::string request = "POST /registration/issue HTTP/1.1\r\n";
    if (host != kNoHeader)
        request += "Host: " + host + "\r\n";
    if (origin != kNoHeader)
        request += "Origin: " + origin + "\r\n";
    return request + "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

// Qt Test runs a slot once for each row of the _data slot with the same name;
// openRegistrationOption() has no table and runs once.
class TestServiceRegistrationAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void issueOnLoopback_data();
    void issueOnLoopback();
    void nonLoopbackAddress_data();
    void nonLoopbackAddress();
    void hostNamesService_data();
    void hostNamesService();
    void startupWarning_data();
    void startupWarning();
    void openRegistrationOption();
    void namesTheOperatorGave_data();
    void namesTheOperatorGave();
    void accessOptions_data();
    void accessOptions();
    void publicUrlNote_data();
    void publicUrlNote();
};

void TestServiceRegistrationAccess::issueOnLoopback_data()
{
    // Host and origin are templates for withPort(), as the port is not known until the row's
    // service runs.
    QTest::addColumn<std::string>("host");
    QTest::addColumn<std::string>("origin");
    QTest::addColumn<bool>("issued");
    // The service's own page, as the browser fetches from it.
    QTest::addRow("own address, no origin") << std::string("127.0.0.1:%P") << std::string(kNoHeader) << true;
    QTest::addRow("page's own origin") << std::string("127.0.0.1:%P") << std::string("http://127.0.0.1:%P") << true;
    QTest::addRow("localhost page") << std::string("localhost:%P") << std::string("http://localhost:%P") << true;
    // Host names ignore case, so the Host and the lower-case origin still count as the same
    // address.
    QTest::addRow("host in capitals") << std::string("LocalHost:%P") << std::string("http://localhost:%P") << true;
    QTest::addRow("IPv6 loopback") << std::string("[::1]:%P") << std::string("http://[::1]:%P") << true;
    // A DNS-rebinding page: the browser names the attacker's host.
    QTest::addRow("rebinding name") << std::string("evil.example:%P") << std::string("http://evil.example:%P") << false;
    // With no Origin to compare, the Host has to be enough for the refusal.
    QTest::addRow("rebinding name, no origin") << std::string("evil.example:%P") << std::string(kNoHeader) << false;
    // Fails if the name is matched by its beginning instead of as a whole.
    QTest::addRow("name under localhost") << std::string("localhost.evil.example:%P") << std::string(kNoHeader) << false;
    QTest::addRow("other port") << std::string("127.0.0.1:%Q") << std::string(kNoHeader) << false;
    // A Host without a port means port 80 in plain HTTP, which is not the port this service
    // listens on.
    QTest::addRow("no port") << std::string("127.0.0.1") << std::string(kNoHeader) << false;
    // An IPv6 address needs brackets in a Host, since its own colons cannot be told from the one
    // before the port.
    QTest::addRow("bare IPv6") << std::string("::1:%P") << std::string(kNoHeader) << false;
    // The part after the @ is the right address, yet the value as a whole is not a host and port.
    QTest::addRow("user info") << std::string("evil@127.0.0.1:%P") << std::string(kNoHeader) << false;
    // This row sends a Host line with no value, the next one sends no Host line; both must be
    // refused.
    QTest::addRow("empty host") << std::string() << std::string(kNoHeader) << false;
    QTest::addRow("no host header") << std::string(kNoHeader) << std::string(kNoHeader) << false;
    // A form or fetch from another site posts with that site's origin.
    QTest::addRow("foreign origin") << std::string("127.0.0.1:%P") << std::string("http://evil.example") << false;
    QTest::addRow("origin on other port") << std::string("127.0.0.1:%P") << std::string("http://127.0.0.1:%Q") << false;
    // Both names lead to this service, but the origin has to match the Host of the same request,
    // not just some name of the service.
    QTest::addRow("origin of other loopback name")
        << std::string("127.0.0.1:%P") << std::string("http://localhost:%P") << false;
    // The scheme is part of an origin, so the same host and port under https is a different one.
    QTest::addRow("https origin") << std::string("127.0.0.1:%P") << std::string("https://127.0.0.1:%P") << false;
    // Browsers send the word "null" for a page without a usable origin, such as a sandboxed frame.
    QTest::addRow("opaque origin") << std::string("127.0.0.1:%P") << std::string("null") << false;
    // An origin ends after the port; the trailing slash alone makes the value differ.
    QTest::addRow("origin with path") << std::string("127.0.0.1:%P") << std::string("http://127.0.0.1:%P/") << false;
    // (httplib drops a header without a value; no browser sends an empty Origin.)
    QTest::addRow("empty origin, read as none") << std::string("127.0.0.1:%P") << std::string() << true;
}

void TestServiceRegistrationAccess::issueOnLoopback()
{
    QFETCH(std::string, host);
    QFETCH(std::string, origin);
    QFETCH(bool, issued);
    ServiceUnderTest service;
    const auto answer = RawHttp::exchange(service.port(), issueRequest(withPort(host, service.port()),
                                                                       withPort(origin, service.port())));
    const auto body = parseJson(RawHttp::bodyOf(answer));
    // Both outcomes must answer with a JSON object, which is checked before its fields are read.
    QVERIFY2(body.is_object(), answer.c_str());
    if (issued) {
        QCOMPARE(RawHttp::statusOf(answer), 200);
        // The key from the answer must be known to the running server, and it must be the single
        // one made.
        QVERIFY(service.server().keys().isValid(body["api_key"].get<std::string>()));
        QCOMPARE(service.server().keys().keyCount(), 1);
    } else {
        QCOMPARE(RawHttp::statusOf(answer), 403);
        // A refusal has to give a reason, carry no key and leave the key store empty; the status
        // alone would not show a key made by mistake.
        QVERIFY2(body["error"].is_string() && !body["error"].get<std::string>().empty(), answer.c_str());
        QVERIFY(!body.contains("api_key"));
        QCOMPARE(service.server().keys().keyCount(), 0);
    }
    // Required of refusals as well as of issued keys. It tells browsers and proxies not to keep
    // the answer, which may contain a key.
    QVERIFY(answer.find("Cache-Control: no-store\r\n") != std::string::npos);
}

void TestServiceRegistrationAccess::nonLoopbackAddress_data()
{
    QTest::addColumn<bool>("openRegistration");
    QTest::addColumn<std::string>("host");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // part of the refusal
    // A loopback Host does not help here: the address the service is bound to decides, and the
    // refusal names the option that opens registration.
    QTest::addRow("closed") << false << std::string("127.0.0.1:%P") << 403 << QStringLiteral("--open-registration");
    QTest::addRow("closed, LAN address") << false << std::string("192.0.2.10:%P") << 403
                                         << QStringLiteral("--open-registration");
    QTest::addRow("opened") << true << std::string("127.0.0.1:%P") << 200 << QString();
    // The address need not belong to this machine. It is just text in the header, while the
    // connection is made by port number.
    QTest::addRow("opened, LAN address") << true << std::string("192.0.2.10:%P") << 200 << QString();
    QTest::addRow("opened, IPv6 address") << true << std::string("[2001:db8::1]:%P") << 200 << QString();
    // Any name but localhost could be a rebinding one; addresses cannot.
    QTest::addRow("opened, rebinding name") << true << std::string("evil.example:%P") << 403
                                            << QStringLiteral("own address");
    // Opening registration lifts the ban on non-loopback addresses but not the port check.
    QTest::addRow("opened, other port") << true << std::string("192.0.2.10:%Q") << 403 << QStringLiteral("own address");
}

void TestServiceRegistrationAccess::nonLoopbackAddress()
{
    QFETCH(bool, openRegistration);
    QFETCH(std::string, host);
    QFETCH(int, status);
    QFETCH(QString, error);
    ServiceConfig config;
    config.openRegistration = openRegistration;
    ServiceUnderTest service(config, "0.0.0.0");
    const std::string hostHeader = withPort(host, service.port());
    // The origin is built from the same Host, so the two agree in each row and a refusal can come
    // only from the Host or from closed registration.
    const auto answer = RawHttp::exchange(service.port(), issueRequest(hostHeader, "http://" + hostHeader));
    QCOMPARE(RawHttp::statusOf(answer), status);
    const auto body = parseJson(RawHttp::bodyOf(answer));
    QCOMPARE(service.server().keys().keyCount(), status == 200 ? 1 : 0);
    // The empty default turns a missing "error" field into a failed comparison with the answer
    // printed.
    if (status != 200)
        QVERIFY2(QString::fromStdString(body.value("error", std::string())).contains(error), answer.c_str());
}

void TestServiceRegistrationAccess::hostNamesService_data()
{
    // "bound" is the address the service listens on, written without brackets; "host" is the
    // header as a client sends it.
    QTest::addColumn<std::string>("bound");
    QTest::addColumn<std::string>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("names");
    QTest::addRow("127.0.0.1 by 127.0.0.1") << std::string("127.0.0.1") << std::string("127.0.0.1:8808") << 8808 << true;
    QTest::addRow("127.0.0.1 by localhost") << std::string("127.0.0.1") << std::string("localhost:8808") << 8808 << true;
    // Loopback names stand in for one another, even across IPv4 and IPv6, as all of them mean this
    // machine.
    QTest::addRow("127.0.0.1 by [::1]") << std::string("127.0.0.1") << std::string("[::1]:8808") << 8808 << true;
    QTest::addRow("127.0.0.2 by itself") << std::string("127.0.0.2") << std::string("127.0.0.2:8808") << 8808 << true;
    QTest::addRow("127.0.0.1 by a LAN address") << std::string("127.0.0.1") << std::string("192.0.2.10:8808") << 8808 << false;
    QTest::addRow("127.0.0.1 by a name") << std::string("127.0.0.1") << std::string("evil.example:8808") << 8808 << false;
    QTest::addRow("::1 by [::1]") << std::string("::1") << std::string("[::1]:8808") << 8808 << true;
    QTest::addRow("localhost by [::1]") << std::string("localhost") << std::string("[::1]:8808") << 8808 << true;
    QTest::addRow("LAN address by itself") << std::string("192.0.2.10") << std::string("192.0.2.10:8808") << 8808 << true;
    // A service bound to one LAN address does not answer on loopback, so localhost does not name
    // it.
    QTest::addRow("LAN address by localhost") << std::string("192.0.2.10") << std::string("localhost:8808") << 8808 << false;
    QTest::addRow("LAN address by another") << std::string("192.0.2.10") << std::string("192.0.2.11:8808") << 8808 << false;
    // The brackets of the header are left out of the comparison and hex digits match in either
    // case.
    QTest::addRow("IPv6 address by itself") << std::string("2001:db8::1") << std::string("[2001:DB8::1]:8808") << 8808 << true;
    // A name is accepted here because it is the very one the service was bound to; compare the
    // wildcard row with the same name below.
    QTest::addRow("named host by its name") << std::string("box.lan") << std::string("BOX.lan:8808") << 8808 << true;
    // Under a wildcard a literal address is accepted without checking that the machine has it. A
    // name is refused, because whoever runs its DNS can point it anywhere.
    QTest::addRow("wildcard by an address") << std::string("0.0.0.0") << std::string("10.1.2.3:8808") << 8808 << true;
    QTest::addRow("wildcard by localhost") << std::string("0.0.0.0") << std::string("localhost:8808") << 8808 << true;
    QTest::addRow("wildcard by a name") << std::string("0.0.0.0") << std::string("box.lan:8808") << 8808 << false;
    QTest::addRow("wildcard :: by [::1]") << std::string("::") << std::string("[::1]:8808") << 8808 << true;
    // Port 80 may be left out or written out, since it is the default of http. On 8808 a missing
    // port still means 80 and does not match.
    QTest::addRow("port 80 left out") << std::string("127.0.0.1") << std::string("127.0.0.1") << 80 << true;
    QTest::addRow("port 80 written out") << std::string("127.0.0.1") << std::string("127.0.0.1:80") << 80 << true;
    QTest::addRow("port left out on 8808") << std::string("127.0.0.1") << std::string("127.0.0.1") << 8808 << false;
    // 108808 is above 65535, the highest port, and must not match for ending in 8808.
    QTest::addRow("port beyond range") << std::string("127.0.0.1") << std::string("127.0.0.1:108808") << 8808 << false;
    // A colon with nothing after it is malformed; it does not count as a port left out.
    QTest::addRow("empty port") << std::string("127.0.0.1") << std::string("127.0.0.1:") << 8808 << false;
    QTest::addRow("unclosed bracket") << std::string("::1") << std::string("[::1:8808") << 8808 << false;
}

void TestServiceRegistrationAccess::hostNamesService()
{
    QFETCH(std::string, bound);
    QFETCH(std::string, host);
    QFETCH(int, port);
    QFETCH(bool, names);
    // The header comes first and the bound address second, the reverse of the table's columns.
    // Both are strings, so swapping them would still compile.
    QCOMPARE(RegistrationAccess::hostNamesService(host, bound, port), names);
}

void TestServiceRegistrationAccess::startupWarning_data()
{
    QTest::addColumn<std::string>("host");
    QTest::addColumn<bool>("openRegistration");
    QTest::addColumn<QString>("warning");
    // The expected texts are fragments of the line, so the wording around them may change without
    // breaking the rows.
    const QString closed = QStringLiteral(
        "registration is closed on a non-loopback address; pass --open-registration to open it");
    const QString open = QStringLiteral("any machine that can reach it can get a key");
    QTest::addRow("127.0.0.1") << std::string("127.0.0.1") << false << QString();
    QTest::addRow("localhost, opened") << std::string("localhost") << true << QString();
    QTest::addRow("::1") << std::string("::1") << false << QString();
    QTest::addRow("0.0.0.0") << std::string("0.0.0.0") << false << closed;
    QTest::addRow("0.0.0.0, opened") << std::string("0.0.0.0") << true << open;
    QTest::addRow("LAN address") << std::string("192.0.2.10") << false << closed;
    QTest::addRow("::, opened") << std::string("::") << true << open;
}

void TestServiceRegistrationAccess::startupWarning()
{
    QFETCH(std::string, host);
    QFETCH(bool, openRegistration);
    QFETCH(QString, warning);
    ServiceConfig config;
    config.host = host;
    config.openRegistration = openRegistration;
    const auto line = QString::fromStdString(RegistrationAccess::startupWarning(config));
    // An empty expectation demands an empty line. It needs its own branch because contains() with
    // an empty string is true for any text.
    if (warning.isEmpty())
        QVERIFY2(line.isEmpty(), qPrintable(line));
    else
        QVERIFY2(line.contains(QStringLiteral("warning")) && line.contains(warning), qPrintable(line));
}

void TestServiceRegistrationAccess::openRegistrationOption()
{
    // The parser is given an empty environment instead of the one the test happens to run in.
    const std::map<std::string, std::string> environment;
    const auto plain = parseServiceConfig({"quillmate-service", "--host", "0.0.0.0"}, &environment);
    // Checked before config is dereferenced, as a failed parse leaves it unset.
    QVERIFY(plain.config);
    QVERIFY(!plain.config->openRegistration);
    const auto opened = parseServiceConfig({"quillmate-service", "--host", "0.0.0.0", "--open-registration"},
                                           &environment);
    QVERIFY(opened.config);
    QVERIFY(opened.config->openRegistration);
    QVERIFY(std::string(kServiceUsage).find("--open-registration") != std::string::npos);
}

void TestServiceRegistrationAccess::namesTheOperatorGave_data()
{
    QTest::addColumn<QString>("allowed");      // --allow-host names, comma-separated
    QTest::addColumn<std::string>("publicUrl"); // "" for none
    QTest::addColumn<std::string>("host");
    QTest::addColumn<std::string>("origin");
    QTest::addColumn<bool>("issued");
    const std::string none = kNoHeader;
    QTest::addRow("allowed name") << QStringLiteral("box.lan") << std::string() << std::string("box.lan:%P")
                                  << std::string("http://box.lan:%P") << true;
    // Covers an entry after the first one and a Host in other capitals.
    QTest::addRow("second allowed name") << QStringLiteral("box.lan,desk.lan") << std::string()
                                         << std::string("Desk.LAN:%P") << none << true;
    // An allowed name without a port stands for the port the service listens on, so port + 1 is
    // refused.
    QTest::addRow("allowed name on another port") << QStringLiteral("box.lan") << std::string()
                                                  << std::string("box.lan:%Q") << none << false;
    // A port in the entry takes the place of the service's own. This fits a proxy that listens on
    // 443 and passes the Host on.
    QTest::addRow("allowed name with its port") << QStringLiteral("box.lan:443") << std::string()
                                                << std::string("box.lan:443") << none << true;
    // Allowing a name settles the Host only; the origin still has to match it.
    QTest::addRow("allowed name, foreign origin") << QStringLiteral("box.lan") << std::string()
                                                  << std::string("box.lan:%P") << std::string("http://evil.example")
                                                  << false;
    QTest::addRow("a name not allowed") << QStringLiteral("box.lan") << std::string() << std::string("evil.example:%P")
                                        << none << false;
    // Allowed names match as a whole, so a name below box.lan is not covered.
    QTest::addRow("allowed name as a suffix") << QStringLiteral("box.lan") << std::string()
                                              << std::string("evil.box.lan:%P") << none << false;
    // The host of the public address is accepted without being allowed separately.
    QTest::addRow("public address") << QString() << std::string("http://quill.lan:%P") << std::string("quill.lan:%P")
                                    << std::string("http://quill.lan:%P") << true;
    // 443 is the default port of https, so the browser leaves it out of both headers. The https
    // origin, refused on plain loopback, is accepted here because the public address has that
    // scheme.
    QTest::addRow("https public address, Host without port")
        << QString() << std::string("https://quill.example") << std::string("quill.example")
        << std::string("https://quill.example") << true;
    QTest::addRow("https public address, other origin")
        << QString() << std::string("https://quill.example") << std::string("quill.example")
        << std::string("https://evil.example") << false;
}

void TestServiceRegistrationAccess::namesTheOperatorGave()
{
    QFETCH(QString, allowed);
    QFETCH(std::string, publicUrl);
    QFETCH(std::string, host);
    QFETCH(std::string, origin);
    QFETCH(bool, issued);
    // A port known before the service starts, for the public address that names it.
    int port = 0;
    // The public address must be in the config before the service starts, so a listener is opened
    // to learn a port number. It is closed again at once, as the service has to bind that same
    // port.
    const int probe = RawHttp::listenLoopback(false, port);
    QVERIFY(probe >= 0);
    ::close(probe);
    ServiceConfig config;
    // Without this each row would be refused for the non-loopback address, whatever its names are.
    config.openRegistration = true;
    config.publicUrl = withPort(publicUrl, port);
    // Skipping empty parts keeps an empty column from adding one empty name; "box.lan,desk.lan"
    // adds two.
    for (const auto &name : allowed.split(QLatin1Char(','), Qt::SkipEmptyParts))
        config.allowedHosts.push_back(name.toStdString());
    // Declared before the service, so it is destroyed after it and the data folder outlasts the
    // server that uses it.
    QTemporaryDir dir;
    config.host = "0.0.0.0";
    config.port = port;
    config.dataDir = dir.path().toStdString();
    ServiceServer service(config);
    QVERIFY(service.start());
    const auto answer = RawHttp::exchange(port, issueRequest(withPort(host, port), withPort(origin, port)));
    QCOMPARE(RawHttp::statusOf(answer), issued ? 200 : 403);
    QCOMPARE(service.keys().keyCount(), issued ? 1 : 0);
}

void TestServiceRegistrationAccess::accessOptions_data()
{
    // The arguments without the program name, which accessOptions() puts in front.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // part of the error; empty when the options are taken
    QTest::addColumn<QString>("publicUrl");
    QTest::addColumn<QStringList>("allowedHosts");
    QTest::addRow("none") << QStringList() << QString() << QString() << QStringList();
    // Each use of the option adds one entry; the order is kept and a port stays part of the entry.
    QTest::addRow("repeated --allow-host")
        << QStringList {QStringLiteral("--allow-host"), QStringLiteral("box.lan"), QStringLiteral("--allow-host"),
                        QStringLiteral("desk.lan:8443")}
        << QString() << QString() << QStringList {QStringLiteral("box.lan"), QStringLiteral("desk.lan:8443")};
    // The brackets stay in the stored entry, in the form a Host header has.
    QTest::addRow("IPv6 allowed host") << QStringList {QStringLiteral("--allow-host"), QStringLiteral("[fd00::2]:8808")}
                                       << QString() << QString() << QStringList {QStringLiteral("[fd00::2]:8808")};
    // An entry is a host with an optional port, nothing more; user info and paths make the parser
    // fail instead of being cut off.
    QTest::addRow("allowed host with user") << QStringList {QStringLiteral("--allow-host"), QStringLiteral("me@box.lan")}
                                            << QStringLiteral("--allow-host") << QString() << QStringList();
    QTest::addRow("allowed host with path") << QStringList {QStringLiteral("--allow-host"), QStringLiteral("box.lan/x")}
                                            << QStringLiteral("--allow-host") << QString() << QStringList();
    // 99999 is above the highest port, 65535.
    QTest::addRow("allowed host with bad port") << QStringList {QStringLiteral("--allow-host"), QStringLiteral("box.lan:99999")}
                                                << QStringLiteral("--allow-host") << QString() << QStringList();
    // The option is the last argument here, so the error is about the missing value and not about
    // a bad one.
    QTest::addRow("allowed host missing") << QStringList {QStringLiteral("--allow-host")}
                                          << QStringLiteral("needs a value") << QString() << QStringList();
    QTest::addRow("public URL") << QStringList {QStringLiteral("--public-url"), QStringLiteral("http://box.lan:8808")}
                                << QString() << QStringLiteral("http://box.lan:8808") << QStringList();
    // The path is kept and its last slash removed: "/service/" is stored as "/service".
    QTest::addRow("public URL with a path, trailing slash")
        << QStringList {QStringLiteral("--public-url"), QStringLiteral("https://quill.example/service/")} << QString()
        << QStringLiteral("https://quill.example/service") << QStringList();
    // In order: another scheme, no scheme, user info, a query, a fragment, a space, no host, and a
    // port that is not a number.
    for (const char *bad : {"ftp://box.lan", "box.lan:8808", "http://me@box.lan", "http://box.lan/?x=1",
                            "http://box.lan/#top", "http://box.lan/a b", "http://", "http://box.lan:port"}) {
        QTest::addRow("public URL %s", bad) << QStringList {QStringLiteral("--public-url"), QString::fromLatin1(bad)}
                                            << QStringLiteral("--public-url") << QString() << QStringList();
    }
}

void TestServiceRegistrationAccess::accessOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(QString, publicUrl);
    QFETCH(QStringList, allowedHosts);
    std::vector<std::string> argv {"quillmate-service"};
    for (const auto &arg : args)
        argv.push_back(arg.toStdString());
    const std::map<std::string, std::string> environment;
    const auto parsed = parseServiceConfig(argv, &environment);
    // A rejected option must leave no config at all, so a caller cannot go on with half of the
    // settings. The rest of the test needs a config, hence the early return.
    if (!error.isEmpty()) {
        QVERIFY(!parsed.config);
        QVERIFY2(QString::fromStdString(parsed.error).contains(error), parsed.error.c_str());
        return;
    }
    QVERIFY2(parsed.config, parsed.error.c_str());
    QCOMPARE(QString::fromStdString(parsed.config->publicUrl), publicUrl);
    QStringList hosts;
    for (const auto &host : parsed.config->allowedHosts)
        hosts << QString::fromStdString(host);
    // Compares the order of the entries as well as their text.
    QCOMPARE(hosts, allowedHosts);
    // The usage text must name both options; this is reached in the rows that parse.
    for (const char *option : {"--public-url", "--allow-host"})
        QVERIFY(std::string(kServiceUsage).find(option) != std::string::npos);
}

void TestServiceRegistrationAccess::publicUrlNote_data()
{
    QTest::addColumn<std::string>("host");
    QTest::addColumn<std::string>("publicUrl");
    QTest::addColumn<QString>("note"); // empty: none
    QTest::addRow("loopback") << std::string("127.0.0.1") << std::string() << QString();
    QTest::addRow("every address") << std::string("0.0.0.0") << std::string()
                                   << QStringLiteral("name http://127.0.0.1:8808; pass --public-url");
    // The IPv6 wildcard leads to the IPv6 loopback, in brackets so that the port can follow.
    QTest::addRow("every IPv6 address") << std::string("::") << std::string()
                                        << QStringLiteral("name http://[::1]:8808; pass --public-url");
    // A specific address is named as it is. The fragment ends at the semicolon, so the advice
    // after it is left unchecked.
    QTest::addRow("LAN address") << std::string("192.0.2.10") << std::string()
                                 << QStringLiteral("name http://192.0.2.10:8808;");
    // Once the operator has given a public address there is nothing left to point out.
    QTest::addRow("every address, public URL given") << std::string("0.0.0.0") << std::string("http://box.lan:8808")
                                                     << QString();
}

void TestServiceRegistrationAccess::publicUrlNote()
{
    QFETCH(std::string, host);
    QFETCH(std::string, publicUrl);
    QFETCH(QString, note);
    ServiceConfig config;
    config.host = host;
    config.publicUrl = publicUrl;
    // The port is passed beside the config, whose own port is not set here; the expected addresses
    // carry 8808.
    const auto line = QString::fromStdString(RegistrationAccess::publicUrlNote(config, 8808));
    if (note.isEmpty())
        QVERIFY2(line.isEmpty(), qPrintable(line));
    else
        QVERIFY2(line.contains(note), qPrintable(line));
}

QTEST_MAIN(TestServiceRegistrationAccess)
#include "tst_service_registration_access.moc"
