// Folders of conversations: the stored keys byte for byte, create/rename/delete with undo, moving
// conversations, the drawer's grouping (pinned on top within a group, collapsed folders, kept
// closed across a restart), the
// trash keeping a conversation's folder, and stores of the previous release in both directions
// (golden files). All against the real preference store in a temporary folder.
#include "conversation/conversation.h"
#include "conversation/session_library.h"
#include "conversation/session_trash.h"
#include "run_task.h"
#include "storage/chat_storage.h"
#include "storage/session_folders.h"
#include "storage/session_index.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {
// The names as the store's calls take them. In the file the same keys carry the prefix "qm.pref.",
// so tests that read the file use the long form.
const QString kFolders = QStringLiteral("folders");
const QString kMap = QStringLiteral("session_folders");
const QString kClosed = QStringLiteral("folders_collapsed");
// The keys this version adds to the previous release's store.
const QStringList kNewKeys { "qm.pref.folders", "qm.pref.session_folders", "qm.pref.folders_collapsed" };

// Stores a conversation of one user message whose text is also its title. The task is run to its
// end here; call this before startConversation(), which loads the stored sessions.
void save(const QString &id, const QString &title)
{
    runTask(ChatStorage::saveSession(id, { ChatMessage::user(title) }, title));
}

// Aborts the run when the file can't be read. An empty result would let two unreadable files
// compare as equal, and QVERIFY can't be used in a function that returns a value.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The drawer's rows as text: "[Folder (n)]" for a folder, "title*" for a pinned conversation.
QStringList rows(SessionListModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row);
        if (model->data(at, SessionListModel::IsFolderRole).toBool()) {
            // A closed folder gets " +" before the bracket: F with one conversation reads "[F
            // (1)]" open and "[F (1) +]" closed. The name is filled in first, so a test's folder
            // name must not contain %2 or %3 itself.
            out.append(QStringLiteral("[%1 (%2)%3]")
                           .arg(model->data(at, SessionListModel::FolderNameRole).toString())
                           .arg(model->data(at, SessionListModel::FolderCountRole).toInt())
                           .arg(model->data(at, SessionListModel::CollapsedRole).toBool() ? QStringLiteral(" +") : QString()));
        } else {
            out.append(model->data(at, SessionListModel::TitleRole).toString()
                       + (model->data(at, SessionListModel::PinnedRole).toBool() ? QStringLiteral("*") : QString()));
        }
    }
    return out;
}

// The members of a preference file, parsed, in their written order.
nlohmann::ordered_json members(const QByteArray &bytes)
{
    // ordered_json keeps the members as they stand in the file; the plain json type would sort
    // them by key and hide a change of order.
    return nlohmann::ordered_json::parse(bytes.toStdString());
}
} // namespace

// Most tests store sessions with save(), call startConversation() to load them, act through
// library() and model(), and check two results: the drawer's rows and the text of the keys in the
// preference store. Two clocks are set by hand. SessionIndex's clock dates the saved sessions and
// so decides their order in the drawer; the library's reads nowMs, which gives folders their ids
// and ages the trash. A test that needs a restart drops the conversation before it replaces the
// store.
class TestSessionFolders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        env = std::make_unique<TestEnv>();
        SessionIndex::setClock([] { return qint64(1'700'000'000'000); });
    }
    void cleanup()
    {
        // The conversation goes first because it works on the store that the environment holds. Qt
        // calls cleanup() after a failed test too, so a test that returns early leaves no
        // conversation behind.
        conversation.reset();
        // The grouping test installs a clock that refers to one of its local variables, so it must
        // not stay in place for the next test.
        SessionIndex::setClock({});
        env.reset();
    }

    void storedKeysByteForByte_data();
    void storedKeysByteForByte();
    void names_data();
    void names();
    void unreadableKeysCountAsNoFolders_data();
    void unreadableKeysCountAsNoFolders();
    void drawerGroupsFoldersAbovePinnedFirst();
    void collapsedFolderHidesItsRowsButKeepsCount();
    void closedFoldersKeyByteForByte_data();
    void closedFoldersKeyByteForByte();
    void closedFoldersSurviveARestart();
    void unreadableClosedFoldersKey_data();
    void unreadableClosedFoldersKey();
    void deletingAClosedFolderIsOneWrite();
    void deleteFolderMovesOutThenUndo();
    void undoAfterTheNameWasTakenMerges();
    void trashKeepsTheFolderAndEraseForgetsIt();
    void folderAndMapInOneWrite();
    void previousReleaseStoreOpensUnchanged();
    void previousReleaseStoreKeepsWhatItDoesNotOwn();
    void previousReleaseStoreKeepsWhatItDoesNotOwn_data() { goldenRows(); }
    void storeWithFoldersMatchesGolden_data() { goldenRows(); }
    void storeWithFoldersMatchesGolden();
    void previousReleaseReadsStoreWithFolders_data() { goldenRows(); }
    void previousReleaseReadsStoreWithFolders();

