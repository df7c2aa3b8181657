// The preference store: file format byte for byte, reads from memory, off-thread atomic writes,
// coalescing, an interrupted write, an unreadable file set aside, batches written whole, stray
// temporary files removed, failed writes retried and reported once with their cause, changes
// that wait for the next write.
#include "storage/lazy_string.h"
#include "storage/preference_store.h"
#include "storage/stored_text.h"
#include "run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

// Breaks or mends the disk under a folder; false when it could not.
using DiskStep = std::function<bool(const QString &folder)>;
Q_DECLARE_METATYPE(DiskStep)
// What another program does to the store's file while it is open.
using FileChange = std::function<void(const QString &path)>;
Q_DECLARE_METATYPE(FileChange)
// Something done to a store after a change that waits for the next write.
using StoreChange = std::function<void(PreferenceStore &)>;
Q_DECLARE_METATYPE(StoreChange)

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// What tells one version of a file from another: a rewrite renames a new file over it.
struct FileStamp
{
    qint64 inode = -1;
    qint64 size = -1;
    qint64 mtimeNs = -1;
    bool operator==(const FileStamp &o) const
    {
        return inode == o.inode && size == o.size && mtimeNs == o.mtimeNs;
    }
};
FileStamp stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return { qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec };
}
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A store with one value large enough to stay in the file ("doc", 5000 times `fill`) and a short
// one ("note").
QByteArray fileWithDocument(char fill, int length = 5000)
{
    return "{\"qm.pref.doc\":\"" + QByteArray(length, fill) + "\",\"qm.pref.note\":\"short\"}";
}
// Another program writing the file in place: same file, new bytes (truncated first when
// `truncate`), its modification time put back as it was when `keepTime`.
void rewriteInPlace(const QString &path, const QByteArray &bytes, bool truncate, bool keepTime)
{
    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
    QFile f(path);
    QVERIFY(f.open(truncate ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    if (keepTime) {
        const struct timespec times[2] = { before.st_atim, before.st_mtim };
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
    } else {
        // The clock may not have moved on since the file was read: a newer time all the same.
        struct timespec later[2] = { before.st_atim, before.st_mtim };
        later[1].tv_sec += 1;
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), later, 0) == 0);
    }
    struct stat after {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino);
}
// Open descriptors of this process on files that have been deleted or replaced under `folder`.
int openRemovedFilesUnder(const QString &folder)
{
    int n = 0;
    const QFileInfoList fds = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files);
    for (const QFileInfo &fd : fds) {
        const QString target = fd.symLinkTarget();
        if (target.startsWith(folder) && target.endsWith(QLatin1String(" (deleted)")))
            ++n;
    }
    return n;
}
} // namespace

class TestPreferenceStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backgroundRead_data();
    void backgroundRead();
    void fileFormat_data();
    void fileFormat();
    void readsServedFromMemoryAndTyped();
    void stringListContains_data();
    void stringListContains();
    void missingFileIsEmpty();
    void keepsMembersWithoutPrefix();
    void lazyStringWrittenAsString();
    void newestStateReachesDisk();
    void writeIsOffTheCallingThread();
    void destructorFlushes();
    void failedWriteKeepsPreviousFile();
    void unreadableFileSetAside_data();
    void unreadableFileSetAside();
    void setAsideNeverOverwrites();
    void batchWrittenWhole_data();
    void batchWrittenWhole();
    void batchAppliesInOrder();
    void strayTemporaryFiles_data();
    void strayTemporaryFiles();
    void failedWriteRetried_data();
    void failedWriteRetried();
    void flushRetriesAtOnce();
    void readFileWrittenBackAsTheWriterWritesIt_data();
    void readFileWrittenBackAsTheWriterWritesIt();
    void storedStringReadOnAnotherThread();
    void loadInBackground();
    void injectedWriteFaults_data();
    void injectedWriteFaults();
    void changeWaitsForNextWrite_data();
    void changeWaitsForNextWrite();
    void largeValueReadFromFile_data();
    void largeValueReadFromFile();
    void writeAfterInPlaceChange_data();
    void writeAfterInPlaceChange();
    void largeValueReadAfterOwnWrites();
    void largeValueDecoded_data();
    void largeValueDecoded();
};

void TestPreferenceStore::fileFormat_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("file");

    QTest::addRow("string") << "name" << QVariant(QStringLiteral("v")) << QByteArray("{\"qm.pref.name\":\"v\"}");
    QTest::addRow("string escapes, non-ASCII as itself")
        << "t" << QVariant(QStringLiteral("a\"b\\c\nd é 😀"))
        << QByteArray("{\"qm.pref.t\":\"a\\\"b\\\\c\\nd é 😀\"}");
    QTest::addRow("string list") << "all_sessions" << QVariant(QStringList { "1", "2" })
                                 << QByteArray("{\"qm.pref.all_sessions\":[\"1\",\"2\"]}");
    QTest::addRow("empty list") << "l" << QVariant(QStringList {}) << QByteArray("{\"qm.pref.l\":[]}");
    QTest::addRow("integer") << "launch_count" << QVariant(qint64(42))
                             << QByteArray("{\"qm.pref.launch_count\":42}");
    QTest::addRow("negative integer") << "n" << QVariant(qint64(-7)) << QByteArray("{\"qm.pref.n\":-7}");
    QTest::addRow("boolean") << "has_reviewed" << QVariant(true)
                             << QByteArray("{\"qm.pref.has_reviewed\":true}");
}

void TestPreferenceStore::fileFormat()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    {
        PreferenceStore store(path);
        switch (value.typeId()) {
        case QMetaType::QString: store.setString(key, value.toString()); break;
        case QMetaType::QStringList: store.setStringList(key, value.toStringList()); break;
        case QMetaType::LongLong: store.setInt(key, value.toLongLong()); break;
        case QMetaType::Bool: store.setBool(key, value.toBool()); break;
        default: QFAIL("unexpected type");
        }
        store.flush();
        QCOMPARE(readAll(path), file);
    }
    // Read back by a new store (a new run).
    PreferenceStore again(path);
    switch (value.typeId()) {
    case QMetaType::QString: QCOMPARE(again.getString(key), value.toString()); break;
    case QMetaType::QStringList: QCOMPARE(again.getStringList(key), value.toStringList()); break;
    case QMetaType::LongLong: QCOMPARE(again.getInt(key), value.toLongLong()); break;
    case QMetaType::Bool: QCOMPARE(again.getBool(key), value.toBool()); break;
    }
}

