// The chat state core: initial fields, addMessage (append, title, save, scroll), the session
// identifier, and the message list model under QAbstractItemModelTester.
#include "screens/chat/chat_screen_state.h"
#include "conversation/message_images.h"
#include "conversation/message_list_model.h"
#include "engine/tool_catalogue.h"
#include "model/chat_catalogues.h"
#include "run_task.h"
#include "storage/chat_storage.h"
#include "test_env.h"
#include "conversation/session_ids.h"
#include "screens/chat/model_selection.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include <sys/statvfs.h>

namespace {
ChatMessage userMessage(const QString &text)
{
    return ChatMessage::user(text);
}
// Reads the session through ChatStorage, so a test sees what was saved and not what the screen
// holds. runTask() waits for the asynchronous load and hands back its result.
ChatMessages storedMessages(const QString &id)
{
    return runTask(ChatStorage::loadSession(id));
}
QString storedTitle(const QString &id)
{
    return runTask(ChatStorage::getSessionTitle(id));
}
} // namespace

// Each test that needs a store declares its TestEnv before its ChatScreenState. Locals are
// destroyed in reverse, so the screen goes while the store it uses still stands; keep that order
// in new tests.
class TestChatScreenState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initialFields();
    void startBeforeStoreIsRead_data();
    void startBeforeStoreIsRead();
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
    void failingSaveShownOnce();
    void storeFailureNotice_data();
    void storeFailureNotice();
    void modelTester();
};

void TestChatScreenState::initialFields()
{
    TestEnv env;
    ChatScreenState state;
    QVERIFY(state.composer()->text().isEmpty());
    QVERIFY(state.promptFields()->quizTopic().isEmpty());
    QVERIFY(state.promptFields()->imagePrompt().isEmpty());
    for (const QString &t : { state.promptFields()->topic(), state.promptFields()->keyword(), state.promptFields()->industry(),
                              state.promptFields()->highlights(), state.promptFields()->target(), state.promptFields()->language(),
                              state.promptFields()->language2(), state.promptFields()->tone(), state.promptFields()->text() })
        QVERIFY(t.isEmpty());
    QCOMPARE(state.messages()->rowCount(), 0);
    QVERIFY(state.sessions()->ids().isEmpty());
    // The session has its number from the start, but no title until a message gives it one.
    QVERIFY(!state.sessions()->hasKnownTitle(state.conversation()->sessionId()));
    QVERIFY(!state.messageActions()->isSpeaking());
    QVERIFY(!state.composer()->isListening());
    QVERIFY(!state.isDrawerOpen());
    QVERIFY(!state.isLoading());
    QVERIFY(state.showSuggestions());
    QCOMPARE(state.selection()->selectedMode(), QStringLiteral("Default"));
    QCOMPARE(state.selection()->selectedModel(), QStringLiteral("gemini-2.0-flash"));
    // The display name goes with the model's id; catalogues() below lists the same pair.
    QCOMPARE(state.selection()->selectedModelName(), QStringLiteral("Gemini 2"));
    QVERIFY(!state.composer()->hasAttachment());
    // QCOMPARE needs both sides to have the same type, hence the size_t.
    QCOMPARE(ToolCatalogue::tools().size(), size_t(7));
    // The new session is not stored before its first message.
    QVERIFY(runTask(ChatStorage::getAllSessions()).isEmpty());
}

void TestChatScreenState::startBeforeStoreIsRead_data()
{
    // The store holds session "1000" and a chosen model; the screen starts while the file is read.
    QTest::addColumn<QString>("chooseEarly"); // a model chosen before the file is read ("" none)
    QTest::addColumn<qint64>("clockMillis"); // the clock at start
    QTest::addColumn<QString>("modelAfter");
    QTest::addColumn<bool>("sameSessionAfter"); // the session begun at start keeps its number
    // 5000 is no stored number, so the session keeps it, and the model from the file takes the
    // place of the default.
    QTest::addRow("stored model arrives") << "" << qint64(5000) << "gpt-4o-mini" << true;
    // The file says "gpt-4o-mini", but a choice made while it was being read must not be undone by
    // its arrival.
    QTest::addRow("choice before the file wins") << "deepseek-chat" << qint64(5000) << "deepseek-chat" << true;
    // The clock gives 1000, the number of the stored conversation. The new session has to move to
    // another number, or its first message would be saved over the stored one.
    QTest::addRow("clock meets a stored session") << "" << qint64(1000) << "gpt-4o-mini" << false;
}

