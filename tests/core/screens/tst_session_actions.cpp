// The chat screen's frame against the stores: start-up, the drawer's sessions and titles,
// new / load / clear, the selectors and shutdown.
#include "app/navigator.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/chat/chat_shortcut_actions.h"
#include "run_task.h"
#include "doubles/recording_doubles.h"
#include "storage/chat_storage.h"
#include "storage/session_index.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class TestSessionActions : public QObject
{
    Q_OBJECT

    ChatMessages twoMessages()
    {
        // One plain user message and one Markdown answer, so a comparison after loading also
        // covers the kind of each message and not only its text.
        return { ChatMessage::user(QStringLiteral("first question")),
                 ChatMessage::markdown(QStringLiteral("**answer**")) };
    }

private Q_SLOTS:
    // Each row gets a new environment, so conversations stored by one test cannot appear in the
    // next. The recorder and the navigator outlive a test and are reset by hand.
    void init()
    {
        env = std::make_unique<TestEnv>();
        tts.calls.clear();
        TextToSpeech::setInstance(&tts);
        Navigator::instance()->reset();
    }
    void cleanup()
    {
        // The speech instance is removed before the environment goes. The screen states are locals
        // of the tests and are already destroyed by this point.
        TextToSpeech::setInstance(nullptr);
        env.reset();
    }

    void checkApiKey_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("replacedMeanwhile");
        QTest::addColumn<int>("expected");
        QTest::addRow("absent key leaves") << false << "" << false << int(Navigator::SignIn);
        // What counts is that a key is stored, not what it contains: an empty one still keeps the
        // user on the chat screen.
        QTest::addRow("empty key stays") << true << "" << false << int(Navigator::Chat);
        QTest::addRow("key stays") << true << "k-123" << false << int(Navigator::Chat);
        // A screen that has been replaced must not navigate, or its late answer would take the
        // user away from the newer screen.
        QTest::addRow("absent, screen already gone") << false << "" << true << int(Navigator::Chat);
    }
    void checkApiKey()
    {
        QFETCH(bool, stored);
        QFETCH(QString, key);
        QFETCH(bool, replacedMeanwhile);
        QFETCH(int, expected);
        if (stored)
            env->signIn(key);
        Navigator::instance()->showChat();
        ChatScreenState state;
        if (replacedMeanwhile)
            Navigator::instance()->showChat(); // a newer chat screen took its place
        // The screen alone cannot tell a chat screen left in place from one shown again, so the
        // token is compared as well.
        const int tokenBefore = Navigator::instance()->token();
        runTask(state.checkApiKey());
        QCOMPARE(int(Navigator::instance()->screen()), expected);
        if (expected == Navigator::Chat)
            QCOMPARE(Navigator::instance()->token(), tokenBefore);
    }

    void initStateRunsStartUp()
    {
        // Stored before the start, so the session list has something to load.
        runTask(ChatStorage::saveSession(QStringLiteral("100"), {}, QStringLiteral("a")));
        env->signIn(QStringLiteral("key"));
        Navigator::instance()->showChat();
        ChatScreenState state;
        state.start();
        // start() only sets the work going, so its results are polled for. The check of the speech
        // settings below also fixes their order.
        QTRY_COMPARE(state.sessions()->ids(), QStringList { QStringLiteral("100") });
        QTRY_COMPARE(tts.calls, (QStringList { QStringLiteral("setLanguage:en-US"),
                                                QStringLiteral("setPitch:1"),
                                                QStringLiteral("setSpeechRate:0.5") }));
        QCOMPARE(Navigator::instance()->screen(), Navigator::Chat);
        // The conversation begun at start is new and not opened from the store.
        QVERIFY(state.conversation()->messageList().isEmpty());
        QVERIFY(state.showSuggestions());
        // The new conversation is not in the list yet: starting the application must not leave an
        // empty entry behind.
        QVERIFY(!state.sessions()->ids().contains(state.conversation()->sessionId()));
    }

    void initStateWithoutSpeechEngine()
    {
        // Takes away the fake that init() installed, so start, speech set-up and closing all run
        // with no engine.
        TextToSpeech::setInstance(nullptr);
        env->signIn(QStringLiteral("key"));
        ChatScreenState state;
        state.start();
        // Run to its end here, so that closing is tested after the set-up has met the missing
        // engine and not before.
        runTask(state.messageActions()->initTts());
        state.close();
        QVERIFY(!state.messageActions()->isSpeaking());
    }

    // The state is never started, so the two recorded calls come from close() alone, and their
    // order matters to the comparison.
    void disposeStopsThenPauses()
    {
        ChatScreenState state;
        state.close();
        QCOMPARE(tts.calls, (QStringList { QStringLiteral("stop"), QStringLiteral("pause") }));
    }

    void loadAllSessionsInStoredOrder()
    {
        // Saved out of numeric order on purpose: a list sorted by identifier would give 100, 200,
        // 300 and fail.
        for (const char *id : { "300", "100", "200" })
            runTask(ChatStorage::saveSession(QString::fromLatin1(id), {}, QStringLiteral("t")));
        ChatScreenState state;
        QSignalSpy changed(state.sessions(), &SessionListModel::modelReset);
        runTask(state.conversation()->loadAllSessions());
        QCOMPARE(state.sessions()->ids(), (QStringList { QStringLiteral("300"), QStringLiteral("100"),
                                                   QStringLiteral("200") }));
        // The whole list arrives in one reset, not in one change for each session.
        QCOMPARE(changed.size(), 1);
    }

    void startNewSession()
    {
        runTask(ChatStorage::saveSession(QStringLiteral("1"), twoMessages(), QStringLiteral("first")));
        ChatScreenState state;
        QAbstractItemModelTester tester(state.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Begins with a stored conversation on screen, so the test can see what a new session
        // replaces and what it leaves alone.
        runTask(state.loadSession(QStringLiteral("1")));
        state.composer()->setText(QStringLiteral("draft"));
        state.selection()->setSelectedModel(QStringLiteral("gpt-4"));
        QTest::qWait(2); // a different millisecond for the new identifier

        runTask(state.startNewSession());
        const QString id = state.conversation()->sessionId();
        QVERIFY(id != QStringLiteral("1"));
        QVERIFY(state.conversation()->messageList().isEmpty());
        QVERIFY(state.showSuggestions());
        QCOMPARE(state.sessions()->ids(), (QStringList { QStringLiteral("1"), id }));
        // The new session is stored at once as an empty document, before any message. The
        // comparison is with the exact text, so the order of the fields counts too.
        QCOMPARE(env->prefs->getString(QStringLiteral("session_") + id),
                 std::optional<QString>(QStringLiteral(R"({"messages":[],"title":"New Chat"})")));
        // The former conversation still has both messages in the store.
        QCOMPARE(runTask(ChatStorage::loadSession(QStringLiteral("1"))).size(), 2);
        // The draft and the chosen model belong to the screen and not to the session, so both
        // survive the change.
        QCOMPARE(state.composer()->text(), QStringLiteral("draft"));
        QCOMPARE(state.selection()->selectedModel(), QStringLiteral("gpt-4"));
        // The new session has no title of its own until its first user message.
        QVERIFY(!state.sessions()->hasKnownTitle(id));
    }

    // Ctrl+N and the tray start a conversation without asking: the one on screen stays stored
    // and listed; an empty one on screen is kept rather than doubled.
    void startNewConversationAtOnce_data()
    {
        QTest::addColumn<bool>("withMessages");
        QTest::addColumn<bool>("started");
        QTest::addRow("a conversation with messages") << true << true;
        QTest::addRow("an empty conversation is reused") << false << false;
    }
    // The same call is tested on a full and on an empty conversation; the return value tells
    // whether a new one was begun.
    void startNewConversationAtOnce()
    {
        QFETCH(bool, withMessages);
        QFETCH(bool, started);
        runTask(ChatStorage::saveSession(QStringLiteral("1"), withMessages ? twoMessages() : ChatMessages {},
                                         QStringLiteral("first")));
        ChatScreenState state;
        runTask(state.loadSession(QStringLiteral("1")));
        // Fills the list with what is stored, so that the sizes compared below start from 1.
        runTask(state.conversation()->loadAllSessions());
        QTest::qWait(2); // a different millisecond for a new identifier
        QSignalSpy idChanged(state.conversation(), &Conversation::sessionIdChanged);

        ChatShortcutActions actions;
        // The answer is given at once, while the new session is still being set up. That is why
        // the next check polls for the second entry.
        QCOMPARE(actions.startNewConversation(&state), started);
        if (started) {
            QTRY_COMPARE(state.sessions()->ids().size(), 2);
            QVERIFY(state.conversation()->sessionId() != QStringLiteral("1"));
            QVERIFY(state.conversation()->messageList().isEmpty());
            // Nothing lost: the former conversation is stored and listed as it was.
            QVERIFY(state.sessions()->ids().contains(QStringLiteral("1")));
            QCOMPARE(runTask(ChatStorage::loadSession(QStringLiteral("1"))).size(), 2);
        } else {
            // There is no signal to wait for when nothing should happen, so a wrongly started
            // session gets some time to show itself.
            QTest::qWait(50);
            QCOMPARE(idChanged.size(), 0);
            QCOMPARE(state.conversation()->sessionId(), QStringLiteral("1"));
            QCOMPARE(state.sessions()->ids(), QStringList { QStringLiteral("1") });
        }
        // A second Ctrl+N on the new, empty conversation keeps it too.
        const QStringList listed = state.sessions()->ids();
        QVERIFY(!actions.startNewConversation(&state));
        QTest::qWait(50);
        QCOMPARE(state.sessions()->ids(), listed);
    }

    void loadSession()
    {
        runTask(ChatStorage::saveSession(QStringLiteral("42"), twoMessages(), QStringLiteral("Stored title")));
        ChatScreenState state;
        QAbstractItemModelTester tester(state.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The screen is given other messages, a draft and a mode first, so each check below can
        // tell what loading replaces from what it keeps.
        state.conversation()->replaceMessages({ ChatMessage::user(QStringLiteral("current")) });
        state.composer()->setText(QStringLiteral("draft"));
        state.chooseMode(QStringLiteral("aiQuiz"));
        QSignalSpy scroll(&state, &ChatScreenState::scrollToBottomRequested);

        runTask(state.loadSession(QStringLiteral("42")));
        QCOMPARE(state.conversation()->sessionId(), QStringLiteral("42"));
        QCOMPARE(state.conversation()->messageList(), twoMessages());
        QCOMPARE(state.sessions()->knownTitle(QStringLiteral("42")), QStringLiteral("Stored title"));
        QVERIFY(!state.showSuggestions());
        QCOMPARE(state.composer()->text(), QStringLiteral("draft"));
        QCOMPARE(state.selection()->selectedMode(), QStringLiteral("aiQuiz"));
        // Loading by itself does not ask the view to scroll.
        QVERIFY(scroll.isEmpty());

        // A later user message keeps the stored title.
        state.conversation()->addMessage(ChatMessage::user(QStringLiteral("another")));
        // Read from the store, because adding a message also saves the conversation. A title taken
        // from the new message would be "another".
        QCOMPARE(runTask(ChatStorage::getSessionTitle(QStringLiteral("42"))), QStringLiteral("Stored title"));
    }

    // An identifier with nothing stored is no error: it is taken over as the current one, with no
    // messages and the default title.
    void loadMissingSessionIsEmptyNewChat()
    {
        ChatScreenState state;
        runTask(state.loadSession(QStringLiteral("777")));
        QCOMPARE(state.conversation()->sessionId(), QStringLiteral("777"));
        QVERIFY(state.conversation()->messageList().isEmpty());
        QCOMPARE(state.sessions()->knownTitle(QStringLiteral("777")), QStringLiteral("New Chat"));
    }

    void unreadableSessionLeavesStateAsItWas()
    {
        // The document exists but cannot be parsed, which is handled differently from a missing
        // one: loading fails.
        env->prefs->setString(QStringLiteral("session_9"), QStringLiteral("{not json"));
        ChatScreenState state;
        const QString before = state.conversation()->sessionId();
        state.conversation()->replaceMessages({ ChatMessage::user(QStringLiteral("keep")) });
        QVERIFY_THROWS_EXCEPTION(ChatStorageError, runTask(state.loadSession(QStringLiteral("9"))));
        // The same failure through the call that nobody waits for. It must not escape as an
        // exception, and the wait gives it time to finish.
        state.startLoadSession(QStringLiteral("9"));
        QTest::qWait(10);
        // A failed load changes nothing, so the former identifier and its message are still there.
        QCOMPARE(state.conversation()->sessionId(), before);
        QCOMPARE(state.conversation()->messageList().size(), 1);
        QVERIFY(state.showSuggestions());
    }

    void clearChats()
    {
        ChatScreenState state;
        // The first user message gives the conversation its title, cut to the 20 characters of
        // "Hello world, this is".
        state.conversation()->addMessage(ChatMessage::user(QStringLiteral("Hello world, this is a test")));
        state.conversation()->addMessage(ChatMessage::bot(QStringLiteral("reply")));
        // A second conversation shows that clearing touches only the one on screen.
        runTask(ChatStorage::saveSession(QStringLiteral("5"), {}, QStringLiteral("other")));
        runTask(state.conversation()->loadAllSessions());
        // Adding messages has already stored the current conversation, so it is listed beside "5".
        QCOMPARE(state.sessions()->ids().size(), 2);
        const QString id = state.conversation()->sessionId();

        runTask(state.clearChats());
        QCOMPARE(state.sessions()->ids(), QStringList { QStringLiteral("5") });
        QVERIFY(state.conversation()->messageList().isEmpty());
        QCOMPARE(state.conversation()->sessionId(), id);
        QCOMPARE(state.sessions()->knownTitle(id), QStringLiteral("Hello world, this is"));
        QVERIFY(state.showSuggestions()); // left as it was
        // The key itself is gone, not merely emptied, while the identifier and the title stay in
        // memory for the next message.
        QCOMPARE(env->prefs->getString(QStringLiteral("session_") + id), std::nullopt);

        // The next message is stored again under the same identifier, with the kept title.
        state.conversation()->addMessage(ChatMessage::user(QStringLiteral("again")));
        QCOMPARE(runTask(ChatStorage::getSessionTitle(id)), QStringLiteral("Hello world, this is"));
    }

    void sessionTitle_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("olderBuild"); // stored without an index entry
        QTest::addColumn<QString>("known");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("later"); // "" when the title never changes
        QTest::addRow("known title") << "Stored" << false << "Known" << "Known" << "";
        QTest::addRow("stored title from the index") << "Stored" << false << "" << "Stored" << "";
        // Without an index entry the title has to be read from the document, so the row starts
        // with the default and changes afterwards.
        QTest::addRow("older build's document") << "Stored" << true << "" << "New Chat" << "Stored";
        QTest::addRow("nothing stored") << "" << false << "" << "New Chat" << "";
        // A document that cannot be read is still answered with a change signal, although the text
        // stays "New Chat". An empty last column would mean that no signal is expected.
        QTest::addRow("unreadable document") << "{bad" << true << "" << "New Chat" << "New Chat";
    }
    void sessionTitle()
    {
        QFETCH(QString, stored);
        QFETCH(bool, olderBuild);
        QFETCH(QString, known);
        QFETCH(QString, first);
        QFETCH(QString, later);
        const QString id = QStringLiteral("123");
        // Writes the document and the list directly, since saving through ChatStorage would also
        // make the index entry that this case has to lack.
        if (olderBuild) {
            // The broken text goes in as it is; other titles are wrapped in a valid document
            // without messages.
            const QString document = stored == QLatin1String("{bad")
                ? stored
                : QString::fromStdString(ChatStorage::sessionDocument({}, stored));
            env->prefs->setString(QStringLiteral("session_123"), document);
            env->prefs->setStringList(QStringLiteral("all_sessions"), { id });
        } else if (!stored.isEmpty()) {
            runTask(ChatStorage::saveSession(id, {}, stored));
        }
        ChatScreenState state;
        SessionListModel *sessions = state.sessions();
        QAbstractItemModelTester tester(sessions, QAbstractItemModelTester::FailureReportingMode::QtTest);
        sessions->setIds({ id });
        if (!known.isEmpty())
            sessions->setKnownTitle(id, known);
        // Asks through data(), the way a view does, and not through a getter of the model.
        const auto title = [sessions] { return sessions->data(sessions->index(0), SessionListModel::TitleRole).toString(); };
        // Attached before the title is first asked for, so a change that follows that request
        // cannot be missed.
        QSignalSpy titles(sessions, &SessionListModel::dataChanged);
        QCOMPARE(title(), first);
        if (later.isEmpty()) {
            // Gives an unwanted late change the time to arrive before the spy is checked.
            QTest::qWait(10);
            QVERIFY(titles.isEmpty());
        } else {
            // A document is read off the UI thread, once; the row shows "New Chat" meanwhile.
            QVERIFY(titles.wait(1000));
            QCOMPARE(title(), later);
        }
        // The drawer opening again reads the index, never a document: the title is there at once.
        QVERIFY(!sessions->hasKnownTitle(id) || !known.isEmpty());
        // The title is compared straight after this call with no wait, so the answer has to be
        // ready in the index.
        sessions->refreshTitles();
        QCOMPARE(title(), later.isEmpty() ? first : later);
        // Comparing the title could pass by luck while the index was still being built, so this
        // confirms that no rebuilding is going on.
        QVERIFY(!SessionIndex::of(env->prefs.get())->isRebuilding());
    }

    void chooseMode_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("opens");
        // The default mode has no form, so all three spies must stay empty.
        QTest::addRow("Default") << "Default" << "";
        QTest::addRow("aiArticle") << "aiArticle" << "article";
        QTest::addRow("aiQuiz") << "aiQuiz" << "quiz";
        QTest::addRow("aiImage") << "aiImage" << "image";
    }
    // All three forms are watched in every row, so opening the wrong one fails as surely as
    // opening none.
    void chooseMode()
    {
        QFETCH(QString, key);
        QFETCH(QString, opens);
        ChatScreenState state;
        QSignalSpy article(&state, &ChatScreenState::articleModalRequested);
        QSignalSpy quiz(&state, &ChatScreenState::quizModalRequested);
        QSignalSpy image(&state, &ChatScreenState::imageModalRequested);
        // Choosing twice: the entry already shown opens its form again.
        state.chooseMode(key);
        state.chooseMode(key);
        QCOMPARE(state.selection()->selectedMode(), key);
        QCOMPARE(article.size(), opens == QLatin1String("article") ? 2 : 0);
        QCOMPARE(quiz.size(), opens == QLatin1String("quiz") ? 2 : 0);
        QCOMPARE(image.size(), opens == QLatin1String("image") ? 2 : 0);
        // Choosing a mode opens a form at most; it adds nothing to the conversation.
        QVERIFY(state.conversation()->messageList().isEmpty());
    }

private:
    // Held by pointer so that init() can build it and cleanup() can destroy it around each row.
    std::unique_ptr<TestEnv> env;
    // A member, so it outlives every screen state that may still call it while closing.
    RecordingTts tts;
};

QTEST_GUILESS_MAIN(TestSessionActions)
#include "tst_session_actions.moc"