private:
    // Both accessors lead into the conversation, so they need startConversation() first, and a
    // pointer taken from them must not be used after conversation.reset().
    SessionLibrary *library() { return conversation->library(); }
    SessionListModel *model() { return conversation->sessions(); }
    // Loads what is stored at this moment, so sessions and hand-written keys have to be in place
    // before the call. The clock reads nowMs afresh each time; a test moves time on by changing
    // that member.
    void startConversation()
    {
        conversation = std::make_unique<Conversation>();
        library()->setClock([this] { return nowMs; });
        runTask(conversation->loadAllSessions());
    }
    // Copies a golden store into the test's folder and makes it the store of the run.
    void openGolden(const char *path)
    {
        // The path is asked for before the store is dropped. Then the global pointer is cleared
        // before the store it points to is destroyed, so nothing can reach a dead store through
        // it.
        const QString file = env->prefsPath();
        PreferenceStore::setInstance(nullptr);
        env->prefs.reset();
        // QFile::copy never overwrites, so the old file has to go first.
        QFile::remove(file);
        // A failure here ends only this helper: the calling test is marked as failed but goes on.
        QVERIFY(QFile::copy(QString::fromLatin1(path), file));
        // A copy takes over the permissions of its source, and a golden file may be read-only. The
        // store must be able to write its copy.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        env->prefs = std::make_unique<PreferenceStore>(file);
        PreferenceStore::setInstance(env->prefs.get());
    }
    // The stores this version writes from the previous release's golden one: with folders, and
    // with one of them closed in the drawer as well.
    void goldenRows()
    {
        QTest::addColumn<QString>("golden");
        QTest::addColumn<bool>("closeTravel");
        QTest::addColumn<QStringList>("drawer");
        QTest::addColumn<QStringList>("added");
        QTest::addRow("folders") << QStringLiteral(GOLDEN_FOLDERS) << false
                                 << QStringList { "[Work (1)]", "Draw a fox*", "[Reisen ✈ \"2027\" (1)]",
                                                  "Plan the trip", "Soups" }
                                 << kNewKeys.mid(0, 2);
        // Closing the travel folder hides "Plan the trip" but keeps the count at 1. The keys are
        // picked as 0, 2, 1 because the closed folders stand between the other two in the file,
        // and the test compares the order as well.
        QTest::addRow("a folder closed") << QStringLiteral(GOLDEN_CLOSED_FOLDER) << true
                                         << QStringList { "[Work (1)]", "Draw a fox*", "[Reisen ✈ \"2027\" (1) +]", "Soups" }
                                         << QStringList { kNewKeys.at(0), kNewKeys.at(2), kNewKeys.at(1) };
    }
    // What this version does to the previous release's golden store to make the one with folders.
    void addGoldenFolders(bool closeTravel = false)
    {
        // A fixed time makes the ids, and with them the golden bytes, the same in every run. Both
        // folders are created in the same millisecond, so Work gets 1767400000000 and the other
        // the next number, 1767400000001.
        nowMs = 1767400000000;
        const QString work = library()->createFolder(QStringLiteral("Work"));
        const QString travel = library()->createFolder(QStringLiteral("Reisen ✈ \"2027\""));
        library()->moveToFolder(QStringLiteral("1767225600000"), travel);
        library()->moveToFolder(QStringLiteral("1767225800000"), work);
        // This conversation goes in and straight out again. Moving out takes its entry from the
        // map, so only the other two stay there and "Soups" is listed outside the folders.
        library()->moveToFolder(QStringLiteral("1767225700000"), work);
        library()->moveToFolder(QStringLiteral("1767225700000"), QString());
        if (closeTravel)
            model()->setCollapsed(travel, true);
    }

    // Has to stay declared before conversation: members are destroyed in reverse order, so the
    // conversation goes before the store it uses, as in cleanup().
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Conversation> conversation;
    // init() doesn't set this back, and one test object serves the whole run. A test that compares
    // exact ids either comes before those that move the time, as the first one does, or sets the
    // value itself.
    qint64 nowMs = 1'700'000'000'000;
};

