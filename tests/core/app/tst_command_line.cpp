// The command-line verbs run as the real program in a private data folder: --list-sessions,
// --export in each format, --export-all and --import (round trip, copies, refusals), the bad
// mixes of options, --help, and an --import handed to an open window.
#include "private_folders.h"
#include "exchange/conversation_archive.h"
#include "platform/local_deep_link_source.h"
#include "storage/chat_storage.h"
#include "storage/preference_store.h"
#include "storage/session_folders.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {
// Kept as base64 text, the form ChatMessage::picture() is given; exportMarkdownToFile() decodes it
// to compare with the picture file written.
const QByteArray kPicture = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==";

// One user's private folders, as the program finds them through XDG variables.
struct Profile
{
    // The folder is deleted with the Profile, so each test starts with no store, and two profiles
    // in one test stand for two separate users.
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    Profile()
    {
        usePrivateFolders(root, env);
        // A verb needs no display: a platform that cannot start proves it.
        env.remove(QStringLiteral("DISPLAY"));
        // No platform plugin has this name, so a run that tries to start the window system fails
        // instead of passing by luck on a machine with a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));
    }

    QString storePath() const { return root.filePath(QStringLiteral("data/quillmate/quillmate/shared_preferences.json")); }
    // The socket on which a running window listens; importHandedToOpenWindow() plays that window
    // by listening here itself.
    QString socketName() const { return root.filePath(QStringLiteral("runtime/quillmate-links")); }

    // Stores sessions as the window would, through the real store.
    void seed(const QList<std::tuple<QString, QString, ChatMessages>> &sessions) const
    {
        // ChatStorage takes no store argument and works on the global instance, so a local store
        // is installed for the call. The previous one must be put back before returning, because
        // the local store dies with this function.
        PreferenceStore store(storePath());
        PreferenceStore *previous = PreferenceStore::instance();
        PreferenceStore::setInstance(&store);
        QList<ChatStorage::StoredSession> list;
        for (const auto &[id, title, messages] : sessions)
            list.append({ id, title, messages });
        ChatStorage::addSessions(list);
        // The program runs as another process and sees only the file, so everything must be on
        // disk before the first run.
        store.flush();
        PreferenceStore::setInstance(previous);
    }

    // Makes folders (in order) and puts sessions in them: {session id, folder name}.
    void putInFolders(const QStringList &folders, const QList<std::pair<QString, QString>> &members) const
    {
        PreferenceStore store(storePath());
        // A fixed start, raised by one for each folder, gives the folders distinct and increasing
        // times: the first gets 1767000000001, the second 1767000000002. The result does not
        // depend on the clock.
        qint64 now = 1'767'000'000'000;
        for (const QString &name : folders)
            QVERIFY(SessionFolders::create(&store, name, ++now));
        // Read after all folders are made, because assign() wants a folder's id while the callers
        // give names. A name in members must therefore be one of the folders, since at() needs a
        // valid index.
        const SessionFolders::State state = SessionFolders::read(&store);
        for (const auto &[session, folder] : members)
            QVERIFY(SessionFolders::assign(&store, session, state.folders.at(state.indexOfName(folder)).id));
        store.flush();
    }
    SessionFolders::State folders() const
    {
        // A new store object for each call, so folders that the program added to the file in a run
        // since then are seen.
        PreferenceStore store(storePath());
        return SessionFolders::read(&store);
    }

    // Returns empty bytes when the file cannot be opened. Comparing the raw bytes before and after
    // a run shows whether a verb touched the store at all.
    QByteArray storeBytes() const
    {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    /// The store without the session index, whose entries carry the time each was written.
    QByteArray storeBytesWithoutIndex() const
    {
        // Parsing and writing again also evens out spacing and key order, so two stores compare
        // equal when their contents do.
        QJsonObject object = QJsonDocument::fromJson(storeBytes()).object();
        object.remove(QStringLiteral("qm.pref.sessions_index"));
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    struct Run
    {
        // Stays out of the range the tests expect: 0 for success, 1 for a command that failed and
        // 2 for wrong options.
        int code = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs the built program once with this profile's environment and collects its exit code and
    // both output streams. It blocks without running the test's event loop, so a test that must
    // answer the program meanwhile starts its own process.
    Run run(const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUILLMATE_BIN), arguments);
        if (!process.waitForFinished(30000))
            process.kill();
        // A crash gives no meaningful exit code, so it is reported as -1 and cannot be taken for
        // one of the expected codes.
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                 process.readAllStandardOutput(), process.readAllStandardError() };
    }
};

