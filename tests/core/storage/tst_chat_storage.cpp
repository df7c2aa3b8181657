// ChatStorage: the five operations, the session document byte for byte, the edge cases.
#include "run_task.h"
#include "storage/chat_storage.h"
#include "storage/session_index.h"
#include "test_env.h"

#include <QFile>
#include <QTest>

namespace {
// Builds a message from raw fields. The ordered JSON type keeps them in the order given, where the
// library's default object type would sort them by name, and the document tests depend on that
// order.
ChatMessage record(std::initializer_list<std::pair<const char *, nlohmann::ordered_json>> fields)
{
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    for (const auto &[k, v] : fields)
        m[k] = v;
    return ChatMessage::fromJson(m);
}
// Returns the identifiers in stored order, which the tests compare as it stands, without sorting.
QStringList sessions()
{
    return runTask(ChatStorage::getAllSessions());
}
} // namespace

// ChatStorage calls name no store, so a test that needs a different one swaps the shared
// PreferenceStore instance. Each test starts from its own TestEnv.
class TestChatStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void documentBytes_data();
    void documentBytes();
    void roundTrip_data();
    void roundTrip();
    void fileHoldsDocumentAsString();
    void savingTwiceKeepsPlace();
    void newIdentifierGoesLast();
    void neverSaved();
    void emptySessionKeepsTitle();
    void clearSession();
    void clearUnlistedStoresEmptyList();
    void saveAfterClearAppendsAtEnd();
    void malformedDocument_data();
    void malformedDocument();
    void documentWrittenButListMissing();
    void openSessionParsesOffTheUiThread();
    void openSessionAfterAnotherProgramChangedTheFile();
    void indexTextFollowsEverySave_data();
    void indexTextFollowsEverySave();
};

// These rows serve two tests: documentBytes compares the exact text, roundTrip reads it back and
// leaves the `document` column unused.
void TestChatStorage::documentBytes_data()
{
    QTest::addColumn<ChatMessages>("messages");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("document");

    QTest::addRow("empty") << ChatMessages {} << "New Chat" << QByteArray("{\"messages\":[],\"title\":\"New Chat\"}");
    // The second message has its keys in another order than the first and must keep it; the writer
    // neither sorts nor normalises them.
    QTest::addRow("keys in insertion order")
        << ChatMessages { record({ { "role", "bot" }, { "text", "# Hi" }, { "viewMode", "markdown" } }),
                          record({ { "viewMode", "raw" }, { "text", "x" }, { "role", "user" } }) }
        << "T"
        << QByteArray("{\"messages\":[{\"role\":\"bot\",\"text\":\"# Hi\",\"viewMode\":\"markdown\"},{\"viewMode\":\"raw\",\"text\":\"x\",\"role\":\"user\"}],\"title\":\"T\"}");
    // A null text is written out as null, not dropped, so after loading it still differs from a
    // message without a text member.
    QTest::addRow("valueless text is null")
        << ChatMessages { record({ { "role", "user" }, { "text", nullptr } }) } << "T"
        << QByteArray("{\"messages\":[{\"role\":\"user\",\"text\":null}],\"title\":\"T\"}");
    QTest::addRow("escapes and non-ASCII")
        << ChatMessages { record({ { "role", "user" }, { "text", "q\"b\\n\nt\tü😀" } }) } << "é \"x\""
        << QByteArray("{\"messages\":[{\"role\":\"user\",\"text\":\"q\\\"b\\\\n\\nt\\tü😀\"}],\"title\":\"é \\\"x\\\"\"}");
    QTest::addRow("image")
        << ChatMessages { record({ { "role", "bot" }, { "image", "iVBORw0KGgo=" } }) } << "Pics"
        << QByteArray("{\"messages\":[{\"role\":\"bot\",\"image\":\"iVBORw0KGgo=\"}],\"title\":\"Pics\"}");
}

