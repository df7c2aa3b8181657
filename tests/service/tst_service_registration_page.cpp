// The registration and log-in pages in a real headless chromium, driven through chromedriver:
// they render, one click issues a key, and the page hands it back with a quillmate: link. The
// GitHub sign-in goes through a stand-in for GitHub on another site, as a browser goes through it.
#include "service_test_support.h"
#include "test_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const char *kElementKey = "element-6066-11e4-a52e-4f735466cecf";

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A minimal W3C WebDriver client over chromedriver's HTTP port; every call bounded in time.
class WebDriver
{
public:
    explicit WebDriver(int port) : m_http("127.0.0.1", port)
    {
        m_http.set_connection_timeout(5);
        m_http.set_read_timeout(60);
    }
    bool ready()
    {
        auto r = m_http.Get("/status");
        return r && r->status == 200 && parseJson(r->body)["value"].value("ready", false);
    }
    ojson call(const std::string &method, const std::string &path, const ojson &body = ojson::object())
    {
        auto r = method == "GET" ? m_http.Get(path.c_str())
            : method == "DELETE" ? m_http.Delete(path.c_str())
                                 : m_http.Post(path.c_str(), body.dump(), "application/json");
        if (!r)
            return {{"error", "no answer from chromedriver"}};
        return parseJson(r->body)["value"];
    }

private:
    httplib::Client m_http;
};
} // namespace

class TestServiceRegistrationPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void oneClickHandsBackAKey_data();
    void oneClickHandsBackAKey();
    void githubSignIn();

private:
    std::string script(const std::string &code)
    {
        const auto value = m_driver->call("POST", "/session/" + m_session + "/execute/sync",
                                          {{"script", code}, {"args", ojson::array()}});
        return value.is_string() ? value.get<std::string>() : value.dump();
    }

    QTemporaryDir m_home;
    QString m_chromium;
    QProcess m_chromedriver;
    std::unique_ptr<WebDriver> m_driver;
    std::string m_session;
    std::unique_ptr<ServiceUnderTest> m_service;
};

void TestServiceRegistrationPage::initTestCase()
{
    m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString chromedriver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    if (m_chromium.isEmpty() || chromedriver.isEmpty())
        QSKIP("chromium and chromedriver are needed (scripts/install-deps.sh installs them)");

    m_service = std::make_unique<ServiceUnderTest>();
    const int port = freePort();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    m_chromedriver.setProcessEnvironment(env);
    m_chromedriver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_chromedriver.setStandardOutputFile(QProcess::nullDevice());
    m_chromedriver.start(chromedriver, {QStringLiteral("--port=%1").arg(port)});
    QVERIFY(m_chromedriver.waitForStarted(10000));
    m_driver = std::make_unique<WebDriver>(port);
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->ready(), 20000);
}

// A fresh browser for every case: once a page has handed a link to the (absent) quillmate:
// handler, headless chromium ignores clicks in that window.
void TestServiceRegistrationPage::init()
{
    static int count = 0;
    const std::string profile = (m_home.path() + QStringLiteral("/profile%1").arg(++count)).toStdString();
    ojson options {{"binary", m_chromium.toStdString()},
                   {"args", {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                             "--disable-component-update", "--disable-sync", "--no-first-run",
                             "--disable-dev-shm-usage", "--user-data-dir=" + profile}}};
    const auto session = m_driver->call(
        "POST", "/session",
        {{"capabilities", {{"alwaysMatch", {{"browserName", "chrome"}, {"goog:chromeOptions", options},
                                            {"goog:loggingPrefs", {{"performance", "ALL"}}}}}}}});
    QVERIFY2(session.contains("sessionId"), session.dump().c_str());
    m_session = session["sessionId"].get<std::string>();
}

void TestServiceRegistrationPage::cleanup()
{
    if (m_driver && !m_session.empty())
        m_driver->call("DELETE", "/session/" + m_session);
    m_session.clear();
}

void TestServiceRegistrationPage::cleanupTestCase()
{
    if (m_chromedriver.state() != QProcess::NotRunning) {
        m_chromedriver.terminate();
        if (!m_chromedriver.waitForFinished(5000))
            m_chromedriver.kill();
    }
    m_service.reset();
}

void TestServiceRegistrationPage::oneClickHandsBackAKey_data()
{
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("title");
    QTest::addRow("registration") << std::string("/registration?action=quillmate") << std::string("Sign in · Quillmate");
    QTest::addRow("log-in without GitHub") << std::string("/log-in?code=x&state=y") << std::string("Log in · Quillmate");
}

