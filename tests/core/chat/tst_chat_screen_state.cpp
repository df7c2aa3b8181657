// The chat state core: initial fields, addMessage (append, title, save, scroll), the session
// identifier, and the message list model under QAbstractItemModelTester.
#include "chat/chat_screen_state.h"
#include "chat/message_list_model.h"
#include "run_task.h"
#include "storage/chat_storage.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <chrono>

namespace {
ChatMessage userMessage(const QString &text)
{
    return Msg::text(Msg::kUser, text);
}
// Reads the messages back through ChatStorage and not from the state, so a test sees what a save
// really left behind.
ChatMessages storedMessages(const QString &id)
{
    return runTask(ChatStorage::loadSession(id));
}
QString storedTitle(const QString &id)
{
    return runTask(ChatStorage::getSessionTitle(id));
}
} // namespace

// Slots that build a ChatScreenState declare a TestEnv first. The order matters: the state works
// on the store the environment provides, and being declared later it is destroyed before it.
class TestChatScreenState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialFields();
    void catalogues();
    void sessionIdFromClock();
    void titleRule_data();
    void titleRule();
    void secondUserMessageKeepsTitle();
    void botFirstSavesNewChat();
    void openedSessionKeepsTitle();
    void threeQuickAppends();
    void appendIsTheRecordItself();
    void scrollRequestedOncePerAppend();
    void failingSaveKeepsMessage();
    void modelTester();
};

void TestChatScreenState::initialFields()
{
    TestEnv env;
    ChatScreenState state;
    QVERIFY(state.messageController().isEmpty());
    QVERIFY(state.quizTopicController().isEmpty());
    QVERIFY(state.imagePromptController().isEmpty());
    // These fields share one starting rule, so a loop checks them together; a failure here does
    // not tell which of the nine was filled.
    for (const QString &t : { state.topicController(), state.keywordController(), state.industryController(),
                              state.highlightsController(), state.targetController(), state.languageController(),
                              state.language2Controller(), state.toneController(), state.textController() })
        QVERIFY(t.isEmpty());
    QCOMPARE(state.messages()->rowCount(), 0);
    QVERIFY(state.sessionIds().isEmpty());
    QVERIFY(state.sessionTitles().isEmpty());
    QVERIFY(!state.isSpeaking());
    QVERIFY(!state.isListening());
    QVERIFY(!state.isDrawerOpen());
    QVERIFY(!state.isLoading());
    QVERIFY(state.showSuggestions());
    QCOMPARE(state.selectedMode(), QStringLiteral("Default"));
    // The id and the shown name are separate fields and have to agree with the pair
    // "gemini-2.0-flash=Gemini 2" in the model catalogue.
    QCOMPARE(state.selectedModel(), QStringLiteral("gemini-2.0-flash"));
    QCOMPARE(state.selectedModelName(), QStringLiteral("Gemini 2"));
    QVERIFY(!state.hasAttachment());
    QCOMPARE(state.tools().size(), size_t(7));
    // The new session is not stored before its first message.
    QVERIFY(runTask(ChatStorage::getAllSessions()).isEmpty());
}

void TestChatScreenState::catalogues()
{
    QCOMPARE(ChatScreenState::supportedMimeTypes(),
             (QStringList { "image/png", "image/jpeg", "image/webp", "application/pdf", "text/plain", "audio/mpeg",
                            "audio/wav", "audio/ogg", "video/mp4", "video/webm", "video/quicktime" }));
    // Joining key and name into one string lets a single comparison cover keys, names and their
    // order. Moving an entry fails the test just as renaming one does.
    QStringList modes;
    for (const auto &[key, name] : ChatScreenState::modeCatalogue())
        modes << key + "=" + name;
    QCOMPARE(modes, (QStringList { "Default=Chatbot", "aiArticle=AI Article", "aiQuiz=AI Quiz", "aiImage=AI Image" }));
    QStringList models;
    for (const auto &[id, name] : ChatScreenState::modelCatalogue())
        models << id + "=" + name;
    QCOMPARE(models, (QStringList { "gemini-1.5-flash=Gemini 1.5", "gpt-4o-mini=GPT4o Mini", "gpt-4=GPT-4",
                                    "gpt-4o=GPT-4o", "grok-2=Grok-2", "gemini-1.5-pro=Gemini 1.5 Pro",
                                    "deepseek-reasoner=Deepseek R1", "deepseek-chat=Deepseek V3",
                                    "gemini-2.0-flash=Gemini 2", "gemini-2.0-pro=Gemini 2 Pro" }));
}