void TestChatStorage::documentBytes()
{
    QFETCH(ChatMessages, messages);
    QFETCH(QString, title);
    QFETCH(QByteArray, document);
    TestEnv env;
    // First the text builder alone, then the stored value under `session_42`. Together they show
    // that saving adds nothing to the document and changes nothing in it.
    QCOMPARE(QByteArray::fromStdString(ChatStorage::sessionDocument(messages, title)), document);
    runTask(ChatStorage::saveSession(QStringLiteral("42"), messages, title));
    QCOMPARE(env.prefs->getString(QStringLiteral("session_42"))->toUtf8(), document);
}

void TestChatStorage::roundTrip_data()
{
    documentBytes_data();
}

void TestChatStorage::roundTrip()
{
    QFETCH(ChatMessages, messages);
    QFETCH(QString, title);
    {
        TestEnv env;
        runTask(ChatStorage::saveSession(QStringLiteral("7"), messages, title));
        // Through the file: a new store reads what the first one wrote.
        env.prefs->flush();
        // A second store on the same file has none of the first one's memory, so whatever it
        // returns has been through the disk.
        PreferenceStore reread(env.prefsPath());
        PreferenceStore::setInstance(&reread);
        const ChatMessages loaded = runTask(ChatStorage::loadSession(QStringLiteral("7")));
        QCOMPARE(loaded.size(), messages.size());
        // Comparing the dumped text also catches a changed key order, and a failure shows both
        // messages.
        for (int i = 0; i < loaded.size(); ++i)
            QCOMPARE(loaded.at(i).toJson().dump(), messages.at(i).toJson().dump());
        QCOMPARE(runTask(ChatStorage::getSessionTitle(QStringLiteral("7"))), title);
        // openSession returns messages and title from one call, and must agree with the two
        // separate readers above.
        const SessionDocument opened = runTask(ChatStorage::openSession(QStringLiteral("7")));
        QCOMPARE(opened.title, title);
        QCOMPARE(opened.messages, messages);
        // `reread` ends with this block, so the shared instance has to point back at the
        // environment's store before that.
        PreferenceStore::setInstance(env.prefs.get());
    }
}

void TestChatStorage::fileHoldsDocumentAsString()
{
    TestEnv env;
    // The index records the time of the save as `activity`. A fixed clock makes that number known,
    // 1700000000500, so the whole file can be compared byte for byte.
    SessionIndex::setClock([] { return qint64(1700000000500); });
    runTask(ChatStorage::saveSession(QStringLiteral("1700000000000"),
                                     { record({ { "role", "user" }, { "text", "Hi" } }) }, QStringLiteral("Hi")));
    // The clock is shared by the whole program; the fixed one is taken away so that later tests do
    // not get it. The entry already has its time from the save.
    SessionIndex::setClock({});
    // The two members older builds read, then the session index (a key they ignore).
    QCOMPARE(env.prefsFileBytes(),
             QByteArray("{\"qm.pref.all_sessions\":[\"1700000000000\"],\"qm.pref.session_1700000000000\":\"{\\\"messages\\\":[{\\\"role\\\":\\\"user\\\",\\\"text\\\":\\\"Hi\\\"}],\\\"title\\\":\\\"Hi\\\"}\","
                        "\"qm.pref.sessions_index\":\"{\\\"1700000000000\\\":{\\\"activity\\\":1700000000500,\\\"messages\\\":1,\\\"title\\\":\\\"Hi\\\"}}\"}"));
}

void TestChatStorage::savingTwiceKeepsPlace()
{
    TestEnv env;
    runTask(ChatStorage::saveSession(QStringLiteral("1"), {}, QStringLiteral("a")));
    runTask(ChatStorage::saveSession(QStringLiteral("2"), {}, QStringLiteral("b")));
    // The second save of session 1 replaces its title but neither moves it behind 2 nor lists it
    // twice.
    runTask(ChatStorage::saveSession(QStringLiteral("1"), {}, QStringLiteral("c")));
    QCOMPARE(sessions(), (QStringList { "1", "2" }));
    QCOMPARE(runTask(ChatStorage::getSessionTitle(QStringLiteral("1"))), QStringLiteral("c"));
}