void TestPreferenceStore::readsServedFromMemoryAndTyped()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    writeAll(path, "{\"qm.pref.s\":\"x\",\"qm.pref.i\":3,\"qm.pref.b\":false,\"qm.pref.l\":[\"a\"]}");
    PreferenceStore store(path);
    QCOMPARE(store.getString(QStringLiteral("s")), QStringLiteral("x"));
    // Read once: a change of the file behind the store's back is not seen.
    writeAll(path, "{\"qm.pref.s\":\"changed\"}");
    QCOMPARE(store.getString(QStringLiteral("s")), QStringLiteral("x"));
    // A read of the wrong kind gives nothing.
    QCOMPARE(store.getInt(QStringLiteral("s")), std::nullopt);
    QCOMPARE(store.getString(QStringLiteral("i")), std::nullopt);
    QCOMPARE(store.getBool(QStringLiteral("b")), false);
    QCOMPARE(store.getStringList(QStringLiteral("l")), QStringList { "a" });
    // Writes are visible at once, before the disk has them.
    store.setString(QStringLiteral("s"), QStringLiteral("y"));
    QCOMPARE(store.getString(QStringLiteral("s")), QStringLiteral("y"));
    store.remove(QStringLiteral("s"));
    QVERIFY(!store.containsKey(QStringLiteral("s")));
    QCOMPARE(store.getString(QStringLiteral("s")), std::nullopt);
    store.flush();
    QCOMPARE(readAll(path), QByteArray("{\"qm.pref.b\":false,\"qm.pref.i\":3,\"qm.pref.l\":[\"a\"]}"));
}

void TestPreferenceStore::stringListContains_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("contains");
    QTest::addRow("first of the list") << "l" << "1700000000000" << true;
    QTest::addRow("last of the list") << "l" << "é2" << true;
    QTest::addRow("not in the list") << "l" << "17" << false;
    QTest::addRow("a prefix is not a member") << "l" << "170000000000" << false;
    QTest::addRow("empty value") << "l" << "" << false;
    QTest::addRow("non-string members skipped") << "mixed" << "3" << false;
    QTest::addRow("a string, not a list") << "s" << "x" << false;
    QTest::addRow("a string made on demand") << "lazy" << "x" << false;
    QTest::addRow("no such key") << "none" << "x" << false;
}

void TestPreferenceStore::stringListContains()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, contains);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    writeAll(path, "{\"qm.pref.l\":[\"1700000000000\",\"x\",\"\u00e92\"],\"qm.pref.mixed\":[3,null,\"y\"],"
                   "\"qm.pref.s\":\"x\"}");
    PreferenceStore store(path);
    store.setLazyString(QStringLiteral("lazy"), std::make_shared<const LazyString>([] { return std::string("x"); }));
    QCOMPARE(store.stringListContains(key, value), contains);
    // The same answer as reading the whole list.
    QCOMPARE(store.getStringList(key).value_or(QStringList {}).contains(value), contains);
}

void TestPreferenceStore::missingFileIsEmpty()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/shared_preferences.json"));
    PreferenceStore store(path);
    QCOMPARE(store.getString(QStringLiteral("x")), std::nullopt);
    QVERIFY(store.setAsidePath().isEmpty());
    QVERIFY(store.loadProblem().isEmpty());
    store.flush(); // nothing written: returns at once
    QVERIFY(!QFile::exists(path));
    store.setBool(QStringLiteral("x"), true); // creates the folder
    store.flush();
    QCOMPARE(readAll(path), QByteArray("{\"qm.pref.x\":true}"));
}

void TestPreferenceStore::keepsMembersWithoutPrefix()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    writeAll(path, "{\"other\":{\"a\":1},\"qm.pref.k\":\"v\"}");
    PreferenceStore store(path);
    QCOMPARE(store.getString(QStringLiteral("other")), std::nullopt);
    store.setInt(QStringLiteral("n"), 1);
    store.flush();
    QCOMPARE(readAll(path), QByteArray("{\"other\":{\"a\":1},\"qm.pref.k\":\"v\",\"qm.pref.n\":1}"));
}

void TestPreferenceStore::lazyStringWrittenAsString()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    PreferenceStore store(path);
    std::atomic<int> made = 0;
    store.setLazyString(QStringLiteral("session_1"), std::make_shared<const LazyString>([&made] {
                            ++made;
                            return std::string("{\"messages\":[],\"title\":\"Ünï\"}");
                        }));
    QCOMPARE(store.getString(QStringLiteral("session_1")), QStringLiteral("{\"messages\":[],\"title\":\"Ünï\"}"));
    store.flush();
    QCOMPARE(made.load(), 1); // made once, shared by the read and the writer
    QCOMPARE(readAll(path),
             QByteArray("{\"qm.pref.session_1\":\"{\\\"messages\\\":[],\\\"title\\\":\\\"Ünï\\\"}\"}"));
}

void TestPreferenceStore::newestStateReachesDisk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    PreferenceStore store(path);
    for (int i = 0; i < 500; ++i)
        store.setInt(QStringLiteral("counter"), i);
    store.flush();
    QCOMPARE(readAll(path), QByteArray("{\"qm.pref.counter\":499}"));
    QVERIFY(store.lastWriteError().isEmpty());
    // No temporary files are left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "shared_preferences.json" });
}

void TestPreferenceStore::writeIsOffTheCallingThread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    PreferenceStore store(path);
    Qt::HANDLE writerThread = nullptr;
    std::atomic<bool> release = false;
    store.setLazyString(QStringLiteral("slow"), std::make_shared<const LazyString>([&] {
                            writerThread = QThread::currentThreadId();
                            while (!release)
                                QThread::msleep(1);
                            return std::string("done");
                        }));
    // The setter returned while the writer is still busy making the text.
    QTRY_VERIFY(writerThread != nullptr);
    QVERIFY(writerThread != QThread::currentThreadId());
    QVERIFY(!QFile::exists(path));
    release = true;
    store.flush();
    QCOMPARE(readAll(path), QByteArray("{\"qm.pref.slow\":\"done\"}"));
}

void TestPreferenceStore::destructorFlushes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    {
        PreferenceStore store(path);
        store.setString(QStringLiteral("a"), QString(100000, QLatin1Char('x')));
        store.setString(QStringLiteral("b"), QStringLiteral("last"));
    }
    const auto doc = nlohmann::json::parse(readAll(path).toStdString());
    QCOMPARE(doc["qm.pref.b"].get<std::string>(), std::string("last"));
    QCOMPARE(doc["qm.pref.a"].get<std::string>().size(), size_t(100000));
}

