// Signing in on a desktop without a keyring: the test starts its own D-Bus session bus that has
// no Secret Service (and cannot start one), and uses the real keyring store on it. The user keeps
// the key for this run only; the sign-in link works, chat works against a loopback server, the
// key is in no file of the profile or the temp folder afterwards, and the next start asks again.

#include "app/navigator.h"
#include "auth/auth_events.h"
#include "auth/auth_service.h"
#include "conversation/conversation.h"
#include "platform/keychain_credential_store.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/composer_state.h"
#include "screens/sign_in/sign_in_screen_state.h"
#include "doubles/fake_deep_link_source.h"
#include "net/http.h"
#include "run_task.h"
#include "test_env.h"
#include "test_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {
const QString kKey = QStringLiteral("sk-runonly-Key_7f3a9c2e");
const QByteArray kChatPath = "/openai/v1/chat/completions";

// A session bus with no service folders: nothing owns org.freedesktop.secrets and nothing can be
// started to own it, as on a bare window manager.
const char *kBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// Every form a key could take in a file: as it is, in UTF-16, percent-encoded, in base64.
QList<QByteArray> keyForms(const QString &key)
{
    const QByteArray utf8 = key.toUtf8();
    return { utf8,
             QByteArray(reinterpret_cast<const char *>(key.utf16()), key.size() * 2),
             QUrl::toPercentEncoding(key),
             utf8.toBase64(),
             utf8.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) };
}

QStringList filesHolding(const QString &root, const QList<QByteArray> &forms)
{
    QStringList hits;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray &form : forms)
            if (bytes.contains(form))
                hits << file.fileName();
    }
    return hits;
}
} // namespace

class TestRunOnlyKey : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root; // the profile's folders, the temp folder and the bus's socket
    QProcess m_bus;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init() { CredentialStore::setKeepForThisRunOnly(false); }
    void signInAndChatWithoutKeyring_data();
    void signInAndChatWithoutKeyring();
    void realStartAsksAgain();
};