// A step's N counts the folders that were really created, from 0: in "move 200 1" it means the
// second. The expected values are compared as text, so order, spacing and escaping count.
void TestSessionFolders::storedKeysByteForByte_data()
{
    QTest::addColumn<QStringList>("steps"); // "create NAME", "rename N NAME", "move SESSION N|-", "delete N"
    QTest::addColumn<QString>("folders");
    QTest::addColumn<QString>("map");

    QTest::addRow("one folder, nobody in it") << QStringList { "create Work" }
                                              << R"([{"id":"1700000000000","name":"Work"}])" << "{}";
    // The clock stands still: A takes the time itself, B and C the numbers after it.
    QTest::addRow("ids never repeat within one millisecond")
        << QStringList { "create A", "create B", "create C" }
        << R"([{"id":"1700000000000","name":"A"},{"id":"1700000000001","name":"B"},{"id":"1700000000002","name":"C"}])"
        << "{}";
    QTest::addRow("moved in, map sorted by session")
        << QStringList { "create Work", "move 300 0", "move 100 0" } << R"([{"id":"1700000000000","name":"Work"}])"
        << R"({"100":"1700000000000","300":"1700000000000"})";
    QTest::addRow("moving again replaces the folder: at most one")
        << QStringList { "create A", "create B", "move 100 0", "move 100 1" }
        << R"([{"id":"1700000000000","name":"A"},{"id":"1700000000001","name":"B"}])" << R"({"100":"1700000000001"})";
    QTest::addRow("moved out") << QStringList { "create A", "move 100 0", "move 100 -" }
                               << R"([{"id":"1700000000000","name":"A"}])" << "{}";
    // The name contains a space, so it spans several words of the step and is joined again. The
    // quotes are escaped by the JSON inside the key; the umlaut is written as it is.
    QTest::addRow("renamed, quotes and umlauts as themselves")
        << QStringList { "create A", "rename 0 Käse \"neu\"" } << R"([{"id":"1700000000000","name":"Käse \"neu\""}])"
        << "{}";
    QTest::addRow("deleted: its conversations leave it, others stay")
        << QStringList { "create A", "create B", "move 100 0", "move 200 1", "delete 0" }
        << R"([{"id":"1700000000001","name":"B"}])" << R"({"200":"1700000000001"})";
    // The last step has two spaces after the verb and one at the end. Split and joined again it
    // yields " A ", which is trimmed to "A" and refused like the second.
    QTest::addRow("a taken name is refused") << QStringList { "create A", "create A", "create  A " }
                                             << R"([{"id":"1700000000000","name":"A"}])" << "{}";
    QTest::addRow("a rename to a taken name is refused")
        << QStringList { "create A", "create B", "rename 1 A" }
        << R"([{"id":"1700000000000","name":"A"},{"id":"1700000000001","name":"B"}])" << "{}";
}

void TestSessionFolders::storedKeysByteForByte()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, folders);
    QFETCH(QString, map);
    save(QStringLiteral("100"), QStringLiteral("One"));
    save(QStringLiteral("200"), QStringLiteral("Two"));
    save(QStringLiteral("300"), QStringLiteral("Three"));
    startConversation();
    QStringList ids;
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString rest = words.mid(1).join(QLatin1Char(' '));
        if (words.at(0) == QLatin1String("create")) {
            const QString id = library()->createFolder(rest);
            // A refused name returns an empty id. It isn't numbered, so later steps keep counting
            // real folders only.
            if (!id.isEmpty())
                ids.append(id);
        } else if (words.at(0) == QLatin1String("rename")) {
            library()->renameFolder(ids.at(words.at(1).toInt()), words.mid(2).join(QLatin1Char(' ')));
        } else if (words.at(0) == QLatin1String("move")) {
            library()->moveToFolder(words.at(1), words.at(2) == QLatin1String("-") ? QString() : ids.at(words.at(2).toInt()));
        } else if (words.at(0) == QLatin1String("delete")) {
            library()->deleteFolder(ids.at(words.at(1).toInt()));
        }
    }
    const auto file = members(env->prefsFileBytes());
    // Each key is a string that itself holds JSON. get() removes the outer file's escaping, so
    // what is compared is the inner text.
    QCOMPARE(QString::fromStdString(file.at("qm.pref.folders").get<std::string>()), folders);
    QCOMPARE(QString::fromStdString(file.at("qm.pref.session_folders").get<std::string>()), map);
}

void TestSessionFolders::names_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("kept");
    QTest::addRow("trimmed") << "  Work  " << "Work";
    QTest::addRow("blank refused") << " \t " << "";
    // The line break and tab in the middle become one space, and the trailing break is trimmed
    // off, not turned into a space.
    QTest::addRow("line breaks and tabs become one space") << "Work\n\tnotes\r\n" << "Work notes";
    QTest::addRow("unicode line separator") << QStringLiteral("a\u2028b") << "a b";
    QTest::addRow("cut to 200") << QString(250, QLatin1Char('x')) << QString(200, QLatin1Char('x'));
}

void TestSessionFolders::names()
{
    QFETCH(QString, given);
    QFETCH(QString, kept);
    startConversation();
    const QString id = library()->createFolder(given);
    QCOMPARE(id.isEmpty(), kept.isEmpty());
    const auto state = SessionFolders::read(env->prefs.get());
    QCOMPARE(state.folders.isEmpty(), kept.isEmpty());
    if (!kept.isEmpty()) {
        QCOMPARE(state.folders.at(0).name, kept);
        // The check treats the given text as createFolder() does, so "  Work  " finds the stored
        // "Work" and 250 letters find the 200 that were kept. With the folder's own id passed as
        // well, a folder doesn't clash with itself.
        QVERIFY(library()->folderNameTaken(given));
        QVERIFY(!library()->folderNameTaken(given, id));
    }
}