void TestPreferenceStore::failedWriteKeepsPreviousFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    const QByteArray previous = "{\"qm.pref.k\":\"previous\"}";
    writeAll(path, previous);
    PreferenceStore store(path);
    QSignalSpy failed(&store, &PreferenceStore::writeFailed);

    // A file size limit makes the write fail part way, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    store.setString(QStringLiteral("k"), QString(20000, QLatin1Char('n')));
    store.flush();
    setrlimit(RLIMIT_FSIZE, &old);

    QVERIFY(!store.lastWriteError().isEmpty());
    QVERIFY(failed.wait(2000));
    QCOMPARE(readAll(path), previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "shared_preferences.json" });
    // The memory copy is not rolled back, and the next write brings the newest state to disk.
    store.setBool(QStringLiteral("later"), true);
    store.flush();
    QVERIFY(store.lastWriteError().isEmpty());
    const auto doc = nlohmann::json::parse(readAll(path).toStdString());
    QCOMPARE(doc["qm.pref.k"].get<std::string>().size(), size_t(20000));
    QCOMPARE(doc["qm.pref.later"].get<bool>(), true);
}

void TestPreferenceStore::unreadableFileSetAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("not JSON") << QByteArray("{\"qm.pref.a\":\"x\"");
    QTest::addRow("empty file") << QByteArray();
    QTest::addRow("an array, not an object") << QByteArray("[\"qm.pref.a\"]");
    QTest::addRow("invalid UTF-8") << QByteArray("{\"qm.pref.a\":\"\xff\xfe\"}");
    // Strings are checked without being decoded: each of these must still be refused.
    QTest::addRow("overlong UTF-8") << QByteArray("{\"qm.pref.a\":\"\xc0\x80\"}");
    QTest::addRow("UTF-8 surrogate") << QByteArray("{\"qm.pref.a\":\"\xed\xa0\x80\"}");
    QTest::addRow("UTF-8 cut short") << QByteArray("{\"qm.pref.a\":\"\xe2\x82\"}");
    QTest::addRow("raw control character") << QByteArray("{\"qm.pref.a\":\"a\nb\"}");
    QTest::addRow("unknown escape") << QByteArray("{\"qm.pref.a\":\"\\x41\"}");
    QTest::addRow("short unicode escape") << QByteArray("{\"qm.pref.a\":\"\\u12\"}");
    QTest::addRow("lone low surrogate") << QByteArray("{\"qm.pref.a\":\"\\udc00\"}");
    QTest::addRow("high surrogate alone") << QByteArray("{\"qm.pref.a\":\"\\ud83dx\"}");
    QTest::addRow("unterminated string") << QByteArray("{\"qm.pref.a\":\"abc}");
    QTest::addRow("missing comma") << QByteArray("{\"qm.pref.a\":\"x\" \"qm.pref.b\":\"y\"}");
    QTest::addRow("trailing text") << QByteArray("{\"qm.pref.a\":\"x\"} x");
    QTest::addRow("bad list") << QByteArray("{\"qm.pref.a\":\"x\",\"qm.pref.l\":[\"1\",]}");
    QTest::addRow("bad literal") << QByteArray("{\"qm.pref.a\":\"x\",\"qm.pref.b\":tru}");
    QTest::addRow("bad foreign member") << QByteArray("{\"other\":{\"k\" 1},\"qm.pref.a\":\"x\"}");
}

void TestPreferenceStore::unreadableFileSetAside()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    writeAll(path, bytes);
    PreferenceStore store(path);
    store.ensureLoaded();
    const QString aside = store.setAsidePath();
    QVERIFY(aside.startsWith(path + QStringLiteral(".corrupt-")));
    QCOMPARE(readAll(aside), bytes);
    QVERIFY(store.loadProblem().contains(aside));
    QCOMPARE(store.getString(QStringLiteral("a")), std::nullopt);
    store.setString(QStringLiteral("a"), QStringLiteral("new"));
    store.flush();
    QCOMPARE(readAll(path), QByteArray("{\"qm.pref.a\":\"new\"}"));
    QCOMPARE(readAll(aside), bytes);
}

void TestPreferenceStore::setAsideNeverOverwrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    QStringList asides;
    for (int i = 0; i < 3; ++i) {
        const QByteArray bad = "broken " + QByteArray::number(i);
        writeAll(path, bad);
        PreferenceStore store(path);
        store.ensureLoaded();
        QVERIFY(!store.setAsidePath().isEmpty());
        QVERIFY(!asides.contains(store.setAsidePath()));
        asides.append(store.setAsidePath());
    }
    for (int i = 0; i < 3; ++i)
        QCOMPARE(readAll(asides.at(i)), "broken " + QByteArray::number(i));
}

namespace {
// A lazy value whose text the writer makes only when the test opens the gate; `entered` tells
// that the writer has taken its snapshot and is making it.
struct Gate
{
    std::atomic<bool> entered = false;
    std::atomic<bool> open = false;
    std::shared_ptr<const LazyString> value(const char *text)
    {
        return std::make_shared<const LazyString>([this, text] {
            entered = true;
            while (!open)
                QThread::msleep(1);
            return std::string(text);
        });
    }
};
} // namespace

void TestPreferenceStore::batchWrittenWhole_data()
{
    QTest::addColumn<bool>("asBatch");
    QTest::addColumn<QByteArray>("firstFile");
    // The fault: the writer snapshots between two separate sets and writes the document without
    // the list that names it.
    QTest::addRow("separate sets") << false << QByteArray("{\"qm.pref.session_1\":\"doc\"}");
    QTest::addRow("one batch") << true
                               << QByteArray("{\"qm.pref.all_sessions\":[\"1\"],\"qm.pref.session_1\":\"doc\"}");
}

