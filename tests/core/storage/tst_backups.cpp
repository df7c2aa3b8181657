// Backups: the daily copy (once a day, the newest seven kept), snapshots before clearing and
// their own roll, restoring a copy (snapshot first, store replaced, foreign members too), and
// counting a copy's conversations without loading it.
#include "run_task.h"
#include "storage/backups.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
// A file that cannot be opened reads as empty bytes, the same as an empty file, so a caller that
// checks for absent text also needs a check for text that must be present.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folder first, because a test may plant a copy before any backup has been made.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A copy as an earlier run would have left it, `daysAgo` days back.
QString oldCopy(const Backups &backups, int daysAgo, const QString &kind)
{
    // With `daysAgo` 0 the stamp is the present moment, which stands for a copy made earlier
    // today. The stamp has fixed-width fields from year down to millisecond, so names of one kind
    // sort in time order.
    const QDateTime when = QDateTime::currentDateTime().addDays(-daysAgo);
    const QString path = backups.folder() + QStringLiteral("/shared_preferences-")
        + when.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QLatin1Char('-') + kind + QStringLiteral(".json");
    // A complete store with no conversations: enough to be a well-formed copy, and different from
    // what a test saves itself.
    writeFile(path, QByteArray("{\"qm.pref.all_sessions\":[]}"));
    return path;
}

int countOf(const Backups &backups, const QString &kind)
{
    int n = 0;
    for (const auto &entry : backups.list())
        n += entry.kind == kind ? 1 : 0;
    return n;
}

// Stores one user message under a fixed title and does not flush. Tests that need the session in
// the file flush afterwards.
void saveSession(const QString &id)
{
    runTask(ChatStorage::saveSession(id, { ChatMessage::user(QStringLiteral("hi ") + id) }, QStringLiteral("T")));
}
} // namespace

// Each test builds its own TestEnv or temporary folder, so no copies carry over from one test or
// data row to the next. The `_data` slots supply the rows for the slot of the same name.
class TestBackups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dailyRolling_data();
    void dailyRolling();
    void nothingToCopyBeforeFirstSave();
    void copiesLeaveThePlaintextKeyOut_data();
    void copiesLeaveThePlaintextKeyOut();
    void snapshotHoldsUnflushedState();
    void snapshotBeforeClear();
    void snapshotsRollApartFromDailies();
    void otherFilesInTheFolderAreLeftAlone();
    void restoreReplacesTheStore();
    void restoreRefusesBrokenCopy_data();
    void restoreRefusesBrokenCopy();
    void countConversations_data();
    void countConversations();
};

// `kept` is the older copies plus today's one, capped at seven. Three before and one made today
// give 4; ten before and a new one give 11, of which the four oldest go.
void TestBackups::dailyRolling_data()
{
    QTest::addColumn<int>("olderDailies");  // copies from 1, 2, ... days ago
    QTest::addColumn<bool>("todayExists");
    QTest::addColumn<bool>("copies");       // a new copy is made
    QTest::addColumn<int>("kept");
    QTest::addRow("first ever") << 0 << false << true << 1;
    QTest::addRow("six before") << 6 << false << true << 7;
    QTest::addRow("seven before: the oldest goes") << 7 << false << true << 7;
    QTest::addRow("ten before") << 10 << false << true << 7;
    QTest::addRow("made today already") << 3 << true << false << 4;
}

