// Killing the app at any moment loses nothing it had flushed: a child writes conversations
// through the real store (store_crash_writer) and is killed with SIGKILL at seeded random points;
// the store is then opened as the next start would open it and every flushed message and session
// must be there, no stored session unlisted, no temporary file left.
// QUILLMATE_CRASH_KILLS sets the kills of the main row (default 40); QUILLMATE_CRASH_SEED the seed.
// Run with many kills directly (build/bin/tst_store_crash), not through CTest's 300 s limit.
#include "run_task.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <nlohmann/json.hpp>

namespace {
constexpr const char *kStoreName = "shared_preferences.json";

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// What the child said is on disk, across all its runs on one data folder.
struct Claims
{
    QHash<QString, int> lastMessage; // session -> highest flushed index (-1: stored empty)
    QSet<QString> clearing;          // removal started: either outcome is fine
    QSet<QString> cleared;           // removal flushed: must be gone

    void read(const QByteArray &output)
    {
        for (const QByteArray &raw : output.split('\n')) {
            const QStringList f = QString::fromUtf8(raw).split(QLatin1Char(' '));
            if (f.size() == 2 && f[0] == QLatin1String("session")) {
                lastMessage.insert(f[1], std::max(lastMessage.value(f[1], -1), -1));
            } else if (f.size() == 3 && f[0] == QLatin1String("message")) {
                lastMessage.insert(f[1], std::max(lastMessage.value(f[1], -1), f[2].toInt()));
            } else if (f.size() == 2 && f[0] == QLatin1String("clearing")) {
                lastMessage.remove(f[1]);
                clearing.insert(f[1]);
            } else if (f.size() == 2 && f[0] == QLatin1String("cleared")) {
                cleared.insert(f[1]);
            }
        }
    }
};

struct Tally
{
    int kills = 0;
    int killsAfterAFlush = 0;  // the child got as far as saying something was on disk
    int messagesChecked = 0;
    QSet<QString> lostMessages;      // "<session>/<index>"
    QSet<QString> unlistedSessions;  // flushed, or stored, but not in all_sessions
    int listedWithoutDocument = 0;
    int clearedButPresent = 0;
    int strayFilesSeen = 0;    // before the next start removed them
    int strayFilesLeft = 0;    // after it
};

QString expectedText(const QString &id, int index)
{
    return QStringLiteral("%1/%2 ").arg(id).arg(index) + QString(120, QLatin1Char('x'));
}

int countStrays(const QString &folder)
{
    const QRegularExpression stray(QRegularExpression::anchoredPattern(QStringLiteral("shared_preferences\\.json\\.[A-Za-z0-9]{6}")));
    int n = 0;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        n += stray.match(name).hasMatch() ? 1 : 0;
    return n;
}

// Starts the child on the data folder `dataHome` and kills it `delayUs` after it has reported
// `lines` flushes.
QByteArray runAndKill(const QString &dataHome, quint32 seed, int lines, int delayUs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(STORE_CRASH_WRITER), { QString::number(seed) });
    if (!child.waitForStarted(10000))
        qFatal("the crash writer did not start: %s", qPrintable(child.errorString()));
    QByteArray output;
    while (output.count('\n') < lines && child.state() == QProcess::Running) {
        child.waitForReadyRead(10000);
        output += child.readAllStandardOutput();
    }
    QThread::usleep(ulong(delayUs));
    child.kill(); // SIGKILL
    child.waitForFinished(10000);
    return output + child.readAllStandardOutput();
}

// Opens the store as the next start would and checks the claims against it.
void check(const QString &storePath, const Claims &claims, Tally &tally)
{
    const QString folder = QFileInfo(storePath).absolutePath();
    tally.strayFilesSeen += countStrays(folder);
    PreferenceStore store(storePath);
    PreferenceStore::setInstance(&store);
    store.ensureLoaded();
    tally.strayFilesLeft += countStrays(folder);

    const QStringList listed = runTask(ChatStorage::getAllSessions());
    for (auto it = claims.lastMessage.cbegin(); it != claims.lastMessage.cend(); ++it) {
        if (!listed.contains(it.key()))
            tally.unlistedSessions.insert(it.key());
        const ChatMessages messages = runTask(ChatStorage::loadSession(it.key()));
        for (int i = 0; i <= it.value(); ++i) {
            ++tally.messagesChecked;
            if (i >= messages.size() || messages.at(i).textOrEmpty() != expectedText(it.key(), i))
                tally.lostMessages.insert(it.key() + QLatin1Char('/') + QString::number(i));
        }
    }
    for (const QString &id : listed) {
        if (!store.containsKey(QStringLiteral("session_") + id))
            ++tally.listedWithoutDocument;
    }
    for (const QString &id : claims.cleared) {
        if (listed.contains(id) || store.containsKey(QStringLiteral("session_") + id))
            ++tally.clearedButPresent;
    }
    // A document the list does not name is a conversation the app never shows.
    QFile file(storePath);
    if (file.open(QIODevice::ReadOnly)) {
        const auto doc = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        if (doc.is_object()) {
            const std::string prefix = "qm.pref.session_";
            for (auto it = doc.begin(); it != doc.end(); ++it) {
                if (it.key().rfind(prefix, 0) != 0)
                    continue;
                const QString id = QString::fromStdString(it.key().substr(prefix.size()));
                if (!listed.contains(id))
                    tally.unlistedSessions.insert(id);
            }
        }
    }
    PreferenceStore::setInstance(nullptr);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestStoreCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWriterLosesNothing_data();
    void killedWriterLosesNothing();
};