void TestPreferenceStore::batchWrittenWhole()
{
    QFETCH(bool, asBatch);
    QFETCH(QByteArray, firstFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    PreferenceStore store(path);
    Gate document;
    Gate later;
    if (asBatch) {
        PreferenceStore::Batch batch;
        batch.setLazyString(QStringLiteral("session_1"), document.value("doc"))
            .setStringList(QStringLiteral("all_sessions"), { QStringLiteral("1") });
        store.apply(std::move(batch));
    } else {
        store.setLazyString(QStringLiteral("session_1"), document.value("doc"));
    }
    QTRY_VERIFY(document.entered); // the first snapshot is taken
    if (!asBatch)
        store.setStringList(QStringLiteral("all_sessions"), { QStringLiteral("1") });
    // Hold the writer in its next round, so the first round's file can be read.
    store.setLazyString(QStringLiteral("z"), later.value("later"));
    document.open = true;
    QTRY_VERIFY(later.entered);
    QCOMPARE(readAll(path), firstFile);
    later.open = true;
    store.flush();
    QCOMPARE(readAll(path),
             QByteArray("{\"qm.pref.all_sessions\":[\"1\"],\"qm.pref.session_1\":\"doc\",\"qm.pref.z\":\"later\"}"));
}

void TestPreferenceStore::batchAppliesInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    writeAll(path, "{\"qm.pref.gone\":1,\"qm.pref.kept\":true}");
    PreferenceStore store(path);
    PreferenceStore::Batch batch;
    batch.setString(QStringLiteral("s"), QStringLiteral("first"))
        .setString(QStringLiteral("s"), QStringLiteral("second"))
        .remove(QStringLiteral("gone"))
        .setInt(QStringLiteral("n"), 3)
        .remove(QStringLiteral("never-set"))
        .setBool(QStringLiteral("b"), false)
        .setStringList(QStringLiteral("l"), { QStringLiteral("x") });
    store.apply(std::move(batch));
    // In memory at once, before the disk has it.
    QCOMPARE(store.getString(QStringLiteral("s")), QStringLiteral("second"));
    QVERIFY(!store.containsKey(QStringLiteral("gone")));
    store.apply(PreferenceStore::Batch {}); // an empty batch changes nothing
    store.flush();
    QCOMPARE(readAll(path),
             QByteArray("{\"qm.pref.b\":false,\"qm.pref.kept\":true,\"qm.pref.l\":[\"x\"],\"qm.pref.n\":3,\"qm.pref.s\":\"second\"}"));
}

void TestPreferenceStore::strayTemporaryFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // file, folder or link
    QTest::addColumn<bool>("removed");

    QTest::addRow("temporary name, letters") << "shared_preferences.json.AbCdEf" << "file" << true;
    QTest::addRow("temporary name, digits") << "shared_preferences.json.a1B2c3" << "file" << true;
    QTest::addRow("suffix of five") << "shared_preferences.json.AbCdE" << "file" << false;
    QTest::addRow("suffix of seven") << "shared_preferences.json.AbCdEfG" << "file" << false;
    QTest::addRow("punctuation in the suffix") << "shared_preferences.json.Ab-dEf" << "file" << false;
    QTest::addRow("no dot") << "shared_preferences.jsonAbCdEf" << "file" << false;
    QTest::addRow("line break after the suffix") << "shared_preferences.json.AbCdEf\n" << "file" << false;
    QTest::addRow("set-aside file") << "shared_preferences.json.corrupt-20261217-073000" << "file" << false;
    QTest::addRow("set-aside file, numbered") << "shared_preferences.json.corrupt-20261217-073000-1" << "file" << false;
    QTest::addRow("another file's temporary name") << "other.json.AbCdEf" << "file" << false;
    QTest::addRow("longer name around ours") << "old_shared_preferences.json.AbCdEf" << "file" << false;
    QTest::addRow("unrelated file") << "notes.txt" << "file" << false;
    QTest::addRow("a folder with a temporary name") << "shared_preferences.json.AbCdEf" << "folder" << false;
    QTest::addRow("a link with a temporary name") << "shared_preferences.json.AbCdEf" << "link" << false;
}

void TestPreferenceStore::strayTemporaryFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    for (const bool storeExists : { true, false }) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
        const QByteArray stored = "{\"qm.pref.k\":\"v\"}";
        if (storeExists)
            writeAll(path, stored);
        const QString target = dir.filePath(QStringLiteral("target"));
        writeAll(target, "kept");
        const QString candidate = dir.filePath(name);
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(candidate));
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, candidate));
        else
            writeAll(candidate, stored);

        PreferenceStore store(path);
        store.ensureLoaded();
        QCOMPARE(QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(), !removed);
        QCOMPARE(readAll(target), QByteArray("kept"));
        QCOMPARE(store.getString(QStringLiteral("k")),
                 storeExists ? std::optional<QString>(QStringLiteral("v")) : std::nullopt);
        QVERIFY(store.setAsidePath().isEmpty());
    }
}

void TestPreferenceStore::failedWriteRetried_data()
{
    // Each row breaks the disk for the store's file and mends it again.
    using Step = DiskStep;
    QTest::addColumn<Step>("breakDisk");
    QTest::addColumn<Step>("mendDisk");
    QTest::addColumn<bool>("needsUnprivileged");

    QTest::addRow("read-only folder")
        << Step([](const QString &folder) { return ::chmod(QFile::encodeName(folder).constData(), 0500) == 0; })
        << Step([](const QString &folder) { return ::chmod(QFile::encodeName(folder).constData(), 0700) == 0; })
        << true;
    // Works as root too: the folder's path is taken by a file.
    QTest::addRow("folder path taken by a file")
        << Step([](const QString &folder) {
               QDir(folder).removeRecursively();
               QFile blocker(folder);
               return blocker.open(QIODevice::WriteOnly);
           })
        << Step([](const QString &folder) { return QFile::remove(folder); }) << false;
    // As a full disk: the write stops part way.
    QTest::addRow("file size limit")
        << Step([](const QString &) {
               std::signal(SIGXFSZ, SIG_IGN);
               rlimit small {};
               getrlimit(RLIMIT_FSIZE, &small);
               small.rlim_cur = 4096;
               return setrlimit(RLIMIT_FSIZE, &small) == 0;
           })
        << Step([](const QString &) {
               rlimit limit {};
               getrlimit(RLIMIT_FSIZE, &limit);
               limit.rlim_cur = limit.rlim_max;
               return setrlimit(RLIMIT_FSIZE, &limit) == 0;
           })
        << false;
}