// Two conversations chosen for their awkward parts. The first has text only, with umlauts, an HTML
// tag and an emoji, to test encoding and escaping; the second has a tab and a line break in its
// title and a picture as its reply.
void seedTwo(const Profile &profile)
{
    profile.seed({ { QStringLiteral("1700000000001"), QStringLiteral("Grüße"),
                     { ChatMessage::user(QStringLiteral("Hallo <b>")), ChatMessage::markdown(QStringLiteral("**Hi** 😀")) } },
                   { QStringLiteral("1700000000002"), QStringLiteral("Picture\tand\nlines"),
                     { ChatMessage::user(QStringLiteral("draw")), ChatMessage::picture(kPicture) } } });
}
} // namespace

// Each test builds its own Profile, seeds it through the storage classes, runs the program and
// then judges exit code, output and files. No state is kept in the class, so the tests can run
// alone or in any order.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listSessions();
    void renamedTitleInEveryOutput_data();
    void renamedTitleInEveryOutput();
    void listSessionsOfEmptyProfile();
    void exportToStandardOutput_data();
    void exportToStandardOutput();
    void exportMarkdownWithPictureNeedsOutput();
    void exportMarkdownToFile();
    void exportUnknownSession();
    void exportAllThenImportElsewhere();
    void importTwiceMakesCopies();
    void importRefusesMalformed();
    void readingLeavesTheStoreFolderAlone();
    void unreadableStoreIsReportedAndKept();
    void badOptions_data();
    void badOptions();
    void helpListsVerbs();
    void printingNeedsNoDisplay_data();
    void printingNeedsNoDisplay();
    void importHandedToOpenWindow();
    void everyVerbNeedsNoDisplay_data();
    void everyVerbNeedsNoDisplay();
    void listSessionsShowsTheFolder();
    void exportAllOfOneFolder_data();
    void exportAllOfOneFolder();
    void importMergesIntoTheFolderOfThatName();
};

void TestCommandLine::listSessions()
{
    Profile profile;
    seedTwo(profile);
    const auto r = profile.run({ QStringLiteral("--list-sessions") });
    QCOMPARE(r.code, 0);
    // One line for each conversation, id and title parted by a tab. The tab and the line break
    // inside the second title each become a space, otherwise that title would break the columns
    // and the lines.
    QCOMPARE(r.out, QByteArray("1700000000001\tGrüße\n1700000000002\tPicture and lines\n"));
    QCOMPARE(r.err, QByteArray());
}

void TestCommandLine::listSessionsOfEmptyProfile()
{
    Profile profile;
    const auto r = profile.run({ QStringLiteral("--list-sessions") });
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QByteArray());
    QVERIFY(!QFileInfo::exists(profile.storePath())); // reading wrote nothing
}

void TestCommandLine::exportToStandardOutput_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("expected");
    // The whole document is compared, so indentation, member order and the final line break are
    // part of what is promised. The user's message has no viewMode, while the markdown reply has
    // one.
    QTest::addRow("json") << "json"
                          << QByteArray("{\n  \"id\": \"1700000000001\",\n  \"title\": \"Grüße\",\n  \"messages\": [\n"
                                        "    {\n      \"role\": \"user\",\n      \"text\": \"Hallo <b>\"\n    },\n"
                                        "    {\n      \"role\": \"bot\",\n      \"text\": \"**Hi** 😀\",\n      \"viewMode\": \"markdown\"\n    }\n  ]\n}\n");
    // The markdown reply goes in as it is, and the user's text keeps its tag unescaped.
    QTest::addRow("md") << "md" << QByteArray("# Grüße\n\n### You\n\nHallo <b>\n\n### Quillmate\n\n**Hi** 😀\n");
    QTest::addRow("html") << "html" << QByteArray(); // checked by its parts below
}

void TestCommandLine::exportToStandardOutput()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, expected);
    Profile profile;
    seedTwo(profile);
    const auto r = profile.run({ QStringLiteral("--export"), QStringLiteral("1700000000001"), QStringLiteral("--format"), format });
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QByteArray());
    // An empty expectation marks the html row, whose page is checked only by a few parts, so its
    // styling can change without breaking the test.
    if (!expected.isEmpty()) {
        QCOMPARE(r.out, expected);
    } else {
        QVERIFY(r.out.startsWith("<!DOCTYPE html>"));
        // The user typed a literal tag, so it must appear escaped, while the reply is markdown and
        // its ** must become real bold markup.
        QVERIFY(r.out.contains("Hallo &lt;b&gt;"));
        QVERIFY(r.out.contains("<b>Hi</b> 😀"));
    }
}