// Until the file has been read the screen reads nothing from it; what it could not check then
// (the stored model, whether the clock's session number is stored already) it settles after,
// without overriding what the user did meanwhile or overwriting a stored conversation.
void TestChatScreenState::startBeforeStoreIsRead()
{
    QFETCH(QString, chooseEarly);
    QFETCH(qint64, clockMillis);
    QFETCH(QString, modelAfter);
    QFETCH(bool, sameSessionAfter);
    TestEnv env;
    ChatStorage::addSessions({ { QStringLiteral("1000"), QStringLiteral("Stored"),
                                 { ChatMessage::user(QStringLiteral("keep me")) } } });
    env.prefs->setString(QLatin1String(ModelSelection::kStoredModelKey), QStringLiteral("gpt-4o-mini"));
    // The store opened next reads the same file, so everything has to be on disk before that.
    env.prefs->flush();
    // The raw text is kept for the last check, which finds any rewriting of the stored
    // conversation, even one that reads the same.
    const QByteArray storedDocument = env.prefs->getString(ChatStorage::documentKey(QStringLiteral("1000")))->toUtf8();
    // A second store on the same file plays the next start of the program.
    env.prefs = std::make_unique<PreferenceStore>(env.prefsPath());
    // The assignment above destroyed the store that was installed until now, so the new one has to
    // be installed before anything asks for it.
    PreferenceStore::setInstance(env.prefs.get());
    // Held before the load is started. The other way round the load might finish first, and there
    // would be no unread state to look at.
    env.prefs->holdBackgroundLoad();
    env.prefs->loadInBackground();
    // Numbers given out earlier in this process are forgotten, so that the session can get the
    // clock's number unchanged.
    SessionIds::forgetIssued();
    // The clock counts microseconds while session numbers are milliseconds: 5000 × 1000 =
    // 5,000,000 is read as session "5000".
    SessionIds::setClock([clockMillis] { return clockMillis * 1000; });
    // A failing check returns from the function at once; the guard puts the real clock back on
    // that way out too.
    const auto restoreClock = qScopeGuard([] { SessionIds::setClock({}); });

    ChatScreenState state;
    state.start();
    // Runs what start() may have queued, so that a read made too early would show in the checks
    // that follow.
    QCoreApplication::processEvents();
    QVERIFY(!state.storeReady());
    // Nothing made the caller wait for the file: what the screen could not know yet it left open.
    QCOMPARE(env.prefs->blockingReads(), 0);
    QCOMPARE(state.selection()->selectedModel(), QStringLiteral("gemini-2.0-flash"));
    const QString firstId = state.conversation()->sessionId();
    // In the row where the numbers meet this is "1000" as well, since the clash cannot be noticed
    // before the file has been read.
    QCOMPARE(firstId, QString::number(clockMillis));
    // The choice has to fall between start and release, which is the moment the row is about.
    if (!chooseEarly.isEmpty())
        state.selection()->setSelectedModel(chooseEarly);

    env.prefs->releaseBackgroundLoad();
    QTRY_VERIFY(state.storeReady());
    QCOMPARE(state.selection()->selectedModel(), modelAfter);
    // Compares two flags: the number must stay the same in two rows and must have changed in the
    // one where it was taken.
    QCOMPARE(state.conversation()->sessionId() == firstId, sameSessionAfter);
    // The list may be filled a little after the store is ready, hence the poll. The session just
    // begun is missing from it because it has no message yet.
    QTRY_COMPARE(state.sessions()->ids(), QStringList { QStringLiteral("1000") });
    // The stored conversation is as it was.
    QCOMPARE(env.prefs->getString(ChatStorage::documentKey(QStringLiteral("1000")))->toUtf8(), storedDocument);
}