void TestPreferenceStore::failedWriteRetried()
{
    QFETCH(DiskStep, breakDisk);
    QFETCH(DiskStep, mendDisk);
    QFETCH(bool, needsUnprivileged);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/shared_preferences.json");
    PreferenceStore store(path);
    store.setRetryDelays(std::chrono::milliseconds(20), std::chrono::milliseconds(80));
    QSignalSpy failed(&store, &PreferenceStore::writeFailed);
    QSignalSpy recovered(&store, &PreferenceStore::writeRecovered);

    QVERIFY(breakDisk(folder));
    auto mend = qScopeGuard([&] { mendDisk(folder); });
    if (needsUnprivileged) {
        QFile probe(folder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("this user may write to a read-only folder (root): the other rows make the write fail");
        }
    }
    store.setString(QStringLiteral("big"), QString(20000, QLatin1Char('b')));
    QVERIFY(failed.wait(5000));
    QVERIFY(!failed.first().first().toString().isEmpty());
    QCOMPARE(store.lastWriteError(), failed.first().first().toString());
    // Newer writes join the retries; the retries go on, and none of them reports again.
    for (int i = 0; i < 20; ++i)
        store.setInt(QStringLiteral("counter"), i);
    QTest::qWait(400);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(recovered.size(), 0);
    QVERIFY(!store.lastWriteError().isEmpty());
    QCOMPARE(store.getInt(QStringLiteral("counter")), 19); // nothing lost in memory

    // Mended: the store gets there by itself, with nothing written or flushed meanwhile.
    mend.dismiss();
    QVERIFY(mendDisk(folder));
    QVERIFY(recovered.wait(5000));
    QCOMPARE(failed.size(), 1);
    QVERIFY(store.lastWriteError().isEmpty());
    const auto doc = nlohmann::json::parse(readAll(path).toStdString());
    QCOMPARE(doc["qm.pref.big"].get<std::string>().size(), size_t(20000));
    QCOMPARE(doc["qm.pref.counter"].get<int>(), 19);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList { "shared_preferences.json" });

    // A later streak reports again.
    QVERIFY(breakDisk(folder));
    auto mendAgain = qScopeGuard([&] { mendDisk(folder); });
    store.setString(QStringLiteral("big"), QString(30000, QLatin1Char('c')));
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.size(), 2);
}

void TestPreferenceStore::flushRetriesAtOnce()
{
    // With an hour between retries, flush() and the destructor still try at once, not after it.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString path = folder + QStringLiteral("/shared_preferences.json");
    writeAll(folder, "a file where the folder should be");
    QElapsedTimer timer;
    timer.start();
    {
        PreferenceStore store(path);
        store.setRetryDelays(std::chrono::hours(1), std::chrono::hours(1));
        store.setBool(QStringLiteral("a"), true);
        store.flush();
        QVERIFY(!store.lastWriteError().isEmpty());
        QVERIFY(QFile::remove(folder));
        store.setBool(QStringLiteral("b"), true);
        store.flush();
        QVERIFY(store.lastWriteError().isEmpty());
        QCOMPARE(readAll(path), QByteArray("{\"qm.pref.a\":true,\"qm.pref.b\":true}"));

        writeAll(dir.filePath(QStringLiteral("blocked")), "x");
        PreferenceStore failing(dir.filePath(QStringLiteral("blocked/shared_preferences.json")));
        failing.setRetryDelays(std::chrono::hours(1), std::chrono::hours(1));
        failing.setBool(QStringLiteral("c"), true);
        failing.flush();
        QVERIFY(!failing.lastWriteError().isEmpty());
        failing.setBool(QStringLiteral("d"), true);
    } // both destroyed: the failing one gives up after one more try
    QVERIFY2(timer.elapsed() < 30000, "flush() or the destructor waited out the retry pause");
}

// A file read at start keeps its strings as they are in the text; written back, the file must be
// what the writer makes of the values, whoever wrote it first (escapes, spacing, a mark).
void TestPreferenceStore::readFileWrittenBackAsTheWriterWritesIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text"); // qm.pref.a as read
    QTest::addColumn<QByteArray>("written");

    QTest::addRow("plain") << QByteArray("{\"qm.pref.a\":\"x y\"}") << QStringLiteral("x y")
                           << QByteArray("{\"qm.pref.a\":\"x y\",\"qm.pref.z\":1}");
    QTest::addRow("the writer's escapes")
        << QByteArray("{\"qm.pref.a\":\"q\\\"b\\\\n\\n\\t\\b\\f\\r\\u001f\\u0000\x7f\"}")
        << QString::fromUtf8("q\"b\\n\n\t\b\f\r\x1f") + QChar(0) + QChar(0x7f)
        << QByteArray("{\"qm.pref.a\":\"q\\\"b\\\\n\\n\\t\\b\\f\\r\\u001f\\u0000\x7f\",\"qm.pref.z\":1}");
    QTest::addRow("non-ASCII as itself") << QByteArray("{\"qm.pref.a\":\"é 😀\"}") << QStringLiteral("é 😀")
                                         << QByteArray("{\"qm.pref.a\":\"é 😀\",\"qm.pref.z\":1}");
    QTest::addRow("escaped slash") << QByteArray("{\"qm.pref.a\":\"a\\/b\"}") << QStringLiteral("a/b")
                                   << QByteArray("{\"qm.pref.a\":\"a/b\",\"qm.pref.z\":1}");
    QTest::addRow("ASCII-escaped letters") << QByteArray("{\"qm.pref.a\":\"\\u00e9\\u0041\"}") << QStringLiteral("éA")
                                           << QByteArray("{\"qm.pref.a\":\"éA\",\"qm.pref.z\":1}");
    QTest::addRow("escaped short forms") << QByteArray("{\"qm.pref.a\":\"\\u000a\"}") << QStringLiteral("\n")
                                         << QByteArray("{\"qm.pref.a\":\"\\n\",\"qm.pref.z\":1}");
    QTest::addRow("upper-case hex") << QByteArray("{\"qm.pref.a\":\"\\u001F\"}") << QStringLiteral("\x1f")
                                    << QByteArray("{\"qm.pref.a\":\"\\u001f\",\"qm.pref.z\":1}");
    QTest::addRow("surrogate pair") << QByteArray("{\"qm.pref.a\":\"\\ud83d\\ude00\"}") << QStringLiteral("😀")
                                    << QByteArray("{\"qm.pref.a\":\"😀\",\"qm.pref.z\":1}");
    QTest::addRow("spacing and a byte-order mark")
        << QByteArray("\xef\xbb\xbf {\n \"qm.pref.a\" : \"x\" ,\r\n\t\"qm.pref.l\" : [ \"1\" , \"2\" ] }\n")
        << QStringLiteral("x") << QByteArray("{\"qm.pref.a\":\"x\",\"qm.pref.l\":[\"1\",\"2\"],\"qm.pref.z\":1}");
    QTest::addRow("other values and foreign members")
        << QByteArray("{\"other\":{\"k\":[1,\"\\u00e9]}\"]},\"qm.pref.n\":-7,\"qm.pref.a\":\"x\",\"qm.pref.b\":true}")
        << QStringLiteral("x")
        << QByteArray("{\"other\":{\"k\":[1,\"é]}\"]},\"qm.pref.a\":\"x\",\"qm.pref.b\":true,\"qm.pref.n\":-7,\"qm.pref.z\":1}");
    QTest::addRow("a key given twice: the last one") << QByteArray("{\"qm.pref.a\":\"old\",\"qm.pref.a\":\"new\"}")
                                                     << QStringLiteral("new")
                                                     << QByteArray("{\"qm.pref.a\":\"new\",\"qm.pref.z\":1}");
}

