/*
 * Checks when the rating dialog is asked for and what is remembered about it, by running the
 * feedback object of a ChatScreenState against a TestEnv and a fake URL launcher. A check for the
 * prompt counts one start, compares the count with a threshold, and may emit a signal, so spies
 * are attached before the call they watch. Counters live in the preference store and outlast a
 * single screen state, which lets a loop of fresh states stand for repeated starts. A store
 * address has to be published with Settings::setCurrent before the state that uses it is made. The
 * last test goes through the full start and compares the store's folder on disk, to show when the
 * counters are really written.
 */
#include "app/app_setup.h"
#include "app/navigator.h"
#include "doubles/fake_text_to_speech.h"
#include "storage/chat_storage.h"
#include "screens/chat/chat_screen_state.h"
#include "doubles/fake_url_launcher.h"
#include "run_task.h"
#include "test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace {
// The launcher must receive exactly this address, so the tests compare it whole and not just its
// host.
const QUrl kStore(QStringLiteral("https://store.example/quillmate"));

// What tells one version of a file from another (a rewrite renames a new file over it).
struct FileStamp
{
    // The defaults cannot equal a stamp taken from disk, because a real file has no negative size.
    qint64 inode = -1;
    qint64 size = -1;
    // Seconds and nanoseconds joined in one number: 2 s and 5 ns become 2000000005. Whole seconds
    // would miss a rewrite that falls within the same second and keeps the size.
    qint64 mtimeNs = -1;
    bool operator==(const FileStamp &o) const { return inode == o.inode && size == o.size && mtimeNs == o.mtimeNs; }
};

// Every file in `folder`, by name.
QMap<QString, FileStamp> stampFolder(const QString &folder)
{
    // A map keyed by name makes two stampings comparable with ==, whatever order the folder lists
    // its files in. A file that appears or vanishes makes them differ too.
    QMap<QString, FileStamp> out;
    // Hidden and system entries are included so that a dot file left beside the store also counts
    // as a change. Subfolders are not entered.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : files) {
        struct stat st {};
        // A file that goes away between the listing and this call is left out, not recorded with
        // default values.
        if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) == 0)
            out.insert(info.fileName(), { qint64(st.st_ino), qint64(st.st_size),
                                          qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec });
    }
    return out;
}

// Something the user does after a start, or the quit.
using AfterStart = std::function<void(ChatScreenState &)>;
} // namespace
// Lets a lambda travel as a column of a data table through addColumn and QFETCH. The macro has to
// stand at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(AfterStart)