void TestServiceRegistrationPage::oneClickHandsBackAKey()
{
    QFETCH(std::string, path);
    QFETCH(std::string, title);
    const int keysBefore = m_service->server().keys().keyCount();
    m_driver->call("POST", "/session/" + m_session + "/url", {{"url", m_service->baseUrl() + path}});
    QCOMPARE(m_driver->call("GET", "/session/" + m_session + "/title").get<std::string>(), title);
    QCOMPARE(script("return document.body.dataset.state"), std::string("ready"));
    QCOMPARE(m_service->server().keys().keyCount(), keysBefore); // showing the page issues nothing

    const auto element = m_driver->call("POST", "/session/" + m_session + "/element",
                                        {{"using", "css selector"}, {"value", "#issue"}});
    QVERIFY2(element.contains(kElementKey), element.dump().c_str());
    const std::string id = element[kElementKey];
    const auto clicked = m_driver->call("POST", "/session/" + m_session + "/element/" + id + "/click");
    QVERIFY2(clicked.is_null(), clicked.dump().c_str());

    QElapsedTimer timer;
    timer.start();
    std::string state;
    while (timer.elapsed() < 20000) {
        state = script("return document.body.dataset.state");
        if (state == "handed-back" || state == "failed")
            break;
        QTest::qWait(100);
    }
    QVERIFY2(state == "handed-back", (state + " / " + script("return document.getElementById('status').textContent")).c_str());

    // The link shown on the page carries a key that the service accepts.
    const QString href = QString::fromStdString(script("return document.getElementById('open-link').href"));
    const auto match = QRegularExpression(QStringLiteral("^quillmate://auth\\?api_key=([0-9a-f]{64})$")).match(href);
    QVERIFY2(match.hasMatch(), qPrintable(href));
    QVERIFY(m_service->server().keys().isValid(match.captured(1).toStdString()));
    QCOMPARE(m_service->server().keys().keyCount(), keysBefore + 1);

    // And the page itself went to that link: the browser asked to navigate there.
    const auto log = m_driver->call("POST", "/session/" + m_session + "/se/log", {{"type", "performance"}});
    bool navigated = false;
    for (const auto &entry : log) {
        const auto message = QString::fromStdString(entry.value("message", std::string()));
        if (message.contains(QStringLiteral("Navigat")) && message.contains(href))
            navigated = true;
    }
    QVERIFY2(navigated, "no navigation to the quillmate: link was recorded");
}

void TestServiceRegistrationPage::githubSignIn()
{
    // GitHub's part: the authorisation page sends the browser back to the redirect address with a
    // new code and the state it was given; the token endpoint accepts any code.
    TestServer github;
    auto codes = std::make_shared<int>(0);
    github.on("GET", "/login/oauth/authorize", [codes](const TestServer::Request &request) {
        QUrlQuery query(QString::fromLatin1(request.rawQuery));
        const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded);
        TestServer::Response response;
        response.status = 302;
        response.contentType = "text/plain";
        response.headers.append({"Location", (redirect + QStringLiteral("?code=code%1&state=").arg(++*codes) + state).toUtf8()});
        return response;
    });
    github.on("POST", "/login/oauth/access_token", TestServer::json(R"({"access_token":"gho_x","token_type":"bearer"})"));
    ServiceConfig config;
    config.githubClientId = "Iv1abcdefghijklmnopq";
    config.githubClientSecret = "github-secret";
    // Another site than the service's (localhost against 127.0.0.1): the way back is a cross-site
    // navigation, as it is from github.com.
    config.githubUrl = "http://localhost:" + std::to_string(github.port());
    ServiceUnderTest service(config);

    // The authorisation address exactly as Quillmate opens it, with its own state.
    const std::string start = config.githubUrl + "/login/oauth/authorize?client_id=Iv1abcdefghijklmnopq&redirect_uri="
        + "http%3A%2F%2F127.0.0.1%3A" + std::to_string(service.port()) + "%2Flog-in"
        + "&state=%7B%22source%22%3A%22registration%22%2C%22provider%22%3A%22github%22%2C%22timestamp%22%3A%22"
          "1765000000%22%2C%22action%22%3A%22quillmate%22%7D&scope=user:email";
    m_driver->call("POST", "/session/" + m_session + "/url", {{"url", start}});
    QElapsedTimer timer;
    timer.start();
    std::string state;
    while (timer.elapsed() < 20000) {
        state = script("return document.body ? document.body.dataset.state || '' : ''");
        if (state == "handed-back" || state == "refused")
            break;
        QTest::qWait(100);
    }
    QVERIFY2(state == "handed-back", (state + " / " + script("return document.body.innerText")).c_str());
    const QString href = QString::fromStdString(script("return document.getElementById('open-link').href"));
    const auto match = QRegularExpression(QStringLiteral("^quillmate://auth\\?api_key=([0-9a-f]{64})$")).match(href);
    QVERIFY2(match.hasMatch(), qPrintable(href));
    QVERIFY(service.server().keys().isValid(match.captured(1).toStdString()));
    // The code that came with Quillmate's own state was never used; the second, with the
    // service's state and the browser's cookie, was.
    QCOMPARE(*codes, 2);
    const auto exchanges = github.requestsTo("/login/oauth/access_token");
    QCOMPARE(exchanges.size(), 1);
    QCOMPARE(exchanges[0].body, QByteArray("client_id=Iv1abcdefghijklmnopq&client_secret=github-secret&code=code2"));
}

QTEST_MAIN(TestServiceRegistrationPage)
#include "tst_service_registration_page.moc"
