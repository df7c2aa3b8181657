#include "app/navigator.h"
#include "screens/chat/chat_screen_state.h"
#include "doubles/fake_url_launcher.h"
#include "run_task.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
const QUrl kStore(QStringLiteral("https://store.example/quillmate"));
}

class TestReviewPrompt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Navigator::instance()->showChat();
        UrlLauncher::setInstance(&m_launcher);
        m_launcher.answer = FakeUrlLauncher::Answer::Opened;
        m_launcher.launched.clear();
    }
    void cleanup() { UrlLauncher::setInstance(nullptr); }

    void sixteenStartsShowDialogOnPowersOfTwo()
    {
        TestEnv env;
        env.settings.storeUrl = kStore;
        Settings::setCurrent(env.settings);
        QList<int> shownOn;
        for (int start = 1; start <= 16; ++start) {
            Navigator::instance()->showChat(); // each start is a new chat screen
            ChatScreenState chat;
            QSignalSpy shown(&chat, &ChatScreenState::reviewDialogRequested);
            runTask(chat.feedback()->checkForReviewPrompt());
            if (!shown.isEmpty())
                shownOn.append(start); // "Later": nothing else happens
        }
        QCOMPARE(shownOn, QList<int>({ 2, 4, 8, 16 }));
        QCOMPARE(env.prefs->getInt(QStringLiteral("launch_count")), std::optional<qint64>(16));
        QCOMPARE(env.prefs->getInt(QStringLiteral("next_prompt")), std::optional<qint64>(32));
        QVERIFY(!env.prefs->containsKey(QStringLiteral("has_reviewed")));
        QVERIFY(env.prefsFileBytes().contains("\"qm.pref.next_prompt\":32"));
    }

    void rateNowEndsCounting()
    {
        TestEnv env;
        env.settings.storeUrl = kStore;
        Settings::setCurrent(env.settings);
        ChatScreenState chat;
        runTask(chat.feedback()->checkForReviewPrompt());
        QSignalSpy shown(&chat, &ChatScreenState::reviewDialogRequested);
        runTask(chat.feedback()->checkForReviewPrompt());
        QCOMPARE(shown.size(), 1);

        QSignalSpy closed(&chat, &ChatScreenState::reviewDialogCloseRequested);
        runTask(chat.feedback()->rateNow());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(m_launcher.launched, QList<QUrl>({ kStore }));
        QCOMPARE(env.prefs->getBool(QStringLiteral("has_reviewed")), std::optional<bool>(true));

        for (int i = 0; i < 6; ++i)
            runTask(chat.feedback()->checkForReviewPrompt());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(env.prefs->getInt(QStringLiteral("launch_count")), std::optional<qint64>(2));
        QCOMPARE(env.prefs->getInt(QStringLiteral("next_prompt")), std::optional<qint64>(4));
    }

    void storePageThatCannotOpenKeepsCounting_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addRow("cannot open") << int(FakeUrlLauncher::Answer::NotOpened);
        QTest::addRow("launcher fails") << int(FakeUrlLauncher::Answer::Fails);
    }

    void storePageThatCannotOpenKeepsCounting()
    {
        QFETCH(int, answer);
        TestEnv env;
        env.settings.storeUrl = kStore;
        Settings::setCurrent(env.settings);
        m_launcher.answer = FakeUrlLauncher::Answer(answer);
        ChatScreenState chat;
        QSignalSpy closed(&chat, &ChatScreenState::reviewDialogCloseRequested);
        runTask(chat.feedback()->rateNow());
        QCOMPARE(closed.size(), 1); // closes in every case
        QVERIFY(!env.prefs->getBool(QStringLiteral("has_reviewed")).value_or(false));

        QSignalSpy shown(&chat, &ChatScreenState::reviewDialogRequested);
        for (int i = 0; i < 4; ++i)
            runTask(chat.feedback()->checkForReviewPrompt());
        QCOMPARE(shown.size(), 2); // starts 2 and 4
    }

    void storedCountersAreHonoured()
    {
        TestEnv env;
        env.settings.storeUrl = kStore;
        Settings::setCurrent(env.settings);
        env.prefs->setInt(QStringLiteral("launch_count"), 6);
        env.prefs->setInt(QStringLiteral("next_prompt"), 8);
        ChatScreenState chat;
        QSignalSpy shown(&chat, &ChatScreenState::reviewDialogRequested);
        runTask(chat.feedback()->checkForReviewPrompt());
        QCOMPARE(shown.size(), 0);
        runTask(chat.feedback()->checkForReviewPrompt());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(env.prefs->getInt(QStringLiteral("next_prompt")), std::optional<qint64>(16));
    }

    void reviewedStopsEverything()
    {
        TestEnv env;
        env.prefs->setBool(QStringLiteral("has_reviewed"), true);
        env.prefs->setInt(QStringLiteral("launch_count"), 1);
        ChatScreenState chat;
        QSignalSpy shown(&chat, &ChatScreenState::reviewDialogRequested);
        runTask(chat.feedback()->checkForReviewPrompt());
        QCOMPARE(shown.size(), 0);
        QCOMPARE(env.prefs->getInt(QStringLiteral("launch_count")), std::optional<qint64>(1));
        QVERIFY(!env.prefs->containsKey(QStringLiteral("next_prompt")));
    }

    void noDialogWhenScreenClosed()
    {
        TestEnv env;
        env.prefs->setInt(QStringLiteral("launch_count"), 1);
        ChatScreenState chat;
        QSignalSpy shown(&chat, &ChatScreenState::reviewDialogRequested);
        Navigator::instance()->showSignIn();
        runTask(chat.feedback()->checkForReviewPrompt());
        QCOMPARE(shown.size(), 0);
        QCOMPARE(env.prefs->getInt(QStringLiteral("next_prompt")), std::optional<qint64>(4));
    }

    // The request names what "Rate Now" opens, and is never made when it would open nothing;
    // the stored counters go on as ever either way.
    void promptOnlyWithStorePage_data()
    {
        QTest::addColumn<QUrl>("store");
        QTest::addColumn<QList<int>>("shownOn");
        QTest::addColumn<QString>("question");
        QTest::addRow("no store page") << QUrl() << QList<int> {} << QString();
        QTest::addRow("store page") << QUrl(QStringLiteral("https://apps.example.org/details/quillmate"))
                                    << QList<int> { 2, 4, 8 }
                                    << "Would you like to rate Quillmate on apps.example.org? Your feedback helps us improve!";
        QTest::addRow("store page with a port") << QUrl(QStringLiteral("http://127.0.0.1:8808/rate"))
                                                << QList<int> { 2, 4, 8 }
                                                << "Would you like to rate Quillmate on 127.0.0.1? Your feedback helps us improve!";
    }
    void promptOnlyWithStorePage()
    {
        QFETCH(QUrl, store);
        QFETCH(QList<int>, shownOn);
        QFETCH(QString, question);
        TestEnv env;
        env.settings.storeUrl = store;
        Settings::setCurrent(env.settings);
        QList<int> shown;
        for (int start = 1; start <= 10; ++start) {
            Navigator::instance()->showChat();
            ChatScreenState chat;
            QSignalSpy requested(&chat, &ChatScreenState::reviewDialogRequested);
            runTask(chat.feedback()->checkForReviewPrompt());
            if (!requested.isEmpty()) {
                shown.append(start);
                QCOMPARE(chat.feedback()->reviewQuestion(), question);
            }
        }
        QCOMPARE(shown, shownOn);
        QCOMPARE(env.prefs->getInt(QStringLiteral("launch_count")), std::optional<qint64>(10));
        QCOMPARE(env.prefs->getInt(QStringLiteral("next_prompt")), std::optional<qint64>(16));
        QVERIFY(!env.prefs->containsKey(QStringLiteral("has_reviewed")));
    }

private:
    FakeUrlLauncher m_launcher;
};

QTEST_MAIN(TestReviewPrompt)
#include "tst_review_prompt.moc"