void TestBackups::dailyRolling()
{
    QFETCH(int, olderDailies);
    QFETCH(bool, todayExists);
    QFETCH(bool, copies);
    QFETCH(int, kept);
    TestEnv env;
    saveSession(QStringLiteral("1"));
    // The daily copy is compared with the file's bytes below, so the session has to be on disk
    // first.
    env.prefs->flush();
    const Backups backups(env.prefs.get());
    QStringList old;
    for (int day = 1; day <= olderDailies; ++day)
        old.append(oldCopy(backups, day, QStringLiteral("daily")));
    if (todayExists)
        oldCopy(backups, 0, QStringLiteral("daily"));

    // Not being due is no error: the result is still ok, and an empty path says that no copy was
    // made.
    const Backups::Result result = backups.dailyIfDue();
    QVERIFY(result.ok());
    QCOMPARE(!result.path.isEmpty(), copies);
    QCOMPARE(countOf(backups, QStringLiteral("daily")), kept);
    // The new copy takes one of the seven places, which leaves six for older ones. In the "ten
    // before" row the copies from days 1 to 6 stay and those from days 7 to 10 are gone.
    if (copies) {
        QCOMPARE(readFile(result.path), env.prefsFileBytes());
        // The newest stay: of the older ones, those within the last six days.
        for (int day = 1; day <= olderDailies; ++day)
            QCOMPARE(QFileInfo::exists(old[day - 1]), day <= Backups::kKept - 1);
    }
    // A second call the same day copies nothing more.
    QVERIFY(backups.dailyIfDue().path.isEmpty());
}

void TestBackups::nothingToCopyBeforeFirstSave()
{
    TestEnv env;
    const Backups backups(env.prefs.get());
    // With nothing saved there is nothing to copy. That counts as success with an empty path, so a
    // first clear is not held up by a failed backup.
    const auto result = backups.snapshot(QStringLiteral("clear"));
    QVERIFY(result.ok());
    QVERIFY(result.path.isEmpty());
    QVERIFY(backups.list().isEmpty());
}

void TestBackups::copiesLeaveThePlaintextKeyOut_data()
{
    QTest::addColumn<bool>("daily");
    QTest::addRow("daily copy of the file as the last run left it") << true;
    QTest::addRow("snapshot before a clear") << false;
}

// An earlier installation kept the key in the preference file; a backup must not keep a copy of
// it in the clear after the sign-in has moved it to the keyring.
void TestBackups::copiesLeaveThePlaintextKeyOut()
{
    QFETCH(bool, daily);
    TestEnv env;
    saveSession(QStringLiteral("1"));
    // The store puts its own prefix before the names given here, which is why the setting is
    // looked for as `qm.pref.other_setting` in the copy.
    env.prefs->setString(QStringLiteral("quillmate_api_key"), QStringLiteral("sk-Plain/Key+1"));
    env.prefs->setString(QStringLiteral("other_setting"), QStringLiteral("kept"));
    env.prefs->flush();
    const Backups backups(env.prefs.get());
    const auto result = daily ? backups.dailyIfDue() : backups.snapshot(QStringLiteral("clear"));
    QVERIFY(result.ok());
    // An unreadable copy would come back empty and pass the two checks for absent text. The check
    // for `other_setting` further down shows that a real copy was read.
    const QByteArray copy = readFile(result.path);
    QVERIFY2(!copy.contains("sk-Plain"), copy.constData());
    QVERIFY(!copy.contains("quillmate_api_key"));
    QVERIFY(copy.contains("\"qm.pref.other_setting\":\"kept\""));
    // Taking the key out must leave valid JSON with its session list whole; a copy damaged by the
    // cut would give nullopt here instead of 1.
    QCOMPARE(Backups::countConversations(result.path), std::optional<int>(1));
    // The store itself is the sign-in's to move over.
    QVERIFY(readFile(env.prefsPath()).contains("sk-Plain/Key+1"));
    QCOMPARE(backups.list().size(), 1);
}

void TestBackups::snapshotHoldsUnflushedState()
{
    TestEnv env;
    saveSession(QStringLiteral("1"));
    env.prefs->setString(QStringLiteral("just_now"), QStringLiteral("x")); // not flushed yet
    // Nothing flushes between the change and the snapshot, so the copy has to include what the
    // store so far holds in memory. A plain copy of the file could lack the newest setting.
    const auto result = Backups(env.prefs.get()).snapshot(QStringLiteral("clear"));
    QVERIFY(result.ok());
    QVERIFY(readFile(result.path).contains("\"qm.pref.just_now\":\"x\""));
}

