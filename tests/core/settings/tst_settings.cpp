// Settings: option, then environment, then quillmate.conf, then default; base address rules;
// --help; positional links.
#include "settings/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
QString field(const Settings &s, const QString &name)
{
    if (name == QLatin1String("base-url")) return s.baseUrl.toString();
    if (name == QLatin1String("site-name")) return s.siteName;
    if (name == QLatin1String("github-client-id")) return s.githubClientId;
    if (name == QLatin1String("github-url")) return s.githubUrl.toString();
    if (name == QLatin1String("weather-url")) return s.weatherUrl.toString();
    if (name == QLatin1String("weather-key")) return s.weatherKey;
    if (name == QLatin1String("news-url")) return s.newsUrl.toString();
    if (name == QLatin1String("news-key")) return s.newsKey;
    if (name == QLatin1String("store-url")) return s.storeUrl.toString();
    if (name == QLatin1String("request-timeout")) return QString::number(s.requestTimeoutSeconds);
    if (name == QLatin1String("proxy")) return s.proxyUrl.toString();
    if (name == QLatin1String("close-to-tray")) return s.closeToTray ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("<unknown>");
}
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void requestTimeout_data();
    void requestTimeout();
    void precedence_data();
    void precedence();
    void baseAddress_data();
    void baseAddress();
    void otherAddresses_data();
    void otherAddresses();
    void help();
    void unknownOption();
    void positionalKept();
    void configFileSyntax();
    void serviceAddress_data();
    void serviceAddress();
    void proxyAddress_data();
    void proxyAddress();
    void proxyPasswordSources_data();
    void proxyPasswordSources();
    void closeToTray_data();
    void closeToTray();
    void version();

private:
    QTemporaryDir m_dir;
    QString writeConf(const QByteArray &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("quillmate.conf"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }
};

void TestSettings::defaults()
{
    const auto r = loadSettings({ "quillmate" }, QProcessEnvironment(), m_dir.filePath("none.conf"));
    QVERIFY2(r.settings, qPrintable(r.error));
    QCOMPARE(r.settings->baseUrl, QUrl("http://127.0.0.1:8808"));
    // No key or secret is compiled in.
    QVERIFY(r.settings->weatherKey.isEmpty());
    QVERIFY(r.settings->newsKey.isEmpty());
    QVERIFY(r.settings->githubClientId.isEmpty());
    QVERIFY(r.positional.isEmpty());
    QCOMPARE(r.settings->requestTimeoutSeconds, 120);
}

void TestSettings::requestTimeout_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("seconds"); // 0: refused with a message
    QTest::addRow("one second") << "1" << 1;
    QTest::addRow("ten minutes") << "600" << 600;
    QTest::addRow("a day") << "86400" << 86400;
    QTest::addRow("spaces around") << " 90 " << 90;
    QTest::addRow("zero") << "0" << 0;
    QTest::addRow("negative") << "-5" << 0;
    QTest::addRow("over a day") << "86401" << 0;
    QTest::addRow("not a number") << "soon" << 0;
    QTest::addRow("a fraction") << "1.5" << 0;
    QTest::addRow("empty") << "" << 0;
}

void TestSettings::requestTimeout()
{
    QFETCH(QString, value);
    QFETCH(int, seconds);
    const auto r = loadSettings({ "quillmate", "--request-timeout=" + value }, QProcessEnvironment(),
                                m_dir.filePath("none.conf"));
    if (seconds == 0) {
        QVERIFY(!r.settings);
        QCOMPARE(r.error, QStringLiteral("--request-timeout: expected whole seconds from 1 to 86400"));
    } else {
        QVERIFY2(r.settings, qPrintable(r.error));
        QCOMPARE(r.settings->requestTimeoutSeconds, seconds);
    }
}

