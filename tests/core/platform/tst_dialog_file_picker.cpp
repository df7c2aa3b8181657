// The desktop file picker's filter: the offered extensions in any letter case; what a save
// dialog is asked to show: filters named for people, the suffix, the folder it opens in.
#include "platform/dialog_file_picker.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// No dialog is opened here. The filter text is checked first as a string and then by letting QDir
// match its patterns against a real file. For saving, the test plays the dialog: it records what
// saveRequested asks for and replies through accept(), which completes the pending
// pickSaveLocation(). A temporary home folder keeps the user's own folders out of the result.
class TestDialogFilePicker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filterText();
    void extensionsMatchInAnyCase_data();
    void extensionsMatchInAnyCase();
    void saveRequest_data();
    void saveRequest();
};

void TestDialogFilePicker::filterText()
{
    // Letters turn into a pair of both cases and digits stay as they are, so "mp4" becomes
    // [mM][pP]4.
    QCOMPARE(DialogFilePicker::nameFilters({ QStringLiteral("png"), QStringLiteral("mp4") }),
             QStringList { QStringLiteral("Supported files (*.[pP][nN][gG] *.[mM][pP]4)") });
}

void TestDialogFilePicker::extensionsMatchInAnyCase_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("listed");
    QTest::addRow("lower case") << "photo.png" << true;
    QTest::addRow("upper case") << "photo.PNG" << true;
    QTest::addRow("mixed case") << "clip.Mp4" << true;
    QTest::addRow("other extension") << "notes.doc" << false;
    QTest::addRow("extension inside the name") << "png.txt.bak" << false;
}

void TestDialogFilePicker::extensionsMatchInAnyCase()
{
    QFETCH(QString, file);
    QFETCH(bool, listed);
    QTemporaryDir dir;
    QFile f(dir.filePath(file));
    // The file has to exist, because the folder listing below reads the disk.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The dialog lists a folder with the filter's patterns, case-sensitively as on Linux.
    const QString filter = DialogFilePicker::nameFilters({ QStringLiteral("png"), QStringLiteral("mp4") }).first();
    // Takes what follows the first "(" and drops the closing ")": "Supported files (*.a *.b)"
    // gives "*.a *.b", which the split at spaces turns into two patterns.
    const QString patterns = filter.section(QLatin1Char('('), 1).chopped(1);
    QDir folder(dir.path());
    // Without CaseSensitive QDir would match "photo.PNG" even with a plain *.png, and the
    // upper-case rows would prove nothing.
    folder.setFilter(QDir::Files | QDir::CaseSensitive);
    folder.setNameFilters(patterns.split(QLatin1Char(' ')));
    QCOMPARE(folder.entryList().contains(file), listed);
}

void TestDialogFilePicker::saveRequest_data()
{
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<bool>("documentsFolder"); // the user has a Documents folder
    QTest::addColumn<QString>("savedBefore"); // a file saved through the picker before, "" for none
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("folder"); // under the home folder
    QTest::addRow("html page into Documents") << QStringList { "html" } << true << "" << QStringList { "HTML page (*.html)" }
                                              << "html" << "/Documents";
    QTest::addRow("markdown") << QStringList { "md" } << true << "" << QStringList { "Markdown text (*.md)" } << "md"
                              << "/Documents";
    QTest::addRow("archive") << QStringList { "json" } << true << "" << QStringList { "JSON file (*.json)" } << "json"
                             << "/Documents";
    QTest::addRow("no Documents folder: home") << QStringList { "html" } << false << "" << QStringList { "HTML page (*.html)" }
                                               << "html" << "";
    // Only the folder of the earlier file counts: "/exports/old.html" leads to "/exports", ahead
    // of the existing Documents folder.
    QTest::addRow("last folder used") << QStringList { "html" } << true << "/exports/old.html"
                                      << QStringList { "HTML page (*.html)" } << "html" << "/exports";
}

void TestDialogFilePicker::saveRequest()
{
    QFETCH(QStringList, extensions);
    QFETCH(bool, documentsFolder);
    QFETCH(QString, savedBefore);
    QFETCH(QStringList, filters);
    QFETCH(QString, suffix);
    QFETCH(QString, folder);
    QTemporaryDir home;
    // The variable belongs to the whole process, so the old value is kept and put back before the
    // final comparisons, any of which may leave the function.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME"); // Documents is $HOME/Documents without a user-dirs file
    if (documentsFolder)
        QDir(home.path()).mkpath(QStringLiteral("Documents"));
    // Creates the folder of the earlier file, not the file, so that the remembered folder is
    // really there.
    if (!savedBefore.isEmpty())
        QDir(home.path()).mkpath(QFileInfo(home.path() + savedBefore).path());

    DialogFilePicker picker;
    // One answer for each expected request, in order: the earlier save first when the row has one,
    // then the save under test. The handler takes from the front, so a request too many would find
    // the list empty.
    QStringList answers;
    if (!savedBefore.isEmpty())
        answers.append(home.path() + savedBefore);
    answers.append(home.path() + QStringLiteral("/chosen.") + suffix);
    struct Request
    {
        QString name;
        QStringList filters;
        QString suffix;
        QUrl folder;
    };
    QList<Request> requests;
    connect(&picker, &DialogFilePicker::saveRequested, &picker,
            [&](const QString &name, const QStringList &nameFilters, const QString &defaultSuffix, const QUrl &in) {
                requests.append({ name, nameFilters, defaultSuffix, in });
                const QString answer = answers.takeFirst();
                // Queued so that the answer arrives after the signal has returned, as from a user,
                // and not while the picker is still emitting it. The answer is captured by value
                // because the handler's locals are gone by then.
                QMetaObject::invokeMethod(&picker, [&picker, answer] { picker.accept(QUrl::fromLocalFile(answer).toString()); },
                                          Qt::QueuedConnection);
            });
    // A first, complete save gives the picker a last used folder to remember; it must be the same
    // picker object as below.
    if (!savedBefore.isEmpty())
        QVERIFY(runTask(picker.pickSaveLocation(QStringLiteral("old.html"), extensions)));
    const std::optional<QString> chosen = runTask(picker.pickSaveLocation(QStringLiteral("Trip plans.") + suffix, extensions));
    qputenv("HOME", previousHome);

    // accept() was given a file URL, while the caller gets a plain local path back.
    QCOMPARE(chosen, std::optional<QString>(home.path() + QStringLiteral("/chosen.") + suffix));
    // The last request is the one under test; in the "last folder used" row it is the second.
    const Request &request = requests.last();
    QCOMPARE(request.name, QStringLiteral("Trip plans.") + suffix);
    QCOMPARE(request.filters, filters);
    QCOMPARE(request.suffix, suffix);
    // An empty folder column stands for the home folder itself.
    QCOMPARE(request.folder, QUrl::fromLocalFile(home.path() + folder));
}

QTEST_GUILESS_MAIN(TestDialogFilePicker)
#include "tst_dialog_file_picker.moc"