// In markdown a picture is a separate file next to the document, and standard output has no place
// for one. The command must fail with nothing printed and point to --output instead of writing a
// document with a missing picture.
void TestCommandLine::exportMarkdownWithPictureNeedsOutput()
{
    Profile profile;
    seedTwo(profile);
    const auto r = profile.run({ QStringLiteral("--export"), QStringLiteral("1700000000002"), QStringLiteral("--format"), QStringLiteral("md") });
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains("--output"), r.err.constData());
}

void TestCommandLine::exportMarkdownToFile()
{
    Profile profile;
    seedTwo(profile);
    const QString out = profile.root.filePath(QStringLiteral("out/pic.md"));
    // The test makes the target folder; the pic_files folder inside it is left to the program.
    QDir().mkpath(QFileInfo(out).absolutePath());
    const auto r = profile.run({ QStringLiteral("--export"), QStringLiteral("1700000000002"), QStringLiteral("--format"),
                                 QStringLiteral("md"), QStringLiteral("--output"), out });
    QCOMPARE(r.code, 0);
    QFile md(out);
    QVERIFY(md.open(QIODevice::ReadOnly));
    // The picture folder is named after the document, so pic.md gives pic_files, and the link is
    // relative, which lets both be moved together.
    QVERIFY(md.readAll().contains("![Image 1](pic_files/image-1.png)"));
    QFile png(profile.root.filePath(QStringLiteral("out/pic_files/image-1.png")));
    QVERIFY(png.open(QIODevice::ReadOnly));
    // The file must hold the decoded picture, byte for byte, not its base64 text.
    QCOMPARE(png.readAll(), QByteArray::fromBase64(kPicture));
}

void TestCommandLine::exportUnknownSession()
{
    Profile profile;
    seedTwo(profile);
    const auto r = profile.run({ QStringLiteral("--export"), QStringLiteral("42"), QStringLiteral("--format"), QStringLiteral("json") });
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QByteArray());
    // The error must name the id that was asked for, and the empty output above keeps a script
    // from taking the failure for a document.
    QVERIFY2(r.err.contains("42"), r.err.constData());
}

// Exports one profile and imports into an empty one. As no id is taken there, both conversations
// keep their ids, which is why the message must count 0 copies and the two stores can be compared
// directly.
void TestCommandLine::exportAllThenImportElsewhere()
{
    Profile from;
    seedTwo(from);
    const QString archive = from.root.filePath(QStringLiteral("all.json"));
    auto r = from.run({ QStringLiteral("--export-all"), archive });
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains("2 conversation"));

    Profile to;
    r = to.run({ QStringLiteral("--import"), archive });
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Imported 2 conversation(s), 0 of them as copies"), r.out.constData());
    // Same sessions, same documents: the stores are equal, but for when the index was written.
    QCOMPARE(to.storeBytesWithoutIndex(), from.storeBytesWithoutIndex());
    // The comparison above leaves the index out, so a missing index would go unnoticed without
    // this check.
    QVERIFY(to.storeBytes().contains("\"qm.pref.sessions_index\""));
    // The import kept a snapshot of what was there (nothing yet: no file, so no copy).
    QVERIFY(!QDir(to.root.filePath(QStringLiteral("data/quillmate/quillmate/backups"))).exists()
            || QDir(to.root.filePath(QStringLiteral("data/quillmate/quillmate/backups"))).isEmpty());
}

// Importing an archive into the store it came from finds both ids taken. Nothing may be
// overwritten or skipped: the two originals stay and two copies join them.
void TestCommandLine::importTwiceMakesCopies()
{
    Profile profile;
    seedTwo(profile);
    const QString archive = profile.root.filePath(QStringLiteral("all.json"));
    QCOMPARE(profile.run({ QStringLiteral("--export-all"), archive }).code, 0);
    // Taken after the export and right before the import, so it is the exact state that the
    // snapshot has to hold.
    const QByteArray before = profile.storeBytes();
    const auto r = profile.run({ QStringLiteral("--import"), archive });
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("Imported 2 conversation(s), 2 of them as copies"), r.out.constData());
    const auto list = profile.run({ QStringLiteral("--list-sessions") }).out.split('\n');
    QCOMPARE(list.size(), 5); // four lines and the end
    // The originals keep their places and the copies follow, so entry 2 is the copy of the first
    // conversation. Its title directly follows the tab, which shows that nothing was put before or
    // after it.
    QVERIFY(list[0].startsWith("1700000000001\t"));
    QVERIFY(list[2].endsWith("\tGrüße"));
    // The snapshot written first holds the store as it was.
    const QDir backups(profile.root.filePath(QStringLiteral("data/quillmate/quillmate/backups")));
    // A single import ran, so there must be exactly one snapshot; the export before it must not
    // have made one.
    const QStringList copies = backups.entryList({ QStringLiteral("*-import.json") }, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QFile copy(backups.filePath(copies.first()));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), before);
}