void TestRunOnlyKey::initTestCase()
{
    QVERIFY(m_root.isValid());
    const QDir root(m_root.path());
    for (const char *dir : { "home", "config", "data", "cache", "runtime", "tmp", "bus" })
        QVERIFY(root.mkpath(QString::fromLatin1(dir)));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", root.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")).toUtf8());
    qputenv("TMPDIR", root.filePath(QStringLiteral("tmp")).toUtf8());
    QCOMPARE(QDir::tempPath(), root.filePath(QStringLiteral("tmp")));

    QFile config(root.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QString::fromLatin1(kBusConfig).arg(root.filePath(QStringLiteral("bus"))).toUtf8());
    config.close();
    m_bus.start(QStringLiteral("dbus-daemon"),
                { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address") });
    QVERIFY2(m_bus.waitForStarted(5000), qPrintable(m_bus.errorString()));
    QVERIFY(m_bus.waitForReadyRead(5000));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY2(address.startsWith("unix:"), address.constData());
    // Read by the keyring library when it first connects, after this point.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

void TestRunOnlyKey::cleanupTestCase()
{
    m_bus.terminate();
    m_bus.waitForFinished(5000);
}

void TestRunOnlyKey::signInAndChatWithoutKeyring_data()
{
    QTest::addColumn<bool>("choiceFirst");
    // The user sees the option on a screen that found no keyring and ticks it before signing in.
    QTest::addRow("option chosen, then the link") << true;
    // The link comes first: its key cannot be kept, waits in memory, and ticking the option
    // signs in with it without a second trip to the browser.
    QTest::addRow("link, then the option") << false;
}

void TestRunOnlyKey::signInAndChatWithoutKeyring()
{
    QFETCH(bool, choiceFirst);
    auto env = std::make_unique<TestEnv>();
    TestServer server;
    env->useServer(server);
    server.on("POST", kChatPath,
              TestServer::json("{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":\"Hello from the service.\"}}]}"));
    auto keychain = std::make_unique<KeychainCredentialStore>();
    CredentialStore::setInstance(keychain.get());
    FakeDeepLinkSource links;
    DeepLinkSource::setInstance(&links);
    QSignalSpy signedIn(AuthEvents::instance(), &AuthEvents::signedIn);

    // The start asks the keyring for the key, finds none there to ask, and shows the sign-in
    // screen, which offers the choice at once.
    Navigator *nav = Navigator::instance();
    nav->reset();
    runTask(nav->route());
    QCOMPARE(nav->screen(), Navigator::SignIn);
    QVERIFY2(nav->startupError().startsWith(QStringLiteral("No keyring is available")), qPrintable(nav->startupError()));
    auto signIn = std::make_unique<SignInScreenState>();
    QVERIFY(signIn->keyringMissing());
    QVERIFY(!signIn->keepKeyForThisRunOnly());

    const QUrl link(QStringLiteral("quillmate://auth?api_key=") + kKey);
    if (choiceFirst) {
        signIn->setKeepKeyForThisRunOnly(true);
        runTask(signIn->handleIncomingUri(link));
    } else {
        runTask(signIn->handleIncomingUri(link));
        QCOMPARE(signedIn.size(), 0);
        QVERIFY2(signIn->errorMessage().startsWith(QStringLiteral("Signing in failed: the API key could not be stored. ")),
                 qPrintable(signIn->errorMessage()));
        signIn->setKeepKeyForThisRunOnly(true);
    }
    QTRY_COMPARE(signedIn.size(), 1);
    QVERIFY(signIn->errorMessage().isEmpty());
    QVERIFY(CredentialStore::keepsForThisRunOnly());
    QCOMPARE(runTask(AuthService::getApiKey()), std::optional<QString>(kKey));
    signIn.reset();

    // Chat works with the key kept in memory.
    Navigator::instance()->showChat();
    {
        ChatScreenState chat;
        chat.composer()->setText(QStringLiteral("hello"));
        runTask(chat.sendMessage());
        QCOMPARE(server.requestsTo(kChatPath).size(), 1);
        QCOMPARE(server.requestsTo(kChatPath).first().rawQuery,
                 QByteArray("vantorkey=") + QUrl::toPercentEncoding(kKey));
        QCOMPARE(chat.conversation()->messageList().last().textOrEmpty(), QStringLiteral("Hello from the service."));
    }
    for (const QString &line : std::as_const(env->log))
        QVERIFY2(!line.contains(kKey), qPrintable(line));
    env->prefs->flush();
    QVERIFY(QFile::exists(env->prefsPath())); // the conversation was saved: the scan sees a real profile

    // The scan reads the profile: it finds what the conversation saved.
    QVERIFY(!filesHolding(m_root.path(), { QByteArray("Hello from the service.") }).isEmpty());
    // The key is in no file: the profile's folders, the temp folder (the preference file lives
    // there in this test), the bus's folder.
    QCOMPARE(filesHolding(m_root.path(), keyForms(kKey)), QStringList());

    // The next start: a new keyring store, as the program installs at its start. Nothing kept the
    // key, so the sign-in screen is shown again.
    keychain = std::make_unique<KeychainCredentialStore>();
    CredentialStore::setInstance(keychain.get());
    QVERIFY(!CredentialStore::keepsForThisRunOnly());
    nav->reset();
    runTask(nav->route());
    QCOMPARE(nav->screen(), Navigator::SignIn);
    QVERIFY2(nav->startupError().startsWith(QStringLiteral("No keyring is available")), qPrintable(nav->startupError()));
    {
        SignInScreenState next;
        QVERIFY(next.keyringMissing());
        QVERIFY(!next.keepKeyForThisRunOnly());
        bool keyBack = false;
        try {
            keyBack = runTask(AuthService::getApiKey()).has_value();
        } catch (const CredentialStoreError &) {
            // no keyring: nothing to read, as expected
        }
        QVERIFY(!keyBack);
    }

    DeepLinkSource::setInstance(nullptr);
    Http::manager()->clearConnectionCache();
    env.reset();
    QCOMPARE(filesHolding(m_root.path(), keyForms(kKey)), QStringList());
}

// The real program started on the same profile and the same keyring-less bus shows the sign-in
// screen: it listens for sign-in links (a link of another scheme gets its debug line), and what it
// writes holds no key.
void TestRunOnlyKey::realStartAsksAgain()
{
    TestServer server;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillmate.*.debug=true"));
    env.insert(QStringLiteral("QUILLMATE_BASE_URL"), server.baseUrl());
    program.setProcessEnvironment(env); // HOME, XDG folders, TMPDIR and the bus set up above
    program.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    connect(&program, &QProcess::readyRead, this, [&] { output += program.readAll(); });
    program.start(QStringLiteral(QUILLMATE_BIN), { QStringLiteral("otherapp://ready") });
    QVERIFY(program.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("Ignored a link of another scheme: otherapp"), 20000);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    output += program.readAll();
    QVERIFY2(!output.contains("Signed in"), output.constData());
    for (const QByteArray &form : keyForms(kKey))
        QVERIFY(!output.contains(form));
    QCOMPARE(filesHolding(m_root.path(), keyForms(kKey)), QStringList());
}

QTEST_GUILESS_MAIN(TestRunOnlyKey)
#include "tst_run_only_key.moc"