void TestPreferenceStore::readFileWrittenBackAsTheWriterWritesIt()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    writeAll(path, file);
    PreferenceStore store(path);
    QCOMPARE(store.getString(QStringLiteral("a")), text);
    QCOMPARE(store.getInt(QStringLiteral("a")), std::nullopt);
    QCOMPARE(store.getStringList(QStringLiteral("a")), std::nullopt);
    QVERIFY(store.setAsidePath().isEmpty());
    store.setInt(QStringLiteral("z"), 1);
    store.flush();
    QCOMPARE(readAll(path), written);
    // The written file reads back the same.
    PreferenceStore again(path);
    QCOMPARE(again.getString(QStringLiteral("a")), text);
}

void TestPreferenceStore::storedStringReadOnAnotherThread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    writeAll(path, QByteArray("{\"qm.pref.doc\":\"{\\\"title\\\":\\\"Zürich\\\"}\"}"));
    PreferenceStore store(path);
    std::optional<StoredText> taken = store.getStoredText(QStringLiteral("doc"));
    QVERIFY(taken);
    store.setString(QStringLiteral("doc"), QStringLiteral("replaced"));
    std::string seen;
    std::thread reader([&] { seen = taken->text(); });
    reader.join();
    QCOMPARE(QString::fromStdString(seen), QStringLiteral("{\"title\":\"Zürich\"}"));
    QCOMPARE(store.getString(QStringLiteral("doc")), QStringLiteral("replaced"));
}

void TestPreferenceStore::loadInBackground()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    QByteArray file("{\"qm.pref.big\":\"");
    file += QByteArray(4 * 1024 * 1024, 'A');
    file += "\",\"qm.pref.n\":3}";
    writeAll(path, file);
    PreferenceStore store(path);
    store.loadInBackground();
    store.loadInBackground(); // a second call changes nothing
    // Reads and writes wait for the worker's read: nothing read is lost or overwritten.
    store.setInt(QStringLiteral("m"), 4);
    QCOMPARE(store.getInt(QStringLiteral("n")), 3);
    QCOMPARE(store.getString(QStringLiteral("big"))->size(), 4 * 1024 * 1024);
    store.flush();
    // Keys are written in order: big, m, n.
    const QByteArray expected = QByteArray("{\"qm.pref.big\":\"") + QByteArray(4 * 1024 * 1024, 'A') + "\",\"qm.pref.m\":4,\"qm.pref.n\":3}";
    QCOMPARE(readAll(path), expected);
}

void TestPreferenceStore::injectedWriteFaults_data()
{
    QTest::addColumn<QList<int>>("faults"); // the error of each attempt until one succeeds
    QTest::addRow("no space") << QList<int> { ENOSPC };
    QTest::addRow("read-only file system") << QList<int> { EROFS };
    QTest::addRow("permission denied") << QList<int> { EACCES };
    QTest::addRow("no space, then read-only, then permission denied") << QList<int> { ENOSPC, EROFS, EACCES };
}

void TestPreferenceStore::injectedWriteFaults()
{
    QFETCH(QList<int>, faults);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    const QByteArray previous = "{\"qm.pref.k\":\"previous\"}";
    writeAll(path, previous);
    PreferenceStore store(path);
    store.setRetryDelays(std::chrono::milliseconds(10), std::chrono::milliseconds(20));
    std::mutex mutex;
    QList<int> left = faults;
    int attempts = 0;
    store.setWriteFault([&] {
        std::lock_guard lock(mutex);
        ++attempts;
        return left.isEmpty() ? 0 : left.takeFirst();
    });
    QSignalSpy failed(&store, &PreferenceStore::writeFailed);
    QSignalSpy recovered(&store, &PreferenceStore::writeRecovered);

    store.setString(QStringLiteral("k"), QStringLiteral("new"));
    QVERIFY(failed.wait(5000));
    // The cause travels as the system's error number; its text is the system's, never empty.
    QCOMPARE(failed.first().at(1).toInt(), faults.first());
    QCOMPARE(failed.first().at(0).toString(), QString::fromLocal8Bit(std::strerror(faults.first())));
    QVERIFY(recovered.wait(5000));
    QCOMPARE(failed.size(), 1); // once per streak, whatever the later causes
    QCOMPARE(recovered.size(), 1);
    {
        std::lock_guard lock(mutex);
        QCOMPARE(attempts, faults.size() + 1);
    }
    QCOMPARE(store.lastWriteErrorCode(), 0);
    QVERIFY(store.lastWriteError().isEmpty());
    QCOMPARE(readAll(path), QByteArray("{\"qm.pref.k\":\"new\"}"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "shared_preferences.json" });
}

void TestPreferenceStore::changeWaitsForNextWrite_data()
{
    // What the user's change is, done after the waiting one.
    QTest::addColumn<StoreChange>("change");
    QTest::addColumn<QByteArray>("file");
    QTest::addRow("a later write takes it along")
        << StoreChange([](PreferenceStore &s) { s.setString(QStringLiteral("t"), QStringLiteral("x")); })
        << QByteArray("{\"qm.pref.count\":8,\"qm.pref.doc\":\"d\",\"qm.pref.t\":\"x\"}");
    QTest::addRow("flush (quit) writes it")
        << StoreChange([](PreferenceStore &s) { s.flush(); })
        << QByteArray("{\"qm.pref.count\":8,\"qm.pref.doc\":\"d\"}");
    QTest::addRow("a removal takes it along")
        << StoreChange([](PreferenceStore &s) { s.remove(QStringLiteral("doc")); })
        << QByteArray("{\"qm.pref.count\":8}");
}

