// The GitHub log-in of quillmate-service: it answers only where the registration page would, and
// trades a code for a key only when the callback carries a state it handed out together with the
// cookie it gave the same browser, once, and in time.
#include "service_test_support.h"

#include "login_states.h"
#include "test_server.h"

#include <QRegularExpression>
#include <QtTest>

// Sends hand-written HTTP requests to a running service and checks the raw answers, while a local
// recording server stands in for GitHub's token endpoint. The three HTTP tests share one fixture:
// a sign-in is started to obtain a state, that state and its cookie are sent back as a callback,
// and then the page, the recorded token requests and the number of issued keys are compared. The
// last test skips HTTP and drives LoginStates directly with times it sets itself. Rows carry
// std::string values in their columns, which Qt Test accepts only for a declared metatype.
Q_DECLARE_METATYPE(std::string)

namespace {
// Goes unescaped into the expected authorisation address, and callback() spells it out again in
// the expected token request body, so a change here needs the same change there.
const char *kClientId = "Iv1abcdefghijklmnopq";
// Means "leave the header out". An empty string would not do, since navigation() would then send
// the header with an empty value. It contains no port mark, so withPort() passes it through
// unchanged.
const char *kNoHeader = "(none)";
// The state Quillmate itself sends GitHub, percent-encoded as it sends it.
const char *kClientState = "%7B%22source%22%3A%22registration%22%2C%22provider%22%3A%22github%22%2C%22timestamp%22%3A"
                           "%221765000000%22%2C%22action%22%3A%22quillmate%22%7D";

// "%P" stands for the service's port, "%Q" for another one.
std::string withPort(std::string text, int port)
{
    // With port 8080, "box.lan:%P" becomes "box.lan:8080" and "box.lan:%Q" becomes "box.lan:8081".
    // P and Q are not hex digits, so the marks cannot be mistaken for percent-encoded bytes such
    // as %3A in the same text.
    for (auto [mark, value] : {std::pair {"%P", port}, std::pair {"%Q", port + 1}}) {
        // Searching from the start again still ends, because the digits put in never contain a
        // mark.
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, 2, std::to_string(value));
    }
    return text;
}

// A browser's navigation to `target`, byte for byte.
std::string navigation(const std::string &target, const std::string &host, const std::string &cookie = kNoHeader,
                       const std::string &origin = kNoHeader)
{
    // The Host header is independent of the address actually connected to, which is how the tests
    // present a foreign name to a service reached over loopback.
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (cookie != kNoHeader)
        request += "Cookie: " + cookie + "\r\n";
    if (origin != kNoHeader)
        request += "Origin: " + origin + "\r\n";
    // The blank line ends the request head, and "Connection: close" asks the service to end the
    // connection after its one answer.
    return request + "Accept: text/html\r\nConnection: close\r\n\r\n";
}

// Every value of one header of an answer, in order.
QStringList headerValues(const std::string &answer, const std::string &name)
{
    QStringList values;
    // Only the head is searched, so text in the page body cannot pass for a header. Without a
    // blank line, find() gives npos and the whole answer is taken.
    const auto head = QString::fromStdString(answer.substr(0, answer.find("\r\n\r\n")));
    for (const auto &line : head.split(QStringLiteral("\r\n"))) {
        // The colon is part of the match, so a longer header name with the same beginning is not
        // picked up. Header names are case-insensitive in HTTP, hence the comparison.
        if (line.startsWith(QString::fromStdString(name) + QLatin1Char(':'), Qt::CaseInsensitive))
            values << line.mid(int(name.size()) + 1).trimmed();
    }
    return values;
}

QString keyHandedBack(const std::string &answer)
{
    return QRegularExpression(QStringLiteral("quillmate://auth\\?api_key=([0-9a-f]{64})"))
        .match(QString::fromStdString(answer))
        .captured(1);
}