void TestCommandLine::importRefusesMalformed()
{
    Profile profile;
    seedTwo(profile);
    const QByteArray before = profile.storeBytes();
    const QString bad = profile.root.filePath(QStringLiteral("bad.json"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text is valid JSON, so the refusal has to come from what its members say and not from a
    // parse error.
    file.write("{\"format\":\"quillmate-archive\",\"version\":9,\"conversations\":[]}");
    // Closing writes out the buffered bytes; without it the program could find an empty file and
    // refuse it for another reason.
    file.close();
    const auto r = profile.run({ QStringLiteral("--import"), bad });
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains("Nothing was changed"), r.err.constData());
    // Equal bytes prove the refusal came before any write, which is what the message claims.
    QCOMPARE(profile.storeBytes(), before);
}

void TestCommandLine::readingLeavesTheStoreFolderAlone()
{
    Profile profile;
    seedTwo(profile);
    // An open window's write in progress: its temporary file must survive a reading verb.
    const QString pending = profile.storePath() + QStringLiteral(".AbC123");
    QFile file(pending);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Cut off in the middle of a key, as a half-written file would be. The name is the store's own
    // path with a suffix, so it lies in the folder that a cleanup of leftovers would look through.
    file.write("{\"qm.pref.all_ses");
    file.close();
    QCOMPARE(profile.run({ QStringLiteral("--list-sessions") }).code, 0);
    QCOMPARE(profile.run({ QStringLiteral("--export-all"), profile.root.filePath(QStringLiteral("a.json")) }).code, 0);
    // Checked after both verbs, so neither the listing nor the export may have removed it.
    QVERIFY(QFileInfo::exists(pending));
}

void TestCommandLine::unreadableStoreIsReportedAndKept()
{
    Profile profile;
    seedTwo(profile);
    QFile file(profile.storePath());
    // WriteOnly truncates, so the seeded store is fully replaced by text that cannot be parsed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{broken");
    file.close();
    const auto r = profile.run({ QStringLiteral("--list-sessions") });
    // A damaged store must not look like an empty one: listSessionsOfEmptyProfile() expects 0 for
    // no store, this test expects 1 and the path of the file.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("cannot be read"), r.err.constData());
    QVERIFY2(r.err.contains(profile.storePath().toUtf8()), r.err.constData());
    // Left where it is for the window to deal with.
    QCOMPARE(profile.storeBytes(), QByteArray("{broken"));
    // A single file means that no renamed or repaired version was set beside the broken store.
    QCOMPARE(QDir(QFileInfo(profile.storePath()).absolutePath()).entryList(QDir::Files).size(), 1);
}

void TestCommandLine::badOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    // No conversation with this id exists in the empty profile, yet the expected error is about
    // the format: options are checked before the store is searched.
    QTest::addRow("export without format") << QStringList { "--export", "1" } << QByteArray("--format md, html or json");
    QTest::addRow("export in pdf") << QStringList { "--export", "1", "--format", "pdf" } << QByteArray("--format md, html or json");
    QTest::addRow("format alone") << QStringList { "--list-sessions", "--format", "md" } << QByteArray("go with --export");
    QTest::addRow("two verbs") << QStringList { "--list-sessions", "--export-all", "x.json" } << QByteArray("cannot be combined");
    // Here the value is missing altogether; in the next row it is present but empty, which is a
    // different error with its own message.
    QTest::addRow("import without file") << QStringList { "--import" } << QByteArray("Missing value after '--import'");
    QTest::addRow("import of empty name") << QStringList { "--import=" } << QByteArray("--import needs a file");
    QTest::addRow("folder with list") << QStringList { "--list-sessions", "--folder", "Work" }
                                      << QByteArray("--folder goes with --export-all");
    QTest::addRow("folder with import") << QStringList { "--import", "a.json", "--folder", "Work" }
                                        << QByteArray("--folder goes with --export-all");
    // A blank name is refused as no name at all, instead of being searched for and reported as an
    // unknown folder.
    QTest::addRow("blank folder") << QStringList { "--export-all", "a.json", "--folder", " " }
                                  << QByteArray("--folder needs a name");
    // The quick-ask window goes with no command: refused before any display is needed.
    QTest::addRow("quick-ask with a verb") << QStringList { "--list-sessions", "--quick-ask" }
                                           << QByteArray("--quick-ask cannot be combined with another command");
    QTest::addRow("quick-ask with a question") << QStringList { "--quick-ask", "--ask", "hi" }
                                               << QByteArray("--quick-ask cannot be combined with another command");
}

