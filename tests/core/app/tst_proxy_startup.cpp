// The proxy password before the first request: from standard input, or from the keyring entry
// when the proxy URL names a user and brought no password; either way KeyMask knows it after.
#include "app/proxy_startup.h"
#include "run_task.h"
#include "settings/known_secrets.h"
#include "test_env.h"

#include <QNetworkProxyFactory>
#include <QTest>

#include <cstdio>

namespace {
// Checks both sources of the proxy password by what they leave behind in the current settings, in
// KeyMask and in the proxy Qt picks. The standard input rows pass a temporary file to
// readPasswordFrom(). The keyring rows prepare settings and credentials, run install(), then ask
// through this helper which proxy a request to a remote host would get. The application proxy
// factory is process-wide, so cleanup() removes it after each row.
QNetworkProxy proxyForRemote()
{
    return QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl("https://assistant.example/"))).first();
}
} // namespace

class TestProxyStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); }
    void passwordFromStdin_data();
    void passwordFromStdin();
    void passwordFromKeyring_data();
    void passwordFromKeyring();
};

void TestProxyStartup::passwordFromStdin_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("password");
    // Only the first line counts and inner spaces stay: "pa ss\nrest\n" gives "pa ss".
    QTest::newRow("line") << QByteArray("pa ss\nrest\n") << true << "pa ss";
    QTest::newRow("CRLF") << QByteArray("pw\r\n") << true << "pw";
    QTest::newRow("no newline") << QByteArray("pw") << true << "pw";
    // The bytes c3 a4 are one UTF-8 character, so five bytes before the newline become a password
    // of four characters.
    QTest::newRow("UTF-8") << QByteArray("p\xc3\xa4ss\n") << true << QString::fromUtf8("p\xc3\xa4ss");
    // An empty first line means no password: the reader returns false and does not go on to
    // "later".
    QTest::newRow("empty line") << QByteArray("\nlater\n") << false << "";
    QTest::newRow("nothing") << QByteArray() << false << "";
}

void TestProxyStartup::passwordFromStdin()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, read);
    QFETCH(QString, password);
    TestEnv env;
    QByteArray buffer = input;
    std::FILE *file = std::tmpfile();
    std::fwrite(buffer.constData(), 1, buffer.size(), file);
    // Writing leaves the position at the end of the file; without going back to the start, the
    // reader would find nothing.
    std::rewind(file);
    QCOMPARE(ProxyStartup::readPasswordFrom(file), read);
    std::fclose(file);
    QCOMPARE(Settings::current().proxyPassword, password);
    if (read)
        QVERIFY(KeyMask::knownSecrets().contains(password));
}

void TestProxyStartup::passwordFromKeyring_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("given");   // from the command line / stdin
    QTest::addColumn<QString>("stored");  // in the keyring ("" none)
    QTest::addColumn<QString>("used");
    QTest::newRow("user, keyring") << "http://me@proxy.example:3128" << "" << "kept" << "kept";
    QTest::newRow("user, given wins") << "http://me@proxy.example:3128" << "given" << "kept" << "given";
    // With no password anywhere the proxy is still installed, with its host name set and an empty
    // password.
    QTest::newRow("user, nothing stored") << "http://me@proxy.example:3128" << "" << "" << "";
    // The keyring holds "kept" here, yet the result stays empty because the URL names no user.
    QTest::newRow("no user: keyring not read") << "socks5://proxy.example:1080" << "" << "kept" << "";
}

void TestProxyStartup::passwordFromKeyring()
{
    QFETCH(QString, url);
    QFETCH(QString, given);
    QFETCH(QString, stored);
    QFETCH(QString, used);
    TestEnv env;
    // An empty column means no keyring entry at all, not an entry with an empty value.
    if (!stored.isEmpty())
        env.credentials.entries.insert(QString::fromLatin1(ProxyStartup::kPasswordKey), stored);
    env.settings.proxyUrl = QUrl(url);
    env.settings.proxyPassword = given;
    // install() takes no arguments, so the URL and the given password must be in the current
    // settings before it runs.
    Settings::setCurrent(env.settings);

    runTask(ProxyStartup::install());
    QCOMPARE(Settings::current().proxyPassword, used);
    const QNetworkProxy proxy = proxyForRemote();
    QCOMPARE(proxy.hostName(), QStringLiteral("proxy.example"));
    QCOMPARE(proxy.password(), used);
    if (!used.isEmpty())
        QVERIFY(KeyMask::knownSecrets().contains(used));
}

QTEST_GUILESS_MAIN(TestProxyStartup)
#include "tst_proxy_startup.moc"