void TestPreferenceStore::changeWaitsForNextWrite()
{
    QFETCH(StoreChange, change);
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    const QByteArray before = "{\"qm.pref.count\":7,\"qm.pref.doc\":\"d\"}";
    writeAll(path, before);
    const FileStamp stamp = stampOf(path);
    {
        PreferenceStore store(path);
        PreferenceStore::Batch batch;
        batch.setInt(QStringLiteral("count"), 8);
        store.applyWithNextWrite(std::move(batch));
        QCOMPARE(store.getInt(QStringLiteral("count")), 8); // reads see it at once
        QVERIFY(store.hasChangesWaitingForWrite());
        QTest::qWait(100); // a writer would have started by now
        QVERIFY(stampOf(path) == stamp);
        QCOMPARE(readAll(path), before);
        change(store);
        store.flush();
        QVERIFY(!store.hasChangesWaitingForWrite());
        QCOMPARE(readAll(path), file);
    }
    // Nothing more to write at the end.
    QCOMPARE(readAll(path), file);
}

void TestPreferenceStore::largeValueReadFromFile_data()
{
    QTest::addColumn<FileChange>("change");
    QTest::addColumn<QByteArray>("expectedDoc"); // the value read after the change
    QTest::addColumn<bool>("stale");             // a value taken before the change cannot be read

    const FileChange nothing = [](const QString &) { };
    QTest::addRow("file unchanged") << nothing << QByteArray(5000, 'a') << false;
    QTest::addRow("changed in place, other size") << FileChange([](const QString &path) {
        rewriteInPlace(path, fileWithDocument('c', 6000), true, false);
    }) << QByteArray(6000, 'c') << true;
    QTest::addRow("changed in place, same size, other bytes in the value") << FileChange([](const QString &path) {
        rewriteInPlace(path, fileWithDocument('b'), false, false);
    }) << QByteArray(5000, 'b') << true;
    QTest::addRow("changed in place, same size and time, other bytes") << FileChange([](const QString &path) {
        rewriteInPlace(path, fileWithDocument('b'), false, true);
    }) << QByteArray(5000, 'b') << true;
    // The version read stays open: the store reads on as it read it, and its next write puts
    // the file back, as it always has.
    QTest::addRow("deleted") << FileChange([](const QString &path) { QVERIFY(QFile::remove(path)); })
                             << QByteArray(5000, 'a') << false;
    QTest::addRow("replaced by another file") << FileChange([](const QString &path) {
        writeAll(path + QStringLiteral(".other"), fileWithDocument('b'));
        QVERIFY(::rename(QFile::encodeName(path + QStringLiteral(".other")).constData(),
                         QFile::encodeName(path).constData()) == 0);
    }) << QByteArray(5000, 'a') << false;
}

void TestPreferenceStore::largeValueReadFromFile()
{
    QFETCH(FileChange, change);
    QFETCH(QByteArray, expectedDoc);
    QFETCH(bool, stale);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    writeAll(path, fileWithDocument('a'));
    PreferenceStore store(path);
    store.ensureLoaded();
    const std::optional<StoredText> taken = store.getStoredText(QStringLiteral("doc"));
    QVERIFY(taken);
    change(path);
    if (QTest::currentTestFailed())
        return;

    // A value taken before: read as it was, or known to be unreadable (never another's bytes).
    std::string takenText;
    std::thread reader([&] { takenText = taken->text(); });
    reader.join();
    QCOMPARE(taken->readFailed(), stale);
    QCOMPARE(QByteArray::fromStdString(takenText), stale ? QByteArray() : QByteArray(5000, 'a'));

    QCOMPARE(store.getString(QStringLiteral("doc")), QString::fromLatin1(expectedDoc));
    QCOMPARE(store.getString(QStringLiteral("note")), QStringLiteral("short"));
    const std::optional<StoredText> again = store.getStoredText(QStringLiteral("doc"));
    QVERIFY(again);
    QCOMPARE(QByteArray::fromStdString(again->text()), expectedDoc);
    QVERIFY(!again->readFailed());

    // The next write holds the value read, copied from the right version of the file.
    store.setInt(QStringLiteral("z"), 1);
    store.flush();
    QCOMPARE(readAll(path), "{\"qm.pref.doc\":\"" + expectedDoc + "\",\"qm.pref.note\":\"short\",\"qm.pref.z\":1}");
}

void TestPreferenceStore::writeAfterInPlaceChange_data()
{
    QTest::addColumn<bool>("keepTime");
    QTest::addRow("time moved on") << false;
    QTest::addRow("same size and time") << true;
}

// A write that finds the value it would copy changed leaves the other program's file alone, reads
// it again and writes what it then holds.
void TestPreferenceStore::writeAfterInPlaceChange()
{
    QFETCH(bool, keepTime);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    writeAll(path, fileWithDocument('a'));
    PreferenceStore store(path);
    store.ensureLoaded();
    rewriteInPlace(path, fileWithDocument('b'), false, keepTime);
    store.setInt(QStringLiteral("z"), 1);
    store.flush();
    const QByteArray expected = "{\"qm.pref.doc\":\"" + QByteArray(5000, 'b') + "\",\"qm.pref.note\":\"short\",\"qm.pref.z\":1}";
    QTRY_COMPARE(readAll(path), expected);
    QCOMPARE(store.getString(QStringLiteral("doc")), QString(5000, u'b'));
    QVERIFY(store.lastWriteError().isEmpty());
}