void TestChatStorage::newIdentifierGoesLast()
{
    TestEnv env;
    // The identifiers are deliberately out of numeric order: the list follows the first save, so
    // 30 stays ahead of 10 and 20.
    for (const char *id : { "30", "10", "20" })
        runTask(ChatStorage::saveSession(QString::fromLatin1(id), {}, QStringLiteral("New Chat")));
    QCOMPARE(sessions(), (QStringList { "30", "10", "20" }));
}

void TestChatStorage::neverSaved()
{
    TestEnv env;
    // An unknown identifier is no error. It reads as an empty conversation with the default title,
    // and reading it must not add it to the list.
    QVERIFY(runTask(ChatStorage::loadSession(QStringLiteral("404"))).isEmpty());
    QCOMPARE(runTask(ChatStorage::getSessionTitle(QStringLiteral("404"))), QStringLiteral("New Chat"));
    const SessionDocument opened = runTask(ChatStorage::openSession(QStringLiteral("404")));
    QVERIFY(opened.messages.isEmpty());
    QCOMPARE(opened.title, QStringLiteral("New Chat"));
    QVERIFY(sessions().isEmpty());
}

void TestChatStorage::emptySessionKeepsTitle()
{
    TestEnv env;
    runTask(ChatStorage::saveSession(QStringLiteral("5"), {}, QStringLiteral("New Chat")));
    QVERIFY(runTask(ChatStorage::loadSession(QStringLiteral("5"))).isEmpty());
    QCOMPARE(runTask(ChatStorage::getSessionTitle(QStringLiteral("5"))), QStringLiteral("New Chat"));
    // A stored empty session and an unknown one give the same messages and title; being listed is
    // what tells them apart.
    QCOMPARE(sessions(), QStringList { "5" });
}

void TestChatStorage::clearSession()
{
    TestEnv env;
    runTask(ChatStorage::saveSession(QStringLiteral("1"), { record({ { "role", "user" }, { "text", "x" } }) },
                                     QStringLiteral("x")));
    runTask(ChatStorage::saveSession(QStringLiteral("2"), {}, QStringLiteral("y")));
    runTask(ChatStorage::clearSession(QStringLiteral("1")));
    // After clearing, the session reads like one that was never saved. The key itself is gone as
    // well, not just emptied, while session 2 stays listed.
    QVERIFY(runTask(ChatStorage::loadSession(QStringLiteral("1"))).isEmpty());
    QCOMPARE(runTask(ChatStorage::getSessionTitle(QStringLiteral("1"))), QStringLiteral("New Chat"));
    QCOMPARE(sessions(), QStringList { "2" });
    QVERIFY(!env.prefs->containsKey(QStringLiteral("session_1")));
}

void TestChatStorage::clearUnlistedStoresEmptyList()
{
    TestEnv env;
    // Clearing an identifier that was never saved does not fail. It still writes the list, here
    // empty, and adds no session or index member to the file.
    runTask(ChatStorage::clearSession(QStringLiteral("9")));
    QCOMPARE(env.prefsFileBytes(), QByteArray("{\"qm.pref.all_sessions\":[]}"));
}

void TestChatStorage::saveAfterClearAppendsAtEnd()
{
    TestEnv env;
    for (const char *id : { "1", "2", "3" })
        runTask(ChatStorage::saveSession(QString::fromLatin1(id), {}, QStringLiteral("t")));
    runTask(ChatStorage::clearSession(QStringLiteral("1")));
    // A cleared session's old place is not remembered: 1, 2, 3 becomes 2, 3 and then 2, 3, 1.
    runTask(ChatStorage::saveSession(QStringLiteral("1"), {}, QStringLiteral("again")));
    QCOMPARE(sessions(), (QStringList { "2", "3", "1" }));
    QCOMPARE(runTask(ChatStorage::getSessionTitle(QStringLiteral("1"))), QStringLiteral("again"));
}