// A service with a GitHub application whose token endpoint is a recording server.
struct LogInFixture
{
    // The config is taken by value: a test's own fields such as publicUrl or allowedHosts survive,
    // while the GitHub ones are overwritten here. `host` is the address the service binds to, not
    // the Host header of later requests.
    explicit LogInFixture(ServiceConfig config = {}, const std::string &host = "127.0.0.1")
    {
        // The answer and the base URL must be in place before the service is built from the
        // config. The token is a fixed success, so a missing key in a test comes from the
        // service's own decision and not from a failed exchange.
        github.on("POST", "/login/oauth/access_token",
                  TestServer::json(R"({"access_token":"gho_x","token_type":"bearer","scope":"user:email"})"));
        config.githubClientId = kClientId;
        config.githubClientSecret = "github-secret";
        config.githubUrl = github.baseUrl().toStdString();
        service = std::make_unique<ServiceUnderTest>(config, host);
    }
    int port() const { return service->port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    // An empty hostHeader stands for the service's own loopback address and port, even when it is
    // bound to 0.0.0.0.
    std::string get(const std::string &target, const std::string &cookie = kNoHeader, const std::string &hostHeader = {},
                    const std::string &origin = kNoHeader)
    {
        return RawHttp::exchange(port(), navigation(target, hostHeader.empty() ? host() : hostHeader, cookie, origin));
    }
    // Starts a sign-in the way a browser does; the state handed out (its cookie holds the same).
    std::string start()
    {
        // The request carries a code and a state that the service did not issue, so it has to be
        // answered as a new start. If the answer is not such a redirect, value(0) or the capture
        // is empty and so is the result; callback() checks the length for that reason.
        const auto answer = get("/log-in?code=stale&state=" + std::string(kClientState));
        const auto location = headerValues(answer, "Location").value(0);
        return QRegularExpression(QStringLiteral("&state=([0-9a-f]{64})&")).match(location).captured(1).toStdString();
    }
    // Counts token requests since the fixture was built or since github.clearRequests() was last
    // called.
    int exchanges() const { return int(github.requestsTo("/login/oauth/access_token").size()); }

    // Members are destroyed in reverse order, so the service goes first and the server it sends
    // token requests to outlives it.
    TestServer github;
    std::unique_ptr<ServiceUnderTest> service;
};
} // namespace

// Qt Test pairs each test with the slot of the same name ending in _data and calls the test once
// per row. The tests build their fixture or LoginStates as a local, so no state, key or recorded
// request carries over from one row to the next.
class TestServiceLogIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithItsOwnState_data();
    void startsWithItsOwnState();
    void callback_data();
    void callback();
    void refusedWhereRegistrationIs_data();
    void refusedWhereRegistrationIs();
    void loginStates_data();
    void loginStates();
};

void TestServiceLogIn::startsWithItsOwnState_data()
{
    QTest::addColumn<std::string>("publicUrl"); // "" for the default
    QTest::addColumn<std::string>("host");
    QTest::addColumn<std::string>("target");
    QTest::addColumn<std::string>("redirectUri"); // as the authorisation address carries it
    QTest::addColumn<bool>("secure");
    const std::string own = "http%3A%2F%2F127.0.0.1%3A%P%2Flog-in";
    QTest::addRow("started here") << std::string() << std::string("127.0.0.1:%P") << std::string("/log-in") << own << false;
    QTest::addRow("Quillmate's own state")
        << std::string() << std::string("127.0.0.1:%P") << "/log-in?code=c0de&state=" + std::string(kClientState) << own
        << false;
    QTest::addRow("code without a state") << std::string() << std::string("127.0.0.1:%P") << std::string("/log-in?code=c0de")
                                          << own << false;
    // The state has the right shape, 64 hex digits, so the form alone must not make it count as a
    // callback.
    QTest::addRow("state never handed out")
        << std::string() << std::string("localhost:%P")
        << "/log-in?code=c0de&state=" + std::string(64, 'a') << own << false;
    QTest::addRow("public https address")
        << std::string("https://quill.example/svc") << std::string("quill.example") << std::string("/log-in")
        << std::string("https%3A%2F%2Fquill.example%2Fsvc%2Flog-in") << true;
}