void TestSettings::precedence_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("optionValue");
    QTest::addColumn<QString>("envValue");
    QTest::addColumn<QString>("fileValue");

    const struct { const char *name, *env, *a, *b, *c; } rows[] = {
        { "base-url", "QUILLMATE_BASE_URL", "https://a.example", "https://b.example", "https://c.example" },
        { "site-name", "QUILLMATE_SITE_NAME", "A", "B", "C" },
        { "github-client-id", "QUILLMATE_GITHUB_CLIENT_ID", "ida", "idb", "idc" },
        { "github-url", "QUILLMATE_GITHUB_URL", "https://a.gh", "https://b.gh", "https://c.gh" },
        { "weather-url", "QUILLMATE_WEATHER_URL", "https://a.w", "https://b.w", "https://c.w" },
        { "weather-key", "QUILLMATE_WEATHER_KEY", "wa", "wb", "wc" },
        { "news-url", "QUILLMATE_NEWS_URL", "https://a.n", "https://b.n", "https://c.n" },
        { "news-key", "QUILLMATE_NEWS_KEY", "na", "nb", "nc" },
        { "store-url", "QUILLMATE_STORE_URL", "https://a.s/app", "https://b.s/app", "https://c.s/app" },
        { "request-timeout", "QUILLMATE_REQUEST_TIMEOUT", "30", "45", "60" },
        { "proxy", "QUILLMATE_PROXY", "http://a.p:3128", "socks5://u@b.p:1080", "http://c.p:8080" },
        { "close-to-tray", "QUILLMATE_CLOSE_TO_TRAY", "true", "false", "true" },
    };
    for (const auto &r : rows)
        QTest::addRow("%s", r.name) << r.name << r.env << r.a << r.b << r.c;
}

void TestSettings::precedence()
{
    QFETCH(QString, name);
    QFETCH(QString, env);
    QFETCH(QString, optionValue);
    QFETCH(QString, envValue);
    QFETCH(QString, fileValue);
    const QString conf = writeConf(("# comment\n" + name + " = " + fileValue + "\n").toUtf8());
    QProcessEnvironment environment;
    environment.insert(env, envValue);
    const QStringList withOption = { "quillmate", "--" + name, optionValue };

    auto r = loadSettings(withOption, environment, conf);
    QVERIFY2(r.settings, qPrintable(r.error));
    QCOMPARE(field(*r.settings, name), optionValue);

    r = loadSettings({ "quillmate" }, environment, conf);
    QVERIFY2(r.settings, qPrintable(r.error));
    QCOMPARE(field(*r.settings, name), envValue);

    r = loadSettings({ "quillmate" }, QProcessEnvironment(), conf);
    QVERIFY2(r.settings, qPrintable(r.error));
    QCOMPARE(field(*r.settings, name), fileValue);

    r = loadSettings({ "quillmate", "--" + name + "=" + optionValue }, QProcessEnvironment(), conf);
    QVERIFY2(r.settings, qPrintable(r.error));
    QCOMPARE(field(*r.settings, name), optionValue);
}

void TestSettings::baseAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("https") << "https://service.example" << true;
    QTest::addRow("https with port") << "https://service.example:8443" << true;
    QTest::addRow("http 127.0.0.1") << "http://127.0.0.1:8808" << true;
    QTest::addRow("http 127.9.8.7") << "http://127.9.8.7" << true;
    QTest::addRow("http ::1") << "http://[::1]:9000" << true;
    QTest::addRow("http localhost") << "http://localhost:8808" << true;
    QTest::addRow("http LOCALHOST") << "http://LOCALHOST" << true;
    QTest::addRow("http remote host") << "http://service.example" << false;
    QTest::addRow("http 128.0.0.1") << "http://128.0.0.1" << false;
    QTest::addRow("http 10.0.0.1") << "http://10.0.0.1" << false;
    QTest::addRow("http localhost lookalike") << "http://localhost.evil.example" << false;
    QTest::addRow("ftp") << "ftp://127.0.0.1" << false;
    QTest::addRow("no scheme") << "service.example" << false;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("garbage") << "https://exa mple" << false;
}

void TestSettings::baseAddress()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    const auto r = loadSettings({ "quillmate", "--base-url", url }, QProcessEnvironment(), m_dir.filePath("none.conf"));
    QCOMPARE(bool(r.settings), accepted);
    if (!accepted) {
        QVERIFY(r.error.contains(QLatin1String("--base-url")));
    }
    // The same rule for an address from the environment.
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUILLMATE_BASE_URL"), url);
    QCOMPARE(bool(loadSettings({ "quillmate" }, env, m_dir.filePath("none.conf")).settings), accepted);
}

