// The preference store: file format byte for byte, reads from memory, off-thread atomic writes,
// coalescing, an interrupted write, an unreadable file set aside.
#include "storage/lazy_string.h"
#include "storage/preference_store.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/resource.h>

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

class TestPreferenceStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileFormat_data();
    void fileFormat();
    void readsServedFromMemoryAndTyped();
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

QTEST_GUILESS_MAIN(TestPreferenceStore)
#include "tst_preference_store.moc"