// The lists are compared whole, so a changed order fails as well as an added, removed or renamed
// entry.
void TestChatScreenState::catalogues()
{
    QCOMPARE(ComposerState::supportedMimeTypes(),
             (QStringList { "image/png", "image/jpeg", "image/webp", "application/pdf", "text/plain", "audio/mpeg",
                            "audio/wav", "audio/ogg", "video/mp4", "video/webm", "video/quicktime" }));
    // Each pair is joined to one "key=name" string, so both halves are compared and a failure
    // prints them together.
    QStringList modes;
    for (const auto &[key, name] : ChatCatalogues::modes())
        modes << key + "=" + name;
    QCOMPARE(modes, (QStringList { "Default=Chatbot", "aiArticle=AI Article", "aiQuiz=AI Quiz", "aiImage=AI Image" }));
    QStringList models;
    for (const auto &[id, name] : ChatCatalogues::models())
        models << id + "=" + name;
    QCOMPARE(models, (QStringList { "gemini-1.5-flash=Gemini 1.5", "gpt-4o-mini=GPT4o Mini", "gpt-4=GPT-4",
                                    "gpt-4o=GPT-4o", "grok-2=Grok-2", "gemini-1.5-pro=Gemini 1.5 Pro",
                                    "deepseek-reasoner=Deepseek R1", "deepseek-chat=Deepseek V3",
                                    "gemini-2.0-flash=Gemini 2", "gemini-2.0-pro=Gemini 2 Pro" }));
}

void TestChatScreenState::sessionIdFromClock()
{
    using namespace std::chrono;
    TestEnv env;
    // Cut down from microseconds by the same whole division as the number itself. The range check
    // can then include both ends, even when everything happens within one millisecond.
    const auto before = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1000;
    ChatScreenState state;
    const auto after = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1000;
    const QString id = state.conversation()->sessionId();
    QVERIFY(!id.startsWith(QLatin1Char('0')));
    QVERIFY(!id.startsWith(QLatin1Char('-')));
    bool ok = false;
    const qint64 ms = id.toLongLong(&ok);
    QVERIFY(ok);
    // Printing the parsed number again must give the same text, which rules out signs, padding and
    // leading zeros in one go.
    QCOMPARE(QString::number(ms), id);
    QVERIFY(ms >= before && ms <= after);
}

// The limit is 20 UTF-16 units, the length QString counts, and not 20 visible characters. The
// emoji rows exist because an emoji takes two units and must not be cut in half.
void TestChatScreenState::titleRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addRow("cut at 20") << "Hello world, this is a test" << "Hello world, this is";
    QTest::addRow("short taken whole") << "Hi" << "Hi";
    QTest::addRow("exactly 20") << "12345678901234567890" << "12345678901234567890";
    QTest::addRow("21") << "123456789012345678901" << "12345678901234567890";
    // An empty message is still a first message; its title is simply empty.
    QTest::addRow("empty") << "" << "";
    // 19 units then an emoji (2 units): cutting at 20 would split the pair; cut before it.
    QTest::addRow("emoji across the cut") << "1234567890123456789😀x" << "1234567890123456789";
    // 18 digits and the two units of the emoji make exactly 20, so the emoji stays and only the x
    // goes.
    QTest::addRow("emoji ends at the cut") << "123456789012345678😀x" << "123456789012345678😀";
    // Ten emoji are 20 units, so the cut falls between two pairs and nothing more has to be
    // dropped.
    QTest::addRow("all emoji") << QString("😀").repeated(12) << QString("😀").repeated(10);
    // These letters take two bytes each in UTF-8 but one unit in a QString, so 20 of the 21 are
    // kept. A rule counting bytes would stop after ten.
    QTest::addRow("non-ASCII BMP") << "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüß" << "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöü";
}

void TestChatScreenState::titleRule()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    // The rule is checked by itself first and then through addMessage(), in memory and in the
    // store. The final check looks for EF BF BD, the UTF-8 form of the replacement character,
    // which half an emoji would turn into on its way to the file.
    QCOMPARE(Conversation::titleFromText(text), title);

    TestEnv env;
    ChatScreenState state;
    state.conversation()->addMessage(userMessage(text));
    QCOMPARE(state.sessions()->knownTitle(state.conversation()->sessionId()), title);
    QCOMPARE(storedTitle(state.conversation()->sessionId()), title);
    // The stored text is valid UTF-8 all the way to the file.
    QVERIFY(!env.prefsFileBytes().contains("\xef\xbf\xbd"));
}