void TestBackups::snapshotBeforeClear()
{
    TestEnv env;
    saveSession(QStringLiteral("1"));
    saveSession(QStringLiteral("2"));
    const QByteArray before = env.prefsFileBytes();
    // No snapshot is asked for here: clearSession takes one itself, of kind "clear", before it
    // removes anything. That order is what makes the copy equal to `before`.
    runTask(ChatStorage::clearSession(QStringLiteral("1")));
    const auto list = Backups(env.prefs.get()).list();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().kind, QStringLiteral("clear"));
    QCOMPARE(readFile(list.first().path), before);
    QCOMPARE(Backups::countConversations(list.first().path), 2);
    // countConversations reads a file, not the store, so the removal must be flushed before the
    // count can drop from 2 to 1.
    env.prefs->flush();
    QCOMPARE(Backups::countConversations(env.prefsPath()), 1);
}

void TestBackups::snapshotsRollApartFromDailies()
{
    TestEnv env;
    saveSession(QStringLiteral("1"));
    const Backups backups(env.prefs.get());
    for (int day = 1; day <= 7; ++day)
        oldCopy(backups, day, QStringLiteral("daily"));
    // Even rounds make "import" copies and odd rounds "clear" ones, five and four. The limit of
    // seven covers both kinds together: rounds 0 and 1 roll off, leaving four and three. A limit
    // for each kind would have kept all nine.
    for (int i = 0; i < 9; ++i)
        QVERIFY(!backups.snapshot(i % 2 ? QStringLiteral("clear") : QStringLiteral("import")).path.isEmpty());
    // Nine snapshots: the newest seven of them stay, and every daily copy too.
    QCOMPARE(countOf(backups, QStringLiteral("daily")), 7);
    QCOMPARE(countOf(backups, QStringLiteral("clear")) + countOf(backups, QStringLiteral("import")), 7);
    // Neighbours may have equal times, since copies made in quick succession can share a stamp;
    // only an older entry before a newer one fails.
    const auto list = backups.list();
    for (qsizetype i = 1; i < list.size(); ++i)
        QVERIFY(list[i - 1].created >= list[i].created); // newest first
}

void TestBackups::otherFilesInTheFolderAreLeftAlone()
{
    TestEnv env;
    saveSession(QStringLiteral("1"));
    const Backups backups(env.prefs.get());
    // The name does not follow the pattern of a copy, so rolling must not delete the file and
    // list() must not count it. Nine snapshots therefore still list as seven.
    const QString mine = backups.folder() + QStringLiteral("/notes.txt");
    writeFile(mine, "mine");
    for (int i = 0; i < 9; ++i)
        backups.snapshot(QStringLiteral("clear"));
    QVERIFY(QFileInfo::exists(mine));
    QCOMPARE(backups.list().size(), 7);
}

void TestBackups::restoreReplacesTheStore()
{
    TestEnv env;
    saveSession(QStringLiteral("1"));
    env.prefs->flush();
    // A member of another program in the file, kept through the restore.
    QByteArray old = env.prefsFileBytes();
    // Position 1 is just after the opening brace. The trailing comma joins the new member to those
    // already there, so the file stays valid JSON.
    old.insert(1, "\"flutter.other\":true,");
    const QString copy = env.dir.filePath(QStringLiteral("copy.json"));
    writeFile(copy, old);

    // These changes come after the copy was written, so the restore has something to undo and
    // `present` differs from `old`.
    saveSession(QStringLiteral("2"));
    env.prefs->setString(QStringLiteral("later"), QStringLiteral("x"));
    const QByteArray present = env.prefsFileBytes();

    const Backups backups(env.prefs.get());
    const auto result = backups.restore(copy);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // The store reads as the copy, in memory and on disk.
    QCOMPARE(runTask(ChatStorage::getAllSessions()), QStringList { QStringLiteral("1") });
    // Names that the copy lacks must disappear from memory too. A restore that merged the copy
    // into the store would leave `later` and `session_2` behind.
    QVERIFY(!env.prefs->containsKey(QStringLiteral("later")));
    QVERIFY(!env.prefs->containsKey(QStringLiteral("session_2")));
    QCOMPARE(env.prefsFileBytes(), old);
    // The state it replaced was kept first.
    const auto list = backups.list();
    // The one entry is the snapshot of the replaced state; `copy.json` itself is not taken for a
    // backup.
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().kind, QStringLiteral("restore"));
    QCOMPARE(readFile(list.first().path), present);
    // Writes after the restore go on from the restored state.
    saveSession(QStringLiteral("3"));
    // Session 2 must not come back with the next save: a list left over in memory would give 1, 2,
    // 3 here.
    QCOMPARE(runTask(ChatStorage::getAllSessions()), (QStringList { QStringLiteral("1"), QStringLiteral("3") }));
    // The save rewrote the store after the restore, and the foreign member is still there in its
    // first place.
    QVERIFY(env.prefsFileBytes().startsWith("{\"flutter.other\":true,"));
}

