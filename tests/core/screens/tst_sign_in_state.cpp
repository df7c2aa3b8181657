// The sign-in state without its screen: the addresses it opens, the launcher's answers, and the
// deep links that sign the user in.

#include "app/navigator.h"
#include "screens/sign_in/sign_in_screen_state.h"
#include "net/http.h"
#include "doubles/fake_deep_link_source.h"
#include "doubles/fake_url_launcher.h"
#include "run_task.h"
#include "test_env.h"
#include "test_server.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// The credentials key that the tests look up in a store's entries, and that follows "write:" in
// the fake store's list of calls.
const QString kKeyName = QStringLiteral("quillmate_api_key");

// A credential store whose writes wait until the test releases them.
class SlowCredentialStore : public QObject, public CredentialStore
{
    Q_OBJECT
public:
    // An absent key gives nullopt rather than an empty string, so a caller can tell "nothing
    // stored" from "stored but empty".
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_return entries.contains(key) ? std::optional<QString>(entries.value(key)) : std::nullopt;
    }
    // Key and value are taken by value because the coroutine outlives the call: they are copied
    // into its frame and can still be read after the suspension, even when the caller's strings
    // are gone.
    QCoro::Task<> write(QString key, QString value) override
    {
        // Counted before the suspension, so a test that reads pending as 1 knows a write has begun
        // and is waiting. The entry is inserted after the release, which means an unreleased write
        // leaves entries untouched.
        ++pending;
        // Waits for the next emission of released(). One emission resumes every write that is
        // waiting at that moment; a write begun later needs another.
        co_await qCoro(this, &SlowCredentialStore::released);
        --pending;
        entries.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        entries.remove(key);
        // The co_return makes this function a coroutine. Nothing is awaited, so a removal isn't
        // held back the way a write is.
        co_return;
    }
    QHash<QString, QString> entries;
    int pending = 0;
Q_SIGNALS:
    void released();
};
} // namespace