void TestSettings::otherAddresses_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    // The weather and news addresses carry keys: the base address's rule applies.
    QTest::addRow("weather https") << "weather-url" << "https://w.example" << true;
    QTest::addRow("weather http loopback") << "weather-url" << "http://127.0.0.1:1" << true;
    QTest::addRow("weather http remote") << "weather-url" << "http://w.example" << false;
    QTest::addRow("news http remote") << "news-url" << "http://n.example" << false;
    QTest::addRow("github http") << "github-url" << "http://gh.example" << true;
    QTest::addRow("github not a web address") << "github-url" << "file:///etc/passwd" << false;
    QTest::addRow("store empty is allowed") << "store-url" << "" << true;
    QTest::addRow("store javascript") << "store-url" << "javascript:alert(1)" << false;
}

void TestSettings::otherAddresses()
{
    QFETCH(QString, option);
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    const auto r = loadSettings({ "quillmate", "--" + option, url }, QProcessEnvironment(), m_dir.filePath("none.conf"));
    QCOMPARE(bool(r.settings), accepted);
    if (!accepted)
        QVERIFY(r.error.contains(option));
}

void TestSettings::help()
{
    const auto r = loadSettings({ "quillmate", "--help" }, QProcessEnvironment(), m_dir.filePath("none.conf"));
    QVERIFY(r.helpRequested);
    for (const char *option : { "--base-url", "--site-name", "--github-client-id", "--github-url",
                                "--weather-url", "--weather-key", "--news-url", "--news-key", "--store-url",
                                "QUILLMATE_BASE_URL", "QUILLMATE_STORE_URL", "--language", "QUILLMATE_LANGUAGE" })
        QVERIFY2(r.helpText.contains(QLatin1String(option)), option);
}

void TestSettings::unknownOption()
{
    const auto r = loadSettings({ "quillmate", "--nope" }, QProcessEnvironment(), m_dir.filePath("none.conf"));
    QVERIFY(!r.settings);
    QVERIFY(r.error.contains(QLatin1String("nope")));
}

void TestSettings::positionalKept()
{
    const QString link = QStringLiteral("quillmate://auth?api_key=abc");
    const auto r = loadSettings({ "quillmate", "--site-name", "X", link }, QProcessEnvironment(), m_dir.filePath("none.conf"));
    QVERIFY(r.settings);
    QCOMPARE(r.positional, QStringList { link });
}

void TestSettings::configFileSyntax()
{
    auto r = loadSettings({ "quillmate" }, QProcessEnvironment(),
                          writeConf("[general]\n; note\n\nsite-name=A=B\nnews-key = k \n"));
    QVERIFY2(r.settings, qPrintable(r.error));
    QCOMPARE(r.settings->siteName, QStringLiteral("A=B"));
    QCOMPARE(r.settings->newsKey, QStringLiteral("k"));
    r = loadSettings({ "quillmate" }, QProcessEnvironment(), writeConf("just words\n"));
    QVERIFY(!r.settings);
    QVERIFY(r.error.contains(QLatin1String("line 1")));
}

void TestSettings::serviceAddress_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("address");
    QTest::addRow("plain") << "https://s.example" << "https://s.example/logout";
    QTest::addRow("trailing slash") << "https://s.example/" << "https://s.example/logout";
    QTest::addRow("port") << "http://127.0.0.1:8808" << "http://127.0.0.1:8808/logout";
}

void TestSettings::serviceAddress()
{
    QFETCH(QString, base);
    QFETCH(QString, address);
    Settings s;
    s.baseUrl = QUrl(base);
    QCOMPARE(s.serviceAddress(QStringLiteral("/logout")), address);
}