void TestCommandLine::badOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    Profile profile;
    const auto r = profile.run(arguments);
    // Code 2 is for a wrong command line, as opposed to 1 for a correct command that could not be
    // carried out. A script can tell the two apart.
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(r.err.contains(message), r.err.constData());
    // Wrong options must be refused before anything is written, so not even an empty store may
    // appear.
    QVERIFY(!QFileInfo::exists(profile.storePath()));
}

void TestCommandLine::helpListsVerbs()
{
    // No display (the profile's platform cannot start): help is read over SSH and in scripts.
    Profile profile;
    const auto r = profile.run({ QStringLiteral("--help") });
    QCOMPARE(r.code, 0);
    // The value names belong to the searched text, so changing <session-id> to another word in the
    // help fails here too.
    for (const char *verb : { "--list-sessions", "--export <session-id>", "--format <format>", "--output <file>",
                              "--export-all <file>", "--folder <name>", "--import <file>" })
        QVERIFY2(r.out.contains(verb), verb);
}

void TestCommandLine::printingNeedsNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("printed");
    QTest::addRow("--help") << QStringList { "--help" } << QByteArray("--list-sessions");
    QTest::addRow("-h") << QStringList { "-h" } << QByteArray("--list-sessions");
    QTest::addRow("--version") << QStringList { "--version" } << QByteArray("quillmate ");
    // The request comes after another option and its value, so looking at the first argument alone
    // would miss it.
    QTest::addRow("-v after a setting") << QStringList { "--theme", "dark", "-v" } << QByteArray("quillmate ");
}

void TestCommandLine::printingNeedsNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, printed);
    Profile profile; // its platform cannot start: a window-system connection would fail the run
    const auto r = profile.run(arguments);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(printed), r.out.constData());
    QVERIFY2(r.out.endsWith('\n'), r.out.constData());
    // Qt names the platform in its error when it cannot start one, so this catches a start attempt
    // even if the exit code were 0.
    QVERIFY2(!r.err.contains("platform"), r.err.constData());
    // Printing help or the version must not create a store for a user who has none.
    QVERIFY(!QFileInfo::exists(profile.storePath()));
}

void TestCommandLine::everyVerbNeedsNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%f" stands for a file in the profile
    QTest::addColumn<QByteArray>("printed");
    // True only for the import row; the reading verbs must leave no snapshot behind.
    QTest::addColumn<bool>("backupTaken");
    QTest::addRow("--help") << QStringList { "--help" } << QByteArray("--ask <TEXT>") << false;
    QTest::addRow("--version") << QStringList { "--version" } << QByteArray("quillmate ") << false;
    QTest::addRow("--list-sessions") << QStringList { "--list-sessions" } << QByteArray("1700000000001\t") << false;
    // The expected text stops before the first umlaut, so it stays plain ASCII.
    QTest::addRow("--export") << QStringList { "--export", "1700000000001", "--format", "json" }
                              << QByteArray("\"title\": \"Gr") << false;
    QTest::addRow("--export-all") << QStringList { "--export-all", "%f" } << QByteArray("Exported 2") << false;
    QTest::addRow("--search") << QStringList { "--search", "hallo" } << QByteArray("1700000000001\t") << false;
    // An import snapshots the store into backups/ first.
    QTest::addRow("--import and its backup") << QStringList { "--import", "%f" } << QByteArray("Imported 2") << true;
}