void TestServiceLogIn::startsWithItsOwnState()
{
    QFETCH(std::string, publicUrl);
    QFETCH(std::string, host);
    QFETCH(std::string, target);
    QFETCH(std::string, redirectUri);
    QFETCH(bool, secure);
    ServiceConfig config;
    config.publicUrl = publicUrl;
    LogInFixture login(config);
    const auto answer = login.get(target, kNoHeader, withPort(host, login.port()));
    QCOMPARE(RawHttp::statusOf(answer), 302);
    // No code is traded and no key issued for a callback that did not start here.
    QCOMPARE(login.exchanges(), 0);
    // The key store is read directly, so a key issued without being shown in the answer would be
    // noticed too.
    QCOMPARE(login.service->server().keys().keyCount(), 0);

    const auto location = headerValues(answer, "Location");
    QCOMPARE(location.size(), 1);
    // The state differs on every start, so it is cut out of the answer and put back into the
    // expected address. Comparing the whole text then fixes the order and encoding of all the
    // other parameters.
    const auto match = QRegularExpression(QStringLiteral("^(.*&state=)([0-9a-f]{64})(&.*)$")).match(location[0]);
    QVERIFY2(match.hasMatch(), qPrintable(location[0]));
    const QString expected = login.github.baseUrl() + QStringLiteral("/login/oauth/authorize?client_id=") + QLatin1String(kClientId)
        + QStringLiteral("&redirect_uri=") + QString::fromStdString(withPort(redirectUri, login.port()))
        + QStringLiteral("&state=") + match.captured(2) + QStringLiteral("&scope=user:email");
    QCOMPARE(location[0], expected);
    // The cookie must hold the very state found in the redirect, since the callback is judged by
    // comparing the two. "Secure" is expected only with the https publicUrl: browsers hold such
    // cookies back from plain http, which the default address uses.
    const QString cookie = QStringLiteral("quillmate_login_state=") + match.captured(2)
        + QStringLiteral("; Path=/log-in; Max-Age=600; HttpOnly; SameSite=Lax") + (secure ? QStringLiteral("; Secure") : QString());
    // Comparing the whole list also fails on a second cookie.
    QCOMPARE(headerValues(answer, "Set-Cookie"), QStringList {cookie});
    QCOMPARE(headerValues(answer, "Cache-Control"), QStringList {QStringLiteral("no-store")});

    // Each start hands out a state of its own.
    const auto again = login.get(target, kNoHeader, withPort(host, login.port()));
    QVERIFY(headerValues(again, "Location").value(0) != location[0]);
}

void TestServiceLogIn::callback_data()
{
    // The words are keys that callback() turns into a Cookie header: "same" sends the matching
    // cookie alone, "among" puts it between two unrelated ones, "other" sends that of a second
    // sign-in, and "reused" sends the matching one twice.
    QTest::addColumn<QString>("cookie"); // what the browser sends back
    QTest::addColumn<bool>("withCode");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("page"); // part of the page when not signed in
    QTest::addRow("state and its cookie") << QStringLiteral("same") << true << 200 << true << QString();
    QTest::addRow("cookie among others") << QStringLiteral("among") << true << 200 << true << QString();
    QTest::addRow("no cookie (a link from elsewhere)") << QStringLiteral("none") << true << 403 << false
                                                       << QStringLiteral("not started in this browser");
    QTest::addRow("another sign-in's cookie") << QStringLiteral("other") << true << 403 << false
                                              << QStringLiteral("not started in this browser");
    QTest::addRow("state used a second time") << QStringLiteral("reused") << true << 403 << false
                                              << QStringLiteral("already used");
    // A callback without a code is an ordinary outcome, for instance when the user declines at
    // GitHub, so the status is 200 although no key is issued.
    QTest::addRow("GitHub sent no code") << QStringLiteral("same") << false << 200 << false
                                         << QStringLiteral("did not send a sign-in code");
}