// The session id is the time of creation in milliseconds since the epoch, written as a plain
// decimal number. The test reads the clock before and after the constructor and expects the id
// between the two.
void TestChatScreenState::sessionIdFromClock()
{
    using namespace std::chrono;
    TestEnv env;
    // Microseconds are cut down to whole milliseconds, not rounded. A reading of 5999 µs gives 5,
    // so an id made within the same millisecond is still not below `before`.
    const auto before = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1000;
    ChatScreenState state;
    const auto after = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1000;
    const QString id = state.chatSessionId();
    QVERIFY(!id.startsWith(QLatin1Char('0')));
    QVERIFY(!id.startsWith(QLatin1Char('-')));
    bool ok = false;
    const qint64 ms = id.toLongLong(&ok);
    QVERIFY(ok);
    // Printing the number again must give the same text, which rules out padding, a plus sign or
    // spaces that toLongLong might accept.
    QCOMPARE(QString::number(ms), id);
    QVERIFY(ms >= before && ms <= after);
}

// Lengths here are UTF-16 code units, as QString counts them: at most 20 are kept, and a surrogate
// pair is never split.
void TestChatScreenState::titleRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addRow("cut at 20") << "Hello world, this is a test" << "Hello world, this is";
    QTest::addRow("short taken whole") << "Hi" << "Hi";
    QTest::addRow("exactly 20") << "12345678901234567890" << "12345678901234567890";
    QTest::addRow("21") << "123456789012345678901" << "12345678901234567890";
    QTest::addRow("empty") << "" << "";
    // 19 units then an emoji (2 units): cutting at 20 would split the pair; cut before it.
    QTest::addRow("emoji across the cut") << "1234567890123456789😀x" << "1234567890123456789";
    // 18 digits and the two units of the emoji make exactly 20, so the emoji stays whole and only
    // the "x" is dropped.
    QTest::addRow("emoji ends at the cut") << "123456789012345678😀x" << "123456789012345678😀";
    // Twelve emoji are 24 units; ten of them fill the 20 allowed, so the cut falls between two
    // pairs.
    QTest::addRow("all emoji") << QString("😀").repeated(12) << QString("😀").repeated(10);
    // 21 letters of one unit each lose only the last one. In UTF-8 they take two bytes each, so a
    // limit counted in bytes would cut far earlier.
    QTest::addRow("non-ASCII BMP") << "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüß" << "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöü";
}

// Checks the rule first on the function alone, then through addMessage, where the title must reach
// both the state's title map and the store. The bytes looked for in the file at the end are
// U+FFFD, the replacement character that a lone half of a surrogate pair would turn into.
void TestChatScreenState::titleRule()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QCOMPARE(ChatScreenState::titleFromText(text), title);

    TestEnv env;
    ChatScreenState state;
    state.addMessage(userMessage(text));
    QCOMPARE(state.sessionTitles().value(state.chatSessionId()), title);
    QCOMPARE(storedTitle(state.chatSessionId()), title);
    // The stored text is valid UTF-8 all the way to the file.
    QVERIFY(!env.prefsFileBytes().contains("\xef\xbf\xbd"));
}