void TestCommandLine::everyVerbNeedsNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, printed);
    QFETCH(bool, backupTaken);
    Profile profile;
    seedTwo(profile);
    // As over SSH or from cron: no display of any kind and no platform named, so a window-system
    // connection would abort with "could not connect to display".
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
        profile.env.remove(QString::fromLatin1(name));
    const QString file = profile.root.filePath(QStringLiteral("archive.json"));
    // An import needs an archive to read, so one is exported first from the same profile. Both ids
    // are then taken and the import makes copies, which still counts as 2 imported.
    if (arguments.contains(QStringLiteral("--import"))) {
        const Profile::Run exported = profile.run({ QStringLiteral("--export-all"), file });
        QCOMPARE(exported.code, 0);
    }
    // The file's path is known only once the profile exists, so the rows carry a placeholder that
    // is filled in here.
    arguments.replaceInStrings(QStringLiteral("%f"), file);
    const Profile::Run r = profile.run(arguments);
    QVERIFY2(r.code == 0, r.err.constData());
    QVERIFY2(r.out.contains(printed), r.out.constData());
    QVERIFY2(!r.err.contains("display") && !r.err.contains("platform"), r.err.constData());
    const QDir backups(QFileInfo(profile.storePath()).dir().filePath(QStringLiteral("backups")));
    // A folder that does not exist lists as empty, so one comparison serves both the rows with a
    // snapshot and those without.
    QCOMPARE(!backups.entryList({ QStringLiteral("*-import.json") }, QDir::Files).isEmpty(), backupTaken);
}

// The test plays the open window and the program is the second start. The program must pass the
// file's path over the socket, say so and exit with 0, leaving the store to the window.
void TestCommandLine::importHandedToOpenWindow()
{
    Profile profile;
    seedTwo(profile);
    const QByteArray before = profile.storeBytes();
    // A window's end of the single-instance channel.
    LocalDeepLinkSource window(profile.socketName());
    QVERIFY(window.listen());
    // Both spies are set up before the program starts, so no signal can arrive unseen.
    QSignalSpy imports(&window, &DeepLinkSource::importRequested);
    QSignalSpy links(&window, &DeepLinkSource::linkReceived);
    // The space and the umlaut show that the path crosses the socket unchanged, with no splitting
    // or encoding loss.
    const QString archive = profile.root.filePath(QStringLiteral("with space ü.json"));
    // An empty file is enough, because what is checked is the path handed over, not the contents.
    QFile(archive).open(QIODevice::WriteOnly);

    QProcess process;
    process.setProcessEnvironment(profile.env);
    process.start(QStringLiteral(QUILLMATE_BIN), { QStringLiteral("--import"), archive });
    // This wait runs the event loop, which lets the window's end accept the connection and read
    // the message. Profile::run() would block that loop while waiting for the program, so the
    // process is started by hand here.
    QVERIFY(imports.wait(30000));
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(process.readAllStandardOutput().contains("open Quillmate window"));
    QCOMPARE(imports.size(), 1);
    QCOMPARE(imports.first().first().toString(), archive);
    // An import must not also arrive as a link, since both kinds of message share this channel.
    QCOMPARE(links.size(), 0);
    // The window does the import; the command wrote nothing.
    QCOMPARE(profile.storeBytes(), before);
}

void TestCommandLine::renamedTitleInEveryOutput_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%f" stands for a file in the profile
    QTest::addColumn<QByteArray>("expected"); // found in standard output, or in the file
    QTest::addColumn<QByteArray>("oldTitle"); // what a rename must replace there
    // The literal is split before the last e because a hex escape takes all hex digits that
    // follow, and e is one of them. The bytes are the UTF-8 form of the seeded title.
    QTest::newRow("--list-sessions") << QStringList { "--list-sessions" }
                                     << QByteArray("1700000000001\tTrip plans\n") << QByteArray("\tGr\xc3\xbc\xc3\x9f" "e");
    QTest::newRow("--export html: page title") << QStringList { "--export", "1700000000001", "--format", "html" }
                                               << QByteArray("<title>Trip plans</title>") << QByteArray("<title>Gr");
    QTest::newRow("--export json") << QStringList { "--export", "1700000000001", "--format", "json" }
                                   << QByteArray("\"title\": \"Trip plans\"") << QByteArray("\"title\": \"Gr");
    QTest::newRow("--export-all") << QStringList { "--export-all", "%f" }
                                  << QByteArray("\"title\": \"Trip plans\"") << QByteArray("\"title\": \"Gr");
}

// A renamed conversation has two titles in the store. Each row checks that the new one is in the
// output and the old one is not, since finding the new title alone would not exclude a place that
// still shows the old.
void TestCommandLine::renamedTitleInEveryOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, oldTitle);
    Profile profile;
    seedTwo(profile);
    {
        // Renamed as the drawer renames: the document keeps its title, the custom one is beside it.
        PreferenceStore store(profile.storePath());
        // Only the key for the custom title is written, so the stored conversation itself is not
        // touched. The flush that follows puts it on disk for the program to read.
        store.setString(ChatStorage::customTitleKey(QStringLiteral("1700000000001")), QStringLiteral("Trip plans"));
        store.flush();
    }
    const QString file = profile.root.filePath(QStringLiteral("out"));
    arguments.replaceInStrings(QStringLiteral("%f"), file);
    const Profile::Run run = profile.run(arguments);
    QCOMPARE(run.code, 0);
    QByteArray output = run.out;
    // True only for the row whose placeholder was filled in, --export-all. Its document is in the
    // file and standard output has just a summary, so the file is what gets checked.
    if (arguments.contains(file)) {
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        output = written.readAll();
    }
    QVERIFY2(output.contains(expected), output.constData());
    QVERIFY2(!output.contains(oldTitle), output.constData());
    // The stored document keeps its own title: only what is shown changes.
    QVERIFY(profile.storeBytes().contains("Gr\xc3\xbc\xc3\x9f" "e"));
}