void TestSessionFolders::unreadableKeysCountAsNoFolders_data()
{
    QTest::addColumn<QString>("folders");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QStringList>("shown");
    QTest::addRow("not JSON") << "[{" << "{" << QStringList { "Two", "One" };
    QTest::addRow("wrong types") << R"({"id":"1"})" << R"(["100"])" << QStringList { "Two", "One" };
    // Of the four entries only the first with id 8 is complete and new, so the folder is called
    // Kept, not Twice. Session 100 points to 7, which was skipped, and shows outside; 200 is in
    // Kept. The number 9 is no folder id, and session 300 doesn't exist.
    QTest::addRow("folder without id or name skipped, mapping to it ignored")
        << R"([{"id":"7"},{"name":"x"},{"id":"8","name":"Kept"},{"id":"8","name":"Twice"}])"
        << R"({"100":"7","200":"8","300":9})" << QStringList { "[Kept (1)]", "Two", "One" };
    QTest::addRow("mapping to a folder that is gone") << R"([])" << R"({"100":"5"})" << QStringList { "Two", "One" };
}

void TestSessionFolders::unreadableKeysCountAsNoFolders()
{
    QFETCH(QString, folders);
    QFETCH(QString, map);
    QFETCH(QStringList, shown);
    save(QStringLiteral("100"), QStringLiteral("One"));
    // One millisecond later than the first session, so the newer "Two" has a definite place above
    // "One" where both are outside.
    SessionIndex::setClock([] { return qint64(1'700'000'000'001); });
    save(QStringLiteral("200"), QStringLiteral("Two"));
    env->prefs->setString(kFolders, folders);
    env->prefs->setString(kMap, map);
    startConversation();
    QCOMPARE(rows(model()), shown);
    QCOMPARE(model()->sessionCount(), 2);
}

