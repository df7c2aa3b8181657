// quillmate.conf changed in place: other lines kept byte for byte, keys replaced where they
// stand, new keys added, removed keys gone, and the file replaced whole.
#include "settings/config_file_writer.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

Q_DECLARE_METATYPE(QList<ConfigFileWriter::Change>)

class TestConfigFileWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void apply_data();
    void apply();
    void createsFolderAndFile();
    void leavesNoTemporaryFiles();
    void readBackByTheLoader();
    void unwritableFolderFails();

private:
    QTemporaryDir m_dir;
};

void TestConfigFileWriter::apply_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QList<ConfigFileWriter::Change>>("changes");
    QTest::addColumn<QByteArray>("after");
    using C = ConfigFileWriter::Change;
    QTest::addRow("replace in place, keep the rest")
        << QByteArray("# my settings\n[general]\nsite-name = Mine\ntheme=dark\nproxy-host=p.example\n")
        << QList<C> { { "theme", "light" } }
        << QByteArray("# my settings\n[general]\nsite-name = Mine\ntheme=light\nproxy-host=p.example\n");
    QTest::addRow("new key at the end")
        << QByteArray("; comment\nbase-url=https://a.example\n")
        << QList<C> { { "text-size", "120" } }
        << QByteArray("; comment\nbase-url=https://a.example\ntext-size=120\n");
    QTest::addRow("file without a final newline")
        << QByteArray("theme=dark")
        << QList<C> { { "text-size", "90" } }
        << QByteArray("theme=dark\ntext-size=90\n");
    QTest::addRow("every line of a repeated key")
        << QByteArray("theme=dark\nx=1\ntheme=system\n")
        << QList<C> { { "theme", "light" } }
        << QByteArray("theme=light\nx=1\ntheme=light\n");
    QTest::addRow("remove a key")
        << QByteArray("weather-key=secret\nweather-url=https://w.example\n")
        << QList<C> { { "weather-key", {}, true } }
        << QByteArray("weather-url=https://w.example\n");
    QTest::addRow("remove an absent key")
        << QByteArray("theme=dark\n")
        << QList<C> { { "news-key", {}, true } }
        << QByteArray("theme=dark\n");
    QTest::addRow("a commented-out key is not the key")
        << QByteArray("# theme=dark\n")
        << QList<C> { { "theme", "light" } }
        << QByteArray("# theme=dark\ntheme=light\n");
    QTest::addRow("a key that only starts the same")
        << QByteArray("theme-extra=1\n")
        << QList<C> { { "theme", "dark" } }
        << QByteArray("theme-extra=1\ntheme=dark\n");
    QTest::addRow("several changes")
        << QByteArray("blank-follows=1\n\nrequest-timeout=60\n")
        << QList<C> { { "request-timeout", "90" }, { "news-url", "https://n.example" } }
        << QByteArray("blank-follows=1\n\nrequest-timeout=90\nnews-url=https://n.example\n");
    QTest::addRow("empty file") << QByteArray() << QList<C> { { "theme", "dark" } }
                                << QByteArray("theme=dark\n");
}

void TestConfigFileWriter::apply()
{
    QFETCH(QByteArray, before);
    QFETCH(QList<ConfigFileWriter::Change>, changes);
    QFETCH(QByteArray, after);
    const QString path = m_dir.filePath(QStringLiteral("quillmate.conf"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(before);
    }
    QString error;
    QVERIFY2(ConfigFileWriter::apply(path, changes, &error), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), after);
}

void TestConfigFileWriter::createsFolderAndFile()
{
    const QString path = m_dir.filePath(QStringLiteral("new/folder/quillmate.conf"));
    QString error;
    QVERIFY2(ConfigFileWriter::apply(path, { { QStringLiteral("theme"), QStringLiteral("dark") } }, &error),
             qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("theme=dark\n"));
}

void TestConfigFileWriter::leavesNoTemporaryFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillmate.conf"));
    QString error;
    for (int i = 0; i < 3; ++i)
        QVERIFY(ConfigFileWriter::apply(path, { { QStringLiteral("text-size"), QString::number(100 + i * 10) } }, &error));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("quillmate.conf") });
}

void TestConfigFileWriter::readBackByTheLoader()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillmate.conf"));
    QString error;
    QVERIFY(ConfigFileWriter::apply(path, { { QStringLiteral("theme"), QStringLiteral("light") },
                                            { QStringLiteral("text-size"), QStringLiteral("140") },
                                            { QStringLiteral("weather-url"), QStringLiteral("https://w.example") } },
                                    &error));
    const SettingsLoadResult r = loadSettings({ QStringLiteral("quillmate") }, QProcessEnvironment(), path);
    QVERIFY2(r.settings, qPrintable(r.error));
    QCOMPARE(r.settings->theme, QStringLiteral("light"));
    QCOMPARE(r.settings->textSizePercent, 140);
    QCOMPARE(r.settings->weatherUrl, QUrl(QStringLiteral("https://w.example")));
}

void TestConfigFileWriter::unwritableFolderFails()
{
    if (geteuid() == 0)
        QSKIP("root writes anywhere");
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString error;
    QVERIFY(!ConfigFileWriter::apply(dir.filePath(QStringLiteral("quillmate.conf")),
                                     { { QStringLiteral("theme"), QStringLiteral("dark") } }, &error));
    QVERIFY(!error.isEmpty());
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_GUILESS_MAIN(TestConfigFileWriter)
#include "tst_config_file_writer.moc"
