// AuthService and the chat screen's sign-out with the in-memory credential store: key round trip, sign-out order,
// web logout failures, take-over of a key left in the preference store.
#include "app/navigator.h"
#include "auth/auth_service.h"
#include "screens/chat/chat_screen_state.h"
#include "run_task.h"
#include "test_env.h"
#include "test_server.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

#include "net/http.h"

namespace {
// Runs the sign-in key through AuthService and compares what is left in three places: the
// in-memory credential store, the preference file and the requests a local test server received.
// Each test builds its own TestEnv, and runTask() waits for a service call to finish and passes on
// its exception. Sign-out removes the key first and calls the web logout after that, so a failing
// store stops it while a failing web call does not. The last tests go through ChatScreenState and
// use Navigator's token to tell whether a new screen was shown.
const QString kKey = QStringLiteral("quillmate_api_key");
}

class TestAuthService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storeThenGet_data();
    void storeThenGet();
    void noKeyGivesNone();
    void storeFailurePropagates();
    void logoutOrder();
    void logoutWebFailure_data();
    void logoutWebFailure();
    void logoutStoreFailureStopsBeforeWeb();
    void takeOverFromPreferences();
    void storeRemovesPlaintextCopy();
    void signOutReplacesShownScreen();
    void signOutFromClosedScreen();
    void signOutFailureKeepsScreen();
};

// The rows cover characters that URLs and forms treat specially, and text outside ASCII, since the
// key must come back unchanged.
void TestAuthService::storeThenGet_data()
{
    QTest::addColumn<QString>("key");
    QTest::addRow("plain") << "sk-123";
    QTest::addRow("with symbols") << "a+b/c=d&e f%20";
    QTest::addRow("non-ASCII") << "ключ😀";
    QTest::addRow("empty string") << "";
}

void TestAuthService::storeThenGet()
{
    QFETCH(QString, key);
    TestEnv env;
    runTask(AuthService::storeApiKey(key));
    // The entry is looked up directly as well as through getApiKey(), so a fault shared by writing
    // and reading would still show.
    QCOMPARE(env.credentials.entries.value(kKey), key);
    QCOMPARE(runTask(AuthService::getApiKey()), std::optional<QString>(key));
    QVERIFY(!env.prefs->containsKey(kKey));
}

void TestAuthService::noKeyGivesNone()
{
    TestEnv env;
    QCOMPARE(runTask(AuthService::getApiKey()), std::nullopt);
    // A single read and no write: with nothing in the preferences either, there is nothing to take
    // over.
    QCOMPARE(env.credentials.calls, QStringList { "read:quillmate_api_key" });
}

void TestAuthService::storeFailurePropagates()
{
    TestEnv env;
    // Makes the store fail, and the error must reach the caller from reading and from writing
    // alike, not turn into "no key".
    env.credentials.failWith = QStringLiteral("No keyring");
    QVERIFY_THROWS_EXCEPTION(CredentialStoreError, runTask(AuthService::getApiKey()));
    QVERIFY_THROWS_EXCEPTION(CredentialStoreError, runTask(AuthService::storeApiKey(QStringLiteral("k"))));
}

void TestAuthService::logoutOrder()
{
    TestEnv env;
    TestServer server;
    env.useServer(server);
    env.signIn(QStringLiteral("secret-key"));
    // The web logout must come after the key is gone.
    bool keyGoneAtLogout = false;
    // The store is inspected while the request is being answered. After logoutUser() returns the
    // key is gone in any case, so a later look could not tell which step came first.
    server.on("GET", "/logout", [&](const TestServer::Request &) {
        keyGoneAtLogout = !env.credentials.entries.contains(kKey);
        return TestServer::text("bye", "text/plain");
    });
    runTask(AuthService::logoutUser());
    // Exactly one store call: logout removes the key without reading it first.
    QCOMPARE(env.credentials.calls, QStringList { "remove:quillmate_api_key" });
    QVERIFY(keyGoneAtLogout);
    const auto requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("GET"));
    QCOMPARE(requests[0].target, QByteArray("/logout"));
    // The logout request must not carry the key: there is no query at all, one header name must be
    // absent, and no header value may contain the key.
    QVERIFY(requests[0].rawQuery.isEmpty());
    QVERIFY(!requests[0].headers.keys().contains("vantorkey"));
    for (const QByteArray &value : requests[0].headers)
        QVERIFY(!value.contains("secret-key"));
    QVERIFY(env.log.isEmpty());
    QCOMPARE(runTask(AuthService::getApiKey()), std::nullopt);
}

// Only a request that gets no answer is logged. A 404 or 500 is still an answer and leaves the log
// empty.
void TestAuthService::logoutWebFailure_data()
{
    QTest::addColumn<int>("status"); // 0: no server listening
    QTest::addColumn<bool>("logged");
    QTest::addRow("no connection") << 0 << true;
    QTest::addRow("500 is not reported") << 500 << false;
    QTest::addRow("404 is not reported") << 404 << false;
}