void TestSettings::proxyAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none") << "" << true;
    QTest::newRow("http") << "http://proxy.example:3128" << true;
    QTest::newRow("http with user") << "http://me@proxy.example:3128" << true;
    QTest::newRow("socks5") << "socks5://10.0.0.2:1080" << true;
    QTest::newRow("SOCKS5 upper case") << "SOCKS5://proxy.example:1080" << true;
    QTest::newRow("no port") << "http://proxy.example" << false;
    QTest::newRow("https proxy") << "https://proxy.example:443" << false;
    QTest::newRow("socks4") << "socks4://proxy.example:1080" << false;
    QTest::newRow("no host") << "http://:3128" << false;
    QTest::newRow("not a URL") << "proxy.example:3128" << false;
}

void TestSettings::proxyAddress()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    const auto r = loadSettings({ "quillmate", "--proxy", url }, QProcessEnvironment(), m_dir.filePath("none.conf"));
    QCOMPARE(bool(r.settings), accepted);
    if (!accepted)
        QVERIFY2(r.error.startsWith("--proxy:"), qPrintable(r.error));
}

void TestSettings::proxyPasswordSources_data()
{
    QTest::addColumn<QString>("source"); // option, env, conf
    QTest::addColumn<bool>("accepted");
    QTest::newRow("option") << "option" << true;
    QTest::newRow("environment") << "env" << true;
    QTest::newRow("quillmate.conf") << "conf" << false;
}

void TestSettings::proxyPasswordSources()
{
    QFETCH(QString, source);
    QFETCH(bool, accepted);
    const QString url = QStringLiteral("http://me:S3cr%40t@proxy.example:3128");
    QStringList args = { "quillmate" };
    QProcessEnvironment environment;
    QString conf = m_dir.filePath("none.conf");
    if (source == "option")
        args << "--proxy" << url;
    else if (source == "env")
        environment.insert("QUILLMATE_PROXY", url);
    else
        conf = writeConf(("proxy=" + url + "\n").toUtf8());
    const auto r = loadSettings(args, environment, conf);
    QCOMPARE(bool(r.settings), accepted);
    if (!accepted) {
        // Refused, and the refusal does not repeat the password.
        QVERIFY2(r.error.contains("quillmate_proxy_password"), qPrintable(r.error));
        QVERIFY(!r.error.contains("S3cr"));
        return;
    }
    // The password is kept apart: the URL may be shown and logged.
    QCOMPARE(r.settings->proxyPassword, QStringLiteral("S3cr@t"));
    QCOMPARE(r.settings->proxyUrl, QUrl("http://me@proxy.example:3128"));
    QVERIFY(r.settings->proxyUrl.password().isEmpty());
    QVERIFY(!r.settings->proxyPasswordFromStdin);

    const auto fromStdin = loadSettings({ "quillmate", "--proxy", "http://me@proxy.example:3128",
                                          "--proxy-password-stdin" },
                                        QProcessEnvironment(), m_dir.filePath("none.conf"));
    QVERIFY2(fromStdin.settings, qPrintable(fromStdin.error));
    QVERIFY(fromStdin.settings->proxyPasswordFromStdin);
    QVERIFY(fromStdin.settings->proxyPassword.isEmpty());
}

void TestSettings::closeToTray_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("TRUE") << "TRUE" << true;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("on") << " on " << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("rubbish") << "maybe" << false;
}

void TestSettings::closeToTray()
{
    QFETCH(QString, value);
    QFETCH(bool, on);
    const auto byDefault = loadSettings({ "quillmate" }, QProcessEnvironment(), m_dir.filePath("none.conf"));
    QVERIFY(byDefault.settings);
    QVERIFY(!byDefault.settings->closeToTray); // closing quits unless the user turned it on
    const auto r = loadSettings({ "quillmate", "--close-to-tray", value }, QProcessEnvironment(),
                                m_dir.filePath("none.conf"));
    QVERIFY2(r.settings, qPrintable(r.error));
    QCOMPARE(r.settings->closeToTray, on);
}

void TestSettings::version()
{
    for (const char *option : { "--version", "-v" }) {
        const auto r = loadSettings({ "quillmate", option }, QProcessEnvironment(), m_dir.filePath("none.conf"));
        QVERIFY(r.versionRequested);
        QVERIFY(!r.settings);
    }
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