void TestServiceLogIn::callback()
{
    QFETCH(QString, cookie);
    QFETCH(bool, withCode);
    QFETCH(int, status);
    QFETCH(bool, signedIn);
    QFETCH(QString, page);
    LogInFixture login;
    const std::string state = login.start();
    QCOMPARE(state.size(), 64u);
    // Covers "same" and "reused"; the branches below replace it for the other words.
    std::string cookieHeader = "quillmate_login_state=" + state;
    if (cookie == QLatin1String("none"))
        cookieHeader = kNoHeader;
    else if (cookie == QLatin1String("among"))
        cookieHeader = "theme=dark; quillmate_login_state=" + state + "; lang=en";
    else if (cookie == QLatin1String("other"))
        cookieHeader = "quillmate_login_state=" + login.start();
    // The state goes along in both forms, so the row without a code still passes the state and
    // cookie check and gets as far as the missing code.
    const std::string target = "/log-in?" + std::string(withCode ? "code=c0de&" : "error=access_denied&") + "state=" + state;
    // The first callback must succeed for the second to be a real reuse. Its token request is then
    // cleared, so the count of 0 expected below speaks for the second callback alone.
    if (cookie == QLatin1String("reused")) {
        QVERIFY(!keyHandedBack(login.get(target, cookieHeader)).isEmpty());
        login.github.clearRequests();
    }
    const auto answer = login.get(target, cookieHeader);
    QCOMPARE(RawHttp::statusOf(answer), status);
    const QString key = keyHandedBack(answer);
    QCOMPARE(!key.isEmpty(), signedIn);
    if (signedIn) {
        QVERIFY(login.service->server().keys().isValid(key.toStdString()));
        const auto requests = login.github.requestsTo("/login/oauth/access_token");
        // A failed QCOMPARE leaves the function, so requests[0] is read only when there is exactly
        // one request.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].body, QByteArray("client_id=Iv1abcdefghijklmnopq&client_secret=github-secret&code=c0de"));
    } else {
        QCOMPARE(login.exchanges(), 0);
        QVERIFY2(QString::fromStdString(answer).contains(page), answer.c_str());
    }
    // In the "reused" row the one key is from the first callback; a count of 2 would mean the
    // second had issued another.
    QCOMPARE(login.service->server().keys().keyCount(), cookie == QLatin1String("reused") ? 1 : (signedIn ? 1 : 0));
    // The state is spent either way: the browser forgets its cookie.
    QCOMPARE(headerValues(answer, "Set-Cookie"),
             QStringList {QStringLiteral("quillmate_login_state=; Path=/log-in; Max-Age=0; HttpOnly; SameSite=Lax")});
}