class TestSignInState : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<FakeUrlLauncher> m_launcher;
    std::unique_ptr<FakeDeepLinkSource> m_links;

    // Fills the environment's settings with fixed values and makes them current. The expected
    // addresses in the tests are spelled out from these values, so a change here has to be matched
    // there. A test that edits m_env->settings afterwards must call setCurrent again if the code
    // it runs reads the current settings.
    void useSettings()
    {
        m_env->settings.baseUrl = QUrl(QStringLiteral("https://quill.example"));
        m_env->settings.githubUrl = QUrl(QStringLiteral("https://github.example"));
        m_env->settings.githubClientId = QStringLiteral("Iv1abcdEFGH123456789");
        m_env->settings.siteName = QStringLiteral("Example Site");
        Settings::setCurrent(m_env->settings);
    }

    void assertNoKeyInLog(const QString &key)
    {
        // Every string contains the empty string, so without this return an empty or null key
        // would fail on the first log line. The link rows that store nothing pass such a key.
        if (key.isEmpty())
            return;
        for (const QString &line : m_env->log)
            QVERIFY2(!line.contains(key), qPrintable(QStringLiteral("key in log: ") + line));
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so each one starts with an empty log,
    // fresh fakes and the sign-in screen showing. The fakes must be installed before a test builds
    // a SignInScreenState, because a link that is already waiting is handled during construction.
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        useSettings();
        m_launcher = std::make_unique<FakeUrlLauncher>();
        UrlLauncher::setInstance(m_launcher.get());
        m_links = std::make_unique<FakeDeepLinkSource>();
        DeepLinkSource::setInstance(m_links.get());
        Navigator::instance()->showSignIn();
    }

    void cleanup()
    {
        // The global pointers are cleared before the fakes they point to are destroyed; the other
        // order would leave them dangling for a moment. Qt Test also runs this after a failed
        // test, so nothing carries over to the next one.
        UrlLauncher::setInstance(nullptr);
        DeepLinkSource::setInstance(nullptr);
        m_links.reset();
        m_launcher.reset();
        m_env.reset();
        // The navigator is a singleton that outlives each test, so the screen it shows has to be
        // put back by hand.
        Navigator::instance()->reset();
    }

    void stateText()
    {
        // The comparison is on text, not on parsed JSON: the order of the members, the lack of
        // spaces and the quotes around the timestamp all count.
        QCOMPARE(SignInScreenState::stateText(1700000000),
                 QStringLiteral(R"({"source":"registration","provider":"github","timestamp":"1700000000","action":"quillmate"})"));
    }

    // The set left unescaped is that of JavaScript's encodeURIComponent: letters, digits and the
    // marks - _ . ! ~ * ' ( ). Everything else becomes %XX for each UTF-8 byte, in upper-case hex.
    void encodeUriComponent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::addRow("empty") << "" << "";
        QTest::addRow("letters and digits") << "azAZ09" << "azAZ09";
        QTest::addRow("unreserved marks") << "-_.!~*'()" << "-_.!~*'()";
        QTest::addRow("reserved") << ":/?#[]@&=+$,;%" << "%3A%2F%3F%23%5B%5D%40%26%3D%2B%24%2C%3B%25";
        QTest::addRow("json") << R"({"a":"b"})" << "%7B%22a%22%3A%22b%22%7D";
        QTest::addRow("space and controls") << QStringLiteral(" \t\n") << "%20%09%0A";
        // One character can give several escapes: U+00E9 is the bytes C3 A9 in UTF-8.
        QTest::addRow("two-byte utf-8") << QStringLiteral("é") << "%C3%A9";
        // QString holds this character as two UTF-16 surrogates. They have to be encoded together
        // as one four-byte sequence; encoding each half alone would give something else.
        QTest::addRow("four-byte utf-8") << QStringLiteral("\U0001F600") << "%F0%9F%98%80";
        QTest::addRow("others") << "<>\\^`{|}\"" << "%3C%3E%5C%5E%60%7B%7C%7D%22";
    }

    void encodeUriComponent()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(SignInScreenState::encodeUriComponent(text), encoded);
    }

    // A fixed time makes the whole address predictable. The redirect address and the state are
    // escaped as components, while the colon in scope=user:email stays as it is, so the scope
    // can't go through the same encoder, which would turn it into %3A.
    void authorizationUrl()
    {
        QCOMPARE(SignInScreenState::authorizationUrl(Settings::current(), 1700000000),
                 QStringLiteral("https://github.example/login/oauth/authorize?client_id=Iv1abcdEFGH123456789"
                                "&redirect_uri=https%3A%2F%2Fquill.example%2Flog-in"
                                "&state=%7B%22source%22%3A%22registration%22%2C%22provider%22%3A%22github"
                                "%22%2C%22timestamp%22%3A%221700000000%22%2C%22action%22%3A%22quillmate%22%7D"
                                "&scope=user:email"));
    }

    void registrationAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("address");
        QTest::addRow("plain") << "https://quill.example" << "https://quill.example/registration?action=quillmate";
        // A base that already ends in a slash must not lead to "//registration".
        QTest::addRow("trailing slash") << "https://quill.example/" << "https://quill.example/registration?action=quillmate";
        QTest::addRow("port") << "http://127.0.0.1:8808" << "http://127.0.0.1:8808/registration?action=quillmate";
    }

    void registrationAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, address);
        // The changed settings are handed straight to the function, so they needn't be made
        // current first.
        m_env->settings.baseUrl = QUrl(base);
        QCOMPARE(SignInScreenState::registrationAddress(m_env->settings), address);
    }

    // What the GitHub button hands to the launcher, byte for byte, with the clock read at the press.
    void gitHubOpensTheAuthorizationUrl()
    {
        SignInScreenState state;
        // The clock is read on both sides of the press, since the exact second used inside can't
        // be known. The timestamp in the address must lie between the two readings, ends included.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        runTask(state.signInWithGitHub());
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(m_launcher->launched.size(), 1);
        // toEncoded keeps the percent escapes as they would be sent. The default toString may
        // decode some of them and hide a difference.
        const QByteArray sent = m_launcher->launched.first().toEncoded();
        // The pattern is anchored at both ends and its dots are escaped, so extra or altered text
        // fails. The one free part is the timestamp, captured as ten digits.
        static const QRegularExpression shape(QStringLiteral(
            "^https://github\\.example/login/oauth/authorize\\?client_id=Iv1abcdEFGH123456789"
            "&redirect_uri=https%3A%2F%2Fquill\\.example%2Flog-in"
            "&state=%7B%22source%22%3A%22registration%22%2C%22provider%22%3A%22github%22%2C"
            "%22timestamp%22%3A%22([0-9]{10})%22%2C%22action%22%3A%22quillmate%22%7D"
            "&scope=user:email$"));
        const QRegularExpressionMatch match = shape.match(QString::fromLatin1(sent));
        QVERIFY2(match.hasMatch(), sent.constData());
        const qint64 seconds = match.captured(1).toLongLong();
        QVERIFY(seconds >= before && seconds <= after);
        // Composing the address again with the captured second ties the press to authorizationUrl:
        // both must give the same bytes.
        QCOMPARE(QString::fromLatin1(sent), SignInScreenState::authorizationUrl(Settings::current(), seconds));
        QVERIFY(m_env->log.isEmpty());
        QVERIFY(!state.isLaunching());
    }

    // The URL object the launcher gets reaches a server with its query exactly as composed.
    void authorizationQueryReachesTheWireUnchanged()
    {
        TestServer server;
        server.on("GET", "/login/oauth/authorize", TestServer::text("ok", "text/plain"));
        // The test server stands in for GitHub, so the address given to the launcher can really be
        // fetched and its query seen on the receiving side.
        m_env->settings.githubUrl = QUrl(server.baseUrl());
        // Made current again, because init() published the settings before this address was known.
        Settings::setCurrent(m_env->settings);
        SignInScreenState state;
        runTask(state.signInWithGitHub());
        QCOMPARE(m_launcher->launched.size(), 1);
        runTask(Http::get(m_launcher->launched.first()));
        const QList<TestServer::Request> requests = server.requestsTo("/login/oauth/authorize");
        QCOMPARE(requests.size(), 1);
        const QString composed = QString::fromLatin1(m_launcher->launched.first().toEncoded());
        // The server's raw query comes without its question mark, while the part cut from the
        // composed address begins with it, so one is put in front before comparing.
        QCOMPARE(QString::fromLatin1("?" + requests.first().rawQuery),
                 composed.mid(composed.indexOf(QLatin1Char('?'))));
        // This would fail if the URL class or the network code had escaped the colon on the way.
        QVERIFY(requests.first().rawQuery.endsWith("&scope=user:email"));
        QNetworkAccessManager().clearConnectionCache();
        // The shared manager can keep a connection open for reuse, but the server at its other end
        // is destroyed when this function returns.
        Http::manager()->clearConnectionCache();
    }

    // Each of the two launches meets each of the three answers. An empty logLine means that
    // nothing may be logged. The answer travels as an int and is cast back to the enum in the
    // test.
    void launcherAnswers_data()
    {
        QTest::addColumn<bool>("github");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("logLine");
        const QString auth = SignInScreenState::authorizationUrl(Settings::current(), 0);
        QTest::addRow("site opened") << false << int(FakeUrlLauncher::Answer::Opened) << QString();
        QTest::addRow("site not opened") << false << int(FakeUrlLauncher::Answer::NotOpened)
                                         << "Login Page Error: Could not launch https://quill.example/registration?action=quillmate";
        QTest::addRow("site fails") << false << int(FakeUrlLauncher::Answer::Fails) << "Login Page Error: No browser";
        QTest::addRow("github opened") << true << int(FakeUrlLauncher::Answer::Opened) << QString();
        // The full address holds the time of the press, so this text is just its fixed beginning.
        // For this row the test builds the expected line from the address that was really
        // launched.
        QTest::addRow("github not opened") << true << int(FakeUrlLauncher::Answer::NotOpened)
                                           << "GitHub Sign-In Error: Could not launch https://github.example/login/oauth/authorize?";
        QTest::addRow("github fails") << true << int(FakeUrlLauncher::Answer::Fails) << "GitHub Sign-In Error: No browser";
    }

    void launcherAnswers()
    {
        QFETCH(bool, github);
        QFETCH(int, answer);
        QFETCH(QString, logLine);
        m_launcher->answer = FakeUrlLauncher::Answer(answer);
        // Holding the answer back keeps the launch unfinished, which gives the test time to see
        // isLaunching() as true and to press again.
        m_launcher->hold = true;
        SignInScreenState state;
        QSignalSpy launching(&state, &SignInScreenState::isLaunchingChanged);
        github ? state.startSignInWithGitHub() : state.startLaunchLoginPage();
        QVERIFY(state.isLaunching());
        QCOMPARE(m_launcher->pending(), 1);
        // A second press while the first launch runs starts nothing.
        state.startLaunchLoginPage();
        state.startSignInWithGitHub();
        QCOMPARE(m_launcher->launched.size(), 1);
        m_launcher->release();
        // The coroutine may need turns of the event loop after the release, so this polls instead
        // of checking once.
        QTRY_VERIFY(!state.isLaunching());
        // One change to true and one back to false. The two ignored presses must not signal
        // anything.
        QCOMPARE(launching.size(), 2);
        if (logLine.isEmpty()) {
            QVERIFY(m_env->log.isEmpty());
        } else {
            QCOMPARE(m_env->log.size(), 1);
            if (answer == int(FakeUrlLauncher::Answer::NotOpened) && github)
                QCOMPARE(m_env->log.first(), QStringLiteral("GitHub Sign-In Error: Could not launch ")
                                                 + QString::fromLatin1(m_launcher->launched.first().toEncoded()));
            else
                QCOMPARE(m_env->log.first(), logLine);
        }
        // The launcher records the address whatever it then answers, so this holds for the failing
        // rows too.
        if (!github)
            QCOMPARE(m_launcher->launched.first().toEncoded(),
                     QByteArray("https://quill.example/registration?action=quillmate"));
        // A failed launch goes to the log alone; the message on the screen is left for sign-in
        // links and storing the key.
        QCOMPARE(state.errorMessage(), QString());
    }

    // With no launcher installed the launch must end as an ordinary logged failure and clear the
    // launching flag, as otherwise later presses would be ignored.
    void noLauncherIsALoggedError()
    {
        UrlLauncher::setInstance(nullptr);
        SignInScreenState state;
        runTask(state.launchLoginPage());
        QCOMPARE(m_env->log, QStringList { QStringLiteral("Login Page Error: No URL launcher is available") });
        QVERIFY(!state.isLaunching());
    }

    void currentTab()
    {
        SignInScreenState state;
        QCOMPARE(state.currentTab(), 0);
        QSignalSpy changed(&state, &SignInScreenState::currentTabChanged);
        state.setCurrentTab(1);
        QCOMPARE(state.currentTab(), 1);
        // An index out of range is refused, not clamped: the tab stays at 1 and no signal is sent,
        // so the count below is 1 for two calls.
        state.setCurrentTab(5);
        QCOMPARE(state.currentTab(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(state.siteName(), QStringLiteral("Example Site"));
    }

    // A row gives its link either as the one the program was started with or as one that arrives
    // while it runs; an empty string means that way is not used. Refused links must leave three
    // traces at once: nothing stored, one log line and the message on the screen.
    void links_data()
    {
        QTest::addColumn<QString>("startLink");
        QTest::addColumn<QString>("streamLink");
        QTest::addColumn<bool>("screenClosed");
        QTest::addColumn<QString>("storedKey"); // null: nothing stored
        QTest::addColumn<bool>("chatShown");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("refused"); // the screen says the link was not valid

        const QStringList none;
        const QStringList shown { QStringLiteral("Signed in by deep link: chat screen shown") };
        const QStringList noKey { QStringLiteral("Refused a sign-in link: the link carries no key") };
        QTest::addRow("start link with a key") << "quillmate://auth?api_key=K1" << "" << false << "K1" << true << shown << false;
        QTest::addRow("streamed link with a key") << "" << "quillmate://auth?api_key=K2" << false << "K2" << true << shown << false;
        // A parameter that is present but empty is treated the same as a missing one, so an empty
        // key can't overwrite a stored one.
        QTest::addRow("empty key") << "" << "quillmate://auth?api_key=" << false << QString() << false << noKey << true;
        QTest::addRow("no key") << "quillmate://auth?other=1" << "" << false << QString() << false << noKey << true;
        QTest::addRow("no query") << "" << "quillmate://auth" << false << QString() << false << noKey << true;
        // The query is split before it is decoded: %26 becomes an "&" inside the key and doesn't
        // end it, and %3D becomes a plain "=".
        QTest::addRow("percent-encoded key")
            << "" << "quillmate://auth?api_key=a%2Bb%20c%3D%26%C3%A9%2F" << false << QStringLiteral("a+b c=&é/") << true << shown << false;
        // Form decoding would turn the plus into a space and spoil the key.
        QTest::addRow("plus stays a plus") << "" << "quillmate://auth?api_key=a+b" << false << "a+b" << true << shown << false;
        QTest::addRow("key among other parameters")
            << "" << "quillmate://auth?a=1&api_key=K3&b=2" << false << "K3" << true << shown << false;
        // The scheme alone isn't enough; the link must also be addressed to sign-in. The log keeps
        // the parameter names but replaces each value with ***, because a value may be a key.
        QTest::addRow("key on another host and path")
            << "" << "quillmate://x/y?a=1&api_key=EVIL&b=2" << false << QString() << false
            << QStringList { QStringLiteral("Ignored a link not meant for sign-in: quillmate://x/y?a=***&api_key=***&b=***") } << true;
        // Schemes are case-insensitive, and QUrl turns them into lower case when it parses.
        QTest::addRow("upper-case scheme") << "" << "QUILLMATE://auth?api_key=K4" << false << "K4" << true << shown << false;
        // Just the scheme is logged here, so nothing from the rest of the foreign link reaches the
        // log.
        QTest::addRow("another scheme")
            << "" << "https://evil.example/cb?api_key=EVIL" << false << QString() << false
            << QStringList { QStringLiteral("Ignored a link of another scheme: https") } << true;
        QTest::addRow("another scheme at start")
            << "otherapp://auth?api_key=EVIL" << "" << false << QString() << false
            << QStringList { QStringLiteral("Ignored a link of another scheme: otherapp") } << true;
        // The state object is still alive and listening, but its screen has been replaced. The key
        // is stored, yet the user isn't moved to the chat, and neither a log line nor a message
        // appears.
        QTest::addRow("link after the screen has closed")
            << "" << "quillmate://auth?api_key=K5" << true << "K5" << false << none << false;
    }

    void links()
    {
        QFETCH(QString, startLink);
        QFETCH(QString, streamLink);
        QFETCH(bool, screenClosed);
        QFETCH(QString, storedKey);
        QFETCH(bool, chatShown);
        QFETCH(QStringList, log);
        QFETCH(bool, refused);

        // Must come before the state is built, since the state takes the start link during its
        // construction.
        if (!startLink.isEmpty())
            m_links->setInitialLink(QUrl(startLink, QUrl::TolerantMode));
        SignInScreenState state;
        if (screenClosed)
            Navigator::instance()->showSignIn(); // replaced by another screen
        if (!streamLink.isEmpty())
            m_links->send(QUrl(streamLink, QUrl::TolerantMode));
        // Lets queued work finish before the results are read, which matters most for the rows
        // that expect nothing to happen.
        QCoreApplication::processEvents();

        // A null key asks that the entry be absent. Comparing values wouldn't do, because value()
        // returns an empty string for a missing entry and for an empty one alike.
        if (storedKey.isNull())
            QVERIFY(!m_env->credentials.entries.contains(kKeyName));
        else
            QCOMPARE(m_env->credentials.entries.value(kKeyName), storedKey);
        QCOMPARE(Navigator::instance()->screen() == Navigator::Chat, chatShown);
        QCOMPARE(m_env->log, log);
        QCOMPARE(state.errorMessage(),
                 refused ? QStringLiteral("The sign-in link was not valid. Please sign in again.") : QString());
        assertNoKeyInLog(storedKey);
        // The refused rows that carry a key use this word for it, so one check covers them all.
        assertNoKeyInLog(QStringLiteral("EVIL"));
    }

    void startLinkSignsInOnlyOnce()
    {
        m_links->setInitialLink(QUrl(QStringLiteral("quillmate://auth?api_key=K1")));
        {
            // The start link is handled inside the constructor: the chat is already showing on the
            // next line, with no event loop in between. The block then destroys this state before
            // the second one is made.
            SignInScreenState first;
            QCOMPARE(Navigator::instance()->screen(), Navigator::Chat);
        }
        // Signed out: a new sign-in screen must not sign in again with the start link.
        m_env->credentials.entries.clear();
        Navigator::instance()->showSignIn();
        SignInScreenState second;
        QCOMPARE(Navigator::instance()->screen(), Navigator::SignIn);
        QVERIFY(m_env->credentials.entries.isEmpty());
        // Clearing the entries doesn't clear the record of calls, so a count of 1 shows that the
        // second state didn't even try to write.
        QCOMPARE(m_env->credentials.calls.count(QStringLiteral("write:") + kKeyName), 1);
    }

    // Here the state itself is destroyed, unlike the row of links() where just its screen is
    // replaced. Its subscription must end with it, so the link finds no listener and no key is
    // stored.
    void closedScreenStopsListening()
    {
        auto state = std::make_unique<SignInScreenState>();
        state.reset();
        m_links->send(QUrl(QStringLiteral("quillmate://auth?api_key=K1")));
        QCoreApplication::processEvents();
        QVERIFY(m_env->credentials.entries.isEmpty());
        QCOMPARE(Navigator::instance()->screen(), Navigator::SignIn);
    }

    // The screen goes away while the key is being written: the key is kept, nothing navigates,
    // nothing touches the discarded state.
    void screenClosedDuringTheWrite()
    {
        // Declared before the state so that it outlives it.
        SlowCredentialStore slow;
        CredentialStore::setInstance(&slow);
        auto state = std::make_unique<SignInScreenState>();
        m_links->send(QUrl(QStringLiteral("quillmate://auth?api_key=K9")));
        // The write has begun and is suspended, so everything up to the release happens in the
        // middle of it.
        QCOMPARE(slow.pending, 1);
        Navigator::instance()->showSignIn();
        state.reset();
        // Resumes the write after its state has been destroyed. The rest of the sign-in must
        // notice this before it uses the state or navigates.
        Q_EMIT slow.released();
        QCoreApplication::processEvents();
        QCOMPARE(slow.entries.value(kKeyName), QStringLiteral("K9"));
        QCOMPARE(Navigator::instance()->screen(), Navigator::SignIn);
        // The environment's store goes back in before the local one leaves scope; otherwise the
        // global pointer would refer to a destroyed object.
        CredentialStore::setInstance(&m_env->credentials);
    }

    void streamErrorIsLoggedAndListeningGoesOn()
    {
        SignInScreenState state;
        m_links->fail(QStringLiteral("socket broke"));
        QCOMPARE(m_env->log, QStringList { QStringLiteral("Deep link stream error: socket broke") });
        // The same state gets this link after the error, so an error must not end the
        // subscription.
        m_links->send(QUrl(QStringLiteral("quillmate://auth?api_key=K7")));
        QCOMPARE(m_env->credentials.entries.value(kKeyName), QStringLiteral("K7"));
        QCOMPARE(Navigator::instance()->screen(), Navigator::Chat);
    }

    // No keyring: the screen says why and stays; nothing pretends the sign-in worked.
    void failingCredentialStoreShowsWhy()
    {
        const QString why = QStringLiteral("No keyring is available to keep the API key safe");
        // Makes the fake store fail its writes with this reason, which must then turn up both in
        // the message and in the log.
        m_env->credentials.failWith = why;
        SignInScreenState state;
        QSignalSpy message(&state, &SignInScreenState::errorMessageChanged);
        m_links->send(QUrl(QStringLiteral("quillmate://auth?api_key=SECRETKEY")));
        QCoreApplication::processEvents();
        // One failure gives one change of the message; it isn't first cleared and then set with
        // two signals.
        QCOMPARE(message.size(), 1);
        QVERIFY(state.errorMessage().contains(why));
        QVERIFY(state.errorMessage().contains(QStringLiteral("could not be stored")));
        QCOMPARE(Navigator::instance()->screen(), Navigator::SignIn);
        QCOMPARE(m_env->log, QStringList { QStringLiteral("Could not store the API key: ") + why });
        assertNoKeyInLog(QStringLiteral("SECRETKEY"));
        // The reason is shown, but the key that could not be kept must not be part of the text.
        QVERIFY(!state.errorMessage().contains(QStringLiteral("SECRETKEY")));

        // A later link that can be stored clears the message and signs in.
        m_env->credentials.failWith.clear();
        m_links->send(QUrl(QStringLiteral("quillmate://auth?api_key=K8")));
        QCOMPARE(state.errorMessage(), QString());
        QCOMPARE(Navigator::instance()->screen(), Navigator::Chat);
    }
};

QTEST_GUILESS_MAIN(TestSignInState)
#include "tst_sign_in_state.moc"