// Only the first user message gives a title; later ones are saved under the title already known.
void TestChatScreenState::secondUserMessageKeepsTitle()
{
    TestEnv env;
    ChatScreenState state;
    state.addMessage(userMessage(QStringLiteral("First question")));
    state.addMessage(userMessage(QStringLiteral("Another question entirely")));
    QCOMPARE(storedTitle(state.chatSessionId()), QStringLiteral("First question"));
}

// A bot message is enough to store the session, but under the placeholder "New Chat".
void TestChatScreenState::botFirstSavesNewChat()
{
    TestEnv env;
    ChatScreenState state;
    state.addMessage(Msg::text(Msg::kBot, QStringLiteral("Generating quiz...")));
    QCOMPARE(storedTitle(state.chatSessionId()), QStringLiteral("New Chat"));
    // The placeholder must stay out of the title map. A title known there counts as final, and the
    // user message below could then no longer replace it.
    QVERIFY(!state.sessionTitles().contains(state.chatSessionId()));
    QCOMPARE(runTask(ChatStorage::getAllSessions()), QStringList { state.chatSessionId() });
    state.addMessage(userMessage(QStringLiteral("Tell me a joke")));
    QCOMPARE(storedTitle(state.chatSessionId()), QStringLiteral("Tell me a joke"));
}

void TestChatScreenState::openedSessionKeepsTitle()
{
    TestEnv env;
    ChatScreenState state;
    // What opening a stored session leaves in the state.
    state.setChatSessionId(QStringLiteral("123"));
    // The title is entered in the state only and nothing is stored yet, so the title read back
    // below was written by addMessage from the state's map.
    state.setSessionTitle(QStringLiteral("123"), QStringLiteral("Stored title"));
    state.addMessage(userMessage(QStringLiteral("A new question")));
    QCOMPARE(storedTitle(QStringLiteral("123")), QStringLiteral("Stored title"));
}

// The three appends follow each other without waiting for a save in between. The stored list must
// still hold all three, so no earlier save may overwrite a later one.
void TestChatScreenState::threeQuickAppends()
{
    TestEnv env;
    ChatScreenState state;
    state.addMessage(userMessage(QStringLiteral("one")));
    state.addMessage(Msg::markdown(QStringLiteral("two")));
    state.addMessage(Msg::image("aGVsbG8="));
    const ChatMessages stored = storedMessages(state.chatSessionId());
    QCOMPARE(stored.size(), 3);
    const QByteArray file = env.prefsFileBytes();
    // The session document is itself a JSON string inside the preferences file, so its quotes
    // appear there with a backslash. The C++ literal escapes both characters once more.
    QVERIFY(file.contains("\\\"text\\\":\\\"one\\\""));
    // Matching the whole record also fixes the member order (role, text, viewMode) and shows that
    // nothing else is written. The image record below likewise has no text member.
    QVERIFY(file.contains("{\\\"role\\\":\\\"bot\\\",\\\"text\\\":\\\"two\\\",\\\"viewMode\\\":\\\"markdown\\\"}"));
    QVERIFY(file.contains("{\\\"role\\\":\\\"bot\\\",\\\"image\\\":\\\"aGVsbG8=\\\"}"));
    // Three saves of one session still leave a single entry in the list of sessions.
    QCOMPARE(runTask(ChatStorage::getAllSessions()), QStringList { state.chatSessionId() });
}

void TestChatScreenState::appendIsTheRecordItself()
{
    // A later change of a record (the markdown toggle) reaches the store with the next save.
    TestEnv env;
    ChatScreenState state;
    state.addMessage(Msg::markdown(QStringLiteral("# hi")));
    // Changes the record inside the model, without an append. The save made by the next addMessage
    // has to pick it up, which works only if the saved list is the same one the model shows.
    state.messages()->setField(0, Msg::kViewMode, Msg::kRaw);
    state.addMessage(userMessage(QStringLiteral("next")));
    const ChatMessages stored = storedMessages(state.chatSessionId());
    QCOMPARE(Msg::field(stored.at(0), Msg::kViewMode), QStringLiteral("raw"));
}