void TestServiceLogIn::refusedWhereRegistrationIs_data()
{
    QTest::addColumn<std::string>("bound");
    QTest::addColumn<bool>("openRegistration");
    QTest::addColumn<QString>("allowed"); // --allow-host names, comma-separated
    QTest::addColumn<std::string>("host");
    QTest::addColumn<std::string>("origin");
    QTest::addColumn<QString>("refusal"); // empty: the sign-in goes on to GitHub
    // A row stores the type it is given, and a plain const char* would be stored as a QString,
    // which does not fit a std::string column.
    const std::string none = kNoHeader;
    const QString foreignHost = QStringLiteral("own address");
    QTest::addRow("loopback, own address") << std::string("127.0.0.1") << false << QString() << std::string("127.0.0.1:%P")
                                           << none << QString();
    QTest::addRow("rebinding name") << std::string("127.0.0.1") << false << QString() << std::string("attacker.example:%P")
                                    << none << foreignHost;
    // Host and Origin agree with each other here, so a check that only compared the two would let
    // the request through.
    QTest::addRow("rebinding page's fetch") << std::string("127.0.0.1") << false << QString()
                                            << std::string("attacker.example:%P") << std::string("http://attacker.example:%P")
                                            << foreignHost;
    // The Host is right and only the Origin is foreign, so this row is refused by a different
    // rule, with a different text.
    QTest::addRow("another site's fetch") << std::string("127.0.0.1") << false << QString() << std::string("127.0.0.1:%P")
                                          << std::string("http://attacker.example") << QStringLiteral("registration page");
    QTest::addRow("closed on every address") << std::string("0.0.0.0") << false << QString()
                                             << std::string("127.0.0.1:%P") << none << QStringLiteral("--open-registration");
    QTest::addRow("closed, even for an allowed name") << std::string("0.0.0.0") << false << QStringLiteral("box.lan")
                                                      << std::string("box.lan:%P") << none
                                                      << QStringLiteral("--open-registration");
    // Opening registration on all addresses does not by itself admit arbitrary Host names; they
    // still have to be listed.
    QTest::addRow("opened, a LAN name") << std::string("0.0.0.0") << true << QString() << std::string("box.lan:%P")
                                        << none << foreignHost;
    // The mixed-case Host matches the lowercase entry, so names are compared without regard to
    // case.
    QTest::addRow("opened, an allowed name") << std::string("0.0.0.0") << true << QStringLiteral("box.lan,other.lan")
                                             << std::string("BOX.lan:%P") << std::string("http://box.lan:%P")
                                             << QString();
    // A listed name without a port stands for the service's own port: on 8080, "box.lan:8081" is
    // refused. The next row lists the port with the name, and then that port is the one accepted.
    QTest::addRow("opened, allowed name on another port") << std::string("0.0.0.0") << true << QStringLiteral("box.lan")
                                                          << std::string("box.lan:%Q") << none << foreignHost;
    QTest::addRow("opened, allowed name with its port") << std::string("0.0.0.0") << true << QStringLiteral("box.lan:8443")
                                                        << std::string("box.lan:8443") << none << QString();
    // Matching by ending would accept this name, because "evil-box.lan" ends in "box.lan".
    QTest::addRow("opened, a name ending in an allowed one")
        << std::string("0.0.0.0") << true << QStringLiteral("box.lan") << std::string("evil-box.lan:%P") << none << foreignHost;
}

void TestServiceLogIn::refusedWhereRegistrationIs()
{
    QFETCH(std::string, bound);
    QFETCH(bool, openRegistration);
    QFETCH(QString, allowed);
    QFETCH(std::string, host);
    QFETCH(std::string, origin);
    QFETCH(QString, refusal);
    ServiceConfig config;
    config.openRegistration = openRegistration;
    // Skipping empty parts matters for an empty `allowed`, which would otherwise split into one
    // empty name and add that to the list.
    for (const auto &name : allowed.split(QLatin1Char(','), Qt::SkipEmptyParts))
        config.allowedHosts.push_back(name.toStdString());
    LogInFixture login(config, bound);
    const auto hostHeader = withPort(host, login.port());
    // A callback as GitHub would send it, with the state and cookie of a sign-in started properly.
    const std::string state = login.start();
    const auto answer = login.get("/log-in?code=c0de&state=" + state, "quillmate_login_state=" + state, hostHeader,
                                  withPort(origin, login.port()));
    if (refusal.isEmpty()) {
        // Either answer shows that the request got past the address checks: 200 for a page, 302
        // for a redirect to GitHub. What the page holds is left to callback().
        QVERIFY2(RawHttp::statusOf(answer) == 200 || RawHttp::statusOf(answer) == 302, answer.c_str());
        return;
    }
    QCOMPARE(RawHttp::statusOf(answer), 403);
    QVERIFY2(QString::fromStdString(answer).contains(refusal), answer.c_str());
    QVERIFY(keyHandedBack(answer).isEmpty());
    QCOMPARE(login.exchanges(), 0);
    QCOMPARE(login.service->server().keys().keyCount(), 0);
    // Unlike the 403 answers in callback(), which expire the cookie, a refusal by address leaves
    // the browser's cookie as it is.
    QVERIFY(headerValues(answer, "Set-Cookie").isEmpty());
}