// Only the first user message names the session; later ones are saved without touching the title.
void TestChatScreenState::secondUserMessageKeepsTitle()
{
    TestEnv env;
    ChatScreenState state;
    state.conversation()->addMessage(userMessage(QStringLiteral("First question")));
    state.conversation()->addMessage(userMessage(QStringLiteral("Another question entirely")));
    QCOMPARE(storedTitle(state.conversation()->sessionId()), QStringLiteral("First question"));
}

// A chat that starts with a bot message is stored at once under "New Chat". That name is a stopgap
// and is not entered as a known title, which is why the first user message can still replace it.
void TestChatScreenState::botFirstSavesNewChat()
{
    TestEnv env;
    ChatScreenState state;
    state.conversation()->addMessage(ChatMessage::bot(QStringLiteral("Generating quiz...")));
    QCOMPARE(storedTitle(state.conversation()->sessionId()), QStringLiteral("New Chat"));
    QVERIFY(!state.sessions()->hasKnownTitle(state.conversation()->sessionId()));
    QCOMPARE(runTask(ChatStorage::getAllSessions()), QStringList { state.conversation()->sessionId() });
    state.conversation()->addMessage(userMessage(QStringLiteral("Tell me a joke")));
    QCOMPARE(storedTitle(state.conversation()->sessionId()), QStringLiteral("Tell me a joke"));
}

void TestChatScreenState::openedSessionKeepsTitle()
{
    TestEnv env;
    ChatScreenState state;
    // What opening a stored session leaves in the state.
    state.conversation()->setSessionId(QStringLiteral("123"));
    // The known title is what keeps the next message from naming the session: without this line "A
    // new question" would become its title, as in a new chat.
    state.sessions()->setKnownTitle(QStringLiteral("123"), QStringLiteral("Stored title"));
    state.conversation()->addMessage(userMessage(QStringLiteral("A new question")));
    QCOMPARE(storedTitle(QStringLiteral("123")), QStringLiteral("Stored title"));
}

// The messages follow each other without a return to the event loop in the test. All three must be
// stored, in one session, with none lost to a save that was still under way.
void TestChatScreenState::threeQuickAppends()
{
    TestEnv env;
    ChatScreenState state;
    state.conversation()->addMessage(userMessage(QStringLiteral("one")));
    state.conversation()->addMessage(ChatMessage::markdown(QStringLiteral("two")));
    state.conversation()->addMessage(ChatMessage::picture("aGVsbG8="));
    const ChatMessages stored = storedMessages(state.conversation()->sessionId());
    QCOMPARE(stored.size(), 3);
    const QByteArray file = env.prefsFileBytes();
    // A session is stored as JSON text inside a string of the outer JSON file, so its quotes
    // appear there with a backslash. Each \\\" in the source is those two characters in the file.
    QVERIFY(file.contains("\\\"text\\\":\\\"one\\\""));
    // The whole record is matched, which fixes the order of its fields too. The picture's record
    // on the next line has no "text" field at all.
    QVERIFY(file.contains("{\\\"role\\\":\\\"bot\\\",\\\"text\\\":\\\"two\\\",\\\"viewMode\\\":\\\"markdown\\\"}"));
    QVERIFY(file.contains("{\\\"role\\\":\\\"bot\\\",\\\"image\\\":\\\"aGVsbG8=\\\"}"));
    QCOMPARE(runTask(ChatStorage::getAllSessions()), QStringList { state.conversation()->sessionId() });
}

void TestChatScreenState::appendIsTheRecordItself()
{
    // A later change of a record (the markdown toggle) reaches the store with the next save.
    TestEnv env;
    ChatScreenState state;
    state.conversation()->addMessage(ChatMessage::markdown(QStringLiteral("# hi")));
    // Changes the record in the list only. The append that follows saves the session, and that
    // save has to carry the new view mode along.
    state.messages()->setViewMode(0, QString::fromLatin1(ChatMessage::kRaw));
    state.conversation()->addMessage(userMessage(QStringLiteral("next")));
    const ChatMessages stored = storedMessages(state.conversation()->sessionId());
    // viewMode may be missing from a record; value_or() turns that into an empty string, so the
    // comparison fails cleanly instead of reading an empty optional.
    QCOMPARE(stored.at(0).viewMode.value_or(QString()), QStringLiteral("raw"));
}