// A document needs an array of objects under `messages` and a string under `title`. Each row
// breaks one of these rules or the JSON itself.
void TestChatStorage::malformedDocument_data()
{
    QTest::addColumn<QString>("document");
    QTest::addRow("not JSON") << "{\"messages\":[";
    QTest::addRow("not an object") << "[1,2]";
    QTest::addRow("no messages") << "{\"title\":\"t\"}";
    QTest::addRow("no title") << "{\"messages\":[]}";
    QTest::addRow("messages not an array") << "{\"messages\":{},\"title\":\"t\"}";
    QTest::addRow("a message not an object") << "{\"messages\":[\"x\"],\"title\":\"t\"}";
    QTest::addRow("title not a string") << "{\"messages\":[],\"title\":5}";
    QTest::addRow("title null") << "{\"messages\":[],\"title\":null}";
}

void TestChatStorage::malformedDocument()
{
    QFETCH(QString, document);
    TestEnv env;
    // Written straight to the store, because saveSession would produce a well-formed document.
    env.prefs->setString(QStringLiteral("session_1"), document);
    env.prefs->setStringList(QStringLiteral("all_sessions"), { QStringLiteral("1") });
    const QByteArray before = env.prefsFileBytes();
    QVERIFY_THROWS_EXCEPTION(ChatStorageError, runTask(ChatStorage::loadSession(QStringLiteral("1"))));
    // The title reader checks the whole document: it throws even in the rows where the title is
    // fine and the messages are at fault.
    QVERIFY_THROWS_EXCEPTION(ChatStorageError, runTask(ChatStorage::getSessionTitle(QStringLiteral("1"))));
    QVERIFY_THROWS_EXCEPTION(ChatStorageError, runTask(ChatStorage::openSession(QStringLiteral("1"))));
    // A failed read leaves the damaged document as it is; nothing is repaired, replaced or removed
    // from the list.
    QCOMPARE(env.prefsFileBytes(), before);
}

void TestChatStorage::documentWrittenButListMissing()
{
    // A document whose list entry never made it (an older failed write): the next save lists it.
    TestEnv env;
    env.prefs->setString(QStringLiteral("session_3"), QStringLiteral("{\"messages\":[],\"title\":\"t\"}"));
    // The list decides which sessions exist. A document stored under a session key does not show
    // up until a save adds its identifier.
    QVERIFY(sessions().isEmpty());
    runTask(ChatStorage::saveSession(QStringLiteral("3"), {}, QStringLiteral("t")));
    QCOMPARE(sessions(), QStringList { "3" });
}

void TestChatStorage::openSessionParsesOffTheUiThread()
{
    TestEnv env;
    const ChatMessages messages { ChatMessage::user(QStringLiteral("q")), ChatMessage::markdown(QStringLiteral("**a**")) };
    runTask(ChatStorage::saveSession(QStringLiteral("3"), messages, QStringLiteral("Three")));
    // The task suspends while the worker parses: the caller's loop keeps running meanwhile.
    bool done = false;
    SessionDocument opened;
    // The lambda captures nothing: its arguments are copied into the coroutine's frame, which
    // lives on after the call. The two pointers refer to locals of this test, which outlast the
    // task.
    auto open = [](QString id, bool *done, SessionDocument *out) -> QCoro::Task<> {
        *out = co_await ChatStorage::openSession(id);
        *done = true;
    };
    QCoro::Task<> task = open(QStringLiteral("3"), &done, &opened);
    // A QCoro task starts running as soon as it is called, so `done` would already be true here if
    // openSession had finished without suspending.
    QVERIFY(!done);
    runTask(std::move(task));
    QVERIFY(done);
    QCOMPARE(opened.title, QStringLiteral("Three"));
    QCOMPARE(opened.messages, messages);
}