void TestCommandLine::listSessionsShowsTheFolder()
{
    Profile profile;
    profile.seed({ { QStringLiteral("1700000000001"), QStringLiteral("One"), {} },
                   { QStringLiteral("1700000000002"), QStringLiteral("Two"), {} },
                   { QStringLiteral("1700000000003"), QStringLiteral("Three"), {} } });
    // The folder is created with a tab in its name, but the member list asks for it with a space.
    // The lookup must find it, and the listing must print the space.
    profile.putInFolders({ QStringLiteral("Work"), QStringLiteral("Käse\tund Brot") },
                         { { QStringLiteral("1700000000001"), QStringLiteral("Käse und Brot") },
                           { QStringLiteral("1700000000003"), QStringLiteral("Work") } });
    const auto r = profile.run({ QStringLiteral("--list-sessions") });
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QByteArray());
    // A name stays on one line and in one column; a conversation in none keeps its two columns.
    QCOMPARE(r.out, QByteArray("1700000000001\tOne\tKäse und Brot\n"
                               "1700000000002\tTwo\n"
                               "1700000000003\tThree\tWork\n"));
}

void TestCommandLine::exportAllOfOneFolder_data()
{
    // An empty folder name means that --folder is left out. The ids and folders lists run in
    // parallel, one entry for each exported conversation.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("folders"); // the "folder" member of each, "-" for none
    QTest::addColumn<QByteArray>("message");
    QTest::addRow("all") << "" << 0 << QStringList { "1700000000001", "1700000000002", "1700000000003" }
                         << QStringList { "Work", "-", "Home" } << QByteArray("3 conversation");
    QTest::addRow("one folder") << "Work" << 0 << QStringList { "1700000000001" } << QStringList { "Work" }
                                << QByteArray("1 conversation");
    QTest::addRow("name trimmed") << " Home " << 0 << QStringList { "1700000000003" } << QStringList { "Home" }
                                  << QByteArray("1 conversation");
    // A folder without conversations is a valid choice: the command succeeds and writes an archive
    // with an empty list. Only an unknown name is an error.
    QTest::addRow("empty folder") << "Empty" << 0 << QStringList {} << QStringList {} << QByteArray("0 conversation");
    // The folder is called Work, so a difference in case alone is enough for a refusal.
    QTest::addRow("names are exact") << "work" << 1 << QStringList {} << QStringList {} << QByteArray("no folder is named work");
    QTest::addRow("unknown") << "Nope" << 1 << QStringList {} << QStringList {} << QByteArray("no folder is named Nope");
}