void TestStoreCrash::killedWriterLosesNothing_data()
{
    const int kills = envInt("QUILLMATE_CRASH_KILLS", 40);
    QTest::addColumn<int>("kills");
    QTest::addColumn<bool>("freshFolderEachKill");
    QTest::addColumn<QByteArray>("corruptFile"); // the store file found at each start, if any
    QTest::addColumn<int>("mostLines");      // kill after 0..mostLines flushes were reported
    QTest::addColumn<int>("longestDelayMs"); // and 0..longestDelayMs later
    // Killed in its first moments: the very first writes of a profile.
    QTest::addRow("new profile") << std::max(10, kills / 4) << true << QByteArray() << 2 << 20;
    // One profile killed again and again while conversations grow and new ones begin.
    QTest::addRow("existing store") << kills << false << QByteArray() << 60 << 100;
    // An unreadable file is set aside once, never overwritten, and new data saved.
    QTest::addRow("corrupt existing file") << std::max(10, kills / 4) << true
                                           << QByteArray("{\"qm.pref.all_sessions\":[\"1\"") << 3 << 30;
}

void TestStoreCrash::killedWriterLosesNothing()
{
    QFETCH(int, kills);
    QFETCH(bool, freshFolderEachKill);
    QFETCH(QByteArray, corruptFile);
    QFETCH(int, mostLines);
    QFETCH(int, longestDelayMs);
    const quint32 seed = quint32(envInt("QUILLMATE_CRASH_SEED", 20261217));
    QRandomGenerator random(seed);

    Tally tally;
    std::unique_ptr<QTemporaryDir> home;
    Claims claims;
    for (int kill = 0; kill < kills; ++kill) {
        if (!home || freshFolderEachKill) {
            home = std::make_unique<QTemporaryDir>();
            claims = Claims {};
        }
        const QString folder = home->filePath(QStringLiteral("quillmate/quillmate"));
        const QString storePath = folder + QLatin1Char('/') + QLatin1String(kStoreName);
        if (!corruptFile.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            QFile f(storePath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(corruptFile);
        }
        const int lines = int(random.bounded(mostLines + 1));
        const QByteArray said = runAndKill(home->path(), random.generate(), lines,
                                           int(random.bounded(longestDelayMs * 1000 + 1)));
        claims.read(said);
        ++tally.kills;
        tally.killsAfterAFlush += said.contains('\n') ? 1 : 0;
        check(storePath, claims, tally);

        if (!corruptFile.isEmpty()) {
            const QStringList asides = QDir(folder).entryList({ QStringLiteral("shared_preferences.json.corrupt-*") },
                                                              QDir::Files);
            QCOMPARE(asides.size(), 1);
            QCOMPARE(readAll(folder + QLatin1Char('/') + asides.first()), corruptFile);
        }
    }
    qInfo("seed %u: kills=%d (after a flush %d) flushed-message checks=%d lost messages=%d unlisted sessions=%d listed without document=%d "
          "cleared but present=%d stray files seen=%d left=%d",
          seed, tally.kills, tally.killsAfterAFlush, tally.messagesChecked, int(tally.lostMessages.size()),
          int(tally.unlistedSessions.size()), tally.listedWithoutDocument,
          tally.clearedButPresent, tally.strayFilesSeen, tally.strayFilesLeft);
    QVERIFY2(tally.killsAfterAFlush > 0, "the child never got as far as a flush: nothing was checked");
    QVERIFY2(tally.lostMessages.isEmpty(), qPrintable(QStringList(tally.lostMessages.values()).join(u' ')));
    QVERIFY2(tally.unlistedSessions.isEmpty(), qPrintable(QStringList(tally.unlistedSessions.values()).join(u' ')));
    QCOMPARE(tally.listedWithoutDocument, 0);
    QCOMPARE(tally.clearedButPresent, 0);
    QCOMPARE(tally.strayFilesLeft, 0);
}

int main(int argc, char **argv)
{
    // A thousand kills take longer than QtTest's five minutes per test function.
    if (qEnvironmentVariableIsSet("QUILLMATE_CRASH_KILLS") && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "7200000");
    QCoreApplication app(argc, argv);
    TestStoreCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_store_crash.moc"