void TestSessionFolders::drawerGroupsFoldersAbovePinnedFirst()
{
    qint64 at = 1'700'000'000'000;
    // The clock refers to the local variable, so each save below is one second later than the one
    // before: A (100) is the oldest and F (600) the newest.
    SessionIndex::setClock([&at] { return at; });
    const QStringList titles { "A", "B", "C", "D", "E", "F" };
    for (int i = 0; i < titles.size(); ++i) {
        at += 1000;
        save(QString::number(100 * (i + 1)), titles.at(i));
    }
    startConversation();
    // Checks the model's signals and row counts during the changes that follow, not only the end
    // result.
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy foldersChanged(model(), &SessionListModel::foldersChanged);
    const QString work = library()->createFolder(QStringLiteral("Work"));
    const QString empty = library()->createFolder(QStringLiteral("Empty"));
    QVERIFY(!foldersChanged.isEmpty());
    for (const char *id : { "100", "300", "500" })
        library()->moveToFolder(QString::fromLatin1(id), work);
    library()->setPinned(QStringLiteral("100"), true);
    library()->setPinned(QStringLiteral("200"), true);
    // Work holds A, C and E. Within each group the pinned one comes first and the rest follow from
    // newest to oldest, so A leads although it is the oldest; the same goes for B outside. An
    // empty folder keeps its row.
    QCOMPARE(rows(model()), (QStringList { "[Work (3)]", "A*", "E", "C", "[Empty (0)]", "B*", "F", "D" }));
    QCOMPARE(model()->sessionCount(), 6);
    QCOMPARE(model()->shownIds(), (QStringList { "100", "500", "300", "200", "600", "400" }));
    QCOMPARE(model()->rowOfFolder(empty), 4);
    QCOMPARE(model()->folderOf(QStringLiteral("500")), work);
    // Row 2 is E, a conversation: the folder roles answer for its folder there. Row 6 is F,
    // outside all folders, and gives an empty id.
    QCOMPARE(model()->data(model()->index(2), SessionListModel::FolderNameRole).toString(), QStringLiteral("Work"));
    QCOMPARE(model()->data(model()->index(6), SessionListModel::FolderIdRole).toString(), QString());
    const QVariantList folders = model()->folders();
    QCOMPARE(folders.size(), 2);
    QCOMPARE(folders.at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Work"));
    QCOMPARE(folders.at(0).toMap().value(QStringLiteral("count")).toInt(), 3);
    QCOMPARE(folders.at(1).toMap().value(QStringLiteral("folderId")).toString(), empty);

    // Moving to an unknown folder changes nothing.
    library()->moveToFolder(QStringLiteral("200"), QStringLiteral("999"));
    QCOMPARE(model()->folderOf(QStringLiteral("200")), QString());
    // The map holds exactly the conversations moved in.
    QCOMPARE(SessionFolders::read(env->prefs.get()).members(work), (QStringList { "100", "300", "500" }));
}

void TestSessionFolders::collapsedFolderHidesItsRowsButKeepsCount()
{
    save(QStringLiteral("100"), QStringLiteral("In"));
    save(QStringLiteral("200"), QStringLiteral("Out"));
    startConversation();
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString folder = library()->createFolder(QStringLiteral("F"));
    library()->moveToFolder(QStringLiteral("100"), folder);
    QCOMPARE(rows(model()), (QStringList { "[F (1)]", "In", "Out" }));
    model()->setCollapsed(folder, true);
    QCOMPARE(rows(model()), (QStringList { "[F (1) +]", "Out" }));
    // A hidden conversation has no row but still counts, both in the folder's number and in
    // sessionCount().
    QCOMPARE(model()->rowOf(QStringLiteral("100")), -1);
    QCOMPARE(model()->sessionCount(), 2);
    // Closing a folder leaves the folder list as it was: it has a key of its own.
    QVERIFY(!env->prefs->getString(kFolders)->contains(QLatin1String("collapsed")));
    model()->refreshTitles();
    QCOMPARE(rows(model()), (QStringList { "[F (1) +]", "Out" }));
    model()->setCollapsed(folder, false);
    QCOMPARE(rows(model()), (QStringList { "[F (1)]", "In", "Out" }));
}

void TestSessionFolders::closedFoldersKeyByteForByte_data()
{
    // "create NAME", "close N|unknown", "open N", "delete N", "undo N"; `closed` is the stored
    // value, "-" when the key is absent.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("closed");
    QTest::addColumn<QStringList>("drawer");

    QTest::addRow("none closed: no key") << QStringList { "create A" } << "-" << QStringList { "[A (1)]", "One", "Two" };
    QTest::addRow("one closed") << QStringList { "create A", "close 0" } << R"(["1700000000000"])"
                                << QStringList { "[A (1) +]", "Two" };
    // C is closed before A, but the list is written in the folders' order.
    QTest::addRow("in the folders' order, not the clicks'")
        << QStringList { "create A", "create B", "create C", "close 2", "close 0" }
        << R"(["1700000000000","1700000000002"])" << QStringList { "[A (1) +]", "[B (0)]", "[C (0) +]", "Two" };
    QTest::addRow("closed twice: once") << QStringList { "create A", "close 0", "close 0" } << R"(["1700000000000"])"
                                        << QStringList { "[A (1) +]", "Two" };
    QTest::addRow("opened again: the key goes") << QStringList { "create A", "close 0", "open 0" } << "-"
                                                << QStringList { "[A (1)]", "One", "Two" };
    QTest::addRow("an unknown folder is not kept") << QStringList { "create A", "close unknown" } << "-"
                                                   << QStringList { "[A (1)]", "One", "Two" };
    QTest::addRow("a deleted folder leaves the closed ones")
        << QStringList { "create A", "create B", "close 0", "close 1", "delete 0" } << R"(["1700000000001"])"
        << QStringList { "[B (0) +]", "Two", "One" };
    QTest::addRow("the last closed one deleted: the key goes") << QStringList { "create A", "close 0", "delete 0" } << "-"
                                                              << QStringList { "Two", "One" };
    QTest::addRow("an open folder deleted leaves the key alone")
        << QStringList { "create A", "create B", "close 1", "delete 0" } << R"(["1700000000001"])"
        << QStringList { "[B (0) +]", "Two", "One" };
    // Undo restores the folder's place, its conversation and its closed state, so the stored list
    // has the first id in front again.
    QTest::addRow("undo brings it back closed")
        << QStringList { "create A", "create B", "close 0", "close 1", "delete 0", "undo 0" }
        << R"(["1700000000000","1700000000001"])" << QStringList { "[A (1) +]", "[B (0) +]", "Two" };
    // The second A is made a millisecond later, so it has an id of its own and index 1. Undoing
    // folder 0 finds the name taken, and "One" goes into the new A. That one is open, so the
    // closed state of the old one is dropped.
    QTest::addRow("undo into a folder that took its name: that one keeps its look")
        << QStringList { "create A", "close 0", "delete 0", "create A", "undo 0" } << "-"
        << QStringList { "[A (1)]", "One", "Two" };
}

void TestSessionFolders::closedFoldersKeyByteForByte()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, closed);
    QFETCH(QStringList, drawer);
    save(QStringLiteral("100"), QStringLiteral("One"));
    SessionIndex::setClock([] { return qint64(1'700'000'000'001); });
    save(QStringLiteral("200"), QStringLiteral("Two"));
    startConversation();
    // Each row moves nowMs on, so it is set back here; the expected ids start from this number.
    nowMs = 1'700'000'000'000;
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList ids;
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString &verb = words.at(0);
        // create takes its word as the name, and "unknown" is passed on as an id that no folder
        // has. Any other word is an index into ids, counted from 0. Names in these steps must be a
        // single word.
        const QString folder = words.at(1) == QLatin1String("unknown") || verb == QLatin1String("create")
                                   ? words.at(1)
                                   : ids.at(words.at(1).toInt());
        if (verb == QLatin1String("create")) {
            ids.append(library()->createFolder(folder));
            // A running clock: a folder made after a delete gets an id of its own.
            ++nowMs;
            // The first folder holds "One", so closing it hides a row.
            if (ids.size() == 1)
                library()->moveToFolder(QStringLiteral("100"), ids.at(0));
        } else if (verb == QLatin1String("close")) {
            model()->setCollapsed(folder, true);
        } else if (verb == QLatin1String("open")) {
            model()->setCollapsed(folder, false);
        } else if (verb == QLatin1String("delete")) {
            library()->deleteFolder(folder);
        } else if (verb == QLatin1String("undo")) {
            library()->undoDeleteFolder(folder);
        }
    }
    QCOMPARE(rows(model()), drawer);
    const auto file = members(env->prefsFileBytes());
    // find() and not at(), since an absent key is one of the expected results and at() would
    // throw.
    const auto stored = file.find("qm.pref.folders_collapsed");
    QCOMPARE(stored == file.end() ? QStringLiteral("-") : QString::fromStdString(stored->get<std::string>()), closed);
}

