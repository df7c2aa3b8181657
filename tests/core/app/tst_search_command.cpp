// `quillmate --search TEXT` as a process against a private data folder: what it prints, its
// exit codes, that it needs no display, and that it only ever reads the data.
#include "model/session_document.h"
#include "storage/preference_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The result of one finished start. The code stays -1 when the program hung or crashed, which
// keeps those cases apart from the exit codes 0, 1 and 2 that the tests expect.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// A throwaway home for the program. The environment starts as a copy of the test's own and is then
// bent towards the temporary folder, so a run sees neither the user's sessions nor the user's
// settings. Each test makes its own, and the folder goes away with the object.
class DataFolder
{
public:
    DataFolder()
    {
        env.insert(u"HOME"_qs, root.filePath(u"home"_qs));
        env.insert(u"XDG_DATA_HOME"_qs, root.filePath(u"data"_qs));
        env.insert(u"XDG_CONFIG_HOME"_qs, root.filePath(u"config"_qs));
        env.insert(u"XDG_RUNTIME_DIR"_qs, root.filePath(u"runtime"_qs));
        // A platform that cannot start here: the verb must not need one.
        env.insert(u"QT_QPA_PLATFORM"_qs, u"xcb"_qs);
        // With both variables gone, xcb has no X server to reach even when the tests run on a
        // desktop.
        env.remove(u"DISPLAY"_qs);
        env.remove(u"WAYLAND_DISPLAY"_qs);
        QDir(root.path()).mkpath(u"runtime"_qs);
        // Qt expects the runtime folder to be open to its owner alone and prints a warning
        // otherwise. That warning would land in the error output, which prints() wants empty for a
        // successful search.
        QFile::setPermissions(root.filePath(u"runtime"_qs), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Has to name the very file the program opens under XDG_DATA_HOME. If the two drifted apart,
    // the searches would run against an empty library.
    QString prefsPath() const { return root.filePath(u"data/quillmate/quillmate/shared_preferences.json"_qs); }

    // Stores each session under its own key and the ids, in the order given, in all_sessions.
    // Custom titles have separate keys, so a session keeps its first title in its document beside
    // the new one.
    void write(const QList<std::tuple<QString, QString, ChatMessages>> &sessions, const QHash<QString, QString> &customTitles = {})
    {
        PreferenceStore store(prefsPath());
        QStringList ids;
        for (const auto &[id, title, messages] : sessions) {
            store.setString(u"session_"_qs + id, QString::fromStdString(SessionDocument::toJson(messages, title)));
            ids.append(id);
        }
        for (auto it = customTitles.cbegin(); it != customTitles.cend(); ++it)
            store.setString(u"custom_title_"_qs + it.key(), it.value());
        store.setStringList(u"all_sessions"_qs, ids);
        // The next reader is another process, so the data must be on disk before run() is called.
        store.flush();
    }

    // Blocks until the program ends, for 30 seconds at most. A run that takes longer is killed and
    // comes back with code -1 and no output, so the caller's comparison fails instead of hanging.
    Run run(const QStringList &arguments) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUILLMATE_BIN), arguments);
        Run r;
        if (!p.waitForFinished(30000)) {
            p.kill();
            return r;
        }
        // After a crash exitCode() means nothing, so it is replaced by -1.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

void writeLibrary(DataFolder &data)
{
    // The ids ascend from oldest to newest, the reverse of the expected output. The picture
    // carries "zurich" in plain letters at its end: if pictures were searched, Recipes would turn
    // up for "zürich" too.
    data.write({ { u"1700000000001"_qs, u"Trip to Zürich"_qs,
                   { ChatMessage::user(u"Plan a trip\tto ZURICH"_qs), ChatMessage::bot(u"Zürich is\nlovely"_qs) } },
                 { u"1700000000002"_qs, u"Recipes"_qs,
                   { ChatMessage::user(u"Crème brûlée?"_qs), ChatMessage::picture(QByteArray("zurich").toBase64() + "/zurich") } },
                 { u"1700000000003"_qs, u"Renamed below"_qs, { ChatMessage::user(u"zurich weather"_qs) } } },
               { { u"1700000000003"_qs, u"Weather"_qs } });
}
} // namespace

class TestSearchCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void prints_data();
    void prints();
    void noDataFolderMatchesNothing();
    void unreadableDataIsAnErrorAndLeftAlone();
    void helpDescribesTheVerb();
};

void TestSearchCommand::prints_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("errContains");
    // The message behind the second line has a tab between "trip" and "to", printed as a space.
    // Otherwise it would split the line into four fields instead of id, title and text.
    QTest::addRow("matches, newest first, one line each, custom title")
        << QStringList { u"--search"_qs, u"zürich"_qs } << 0
        << u"1700000000003\tWeather\tzurich weather\n"
           "1700000000001\tTrip to Zürich\tPlan a trip to ZURICH\n"_qs
        << QString();
    QTest::addRow("option=value form, accents ignored") << QStringList { u"--search=CREME"_qs } << 0
                                                         << u"1700000000002\tRecipes\tCrème brûlée?\n"_qs << QString();
    QTest::addRow("title only") << QStringList { u"--search"_qs, u"weather"_qs } << 0
                                << u"1700000000003\tWeather\tzurich weather\n"_qs << QString();
    QTest::addRow("nothing matches: exit 1, no output") << QStringList { u"--search"_qs, u"london"_qs } << 1
                                                        << QString() << QString();
    QTest::addRow("pictures are not searched") << QStringList { u"--search"_qs, u"enVyaWNo"_qs } << 1
                                               << QString() << QString();
    // Code 2 marks a search that could not be made, while 1 means that it ran and found nothing.
    QTest::addRow("blank query is an error") << QStringList { u"--search"_qs, u" "_qs } << 2 << QString()
                                             << u"nothing to search for"_qs;
    QTest::addRow("missing value is an error") << QStringList { u"--search"_qs } << 2 << QString()
                                               << u"Missing value after '--search'"_qs;
}

void TestSearchCommand::prints()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, errContains);
    DataFolder data;
    writeLibrary(data);
    QFile file(data.prefsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    const Run r = data.run(arguments);
    QCOMPARE(r.code, code);
    QCOMPARE(r.out, out);
    // Rows without an expected message demand a silent error output, so even a stray warning fails
    // them.
    if (errContains.isEmpty())
        QCOMPARE(r.err, QString());
    else
        QVERIFY2(r.err.contains(errContains), qPrintable(r.err));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before); // read, never rewritten
}

void TestSearchCommand::noDataFolderMatchesNothing()
{
    DataFolder data;
    // Nothing was written first, so there is no data file at all. That counts as an empty library
    // (code 1), not as an error, and the search must not create the file either.
    const Run r = data.run({ u"--search"_qs, u"anything"_qs });
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QString());
    QVERIFY(!QFile::exists(data.prefsPath()));
}

void TestSearchCommand::unreadableDataIsAnErrorAndLeftAlone()
{
    DataFolder data;
    QDir().mkpath(QFileInfo(data.prefsPath()).path());
    QFile file(data.prefsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The array and the object are never closed, so the file cannot be parsed as JSON.
    file.write("{\"qm.pref.all_sessions\":[");
    file.close();
    const Run r = data.run({ u"--search"_qs, u"x"_qs });
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(u"cannot read"_qs), qPrintable(r.err));
    // A normal start would set the file aside; the search only reads.
    QCOMPARE(QDir(QFileInfo(data.prefsPath()).path()).entryList(QDir::Files), QStringList { u"shared_preferences.json"_qs });
}

void TestSearchCommand::helpDescribesTheVerb()
{
    DataFolder data;
    // The folder is empty, so a search for "x" would end with 1. The 0 shows that --help was
    // answered instead.
    const Run r = data.run({ u"--search"_qs, u"x"_qs, u"--help"_qs });
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains(u"--search <TEXT>"_qs));
    QVERIFY(r.out.contains(u"1 when nothing did"_qs));
}

QTEST_GUILESS_MAIN(TestSearchCommand)
#include "tst_search_command.moc"