// Each append asks the view to scroll exactly once: two messages, two signals.
void TestChatScreenState::scrollRequestedOncePerAppend()
{
    TestEnv env;
    ChatScreenState state;
    QSignalSpy scroll(&state, &ChatScreenState::scrollToBottomRequested);
    state.addMessage(userMessage(QStringLiteral("a")));
    state.addMessage(userMessage(QStringLiteral("b")));
    QCOMPARE(scroll.count(), 2);
    QCOMPARE(state.messages()->rowCount(), 2);
}

void TestChatScreenState::failingSaveKeepsMessage()
{
    // A store whose file sits under a path that cannot be a folder: every disk write fails.
    TestEnv env;
    // An ordinary file takes the name that the store's path below uses as a folder, so the
    // preferences file cannot be created there.
    QFile blocker(env.dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferenceStore broken(env.dir.filePath(QStringLiteral("blocker/shared_preferences.json")));
    // The store is swapped before the state is built, so that the state and its saves use the
    // broken one.
    PreferenceStore::setInstance(&broken);
    ChatScreenState state;
    state.addMessage(userMessage(QStringLiteral("kept")));
    // Forces the write now; the error checked next is known only once the disk has been tried.
    broken.flush();
    QVERIFY(!broken.lastWriteError().isEmpty());
    QCOMPARE(state.messages()->rowCount(), 1);
    // `broken` is a local object, so the global pointer has to go back to the environment's store
    // before this function returns.
    PreferenceStore::setInstance(env.prefs.get());
}

void TestChatScreenState::modelTester()
{
    MessageListModel model;
    // Attached while the model is still empty, so it follows each insert, change and reset below
    // and reports a broken model contract as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy count(&model, &MessageListModel::countChanged);
    model.append(Msg::text(Msg::kUser, QStringLiteral("hello")));
    model.append(Msg::markdown(QStringLiteral("**b**")));
    model.append(Msg::image("aW1n"));
    // This record has a text member holding JSON null, while the image record has no text member
    // at all. Both must come out as an empty string.
    ChatMessage noText = ChatMessage::object();
    noText[Msg::kRole] = Msg::kUser;
    noText[Msg::kText] = nullptr;
    model.append(noText);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(count.count(), 4);
    const auto value = [&](int row, int role) { return model.data(model.index(row), role); };
    QCOMPARE(value(0, MessageListModel::IsUserRole).toBool(), true);
    QCOMPARE(value(0, MessageListModel::TextRole).toString(), QStringLiteral("hello"));
    QCOMPARE(value(1, MessageListModel::IsMarkdownRole).toBool(), true);
    QCOMPARE(value(1, MessageListModel::IsUserRole).toBool(), false);
    QCOMPARE(value(2, MessageListModel::HasImageRole).toBool(), true);
    QCOMPARE(value(2, MessageListModel::ImageRole).toString(), QStringLiteral("aW1n"));
    QCOMPARE(value(2, MessageListModel::TextRole).toString(), QString());
    QCOMPARE(value(3, MessageListModel::TextRole).toString(), QString());
    // There are only four rows, so row 9 must give an invalid variant, which differs from the
    // empty string of a row without text.
    QVERIFY(!value(9, MessageListModel::TextRole).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // One field change must send a single dataChanged, and the markdown role, being derived from
    // the view mode, must turn false with it.
    model.setField(1, Msg::kViewMode, Msg::kRaw);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(value(1, MessageListModel::IsMarkdownRole).toBool(), false);
    model.setField(7, Msg::kViewMode, Msg::kRaw); // out of range: nothing
    QCOMPARE(changed.count(), 1);

    model.reset({ Msg::text(Msg::kBot, QStringLiteral("x")) });
    QCOMPARE(model.rowCount(), 1);
    // Resetting to an empty list has to clear the row left by the reset before it.
    model.reset({});
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.roleNames().values().contains("isMarkdown"));
}

QTEST_MAIN(TestChatScreenState)
#include "tst_chat_screen_state.moc"