void TestSessionFolders::closedFoldersSurviveARestart()
{
    save(QStringLiteral("100"), QStringLiteral("In"));
    save(QStringLiteral("200"), QStringLiteral("Out"));
    startConversation();
    const QString first = library()->createFolder(QStringLiteral("F"));
    const QString second = library()->createFolder(QStringLiteral("G"));
    library()->moveToFolder(QStringLiteral("100"), first);
    model()->setCollapsed(first, true);
    QCOMPARE(rows(model()), (QStringList { "[F (1) +]", "[G (0)]", "Out" }));
    // The new store learns only what is in the file, so the last change has to be written out
    // before.
    env->prefs->flush();

    // A new run: a new store read from the file, a new model.
    conversation.reset();
    const QString file = env->prefsPath();
    PreferenceStore::setInstance(nullptr);
    env->prefs = std::make_unique<PreferenceStore>(file);
    PreferenceStore::setInstance(env->prefs.get());
    startConversation();
    QCOMPARE(rows(model()), (QStringList { "[F (1) +]", "[G (0)]", "Out" }));
    QCOMPARE(model()->rowOf(QStringLiteral("100")), -1);
    model()->setCollapsed(first, false);
    QCOMPARE(rows(model()), (QStringList { "[F (1)]", "In", "[G (0)]", "Out" }));
    // F was the only closed folder, so opening it removes the key instead of leaving an empty
    // list.
    QVERIFY(!env->prefs->containsKey(kClosed));
    QCOMPARE(model()->data(model()->index(model()->rowOfFolder(second)), SessionListModel::CollapsedRole).toBool(), false);
}

void TestSessionFolders::unreadableClosedFoldersKey_data()
{
    QTest::addColumn<QString>("closed");
    QTest::addColumn<QStringList>("shown");
    QTest::addRow("not JSON") << "[\"8\"" << QStringList { "[Kept (1)]", "One", "Two" };
    QTest::addRow("an object, not a list") << R"({"8":true})" << QStringList { "[Kept (1)]", "One", "Two" };
    // The number 8 is not the id "8", folder 7 doesn't exist and null is no string. The last entry
    // is good and closes Kept: bad entries don't spoil the rest of the list.
    QTest::addRow("numbers and folders that are gone pass") << R"([8,"7",null,"8"])"
                                                            << QStringList { "[Kept (1) +]", "Two" };
}

void TestSessionFolders::unreadableClosedFoldersKey()
{
    QFETCH(QString, closed);
    QFETCH(QStringList, shown);
    save(QStringLiteral("100"), QStringLiteral("One"));
    SessionIndex::setClock([] { return qint64(1'700'000'000'001); });
    save(QStringLiteral("200"), QStringLiteral("Two"));
    env->prefs->setString(kFolders, QStringLiteral(R"([{"id":"8","name":"Kept"}])"));
    env->prefs->setString(kMap, QStringLiteral(R"({"100":"8"})"));
    env->prefs->setString(kClosed, closed);
    startConversation();
    QCOMPARE(rows(model()), shown);
    // A change writes the key afresh, with only what it can stand for.
    model()->setCollapsed(QStringLiteral("8"), false);
    // Opened and closed again, so that the key is written in each row, even in the one that starts
    // with the folder closed. The leftovers of the old value must be gone.
    model()->setCollapsed(QStringLiteral("8"), true);
    QCOMPARE(*env->prefs->getString(kClosed), QStringLiteral(R"(["8"])"));
}

void TestSessionFolders::deletingAClosedFolderIsOneWrite()
{
    // The folder, the map and the closed folders change together: a writer that dies between
    // them must not leave a closed folder that is gone, nor one that lost its members.
    save(QStringLiteral("100"), QStringLiteral("One"));
    startConversation();
    const QString folder = library()->createFolder(QStringLiteral("F"));
    library()->moveToFolder(QStringLiteral("100"), folder);
    model()->setCollapsed(folder, true);
    // Writes out what the setup changed, so the counter below sees the delete alone.
    env->prefs->flush();
    int writes = 0;
    // Called for a write to the file. Returning 0 lets it go through, as the file read below
    // shows.
    env->prefs->setWriteFault([&writes] {
        ++writes;
        return 0;
    });
    library()->deleteFolder(folder);
    env->prefs->flush();
    QCOMPARE(writes, 1);
    // Read from the disk and not from the store's memory: the one write must have carried all
    // three keys.
    const auto file = members(readFile(env->prefsPath()));
    QCOMPARE(file.at("qm.pref.folders").get<std::string>(), std::string("[]"));
    QCOMPARE(file.at("qm.pref.session_folders").get<std::string>(), std::string("{}"));
    QVERIFY(!file.contains("qm.pref.folders_collapsed"));
}

