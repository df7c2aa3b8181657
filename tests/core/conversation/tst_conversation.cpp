// The conversation's messages as they are stored: the session document made through the
// conversation must stay byte for byte what the previous build wrote (golden file), and a
// stored document read and written again must not change.
#include "conversation/conversation.h"
#include "run_task.h"
#include "storage/chat_storage.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {
// Ends the whole run if the file cannot be opened: with empty bytes in its place the comparisons
// below would say nothing about the stored format.
QByteArray golden()
{
    QFile file(QStringLiteral(GOLDEN_SESSION));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing golden session document");
    return file.readAll();
}

// Takes the raw document from the preference store, without parsing, so that member order and
// escaping count too. A session that is not stored gives empty bytes.
QByteArray stored(TestEnv &env, const QString &id)
{
    return env.prefs->getString(QStringLiteral("session_") + id).value_or(QString()).toUtf8();
}
} // namespace

class TestConversation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void documentMatchesThePreviousBuild();
    void storedDocumentSurvivesReadAndWrite();
    void titleFromFirstUserText_data();
    void titleFromFirstUserText();
    void progressMessagesAreNotSaved();
    void headerTitleFollowsTheFirstQuestion();
    void laterOpenWins_data();
    void laterOpenWins();
};

void TestConversation::documentMatchesThePreviousBuild()
{
    TestEnv env;
    Conversation conversation;
    QAbstractItemModelTester tester(conversation.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The text mixes characters that are encoded in different ways: non-ASCII letters, a surrogate
    // pair, quotes, a backslash, a newline and a tab.
    conversation.addMessage(ChatMessage::user(QStringLiteral("Hello — ünïcode 😀 \"quoted\" \\ back\nslash\ttab")));
    conversation.addMessage(ChatMessage::markdown(QStringLiteral("# Title\n**bold** and `code`")));
    conversation.addMessage(ChatMessage::bot(QStringLiteral("Getting weather for Paris")));
    conversation.addMessage(ChatMessage::picture(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg=="));
    conversation.addMessage(ChatMessage::user(QStringLiteral("second question")));
    // The toggles hit a user message (4), the markdown reply (1) and the picture (3). The golden
    // bytes decide what each leaves in its record.
    conversation.toggleViewMode(4);
    conversation.toggleViewMode(1);
    conversation.toggleViewMode(3);
    // Added after the toggles on purpose: this append saves the whole list, so the changed view
    // modes are part of the document compared below.
    ChatMessage article; // an article reply without content
    article.role = QStringLiteral("bot");
    article.viewMode = QStringLiteral("markdown");
    conversation.addMessage(article);
    QCOMPARE(stored(env, conversation.sessionId()), golden());
}

void TestConversation::storedDocumentSurvivesReadAndWrite()
{
    TestEnv env;
    const QByteArray document = golden();
    // Members in an order this build would not write, and one it does not know.
    const QByteArray unusual = R"({"messages":[{"text":"hi","role":"user"},{"role":"bot","text":"x","rating":5}],"title":"t"})";
    // Each text is stored as session 5, loaded, and saved as session 6. Writing under another id
    // makes sure that the comparison sees newly written bytes and not the untouched source. In the
    // unusual document "text" must stay before "role", and the unknown "rating" must survive.
    for (const QByteArray &text : { document, unusual }) {
        env.prefs->setString(QStringLiteral("session_5"), QString::fromUtf8(text));
        Conversation conversation;
        runTask(conversation.loadSession(QStringLiteral("5")));
        conversation.setSessionId(QStringLiteral("6"));
        // A save of the unchanged list (what the next append starts with) writes the same bytes.
        runTask(ChatStorage::saveSession(QStringLiteral("6"), conversation.messageList(),
                                         conversation.sessions()->knownTitle(QStringLiteral("5"))));
        QCOMPARE(stored(env, QStringLiteral("6")), text);
    }
}

void TestConversation::headerTitleFollowsTheFirstQuestion()
{
    // A conversation not stored yet is in no row of the session list: its title still reaches
    // the header.
    TestEnv env;
    Conversation conversation;
    QCOMPARE(conversation.title(), QStringLiteral("New Chat"));
    QSignalSpy changed(&conversation, &Conversation::titleChanged);
    conversation.addMessage(ChatMessage::user(QStringLiteral("hello there")));
    // At least one signal is required, not an exact number; what counts is that the header hears
    // of the change.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(conversation.title(), QStringLiteral("hello there"));
}

void TestConversation::titleFromFirstUserText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addRow("short") << "hi" << "hi";
    QTest::addRow("exactly twenty") << "12345678901234567890" << "12345678901234567890";
    QTest::addRow("cut at twenty") << "123456789012345678901" << "12345678901234567890";
    // 19 digits and a two-unit emoji are 21 units. A cut at 20 would leave half a pair, so the
    // title stops at 19.
    QTest::addRow("pair kept whole") << "1234567890123456789😀" << "1234567890123456789";
}

void TestConversation::titleFromFirstUserText()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    TestEnv env;
    Conversation conversation;
    conversation.addMessage(ChatMessage::bot(QStringLiteral("no title from a bot")));
    // The bot's message has been added, yet no title may be known; otherwise the user's text that
    // follows could not set it.
    QVERIFY(!conversation.sessions()->hasKnownTitle(conversation.sessionId()));
    conversation.addMessage(ChatMessage::user(text));
    conversation.addMessage(ChatMessage::user(QStringLiteral("a later text changes nothing")));
    // The title is checked twice, in the session list in memory and in the store, since the two
    // could drift apart.
    QCOMPARE(conversation.sessions()->knownTitle(conversation.sessionId()), title);
    QCOMPARE(runTask(ChatStorage::getSessionTitle(conversation.sessionId())), title);
}

// appendWithoutSave shows a message without storing the session or asking for a scroll; addMessage
// does both.
void TestConversation::progressMessagesAreNotSaved()
{
    TestEnv env;
    Conversation conversation;
    QSignalSpy scroll(&conversation, &Conversation::scrollToEndRequested);
    conversation.appendWithoutSave(ChatMessage::bot(QStringLiteral("Getting weather for Paris")));
    QCOMPARE(conversation.messages()->rowCount(), 1);
    QVERIFY(runTask(ChatStorage::getAllSessions()).isEmpty());
    QCOMPARE(scroll.size(), 0);
    conversation.addMessage(ChatMessage::markdown(QStringLiteral("report")));
    QCOMPARE(scroll.size(), 1);
    // The next save carries the whole list, the progress line included.
    QCOMPARE(runTask(ChatStorage::loadSession(conversation.sessionId())).size(), 2);
}

// An empty `shownId` means that the id cannot be known ahead, as for a new chat; an empty
// `shownText` means that no messages are shown.
void TestConversation::laterOpenWins_data()
{
    // What happens while session "1" is still being parsed on its worker.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("shownId");
    QTest::addColumn<QString>("shownText");
    QTest::addRow("another session opened") << "open 2" << "2" << "second";
    QTest::addRow("a new chat started") << "new" << "" << "";
    QTest::addRow("nothing") << "" << "1" << "first";
}

void TestConversation::laterOpenWins()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, shownId);
    QFETCH(QString, shownText);
    TestEnv env;
    runTask(ChatStorage::saveSession(QStringLiteral("1"), { ChatMessage::user(QStringLiteral("first")) }, QStringLiteral("One")));
    runTask(ChatStorage::saveSession(QStringLiteral("2"), { ChatMessage::user(QStringLiteral("second")) }, QStringLiteral("Two")));
    Conversation conversation;
    // The load is started but not awaited yet, so the action below runs while it is still pending.
    QCoro::Task<bool> first = conversation.tryLoadSession(QStringLiteral("1"));
    // Starts as true so that the rows which open no second session pass the check below.
    bool secondOpened = true;
    if (meanwhile == QLatin1String("open 2"))
        secondOpened = runTask(conversation.tryLoadSession(QStringLiteral("2")));
    else if (meanwhile == QLatin1String("new"))
        runTask(conversation.startNewSession());
    QVERIFY(secondOpened);
    // Awaited last, so the older load finishes after the newer action and gets its chance to
    // overwrite it. It must report false when something came in between, and true only in the
    // "nothing" row.
    QCOMPARE(runTask(std::move(first)), meanwhile.isEmpty());
    if (!shownId.isEmpty())
        QCOMPARE(conversation.sessionId(), shownId);
    else
        QVERIFY(conversation.sessionId() != QLatin1String("1"));
    // A late result of session 1 would show here as a message in the new chat, or below as "first"
    // in place of "second".
    QCOMPARE(conversation.messageList().size(), shownText.isEmpty() ? 0 : 1);
    if (!shownText.isEmpty())
        QCOMPARE(conversation.messageList().first().textOrEmpty(), shownText);
}

QTEST_GUILESS_MAIN(TestConversation)
#include "tst_conversation.moc"
