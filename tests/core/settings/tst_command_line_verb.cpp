// CommandLineVerb: which arguments start a verb without a window, and what each verb carries.
#include "settings/settings.h"

#include <QTemporaryDir>
#include <QTest>

#include <vector>

class TestCommandLineVerb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requested_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("verb");
        QTest::addRow("none") << QStringList {} << false;
        QTest::addRow("a link") << QStringList { "quillmate:auth?key=x" } << false;
        QTest::addRow("settings only") << QStringList { "--base-url", "https://x.example" } << false;
        QTest::addRow("list") << QStringList { "--list-sessions" } << true;
        QTest::addRow("single dash is not one") << QStringList { "-list-sessions" } << false;
        QTest::addRow("export with value") << QStringList { "--export=1", "--format", "md" } << true;
        QTest::addRow("export-all") << QStringList { "--export-all", "f.json" } << true;
        QTest::addRow("import after a setting") << QStringList { "--site-name", "S", "--import", "f.json" } << true;
        QTest::addRow("a prefix is not a verb") << QStringList { "--exporter" } << false;
        QTest::addRow("after --") << QStringList { "--", "--import" } << false;
        QTest::addRow("a value that looks like one") << QStringList { "import" } << false;
        QTest::addRow("help") << QStringList { "--help" } << false;
    }
    void requested()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, verb);
        std::vector<QByteArray> storage { QByteArray("quillmate") };
        for (const QString &a : arguments)
            storage.push_back(a.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &a : storage)
            argv.push_back(a.data());
        QCOMPARE(CommandLineVerb::requested(int(argv.size()), argv.data()), verb);
    }

    void parsed_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("kind"); // -1: no verb
        QTest::addColumn<QString>("detail"); // session|format|output or file
        QTest::addColumn<QString>("error");
        QTest::addRow("no verb") << QStringList {} << -1 << "" << "";
        QTest::addRow("list") << QStringList { "--list-sessions" } << int(CommandLineVerb::Kind::ListSessions) << "" << "";
        QTest::addRow("export to stdout") << QStringList { "--export", "17", "--format", "HTML" }
                                          << int(CommandLineVerb::Kind::Export) << "17|html|" << "";
        QTest::addRow("export to file") << QStringList { "--export", "17", "--format", "md", "--output", "o.md" }
                                        << int(CommandLineVerb::Kind::Export) << "17|md|o.md" << "";
        QTest::addRow("export-all") << QStringList { "--export-all", "a.json" } << int(CommandLineVerb::Kind::ExportAll)
                                    << "a.json" << "";
        QTest::addRow("import") << QStringList { "--import", "a.json" } << int(CommandLineVerb::Kind::Import) << "a.json" << "";
        QTest::addRow("output with import") << QStringList { "--import", "a.json", "--output", "x" } << -1 << ""
                                            << "--format and --output go with --export";
        QTest::addRow("export-all of a folder") << QStringList { "--export-all", "a.json", "--folder", " Work " }
                                                << int(CommandLineVerb::Kind::ExportAll) << "a.json|Work" << "";
        QTest::addRow("folder alone") << QStringList { "--folder", "Work" } << -1 << ""
                                      << "--folder goes with --export-all";
        QTest::addRow("folder with export") << QStringList { "--export", "1", "--format", "md", "--folder", "W" } << -1 << ""
                                            << "--folder goes with --export-all";
        QTest::addRow("export and import") << QStringList { "--export", "1", "--format", "md", "--import", "a" } << -1 << ""
                                           << "--export, --import cannot be combined";
    }
    void parsed()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const auto r = loadSettings(QStringList { QStringLiteral("quillmate") } + arguments, QProcessEnvironment(),
                                    dir.filePath(QStringLiteral("none.conf")));
        QCOMPARE(r.error, error);
        QCOMPARE(r.verb ? int(r.verb->kind) : -1, kind);
        if (!r.verb)
            return;
        const QString got = r.verb->kind == CommandLineVerb::Kind::Export
            ? r.verb->sessionId + QLatin1Char('|') + r.verb->format + QLatin1Char('|') + r.verb->output
            : r.verb->file + (r.verb->folder.isEmpty() ? QString() : QLatin1Char('|') + r.verb->folder);
        QCOMPARE(got, detail);
    }
};

QTEST_GUILESS_MAIN(TestCommandLineVerb)
#include "tst_command_line_verb.moc"