void TestSessionFolders::deleteFolderMovesOutThenUndo()
{
    save(QStringLiteral("100"), QStringLiteral("One"));
    save(QStringLiteral("200"), QStringLiteral("Two"));
    save(QStringLiteral("300"), QStringLiteral("Three"));
    startConversation();
    const QString a = library()->createFolder(QStringLiteral("A"));
    const QString b = library()->createFolder(QStringLiteral("B"));
    const QString c = library()->createFolder(QStringLiteral("C"));
    // B gets two conversations and stands between A and C, so undo has both members and a position
    // to restore.
    library()->moveToFolder(QStringLiteral("100"), b);
    library()->moveToFolder(QStringLiteral("200"), b);
    library()->moveToFolder(QStringLiteral("300"), a);
    const QString foldersBefore = *env->prefs->getString(kFolders);
    const QString mapBefore = *env->prefs->getString(kMap);
    QSignalSpy deleted(library(), &SessionLibrary::folderDeleted);

    library()->deleteFolder(b);
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted.at(0).at(0).toString(), b);
    QCOMPARE(deleted.at(0).at(1).toString(), QStringLiteral("Folder deleted"));
    QCOMPARE(deleted.at(0).at(2).toString(), QStringLiteral("Undo"));
    // Nothing is deleted with it.
    QCOMPARE(model()->sessionCount(), 3);
    QCOMPARE(rows(model()), (QStringList { "[A (1)]", "Three", "[C (0)]", "Two", "One" }));
    QVERIFY(env->prefs->containsKey(QStringLiteral("session_100")));

    // Meanwhile one of its conversations went elsewhere: it stays there.
    library()->moveToFolder(QStringLiteral("200"), c);
    library()->undoDeleteFolder(b);
    // B is back between A and C, not at the end. It gets only 100, since undo leaves alone a
    // session that has found another folder.
    QCOMPARE(rows(model()), (QStringList { "[A (1)]", "Three", "[B (1)]", "One", "[C (1)]", "Two" }));
    // Moving 200 back by hand completes the state from before, so both keys must match their old
    // text byte for byte.
    library()->moveToFolder(QStringLiteral("200"), b);
    QCOMPARE(*env->prefs->getString(kFolders), foldersBefore);
    QCOMPARE(*env->prefs->getString(kMap), mapBefore);
    // An undo is good once; unknown folders are ignored.
    library()->undoDeleteFolder(b);
    library()->deleteFolder(QStringLiteral("nope"));
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(*env->prefs->getString(kFolders), foldersBefore);
}

void TestSessionFolders::undoAfterTheNameWasTakenMerges()
{
    save(QStringLiteral("100"), QStringLiteral("One"));
    save(QStringLiteral("200"), QStringLiteral("Two"));
    startConversation();
    const QString first = library()->createFolder(QStringLiteral("Work"));
    library()->moveToFolder(QStringLiteral("100"), first);
    library()->deleteFolder(first);
    // Gives the second folder an id different from the first's, so that undo meets another folder
    // of the same name.
    nowMs += 5;
    const QString second = library()->createFolder(QStringLiteral("Work"));
    library()->moveToFolder(QStringLiteral("200"), second);
    library()->undoDeleteFolder(first);
    // Undo puts 100 into the folder that has the name now instead of adding a second Work.
    QCOMPARE(rows(model()), (QStringList { "[Work (2)]", "Two", "One" }));
    QCOMPARE(SessionFolders::read(env->prefs.get()).folders.size(), 1);
}

void TestSessionFolders::trashKeepsTheFolderAndEraseForgetsIt()
{
    save(QStringLiteral("100"), QStringLiteral("One"));
    save(QStringLiteral("200"), QStringLiteral("Two"));
    startConversation();
    library()->setBeforeDestructiveAction({});
    const QString folder = library()->createFolder(QStringLiteral("F"));
    library()->moveToFolder(QStringLiteral("100"), folder);
    library()->moveToFolder(QStringLiteral("200"), folder);
    // In the trash a conversation no longer counts in its folder, but the mapping is kept: undo
    // puts it back into F without being told where.
    library()->deleteSession(QStringLiteral("100"));
    QCOMPARE(rows(model()), (QStringList { "[F (1)]", "Two" }));
    library()->undoDelete(QStringLiteral("100"));
    QCOMPARE(rows(model()), (QStringList { "[F (2)]", "Two", "One" }));

    library()->deleteSession(QStringLiteral("100"));
    // Only now is the conversation beyond undo, so its entry leaves the map; 200 keeps its own.
    library()->deleteForever(QStringLiteral("100"));
    QCOMPARE(*env->prefs->getString(kMap), QStringLiteral(R"({"200":"%1"})").arg(folder));
    // The purge forgets them as well.
    library()->deleteSession(QStringLiteral("200"));
    // One millisecond past the time the trash keeps things, which the library sees through its
    // clock.
    nowMs += SessionTrash::kKeepMs + 1;
    library()->purgeExpired();
    QCOMPARE(*env->prefs->getString(kMap), QStringLiteral("{}"));
    QCOMPARE(rows(model()), (QStringList { "[F (0)]" }));
}