void TestChatScreenState::scrollRequestedOncePerAppend()
{
    TestEnv env;
    ChatScreenState state;
    QSignalSpy scroll(&state, &ChatScreenState::scrollToBottomRequested);
    state.conversation()->addMessage(userMessage(QStringLiteral("a")));
    state.conversation()->addMessage(userMessage(QStringLiteral("b")));
    // One request for each message, neither joined together nor repeated.
    QCOMPARE(scroll.count(), 2);
    QCOMPARE(state.messages()->rowCount(), 2);
}

void TestChatScreenState::failingSaveKeepsMessage()
{
    // A store whose file sits under a path that cannot be a folder: every disk write fails.
    TestEnv env;
    // An ordinary file takes the name that the store's path needs for a folder, so no file can be
    // made below it, whatever rights the test runs with.
    QFile blocker(env.dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferenceStore broken(env.dir.filePath(QStringLiteral("blocker/shared_preferences.json")));
    PreferenceStore::setInstance(&broken);
    ChatScreenState state;
    state.conversation()->addMessage(userMessage(QStringLiteral("kept")));
    // Makes the store attempt its write now, so that the error is there to be read on the next
    // line.
    broken.flush();
    QVERIFY(!broken.lastWriteError().isEmpty());
    QCOMPARE(state.messages()->rowCount(), 1);
    // broken is a local and about to be destroyed, so the environment's store is installed again
    // first.
    PreferenceStore::setInstance(env.prefs.get());
}

void TestChatScreenState::failingSaveShownOnce()
{
    // The store keeps retrying; the screen says so once per streak of failures.
    TestEnv env;
    QFile blocker(env.dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferenceStore broken(env.dir.filePath(QStringLiteral("blocker/shared_preferences.json")));
    // Delays this short let several attempts fall into the 200 ms wait below, which is what gives
    // "once" its meaning.
    broken.setRetryDelays(std::chrono::milliseconds(10), std::chrono::milliseconds(20));
    PreferenceStore::setInstance(&broken);
    // Declared after broken, so it runs before broken is destroyed, also when a failing check
    // leaves the function early. The screen, declared later still, is gone by then.
    auto restore = qScopeGuard([&] { PreferenceStore::setInstance(env.prefs.get()); });
    ChatScreenState state;
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    state.conversation()->addMessage(userMessage(QStringLiteral("one")));
    // The write fails some time after addMessage() has returned, so the notice has to be waited
    // for.
    QVERIFY(notices.wait(5000));
    QVERIFY(!broken.lastWriteError().isEmpty());
    // A file where the folder should be: the folder cannot be written.
    QCOMPARE(notices.first().first().toString(),
             QStringLiteral("The folder cannot be written: your conversations cannot be saved in %1. "
                            "Quillmate keeps trying.")
                 .arg(env.dir.filePath(QStringLiteral("blocker"))));
    // A new message during the same run of failures starts no new notice, though it is one more
    // thing that could not be saved.
    state.conversation()->addMessage(userMessage(QStringLiteral("two")));
    QTest::qWait(200); // several retries
    QCOMPARE(notices.size(), 1);
    QCOMPARE(state.messages()->rowCount(), 2);
    // Mended: the retries bring both messages to disk, and the user learns it once.
    QSignalSpy recovered(&broken, &PreferenceStore::writeRecovered);
    // With the file out of the way the next retry can make the folder. The test does nothing else
    // to start that write.
    QVERIFY(QFile::remove(env.dir.filePath(QStringLiteral("blocker"))));
    QVERIFY(recovered.wait(5000));
    QTRY_COMPARE(notices.size(), 2);
    QCOMPARE(notices.at(1).first().toString(), QStringLiteral("Your conversations are saved again."));
    QFile file(broken.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Parsed twice: the file is one JSON object, and the session in it is a string that holds JSON
    // of its own.
    const auto stored = nlohmann::json::parse(file.readAll().toStdString());
    const auto document = nlohmann::json::parse(
        stored["qm.pref.session_" + state.conversation()->sessionId().toStdString()].get<std::string>());
    QCOMPARE(document["messages"].size(), size_t(2));
}

namespace {
// Used both to name the data row and to ask the child process for it, so the two cannot drift
// apart.
const char *const kFullTmpfsRow = "a really full disk (small tmpfs)";
// Tells the two runs apart. Unset, this is the ordinary run, which starts the child; set, it is
// the child, and the value is the folder where its tmpfs is mounted.
const char *const kFullTmpfsVariable = "QUILLMATE_TEST_FULL_TMPFS";

// Runs this test's tmpfs row again in a user and mount namespace of its own, with a tmpfs of
// 256 KB mounted for it. Skips where the run may not make such a namespace or mount.
void runRowOnSmallTmpfs()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), { QStringLiteral("-rm"), QStringLiteral("true") });
    // waitForFinished() is also false when the program could not be started, so a system without
    // unshare skips the row and does not fail it.
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("this run may not make a user and mount namespace (unshare -rm)");
    // Only the folder is shared with the child. The mount exists in the child's own namespace and
    // disappears with it, so there is nothing to unmount here.
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    QProcess child;
    // Starts from the current environment because setProcessEnvironment() replaces all of it; with
    // the one variable alone the child would lose PATH and the rest.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFullTmpfsVariable), mountPoint.path());
    child.setProcessEnvironment(environment);
    // Error output goes into the same stream, so that a failure below can show everything the
    // child said.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // After sh -c the next two arguments become $0 and $1: this test program and the row to run.
    // exec puts the test in the shell's place, so its exit code comes back unchanged, and 77 is
    // left to mean that the mount failed.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=256k quillmate-test \"$%1\" || exit 77; exec \"$0\" \"$1\"")
                               .arg(QString::fromLatin1(kFullTmpfsVariable));
    child.start(QStringLiteral("unshare"),
                { QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                  QCoreApplication::applicationFilePath(),
                  QStringLiteral("storeFailureNotice:") + QString::fromLatin1(kFullTmpfsRow) });
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    if (child.exitCode() == 77)
        QSKIP("this run may not mount a tmpfs");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // An exit code of 0 is not enough, since a skipped test gives it too. The PASS line proves
    // that the row really ran.
    QVERIFY2(output.contains("PASS   : TestChatScreenState::storeFailureNotice("), output.constData());
}
} // namespace

