// Start-up routing: which screen comes first for the stored key, and what the user is told when
// the key or the saved data cannot be read.
#include "app/navigator.h"
#include "run_task.h"
#include "test_env.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

// Runs Navigator's start-up routing against a test environment, then checks the screen, error text
// and notice it ends on. Navigator is one shared instance that outlives each test, so init()
// resets it first. Every test builds its TestEnv before calling route(), because the key and the
// preferences come from there.
class TestNavigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Navigator::instance()->reset(); }
    void route_data();
    void route();
    void failingStoreShowsSignInWithReason();
    void unreadablePreferencesNoticed();
    void laterReplacementWins();
};

void TestNavigator::route_data()
{
    QTest::addColumn<std::optional<QString>>("key");
    QTest::addColumn<int>("screen");
    QTest::addRow("non-empty key") << std::optional<QString>("sk-1") << int(Navigator::Chat);
    // The key is not trimmed: a single space counts as a key and leads to Chat, while "" leads to
    // SignIn just as a missing key does.
    QTest::addRow("whitespace key") << std::optional<QString>(" ") << int(Navigator::Chat);
    QTest::addRow("empty key") << std::optional<QString>("") << int(Navigator::SignIn);
    QTest::addRow("no key") << std::optional<QString>() << int(Navigator::SignIn);
}

void TestNavigator::route()
{
    QFETCH(std::optional<QString>, key);
    QFETCH(int, screen);
    TestEnv env;
    if (key)
        env.signIn(*key);
    Navigator *nav = Navigator::instance();
    // Holds only because init() ran before this row; otherwise the previous row's Chat or SignIn
    // would still be set.
    QCOMPARE(nav->screen(), Navigator::Starting);
    runTask(nav->route());
    QCOMPARE(int(nav->screen()), screen);
    QVERIFY(nav->startupError().isEmpty());
    QVERIFY(nav->startupNotice().isEmpty());
}

void TestNavigator::failingStoreShowsSignInWithReason()
{
    TestEnv env;
    env.credentials.failWith = QStringLiteral("No keyring is available to keep the API key safe");
    Navigator *nav = Navigator::instance();
    // Connected before route() runs, or the single change signal would be missed.
    QSignalSpy errorChanged(nav, &Navigator::startupErrorChanged);
    runTask(nav->route());
    QCOMPARE(nav->screen(), Navigator::SignIn);
    QCOMPARE(nav->startupError(), env.credentials.failWith);
    QCOMPARE(errorChanged.count(), 1);
    QVERIFY(env.log.isEmpty());
}

void TestNavigator::unreadablePreferencesNoticed()
{
    TestEnv env;
    {
        // The inner scope closes the file, so the broken JSON is on disk before the new store
        // opens it.
        QFile f(env.prefsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{not json");
    }
    env.prefs = std::make_unique<PreferenceStore>(env.prefsPath());
    // Assigning env.prefs destroys the store it held, so the shared instance must point to the new
    // one before route() uses it.
    PreferenceStore::setInstance(env.prefs.get());
    Navigator *nav = Navigator::instance();
    runTask(nav->route());
    QCOMPARE(nav->screen(), Navigator::SignIn);
    QVERIFY(!nav->startupNotice().isEmpty());
    QVERIFY(nav->startupNotice().contains(env.prefs->setAsidePath()));
    nav->clearStartupNotice();
    QVERIFY(nav->startupNotice().isEmpty());
}

void TestNavigator::laterReplacementWins()
{
    // A screen shown while the key is being read (a deep link at start) is not replaced.
    TestEnv env;
    Navigator *nav = Navigator::instance();
    // A QCoro task starts running at the call, and runTask() below only drives it to its end. No
    // key is stored, so route() by itself would choose SignIn; Chat at the end can only come from
    // showChat().
    auto task = nav->route();
    nav->showChat();
    runTask(std::move(task));
    QCOMPARE(nav->screen(), Navigator::Chat);
}

QTEST_GUILESS_MAIN(TestNavigator)
#include "tst_navigator.moc"