void TestSessionFolders::folderAndMapInOneWrite()
{
    // Deleting a folder changes both keys: a writer that dies between them must not leave
    // conversations mapped to a folder that is gone, or a folder that lost its members' map.
    save(QStringLiteral("100"), QStringLiteral("One"));
    startConversation();
    const QString folder = library()->createFolder(QStringLiteral("F"));
    library()->moveToFolder(QStringLiteral("100"), folder);
    env->prefs->flush();
    int writes = 0;
    env->prefs->setWriteFault([&writes] {
        ++writes;
        return 0;
    });
    // The folder is open in this test, so the delete concerns just the folder list and the map.
    library()->deleteFolder(folder);
    env->prefs->flush();
    QCOMPARE(writes, 1);
    const auto file = members(readFile(env->prefsPath()));
    QCOMPARE(file.at("qm.pref.folders").get<std::string>(), std::string("[]"));
    QCOMPARE(file.at("qm.pref.session_folders").get<std::string>(), std::string("{}"));
}

void TestSessionFolders::previousReleaseStoreOpensUnchanged()
{
    openGolden(GOLDEN_PREVIOUS);
    startConversation();
    model()->refreshTitles();
    QCOMPARE(rows(model()), (QStringList { "Draw a fox*", "Soups", "Plan the trip" }));
    QCOMPARE(model()->folders(), QVariantList {});
    runTask(conversation->loadSession(QStringLiteral("1767225800000")));
    QCOMPARE(conversation->messageList().size(), 2);
    library()->refreshTrash();
    QCOMPARE(library()->trash()->rowCount(), 1);
    // Forces out a pending write, if there is one, so that it would show as a difference in the
    // bytes.
    env->prefs->flush();
    // Opening and reading write nothing.
    QCOMPARE(readFile(env->prefsPath()), readFile(QString::fromLatin1(GOLDEN_PREVIOUS)));
}

void TestSessionFolders::previousReleaseStoreKeepsWhatItDoesNotOwn()
{
    QFETCH(bool, closeTravel);
    QFETCH(QStringList, added);
    openGolden(GOLDEN_PREVIOUS);
    startConversation();
    addGoldenFolders(closeTravel);
    env->prefs->flush();
    const auto before = members(readFile(QString::fromLatin1(GOLDEN_PREVIOUS)));
    const auto after = members(readFile(env->prefsPath()));
    for (auto it = before.begin(); it != before.end(); ++it) {
        QVERIFY2(after.contains(it.key()), it.key().c_str());
        QVERIFY2(after.at(it.key()) == it.value(), it.key().c_str());
    }
    // Collected in file order, so the comparison also fixes where the new keys stand relative to
    // each other, and any further new key makes it fail.
    QStringList newMembers;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key()))
            newMembers.append(QString::fromStdString(it.key()));
    }
    QCOMPARE(newMembers, added);
}

void TestSessionFolders::storeWithFoldersMatchesGolden()
{
    QFETCH(QString, golden);
    QFETCH(bool, closeTravel);
    QFETCH(QStringList, drawer);
    openGolden(GOLDEN_PREVIOUS);
    startConversation();
    addGoldenFolders(closeTravel);
    QCOMPARE(rows(model()), drawer);
    env->prefs->flush();
    // Compared as bytes, unlike the test above: spacing, escaping and the order of the members
    // count too.
    QCOMPARE(readFile(env->prefsPath()), readFile(golden));

    // And this version reads it back the same.
    conversation.reset();
    // The conversation had to go first, since openGolden() destroys the store it uses. The
    // temporary string made by qPrintable lives until the call returns.
    openGolden(qPrintable(golden));
    startConversation();
    QCOMPARE(rows(model()), drawer);
}

void TestSessionFolders::previousReleaseReadsStoreWithFolders()
{
    // The previous release reads its own keys and passes over the others: every member it reads
    // is the one it wrote itself (so it reads the same sessions, titles, pins, trash and
    // counters), and the two new ones hold strings, a value its store takes without complaint.
    QFETCH(QString, golden);
    QFETCH(QStringList, added);
    const auto previous = members(readFile(QString::fromLatin1(GOLDEN_PREVIOUS)));
    auto withFolders = members(readFile(golden));
    for (const QString &key : added) {
        QVERIFY2(withFolders.at(key.toStdString()).is_string(), qPrintable(key));
        withFolders.erase(key.toStdString());
    }
    // ordered_json compares members in sequence, so the old ones must also have kept their order.
    QVERIFY(withFolders == previous);

    // The same reader with the folder keys passed over shows the previous release's drawer.
    openGolden(qPrintable(golden));
    // remove() takes the bare name, so the prefix is cut off: "qm.pref.folders" becomes "folders".
    for (const QString &key : added)
        env->prefs->remove(key.mid(qsizetype(qstrlen(PreferenceStore::kKeyPrefix))));
    startConversation();
    QCOMPARE(rows(model()), (QStringList { "Draw a fox*", "Soups", "Plan the trip" }));
    runTask(conversation->loadSession(QStringLiteral("1767225800000")));
    QCOMPARE(conversation->messageList().size(), 2);
    QCOMPARE(conversation->messageList().at(1).extra.size(), 1);
}

QTEST_GUILESS_MAIN(TestSessionFolders)
#include "tst_session_folders.moc"
