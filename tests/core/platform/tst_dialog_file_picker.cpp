// The desktop file picker's filter: the offered extensions in any letter case.
#include "platform/dialog_file_picker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDialogFilePicker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filterText();
    void extensionsMatchInAnyCase_data();
    void extensionsMatchInAnyCase();
};

void TestDialogFilePicker::filterText()
{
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
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The dialog lists a folder with the filter's patterns, case-sensitively as on Linux.
    const QString filter = DialogFilePicker::nameFilters({ QStringLiteral("png"), QStringLiteral("mp4") }).first();
    const QString patterns = filter.section(QLatin1Char('('), 1).chopped(1);
    QDir folder(dir.path());
    folder.setFilter(QDir::Files | QDir::CaseSensitive);
    folder.setNameFilters(patterns.split(QLatin1Char(' ')));
    QCOMPARE(folder.entryList().contains(file), listed);
}

QTEST_GUILESS_MAIN(TestDialogFilePicker)
#include "tst_dialog_file_picker.moc"