void TestCommandLine::exportAllOfOneFolder()
{
    QFETCH(QString, folder);
    QFETCH(int, code);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, folders);
    QFETCH(QByteArray, message);
    Profile profile;
    profile.seed({ { QStringLiteral("1700000000001"), QStringLiteral("One"), { ChatMessage::user(QStringLiteral("a")) } },
                   { QStringLiteral("1700000000002"), QStringLiteral("Two"), {} },
                   { QStringLiteral("1700000000003"), QStringLiteral("Three"), {} } });
    profile.putInFolders({ QStringLiteral("Work"), QStringLiteral("Home"), QStringLiteral("Empty") },
                         { { QStringLiteral("1700000000001"), QStringLiteral("Work") },
                           { QStringLiteral("1700000000003"), QStringLiteral("Home") } });
    const QString archive = profile.root.filePath(QStringLiteral("out.json"));
    QStringList arguments { QStringLiteral("--export-all"), archive };
    if (!folder.isEmpty())
        arguments << QStringLiteral("--folder") << folder;
    const auto r = profile.run(arguments);
    QCOMPARE(r.code, code);
    // The summary goes to standard output and the error to standard error, so each is looked for
    // only in the stream where it belongs.
    QVERIFY2((code == 0 ? r.out : r.err).contains(message), (r.out + r.err).constData());
    if (code != 0) {
        // The name must be checked before the file is opened for writing, otherwise a refused
        // export would leave an empty archive.
        QVERIFY(!QFileInfo::exists(archive));
        return;
    }
    QFile file(archive);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The ordered type keeps the members as they stand in the file. The plain json type sorts them
    // by name, and the check of their order below would then say nothing about the file.
    const auto doc = nlohmann::ordered_json::parse(file.readAll().toStdString());
    QStringList gotIds;
    QStringList gotFolders;
    for (const auto &c : doc.at("conversations")) {
        gotIds.append(QString::fromStdString(c.at("id").get<std::string>()));
        // A conversation in no folder has no such member at all, instead of an empty one; the dash
        // keeps this list in step with the ids.
        gotFolders.append(c.contains("folder") ? QString::fromStdString(c.at("folder").get<std::string>()) : QStringLiteral("-"));
        // The folder comes after the members every reader knows.
        QStringList keys;
        for (auto it = c.begin(); it != c.end(); ++it)
            keys.append(QString::fromStdString(it.key()));
        QCOMPARE(keys.mid(0, 3), (QStringList { "id", "title", "messages" }));
    }
    QCOMPARE(gotIds, ids);
    QCOMPARE(gotFolders, folders);
}

// Folders are matched by name across stores, not by id. The archive brings Home and Work, and the
// target has its own Work: that one is reused and only Home is created.
void TestCommandLine::importMergesIntoTheFolderOfThatName()
{
    Profile from;
    from.seed({ { QStringLiteral("1700000000001"), QStringLiteral("One"), {} },
                { QStringLiteral("1700000000002"), QStringLiteral("Two"), {} },
                { QStringLiteral("1700000000003"), QStringLiteral("Three"), {} } });
    from.putInFolders({ QStringLiteral("Home"), QStringLiteral("Work") },
                      { { QStringLiteral("1700000000001"), QStringLiteral("Work") },
                        { QStringLiteral("1700000000002"), QStringLiteral("Home") } });
    const QString archive = from.root.filePath(QStringLiteral("all.json"));
    QCOMPARE(from.run({ QStringLiteral("--export-all"), archive }).code, 0);

    // The other store has a "Work" already (and one of the ids: that one comes in as a copy).
    Profile to;
    to.seed({ { QStringLiteral("1700000000001"), QStringLiteral("Mine"), {} },
              { QStringLiteral("1700000000009"), QStringLiteral("Nine"), {} } });
    to.putInFolders({ QStringLiteral("Work") }, { { QStringLiteral("1700000000009"), QStringLiteral("Work") } });
    // Noted before the import, so the check afterwards can tell the reused folder from a new one
    // with the same name.
    const QString workId = to.folders().folders.at(0).id;
    const auto r = to.run({ QStringLiteral("--import"), archive });
    QCOMPARE(r.code, 0);
    // The target already has 1700000000001, so only that conversation becomes a copy;
    // 1700000000002 and 1700000000003 keep their ids.
    QVERIFY2(r.out.contains("Imported 3 conversation(s), 1 of them as copies"), r.out.constData());

    const SessionFolders::State state = to.folders();
    QCOMPARE(state.folders.size(), 2);
    QCOMPARE(state.folders.at(0).id, workId);
    // Home comes after the existing folder although it was first in the exporting store: new
    // folders are added at the end.
    QCOMPARE(state.folders.at(1).name, QStringLiteral("Home"));
    const auto lines = to.run({ QStringLiteral("--list-sessions") }).out.split('\n');
    // Two conversations that were there, three imported ones, and the empty piece after the last
    // line break make six.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QByteArray("1700000000001\tMine"));
    QCOMPARE(lines[1], QByteArray("1700000000009\tNine\tWork"));
    // The copy has a new id that the test cannot know, so only its end is compared. It must still
    // be placed in Work, which shows that the folder follows the conversation and not the old id.
    QVERIFY2(lines[2].endsWith("\tOne\tWork") && !lines[2].startsWith("1700000000001"), lines[2].constData());
    QCOMPARE(lines[3], QByteArray("1700000000002\tTwo\tHome"));
    QCOMPARE(lines[4], QByteArray("1700000000003\tThree"));
    // Nine, which was there before, and the copy of One. Mine has the id that was in Work in the
    // other store, but must not be moved there.
    QCOMPARE(state.members(workId).size(), 2);
}

// Runs on a QCoreApplication, so the test itself needs no display either, yet has the event loop
// that the socket and the signal spies depend on.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