// The second row breaks off inside the list. The third is valid JSON, but a store has to be an
// object, so it is refused as well.
void TestBackups::restoreRefusesBrokenCopy_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: the file is missing
    QTest::addRow("missing") << QByteArray();
    QTest::addRow("not JSON") << QByteArray("{\"qm.pref.all_sessions\":[");
    QTest::addRow("an array") << QByteArray("[1,2]");
}

void TestBackups::restoreRefusesBrokenCopy()
{
    QFETCH(QByteArray, bytes);
    TestEnv env;
    saveSession(QStringLiteral("1"));
    const QByteArray before = env.prefsFileBytes();
    const QString copy = env.dir.filePath(QStringLiteral("copy.json"));
    if (!bytes.isEmpty())
        writeFile(copy, bytes);
    const Backups backups(env.prefs.get());
    const auto result = backups.restore(copy);
    // A refused copy changes nothing: the error has a text, file and memory stay as they were, and
    // no "restore" snapshot is left to push an older one out of the roll.
    QVERIFY(!result.ok());
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(env.prefsFileBytes(), before);
    QCOMPARE(runTask(ChatStorage::getAllSessions()), QStringList { QStringLiteral("1") });
    QVERIFY(backups.list().isEmpty());
}

void TestBackups::countConversations_data()
{
    QTest::addColumn<QByteArray>("bytes"); // empty: no file
    QTest::addColumn<int>("count");        // -1: nullopt
    QTest::addRow("three") << QByteArray("{\"qm.pref.all_sessions\":[\"1\",\"2\",\"3\"],\"qm.pref.session_1\":\"{}\"}") << 3;
    QTest::addRow("none listed") << QByteArray("{\"qm.pref.all_sessions\":[]}") << 0;
    // A valid store without a session list counts as 0; nullopt is kept for files that cannot be
    // read as a store.
    QTest::addRow("no list") << QByteArray("{\"qm.pref.other\":[\"a\"]}") << 0;
    // Only strings directly in the top-level list count. The list inside `x` is passed over, and
    // of `["7",["8"]]` just the "7" counts, which gives 1.
    QTest::addRow("nested lists do not count")
        << QByteArray("{\"x\":{\"qm.pref.all_sessions\":[\"1\"]},\"qm.pref.all_sessions\":[\"7\",[\"8\"]]}") << 1;
    // One identifier was already complete when the text broke off, yet the result is nullopt and
    // not a partial count of 1.
    QTest::addRow("broken") << QByteArray("{\"qm.pref.all_sessions\":[\"1\"") << -1;
    QTest::addRow("missing file") << QByteArray() << -1;
}

void TestBackups::countConversations()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.json"));
    if (!bytes.isEmpty())
        writeFile(path, bytes);
    // A real count is never negative, so -1 can stand for nullopt without hiding a valid answer.
    QCOMPARE(Backups::countConversations(path).value_or(-1), count);
}

QTEST_GUILESS_MAIN(TestBackups)
#include "tst_backups.moc"