void TestChatScreenState::storeFailureNotice_data()
{
    QTest::addColumn<QList<int>>("faults"); // the error of each write until one works; none: a real disk
    QTest::addColumn<QString>("notice");    // %1: the store's folder, %2: the system's text for the error
    const QString diskFull = QStringLiteral(
        "The disk is full: your conversations cannot be saved in %1. Free some space; Quillmate keeps trying.");
    const QString notWritable = QStringLiteral(
        "The folder cannot be written: your conversations cannot be saved in %1. Quillmate keeps trying.");
    QTest::addRow("no space") << QList<int> { ENOSPC } << diskFull;
    QTest::addRow("quota used up") << QList<int> { EDQUOT } << diskFull;
    QTest::addRow("read-only file system") << QList<int> { EROFS } << notWritable;
    QTest::addRow("permission denied") << QList<int> { EACCES } << notWritable;
    // The cause changes while the store keeps trying, but the notice names the first one and is
    // not followed by another.
    QTest::addRow("no space, read-only, permission denied, then success")
        << QList<int> { ENOSPC, EROFS, EACCES } << diskFull;
    QTest::addRow("another cause, in the system's words")
        << QList<int> { EIO } << QStringLiteral("Your conversations cannot be saved in %1 (%2). Quillmate keeps trying.");
    // No system text exists for this number, so the notice leaves the cause out and has no %2.
    QTest::addRow("a cause without a name is not \"Unknown error\"")
        << QList<int> { 9999 } << QStringLiteral("Your conversations cannot be saved in %1 right now. Quillmate keeps trying.");
    // The empty list is the sign for the real disk; storeFailureNotice() asks for it again and
    // again to choose between filling the tmpfs and injecting errors.
    QTest::addRow("%s", kFullTmpfsRow) << QList<int> {} << diskFull;
}