// The document is read from the file when opened; another program changed its bytes there since
// the store read the file: the conversation opens as the file holds it now, not as an error.
void TestChatStorage::openSessionAfterAnotherProgramChangedTheFile()
{
    TestEnv env;
    const ChatMessages messages { ChatMessage::user(QString(6000, u'q')), ChatMessage::markdown(QStringLiteral("a")) };
    runTask(ChatStorage::saveSession(QStringLiteral("5"), messages, QStringLiteral("Before")));
    env.prefs->flush();
    // Assigning the new store destroys the old one, which the shared instance still points to. The
    // next line must follow before any ChatStorage call.
    env.prefs = std::make_unique<PreferenceStore>(env.prefsPath());
    PreferenceStore::setInstance(env.prefs.get());
    // The store has to read the file before it is changed. If it loaded later, it would see the
    // new bytes from the start and the test would show nothing.
    env.prefs->ensureLoaded();
    QByteArray bytes = env.prefsFileBytes();
    QVERIFY(bytes.contains("Before"));
    // Both words are six bytes long, so the file keeps its size and everything in it keeps its
    // position; only the content differs. The check above makes sure there is something to
    // replace.
    bytes.replace("Before", "Later!");
    {
        QFile file(env.prefsPath());
        // ReadWrite does not truncate, and writing starts at the beginning, so the bytes are
        // replaced in place. The block closes the file before the session is opened.
        QVERIFY(file.open(QIODevice::ReadWrite)); // the same file, written over
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const SessionDocument opened = runTask(ChatStorage::openSession(QStringLiteral("5")));
    QCOMPARE(opened.title, QStringLiteral("Later!"));
    QCOMPARE(opened.messages, messages);
}

void TestChatStorage::indexTextFollowsEverySave_data()
{
    // Saves reach the index text as a chain of changes folded now and then: counts below, at
    // and well past a fold, with sessions cleared in between.
    QTest::addColumn<int>("saves");
    // Above zero, each session whose number is a multiple of this is cleared right after its save;
    // 0 clears none, and -1 reuses three identifiers.
    QTest::addColumn<int>("clearEvery");
    QTest::addRow("one save") << 1 << 0;
    QTest::addRow("just past the first fold") << 40 << 0;
    QTest::addRow("many folds") << 300 << 0;
    // Sessions 0, 7, 14 and so on up to 119 are cleared, 18 in number, which leaves 102 of the
    // 120.
    QTest::addRow("saves and clears") << 120 << 7;
    // Ninety saves go to identifiers 0, 1 and 2 in turn, so three entries must remain, each with
    // the values of its last save.
    QTest::addRow("a session saved again") << 90 << -1;
}

void TestChatStorage::indexTextFollowsEverySave()
{
    QFETCH(int, saves);
    QFETCH(int, clearEvery);
    TestEnv env;
    for (int i = 0; i < saves; ++i) {
        // -1: every save goes to one of three sessions, replacing its entry.
        const QString id = QString::number(clearEvery < 0 ? i % 3 : i);
        runTask(ChatStorage::saveSession(id, { ChatMessage::user(QString::number(i)) }, QStringLiteral("t%1").arg(i)));
        if (clearEvery > 0 && i % clearEvery == 0)
            runTask(ChatStorage::clearSession(id));
    }
    SessionIndex *index = SessionIndex::of(env.prefs.get());
    const std::optional<QString> text = env.prefs->getString(QString::fromLatin1(SessionIndex::kKey));
    QVERIFY(text);
    // The index exists twice, as entries in memory and as text in the store. Parsing the text must
    // give the same entries, however many changes came before.
    QCOMPARE(SessionIndex::fromJson(*text), index->entries());
    // And through the file: a new store sees the same entries.
    env.prefs->flush();
    // This store is not made the shared instance, so sessions() below still asks the one that did
    // the saving.
    PreferenceStore reread(env.prefsPath());
    QCOMPARE(SessionIndex::fromJson(reread.getString(QString::fromLatin1(SessionIndex::kKey)).value_or(QString())),
             index->entries());
    // Index and session list are separate members of the store; equal sizes show that a clear
    // removes from both and that a repeated save adds to neither.
    QCOMPARE(index->entries().size(), int(sessions().size()));
}

// Runs the tests with a QCoreApplication, so there is an event loop for the tasks but no need for
// a display. The moc file is included below because the Q_OBJECT class is declared in a source
// file.
QTEST_GUILESS_MAIN(TestChatStorage)
#include "tst_chat_storage.moc"