void TestServiceLogIn::loginStates_data()
{
    QTest::addColumn<QString>("history"); // what happened before the redemption
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<QString>("cookie");  // "same", "other", "none"
    QTest::addColumn<int>("outcome");
    using O = LoginStates::Outcome;
    QTest::addRow("fresh") << QStringLiteral("issued") << 5 << QStringLiteral("same") << int(O::Valid);
    // The limit is inclusive: with a lifetime of 60 seconds, an age of 60 is still valid and 61 is
    // expired.
    QTest::addRow("at the end of its lifetime") << QStringLiteral("issued") << 60 << QStringLiteral("same") << int(O::Valid);
    QTest::addRow("past its lifetime") << QStringLiteral("issued") << 61 << QStringLiteral("same") << int(O::Expired);
    // An expired state is remembered for a while so that it can be reported as such, but at 121
    // seconds, more than two lifetimes, it is forgotten and looks like one never issued.
    QTest::addRow("long past its lifetime") << QStringLiteral("issued") << 121 << QStringLiteral("same") << int(O::Unknown);
    QTest::addRow("redeemed before") << QStringLiteral("redeemed") << 5 << QStringLiteral("same") << int(O::Used);
    // A mismatch spends the state as well, so the right cookie no longer helps after one wrong
    // attempt.
    QTest::addRow("refused before") << QStringLiteral("refused") << 5 << QStringLiteral("same") << int(O::Used);
    QTest::addRow("other cookie") << QStringLiteral("issued") << 5 << QStringLiteral("other") << int(O::Mismatch);
    QTest::addRow("no cookie") << QStringLiteral("issued") << 5 << QStringLiteral("none") << int(O::Mismatch);
    // State and cookie agree here, yet that is not enough: the state must also have been issued.
    QTest::addRow("never issued") << QStringLiteral("none") << 5 << QStringLiteral("same") << int(O::Unknown);
    QTest::addRow("pushed out by newer ones") << QStringLiteral("crowded") << 5 << QStringLiteral("same") << int(O::Unknown);
}

void TestServiceLogIn::loginStates()
{
    QFETCH(QString, history);
    QFETCH(int, secondsLater);
    QFETCH(QString, cookie);
    QFETCH(int, outcome);
    // A lifetime of 60 seconds and room for 3 states; the ages and the "crowded" row in the data
    // depend on these two numbers.
    LoginStates states(std::chrono::seconds(60), 3);
    // Times are passed in rather than read from the clock, so ages are exact to the second and the
    // test does not have to wait.
    const auto start = LoginStates::Clock::time_point() + std::chrono::hours(1);
    std::string state = history == QLatin1String("none") ? std::string(64, 'b') : states.issue(start);
    if (history == QLatin1String("redeemed"))
        QCOMPARE(int(states.redeem(state, state, start)), int(LoginStates::Outcome::Valid));
    if (history == QLatin1String("refused"))
        QCOMPARE(int(states.redeem(state, "x", start)), int(LoginStates::Outcome::Mismatch));
    if (history == QLatin1String("crowded")) {
        // Three newer states, issued 1, 2 and 3 seconds later, make four in all. That is one more
        // than fits, and the oldest, the one under test, has to give way although it is only 5
        // seconds old when redeemed.
        for (int i = 1; i <= 3; ++i)
            states.issue(start + std::chrono::seconds(i));
    }
    const std::string sent = cookie == QLatin1String("same") ? state
                             : cookie == QLatin1String("other") ? std::string(64, 'c')
                                                                 : std::string();
    // The outcome is compared as int because the column holds int, which spares the enum a
    // metatype declaration.
    QCOMPARE(int(states.redeem(state, sent, start + std::chrono::seconds(secondsLater))), outcome);
}

// Supplies main(). The class with Q_OBJECT lives in this .cpp, so its generated moc code has to be
// included here, after the class definition.
QTEST_MAIN(TestServiceLogIn)
#include "tst_service_login.moc"