// Goes three ways: a row with faults injects them; the row without faults starts the child when no
// tmpfs is given; the child itself arrives with one and fills it. After that all share the same
// checks: one notice, the old file untouched, then recovery and one more notice.
void TestChatScreenState::storeFailureNotice()
{
    QFETCH(QList<int>, faults);
    QFETCH(QString, notice);
    const QString tmpfs = qEnvironmentVariable(kFullTmpfsVariable);
    if (faults.isEmpty() && tmpfs.isEmpty()) {
        runRowOnSmallTmpfs();
        return;
    }
    TestEnv env;
    const QString folder = faults.isEmpty() ? tmpfs + QStringLiteral("/data") : env.dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    PreferenceStore store(folder + QStringLiteral("/shared_preferences.json"));
    store.setRetryDelays(std::chrono::milliseconds(10), std::chrono::milliseconds(40));
    PreferenceStore::setInstance(&store);
    // As above, the store has to be exchanged before the local one is destroyed, whichever way the
    // function ends.
    auto restore = qScopeGuard([&] { PreferenceStore::setInstance(env.prefs.get()); });
    ChatScreenState state;
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);

    // A first message reaches the disk; the next one does not.
    state.conversation()->addMessage(userMessage(QStringLiteral("first")));
    // Brings the first message to disk before any fault is set, so there is a whole file to
    // compare with later.
    store.flush();
    const QByteArray before = [&] {
        QFile f(store.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(before.contains("first"));
    // Stays empty when errors are injected, and is used below to know whether there is a file to
    // remove.
    QString filler;
    // The injected errors come in turn, the last one until the disk is mended.
    std::mutex mutex;
    // A copy, used up from the front as writes fail. The store's hook and the test both touch it
    // and mended, hence the lock at each access.
    QList<int> left = faults;
    bool mended = false;
    if (faults.isEmpty()) {
        // Fill the tmpfs up to 8 KB: the next document (64 KB) cannot fit.
        struct statvfs fs {};
        QCOMPARE(::statvfs(QFile::encodeName(folder).constData(), &fs), 0);
        // The blocks an ordinary user may still take, times the unit they are counted in. Both are
        // widened first so that the product is worked out in 64 bits.
        const qint64 free = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        filler = tmpfs + QStringLiteral("/filler");
        QFile f(filler);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // With 240 KB free, for example, 232 KB are written and 8 KB remain. The size that was
        // really written is checked, because a short write would leave room for the document.
        QCOMPARE(f.write(QByteArray(free - 8 * 1024, 'f')), free - 8 * 1024);
        f.close();
    } else {
        // Errors leave the list from the front until one is left, which then repeats: ENOSPC,
        // EROFS, then EACCES for as long as needed. Zero means no fault, so the write goes through
        // once mended is set.
        store.setWriteFault([&] {
            std::lock_guard lock(mutex);
            if (mended)
                return 0;
            return left.size() > 1 ? left.takeFirst() : left.first();
        });
    }
    // 64 KB of text is far more than the 8 KB left on the tmpfs. Its length also makes it easy to
    // recognise in the file at the end.
    state.conversation()->addMessage(userMessage(QString(64 * 1024, QLatin1Char('x'))));
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 5000);
    const int code = faults.isEmpty() ? ENOSPC : faults.first();
    // The second argument is given only when the text has a place for it, since QString::arg()
    // warns about a missing one.
    const QString expected = notice.contains(QLatin1String("%2"))
        ? notice.arg(folder, QString::fromLocal8Bit(std::strerror(code)))
        : notice.arg(folder);
    QCOMPARE(notices.at(0).first().toString(), expected);
    QVERIFY(!notices.at(0).first().toString().contains(QLatin1String("Unknown error")));
    // The file on disk is the last whole one.
    QFile onDisk(store.filePath());
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    // Byte for byte the same: a failed write must not shorten or half replace the file that was
    // there.
    QCOMPARE(onDisk.readAll(), before);
    onDisk.close();

    // Every cause in turn, and still the one notice.
    QTest::qWait(150);
    QCOMPARE(notices.size(), 1);
    // One error left means that the ones before it were really met, so the single notice above was
    // not just a matter of too few attempts.
    if (!faults.isEmpty()) {
        std::lock_guard lock(mutex);
        QCOMPARE(left.size(), 1);
    }

    // Mended: a later write works, and the user hears it once.
    if (!filler.isEmpty())
        QVERIFY(QFile::remove(filler));
    {
        // The inner scope gives the lock back before the wait below. The hook needs the same lock,
        // so keeping it would hold up the very write the test is waiting for.
        std::lock_guard lock(mutex);
        mended = true;
    }
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 5000);
    QCOMPARE(notices.at(1).first().toString(), QStringLiteral("Your conversations are saved again."));
    store.flush();
    // The same QFile is used again, which works because it was closed after the first comparison.
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    QVERIFY(onDisk.readAll().contains(QByteArray(64 * 1024, 'x')));
    // Time for a notice too many to arrive before the final count.
    QTest::qWait(100);
    QCOMPARE(notices.size(), 2);
}