class TestReviewPrompt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test row. The navigator is shared by the whole process and one test leaves
    // it on the sign-in screen, so the chat screen is put back here.
    void init()
    {
        Navigator::instance()->showChat();
        UrlLauncher::setInstance(&m_launcher);
        m_launcher.answer = FakeUrlLauncher::Answer::Opened;
        // The fake lives as long as the test object. Without this, addresses opened by an earlier
        // test would show up in the list that rateNowEndsCounting() compares.
        m_launcher.launched.clear();
    }
    // Runs after a failed check as well, so the fake never stays installed between tests.
    void cleanup() { UrlLauncher::setInstance(nullptr); }

    // A start whose count reaches next_prompt asks for the dialog and moves the threshold on: 2,
    // 4, 8, 16, and then 32 is left for later.
    void sixteenStartsShowDialogOnPowersOfTwo()
    {
        TestEnv env;
        env.settings.storeUrl = kStore;
        Settings::setCurrent(env.settings);
        QList<int> shownOn;
        // The environment stays outside the loop so the counters carry over, while the screen
        // state and its spy are new in each pass.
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
        // Looks at the file's text and not at the store's answer: on disk the key has a prefix and
        // the value is a bare number.
        QVERIFY(env.prefsFileBytes().contains("\"qm.pref.next_prompt\":32"));
    }

    void rateNowEndsCounting()
    {
        TestEnv env;
        env.settings.storeUrl = kStore;
        Settings::setCurrent(env.settings);
        ChatScreenState chat;
        // This is start 1, below the first threshold of 2. The spy comes after it and so counts
        // from start 2 on.
        runTask(chat.feedback()->checkForReviewPrompt());
        QSignalSpy shown(&chat, &ChatScreenState::reviewDialogRequested);
        runTask(chat.feedback()->checkForReviewPrompt());
        QCOMPARE(shown.size(), 1);

        QSignalSpy closed(&chat, &ChatScreenState::reviewDialogCloseRequested);
        // Accepting closes the dialog, opens the store page once and sets has_reviewed, which the
        // following checks rely on.
        runTask(chat.feedback()->rateNow());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(m_launcher.launched, QList<QUrl>({ kStore }));
        QCOMPARE(env.prefs->getBool(QStringLiteral("has_reviewed")), std::optional<bool>(true));

        // Six more counted starts would take the count from 2 to 8 and ask again at 4 and 8. With
        // has_reviewed set, the count stays at 2 and the threshold at 4.
        for (int i = 0; i < 6; ++i)
            runTask(chat.feedback()->checkForReviewPrompt());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(env.prefs->getInt(QStringLiteral("launch_count")), std::optional<qint64>(2));
        QCOMPARE(env.prefs->getInt(QStringLiteral("next_prompt")), std::optional<qint64>(4));
    }

    void storePageThatCannotOpenKeepsCounting_data()
    {
        // The enum travels as an int, which the test library can already store and print, and is
        // cast back in the test.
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
        // Rating is called with no start counted yet, so the four checks further down are starts 1
        // to 4.
        runTask(chat.feedback()->rateNow());
        QCOMPARE(closed.size(), 1); // closes in every case
        // Accepts a missing key as well as a stored false, since neither one stops the counting.
        QVERIFY(!env.prefs->getBool(QStringLiteral("has_reviewed")).value_or(false));

        QSignalSpy shown(&chat, &ChatScreenState::reviewDialogRequested);
        for (int i = 0; i < 4; ++i)
            runTask(chat.feedback()->checkForReviewPrompt());
        QCOMPARE(shown.size(), 2); // starts 2 and 4
    }

    // Counters from an earlier run are continued, not restarted: 6 becomes 7, below 8, so nothing
    // is shown; 7 becomes 8, which shows the dialog and moves the threshold to 16.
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

    // The stored count is 1, so this start would be number 2, where a dialog falls due. The
    // unchanged count and the missing next_prompt show that the check stopped before counting, and
    // not merely before the dialog.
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
        // Navigates away after the state is made but before its check runs, so the check finds
        // another screen in front.
        Navigator::instance()->showSignIn();
        runTask(chat.feedback()->checkForReviewPrompt());
        QCOMPARE(shown.size(), 0);
        // The threshold moves from 2 to 4 although nothing was shown: that occasion is used up,
        // and the next one is start 4.
        QCOMPARE(env.prefs->getInt(QStringLiteral("next_prompt")), std::optional<qint64>(4));
    }

    // The request names what "Rate Now" opens, and is never made when it would open nothing;
    // the stored counters go on as ever either way.
    void promptOnlyWithStorePage_data()
    {
        QTest::addColumn<QUrl>("store");
        QTest::addColumn<QList<int>>("shownOn");
        QTest::addColumn<QString>("question");
        // The question stays empty here because it is compared only after a request, and this row
        // expects none.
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
        // Ten starts pass the thresholds 2, 4 and 8 and end before 16, which is why every row
        // finishes with next_prompt at 16.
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

    // A start reads the store and counts itself in memory; the store's folder stays untouched
    // until the user changes something (or quits), and that write carries the count.
    void startWritesNothingUntilAChange_data()
    {
        QTest::addColumn<qint64>("storedCount"); // "launch_count" before this start
        QTest::addColumn<AfterStart>("after");
        QTest::addColumn<qint64>("nextPrompt"); // "next_prompt" on disk afterwards
        const AfterStart message([](ChatScreenState &st) {
            st.conversation()->addMessage(ChatMessage::user(QStringLiteral("a new question")));
        });
        // The identifier must be one of the two conversations the test body stores, or there would
        // be nothing to rename.
        const AfterStart rename([](ChatScreenState &st) {
            st.conversation()->library()->rename(QStringLiteral("1700000000001"), QStringLiteral("Renamed"));
        });
        // Quitting goes through the application's own shutdown and needs nothing from the screen
        // state.
        const AfterStart quit([](ChatScreenState &) { AppSetup::shutdown(); });
        QTest::addRow("then a message") << qint64(1) << message << qint64(4);
        QTest::addRow("then a rename") << qint64(1) << rename << qint64(4);
        QTest::addRow("then quit") << qint64(1) << quit << qint64(4);
        // The test body stores 4 as the threshold. A count of 3 becomes 4 and meets it, so 8 is
        // written; in the rows above, 1 becomes 2 and the 4 stays.
        QTest::addRow("a start that asks for a rating, then a message") << qint64(3) << message << qint64(8);
        QTest::addRow("a start that asks for a rating, then quit") << qint64(3) << quit << qint64(8);
    }
    void startWritesNothingUntilAChange()
    {
        QFETCH(qint64, storedCount);
        QFETCH(AfterStart, after);
        QFETCH(qint64, nextPrompt);
        TestEnv env;
        env.settings.storeUrl = kStore;
        Settings::setCurrent(env.settings);
        // A start without a stored key would leave for the sign-in screen.
        env.signIn(QStringLiteral("sk-test-start"));
        FakeTextToSpeech tts;
        // The start also sets up speech, so a fake takes the engine's place. The guard below
        // removes it even when a failed check returns early.
        TextToSpeech::setInstance(&tts);
        auto noTts = qScopeGuard([] { TextToSpeech::setInstance(nullptr); });
        // The store an earlier run left: two conversations and the counters.
        for (const QString &id : { QStringLiteral("1700000000001"), QStringLiteral("1700000000002") })
            runTask(ChatStorage::saveSession(id, { ChatMessage::user(QStringLiteral("hello ") + id) }, QStringLiteral("hello")));
        env.prefs->setInt(QStringLiteral("launch_count"), storedCount);
        env.prefs->setInt(QStringLiteral("next_prompt"), 4);
        // The second store reads the file, so the values set through the first one have to be on
        // disk by now.
        env.prefs->flush();
        // This run's store reads that file afresh.
        auto store = std::make_unique<PreferenceStore>(env.prefsPath());
        PreferenceStore::setInstance(store.get());
        // Declared after the store, so it runs first on the way out and the shared instance is
        // switched back before that store is destroyed.
        auto restore = qScopeGuard([&] { PreferenceStore::setInstance(env.prefs.get()); });
        const QString folder = QFileInfo(env.prefsPath()).absolutePath();
        // Taken after the flush and after the new store has opened the file, so the preparation
        // itself is not mistaken for a write by the start.
        const QMap<QString, FileStamp> before = stampFolder(folder);
        // Guards the comparison below: two listings of a wrong or empty folder would be equal as
        // well.
        QVERIFY(before.contains(QStringLiteral("shared_preferences.json")));

        Navigator::instance()->showChat();
        ChatScreenState chat;
        chat.start();
        // start() returns before its work is done, so the count and the session list are polled
        // while events are processed.
        QTRY_COMPARE(store->getInt(QStringLiteral("launch_count")), std::optional<qint64>(storedCount + 1));
        QTRY_COMPARE(chat.sessions()->rowCount(), 2);
        QTest::qWait(300); // whatever else the start does
        QVERIFY(stampFolder(folder) == before);
        // An untouched folder alone could also mean that nothing was counted. This shows that the
        // count is held back for the next write.
        QVERIFY(store->hasChangesWaitingForWrite());

        after(chat);
        // Forces out what is still waiting, so the check of the folder does not depend on a timer.
        store->flush();
        QVERIFY(!(stampFolder(folder) == before));
        QFile file(env.prefsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Parsed from the file because the store would give the right values from memory even if
        // they had never been written.
        const auto stored = nlohmann::json::parse(file.readAll().toStdString());
        QCOMPARE(stored["qm.pref.launch_count"].get<qint64>(), storedCount + 1);
        QCOMPARE(stored["qm.pref.next_prompt"].get<qint64>(), nextPrompt);
    }

private:
    // One fake for all tests. init() hands out its address, so it must outlive every test, as a
    // member does.
    FakeUrlLauncher m_launcher;
};

QTEST_MAIN(TestReviewPrompt)
#include "tst_review_prompt.moc"