// Each atomic write renames a new file over the old one; the values are read from wherever their
// bytes now are, the versions no longer needed are closed, and a value taken before the writes
// still reads as it was.
void TestPreferenceStore::largeValueReadAfterOwnWrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    writeAll(path, fileWithDocument('a'));
    PreferenceStore store(path);
    const std::optional<StoredText> taken = store.getStoredText(QStringLiteral("doc"));
    QVERIFY(taken);
    const QString second(6000, u'ü');
    store.setString(QStringLiteral("b_doc"), second); // written before "doc": shifts its offset
    store.flush();
    QTest::qWait(0);
    store.setLazyString(QStringLiteral("c_doc"), std::make_shared<const LazyString>([] {
                            return std::string(7000, 'l');
                        }));
    store.flush();
    QTest::qWait(0);
    store.remove(QStringLiteral("b_doc"));
    store.setString(QStringLiteral("a_first"), QString(4500, u'f'));
    store.flush();
    QTest::qWait(0);
    store.setInt(QStringLiteral("n"), 3);
    store.flush();
    QTest::qWait(0);

    QCOMPARE(store.getString(QStringLiteral("doc")), QString(5000, u'a'));
    QCOMPARE(store.getString(QStringLiteral("c_doc")), QString(7000, u'l'));
    QCOMPARE(store.getString(QStringLiteral("a_first")), QString(4500, u'f'));
    QCOMPARE(store.getString(QStringLiteral("b_doc")), std::nullopt);
    QCOMPARE(store.getString(QStringLiteral("note")), QStringLiteral("short"));
    QCOMPARE(QByteArray::fromStdString(taken->text()), QByteArray(5000, 'a'));
    QVERIFY(!taken->readFailed());
    const QByteArray expected = "{\"qm.pref.a_first\":\"" + QByteArray(4500, 'f') + "\",\"qm.pref.c_doc\":\""
        + QByteArray(7000, 'l') + "\",\"qm.pref.doc\":\"" + QByteArray(5000, 'a')
        + "\",\"qm.pref.n\":3,\"qm.pref.note\":\"short\"}";
    QCOMPARE(readAll(path), expected);
    // Only the version the value taken above was read from is still open.
    QCOMPARE(openRemovedFilesUnder(dir.path()), 1);
    // A later program reads it the same.
    PreferenceStore again(path);
    QCOMPARE(again.getString(QStringLiteral("c_doc")), QString(7000, u'l'));
}

void TestPreferenceStore::largeValueDecoded_data()
{
    // A literal as it stands in the file (without its quotes) and the text it holds; each is
    // padded past the size from which values stay in the file.
    QTest::addColumn<QByteArray>("literal");
    QTest::addColumn<QString>("text");
    QTest::addRow("no escapes") << QByteArray("plain") << QStringLiteral("plain");
    QTest::addRow("a document inside") << QByteArray("{\\\"title\\\":\\\"T\\\"}")
                                       << QStringLiteral("{\"title\":\"T\"}");
    QTest::addRow("short escapes") << QByteArray("a\\\\b\\nc\\td\\re\\bf\\fg")
                                   << QStringLiteral("a\\b\nc\td\re\bf\fg");
    QTest::addRow("control character") << QByteArray("x\\u0001y\\u001fz") << QStringLiteral("x") + QChar(0x01) + QStringLiteral("y") + QChar(0x1f) + QStringLiteral("z");
    QTest::addRow("non-ASCII as it is") << QByteArray("Zürich 😀") << QStringLiteral("Zürich 😀");
    QTest::addRow("escape at the very end") << QByteArray("end\\\"") << QStringLiteral("end\"");
    // Not as the writer writes them: read (and written back) all the same.
    QTest::addRow("escaped slash") << QByteArray("a\\/b") << QStringLiteral("a/b");
    QTest::addRow("ASCII escaped") << QByteArray("\\u0041\\u00fc\\ud83d\\ude00") << QStringLiteral("Aü😀");
}

void TestPreferenceStore::largeValueDecoded()
{
    QFETCH(QByteArray, literal);
    QFETCH(QString, text);
    const QByteArray padding(5000, '.');
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    const QByteArray file = "{\"qm.pref.doc\":\"" + literal + padding + "\"}";
    writeAll(path, file);
    PreferenceStore store(path);
    QCOMPARE(store.getString(QStringLiteral("doc")), text + QString::fromLatin1(padding));
    const std::optional<StoredText> taken = store.getStoredText(QStringLiteral("doc"));
    QVERIFY(taken);
    QCOMPARE(QString::fromStdString(taken->text()), text + QString::fromLatin1(padding));
    // Written back as it stands when the writer writes it that way, else as the writer would.
    store.setInt(QStringLiteral("z"), 1);
    store.flush();
    const std::string written = nlohmann::json((text + QString::fromLatin1(padding)).toStdString()).dump();
    QCOMPARE(readAll(path), "{\"qm.pref.doc\":" + QByteArray::fromStdString(written) + ",\"qm.pref.z\":1}");
}

void TestPreferenceStore::backgroundRead_data()
{
    // The file as the start finds it, and what a reader must get once the background read is done.
    QTest::addColumn<QByteArray>("file"); // empty: no file
    QTest::addColumn<QString>("expected"); // the value under "name", "" when none
    QTest::addColumn<bool>("setAside");
    // What reads before the background read has ended (held) do.
    QTest::addColumn<bool>("readEarly");
    QTest::addRow("store") << QByteArray(R"({"qm.pref.name":"Ada"})") << "Ada" << false << false;
    QTest::addRow("no file") << QByteArray() << "" << false << false;
    QTest::addRow("unreadable") << QByteArray("{not json") << "" << true << false;
    QTest::addRow("read before the worker") << QByteArray(R"({"qm.pref.name":"Ada"})") << "Ada" << false << true;
}

// A start reads the file on a worker: nothing waits for it until a value is read, loaded() says
// once when it is there (also for a missing or unreadable file), whenLoaded() waits without
// blocking, and a read that comes first reads the file itself, counted as a blocking read.
void TestPreferenceStore::backgroundRead()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QFETCH(bool, setAside);
    QFETCH(bool, readEarly);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    if (!file.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    PreferenceStore store(path);
    QSignalSpy loaded(&store, &PreferenceStore::loaded);
    QVERIFY(!store.isLoadingInBackground());
    store.holdBackgroundLoad();
    store.loadInBackground();
    QVERIFY(store.isLoadingInBackground());
    QVERIFY(!store.isLoaded());
    QCoreApplication::processEvents();
    QVERIFY(!store.isLoaded());
    QCOMPARE(loaded.size(), 0);
    if (readEarly) {
        // The UI thread needs a value before the worker has read: it reads the file itself.
        QCOMPARE(store.getString(QStringLiteral("name")).value_or(QString()), expected);
        QVERIFY(store.isLoaded());
        QCOMPARE(store.blockingReads(), 1);
    } else {
        store.releaseBackgroundLoad();
        runTask(store.whenLoaded());
        QVERIFY(store.isLoaded());
        QCOMPARE(store.blockingReads(), 0);
        QCOMPARE(store.getString(QStringLiteral("name")).value_or(QString()), expected);
    }
    QVERIFY(!store.isLoadingInBackground());
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(!store.setAsidePath().isEmpty(), setAside);
    // Said once: a later read or wait says nothing more.
    runTask(store.whenLoaded());
    store.loadInBackground();
    QCoreApplication::processEvents();
    QCOMPARE(loaded.size(), 1);
}

QTEST_GUILESS_MAIN(TestPreferenceStore)
#include "tst_preference_store.moc"