void TestChatScreenState::modelTester()
{
    MessageListModel model;
    // Watches the model from here on and checks at each change that signals, row counts and
    // indexes agree. In QtTest mode a breach fails this test, so the appends and resets below are
    // checked beyond what the lines say.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy count(&model, &MessageListModel::countChanged);
    model.append(ChatMessage::user(QStringLiteral("hello")));
    model.append(ChatMessage::markdown(QStringLiteral("**b**")));
    model.append(ChatMessage::picture("aW1n"));
    // A stored record whose "text" is null: kept as it is, shown as no text.
    const ChatMessage noText = ChatMessage::fromJson(nlohmann::ordered_json::parse(R"({"role":"user","text":null})"));
    model.append(noText);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(count.count(), 4);
    // Goes through index() as a view does, so a row that does not exist arrives in data() as an
    // invalid index.
    const auto value = [&](int row, int role) { return model.data(model.index(row), role); };
    QCOMPARE(value(0, MessageListModel::IsUserRole).toBool(), true);
    QCOMPARE(value(0, MessageListModel::TextRole).toString(), QStringLiteral("hello"));
    QCOMPARE(value(1, MessageListModel::IsMarkdownRole).toBool(), true);
    QCOMPARE(value(1, MessageListModel::IsUserRole).toBool(), false);
    QCOMPARE(value(2, MessageListModel::HasImageRole).toBool(), true);
    // The view gets a key, never the picture: the bytes are found under it.
    QCOMPARE(MessageImages::find(value(2, MessageListModel::ImageKeyRole).toString()), QByteArray("aW1n"));
    // A picture has no text; the role gives an empty string, the same as for the stored null at
    // row 3.
    QCOMPARE(value(2, MessageListModel::TextRole).toString(), QString());
    QCOMPARE(value(3, MessageListModel::TextRole).toString(), QString());
    // Row 9 is past the end: the result is an invalid QVariant, which differs from the empty text
    // of an existing row.
    QVERIFY(!value(9, MessageListModel::TextRole).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setViewMode(1, QString::fromLatin1(ChatMessage::kRaw));
    // One signal for one changed record, with no reset and no rows inserted or removed.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(value(1, MessageListModel::IsMarkdownRole).toBool(), false);
    model.setViewMode(7, QString::fromLatin1(ChatMessage::kRaw)); // out of range: nothing
    QCOMPARE(changed.count(), 1);

    model.reset({ ChatMessage::bot(QStringLiteral("x")) });
    QCOMPARE(model.rowCount(), 1);
    // A reset to nothing has to work as well as one to a new list.
    model.reset({});
    QCOMPARE(model.rowCount(), 0);
    // Views address a role by this name and not by its number, so renaming it would break them
    // without any compile error.
    QVERIFY(model.roleNames().values().contains("isMarkdown"));
}

QTEST_MAIN(TestChatScreenState)
#include "tst_chat_screen_state.moc"