void TestAuthService::logoutWebFailure()
{
    QFETCH(int, status);
    QFETCH(bool, logged);
    TestEnv env;
    env.signIn(QStringLiteral("k"));
    std::unique_ptr<TestServer> server;
    if (status) {
        server = std::make_unique<TestServer>();
        server->on("GET", "/logout", TestServer::text("oops", "text/plain", status));
        env.useServer(*server);
    } else {
        // A port nobody listens on.
        QTcpServer probe;
        // Listening without a port number lets the system pick a free one. Its number is kept in
        // the base URL and the listener closed, so the connection is refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        env.settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
        probe.close();
        // The base URL was changed in the environment's own settings, which take effect once they
        // are made current.
        Settings::setCurrent(env.settings);
    }
    runTask(AuthService::logoutUser());
    // Holds for every row: the key is gone locally whatever the web logout did.
    QCOMPARE(runTask(AuthService::getApiKey()), std::nullopt);
    const QStringList log = env.designedLog();
    if (logged) {
        QCOMPARE(log.size(), 1);
        QVERIFY(log[0].startsWith(QLatin1String("Web logout failed: ")));
        // Longer than the bare prefix, so some reason must follow it.
        QVERIFY(log[0].size() > int(strlen("Web logout failed: ")));
    } else {
        QVERIFY(env.log.isEmpty());
    }
    // The network manager is shared between tests, so connections kept open to this test's server
    // are dropped before the server goes away.
    Http::manager()->clearConnectionCache();
}

void TestAuthService::logoutStoreFailureStopsBeforeWeb()
{
    TestEnv env;
    TestServer server;
    env.useServer(server);
    // With a working answer in place, an empty request list below means that no logout was sent,
    // not that one failed.
    server.on("GET", "/logout", TestServer::text("", "text/plain"));
    env.credentials.failWith = QStringLiteral("keyring gone");
    QVERIFY_THROWS_EXCEPTION(CredentialStoreError, runTask(AuthService::logoutUser()));
    QVERIFY(server.requests().isEmpty());
}

void TestAuthService::takeOverFromPreferences()
{
    TestEnv env;
    env.prefs->setString(kKey, QStringLiteral("old-key"));
    QCOMPARE(runTask(AuthService::getApiKey()), std::optional<QString>(QStringLiteral("old-key")));
    // The order is fixed: the store is asked first, and a key found only in the preferences is
    // then written to it.
    QCOMPARE(env.credentials.calls,
             (QStringList { "read:quillmate_api_key", "write:quillmate_api_key" }));
    QCOMPARE(env.credentials.entries.value(kKey), QStringLiteral("old-key"));
    QVERIFY(!env.prefs->containsKey(kKey));
    // The file on disk is searched too, because a key dropped only from memory would still be
    // readable there.
    QVERIFY(!env.prefsFileBytes().contains("old-key"));
    // The preferences no longer hold the key, so this second read can only be served by the
    // credential store.
    QCOMPARE(runTask(AuthService::getApiKey()), std::optional<QString>(QStringLiteral("old-key")));
}

void TestAuthService::storeRemovesPlaintextCopy()
{
    // A key an older install left in the clear does not outlive a new sign-in.
    TestEnv env;
    env.prefs->setString(kKey, QStringLiteral("old-key"));
    runTask(AuthService::storeApiKey(QStringLiteral("new-key")));
    // storeApiKey() clears the old copy itself, with no getApiKey() before it to trigger the
    // take-over.
    QVERIFY(!env.prefs->containsKey(kKey));
    QVERIFY(!env.prefsFileBytes().contains("old-key"));
    QCOMPARE(runTask(AuthService::getApiKey()), std::optional<QString>(QStringLiteral("new-key")));
}

void TestAuthService::signOutReplacesShownScreen()
{
    TestEnv env;
    TestServer server;
    env.useServer(server);
    env.signIn(QStringLiteral("k"));
    Navigator *nav = Navigator::instance();
    nav->showChat();
    const int token = nav->token();
    // Created after showChat(), so it belongs to the screen now shown; signOutFromClosedScreen()
    // has the opposite case.
    ChatScreenState chat;
    runTask(chat.signOut());
    QCOMPARE(nav->screen(), Navigator::SignIn);
    // Tokens grow as screens are shown, so a higher one proves that a new screen replaced the
    // chat.
    QVERIFY(nav->token() > token);
    QCOMPARE(runTask(AuthService::getApiKey()), std::nullopt);
    Http::manager()->clearConnectionCache();
}

void TestAuthService::signOutFromClosedScreen()
{
    TestEnv env;
    TestServer server;
    env.useServer(server);
    env.signIn(QStringLiteral("k"));
    Navigator *nav = Navigator::instance();
    nav->showChat();
    ChatScreenState chat;
    nav->showChat(); // the first chat screen was replaced
    const int current = nav->token();
    runTask(chat.signOut());
    QVERIFY(env.credentials.entries.isEmpty());
    // The key is removed all the same, but a chat that is no longer shown must not navigate: the
    // newer screen keeps its token.
    QCOMPARE(nav->token(), current);
    QCOMPARE(nav->screen(), Navigator::Chat);
    Http::manager()->clearConnectionCache();
}

void TestAuthService::signOutFailureKeepsScreen()
{
    TestEnv env;
    env.credentials.failWith = QStringLiteral("keyring gone");
    Navigator *nav = Navigator::instance();
    nav->showChat();
    const int token = nav->token();
    ChatScreenState chat;
    QVERIFY_THROWS_EXCEPTION(CredentialStoreError, runTask(chat.signOut()));
    // The same token means no navigation took place, so the user stays on the chat while the error
    // goes to the caller.
    QCOMPARE(nav->token(), token);
}

// No window is opened here, so a core application is enough: it supplies the event loop for the
// network calls and needs no display.
QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
