// The Debian package as a user's machine gets it: its name and files, its dependencies (every
// QML module the app loads at run time must come from a package it depends on), and the
// installed program starting headless to the sign-in screen with only those QML modules.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {
// moduleDir adds a slash after this root, and startsWith cuts exactly this many characters off a
// file's path to rebuild the same tree elsewhere, so the value must not end in a slash.
const QString kQmlRoot = QStringLiteral("/usr/lib/x86_64-linux-gnu/qt6/qml");
const QString kPluginRoot = QStringLiteral("/usr/lib/x86_64-linux-gnu/qt6/plugins");

// Waits up to 60 seconds and returns standard output without surrounding white space, so a
// one-line answer compares equal without its newline. A program that cannot be started gives an
// empty string, which the comparisons in the tests then report.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// With kQmlRoot, "QtQuick.Controls.Material" gives ".../qt6/qml/QtQuick/Controls/Material". The
// name is copied first because replace() changes the string it is called on.
QString moduleDir(const QString &root, const QString &module)
{
    return root + QLatin1Char('/') + QString(module).replace(QLatin1Char('.'), QLatin1Char('/'));
}

// The package table: module -> Debian package.
QList<QPair<QString, QString>> runtimeTable()
{
    QList<QPair<QString, QString>> rows;
    QFile file(QStringLiteral(QUILLMATE_SOURCE_DIR "/packaging/qml_runtime_packages.txt"));
    // An unreadable table gives no rows; everyReachableQmlModuleIsListed then reports each module
    // it reached as missing.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // simplified() turns runs of spaces and tabs into one space, so the columns may be aligned
        // freely. A blank line gives one empty part and is dropped by the size check; a two-word
        // comment would pass that check, hence the test for '#'.
        const QStringList parts = line.simplified().split(QLatin1Char(' '));
        if (parts.size() == 2 && !line.startsWith(QLatin1Char('#')))
            rows.append({ parts[0], parts[1] });
    }
    return rows;
}

// The module names `import X` lines of QML text name.
QSet<QString> importsIn(const QString &text)
{
    // The name must start with a letter, so imports of quoted folders or script files do not
    // match. The match ends before a version or alias: "import QtQuick.Controls 2.15 as C" gives
    // "QtQuick.Controls".
    static const QRegularExpression importLine(QStringLiteral("^\\s*import\\s+([A-Za-z][\\w.]*)"),
                                               QRegularExpression::MultilineOption);
    QSet<QString> found;
    for (auto it = importLine.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(1));
    return found;
}

// A file that cannot be opened reads as empty text, so callers that search the text find nothing
// in it rather than failing here.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

// Qt Test runs initTestCase first and leaves out the other tests if it fails, so they can rely on
// the package being unpacked in m_root and on m_depends being filled. Both are shared by the tests
// and must not be changed by them.
class TestPackage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fileName();
    void holds_data();
    void holds();
    void libraryDependencies_data();
    void libraryDependencies();
    void dataDependencies_data();
    void dataDependencies();
    void qmlModulesAreDependencies_data();
    void qmlModulesAreDependencies();
    void everyReachableQmlModuleIsListed();
    void metainfoScreenshotsExist();
    void installedVersion();
    void manPagesAreCompressed();
    void lintianFindsNoErrors();
    void startsToSignInWithOnlyItsDependencies();
    void aMissingModuleWouldFailTheStart();

private:
    // Starts the installed program headless with QML modules only from `packages` (minus
    // `withoutModule`); true when it reached its first routed screen.
    bool startsWith(const QStringList &packages, const QString &withoutModule, QString *output);

    QString m_deb;
    // The package's files under their installed paths, such as usr/bin/quillmate. The folder is
    // deleted with the test object.
    QTemporaryDir m_root;
    QStringList m_depends; // package names only
};

void TestPackage::initTestCase()
{
    const QString arch = run(QStringLiteral("dpkg"), { QStringLiteral("--print-architecture") });
    m_deb = QStringLiteral(QUILLMATE_PACKAGE_DIR "/quillmate_" QUILLMATE_VERSION "_%1.deb").arg(arch);
    QVERIFY2(QFile::exists(m_deb), qPrintable(m_deb + " is missing (cmake --build build --target quillmate_deb)"));
    int code = -1;
    // "-x" only unpacks the files: it needs no root rights, runs no maintainer scripts and leaves
    // dpkg's database alone. The dependencies are therefore not installed by this step; tests that
    // look at system files need them there already.
    run(QStringLiteral("dpkg"), { QStringLiteral("-x"), m_deb, m_root.path() }, &code);
    QCOMPARE(code, 0);
    const QString depends = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_deb, QStringLiteral("Depends") });
    // Trimming has to come before the cut at the first space: after the split at commas an entry
    // still starts with a space, and its first field would be empty. " libc6 (>= 2.34)" becomes
    // "libc6", and "a | b" adds both "a" and "b".
    for (const QString &entry : depends.split(QLatin1Char(','))) {
        // "libc6 (>= 2.34)" or "a | b": each alternative counts.
        for (const QString &alternative : entry.split(QLatin1Char('|')))
            m_depends.append(alternative.trimmed().section(QLatin1Char(' '), 0, 0));
    }
    QVERIFY(!m_depends.isEmpty());
}

void TestPackage::fileName()
{
    QVERIFY(QFileInfo(m_deb).fileName().startsWith(QStringLiteral("quillmate_" QUILLMATE_VERSION "_")));
    // The file name could be right while the control data inside is not, so dpkg-deb is asked for
    // the fields themselves.
    QCOMPARE(run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_deb, QStringLiteral("Package") }),
             QStringLiteral("quillmate"));
    QCOMPARE(run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_deb, QStringLiteral("Version") }),
             QStringLiteral(QUILLMATE_VERSION));
}

void TestPackage::holds_data()
{
    // Paths are relative to m_root and have no leading slash, because QTemporaryDir::filePath
    // takes relative names.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("app") << "usr/bin/quillmate" << true;
    QTest::newRow("service") << "usr/bin/quillmate-service" << true;
    QTest::newRow("desktop entry") << "usr/share/applications/quillmate.desktop" << false;
    QTest::newRow("metainfo") << "usr/share/metainfo/org.quillmate.Quillmate.metainfo.xml" << false;
    QTest::newRow("scalable icon") << "usr/share/icons/hicolor/scalable/apps/quillmate.svg" << false;
    for (const char *size : { "16", "32", "48", "64", "128", "256" })
        QTest::addRow("icon %s", size) << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/quillmate.png").arg(size) << false;
    QTest::newRow("man page app") << "usr/share/man/man1/quillmate.1.gz" << false;
    QTest::newRow("man page service") << "usr/share/man/man1/quillmate-service.1.gz" << false;
    QTest::newRow("copyright") << "usr/share/doc/quillmate/copyright" << false;
    QTest::newRow("changelog") << "usr/share/doc/quillmate/changelog.gz" << false;
    QTest::newRow("YAML definition for code highlighting")
        << "usr/share/quillmate/source-highlight/yaml.lang" << false;
    // Loaded on first use, from lib/quillmate beside bin/; read-only like any private plugin.
    QTest::newRow("voice input module") << "usr/lib/quillmate/voice.so" << false;
    QTest::newRow("speech module") << "usr/lib/quillmate/speech.so" << false;
    QTest::newRow("tray module") << "usr/lib/quillmate/tray.so" << false;
}

void TestPackage::holds()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(m_root.filePath(path));
    QVERIFY2(info.isFile(), qPrintable(path));
    QVERIFY(info.size() > 0);
    // Compared in both directions: a data file that carries the executable bit fails just as a
    // program without it does.
    QCOMPARE(info.isExecutable(), executable);
}

void TestPackage::libraryDependencies_data()
{
    // What dpkg-shlibdeps finds from the linked libraries.
    QTest::addColumn<QString>("package");
    // The digits are part of the Debian package names, not version limits. The names are compared
    // whole, so a library whose package is renamed needs its row changed here.
    for (const char *p : { "libc6", "libqt6core6", "libqt6gui6", "libqt6network6", "libqt6qml6",
                           "libqt6quick6", "libqt6widgets6", "libqt6keychain1", "libqt6texttospeech6",
                           "libqt6multimedia6", "libmd4c0", "libcpp-httplib0.11", "libsqlite3-0",
                           "libsource-highlight4v5" })
        QTest::newRow(p) << p;
}

void TestPackage::libraryDependencies()
{
    QFETCH(QString, package);
    QVERIFY2(m_depends.contains(package), qPrintable(m_depends.join(", ")));
}

void TestPackage::dataDependencies_data()
{
    // Files a linked library reads at run time, which dpkg-shlibdeps cannot see, with one file
    // the program needs from each.
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("file");
    QTest::newRow("code highlighting's language definitions")
        << "libsource-highlight-common" << "/usr/share/source-highlight/lang.map";
}

void TestPackage::dataDependencies()
{
    QFETCH(QString, package);
    QFETCH(QString, file);
    QVERIFY2(m_depends.contains(package), qPrintable(package + " is not in Depends"));
    // dpkg -S answers "package: path" or "package:architecture: path", and the part before the
    // first colon is the package name in both. A file no package owns leaves the answer empty, so
    // the comparison below fails.
    const QString owner = run(QStringLiteral("dpkg"), { QStringLiteral("-S"), file }).section(QLatin1Char(':'), 0, 0);
    QCOMPARE(owner, package);
}

void TestPackage::qmlModulesAreDependencies_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("package");
    for (const auto &[module, package] : runtimeTable())
        QTest::newRow(qPrintable(module)) << module << package;
}

void TestPackage::qmlModulesAreDependencies()
{
    QFETCH(QString, module);
    QFETCH(QString, package);
    QVERIFY2(m_depends.contains(package), qPrintable(package + " is not in Depends"));
    // The table is right: this system's file of the module comes from that package.
    const QString qmldir = moduleDir(kQmlRoot, module) + QStringLiteral("/qmldir");
    // The module must be installed on the machine that runs the test, since its owner is looked up
    // in that machine's dpkg database.
    QVERIFY2(QFile::exists(qmldir), qPrintable(qmldir + " missing: install " + package));
    const QString owner = run(QStringLiteral("dpkg"), { QStringLiteral("-S"), qmldir }).section(QLatin1Char(':'), 0, 0);
    QCOMPARE(owner, package);
}

void TestPackage::everyReachableQmlModuleIsListed()
{
    // The app's own imports, then what each module's qmldir and QML files import in turn.
    QStringList todo;
    QDirIterator sources(QStringLiteral(QUILLMATE_SOURCE_DIR "/src/qml"), { QStringLiteral("*.qml") },
                         QDir::Files, QDirIterator::Subdirectories);
    while (sources.hasNext())
        todo += importsIn(readAll(sources.next())).values();
    // Takes the name from lines such as "import QtQuick.Templates auto", "optional import X" and
    // "depends X"; whatever follows the name is ignored.
    static const QRegularExpression qmldirImport(QStringLiteral("^(?:optional\\s+)?(?:import|depends)\\s+([A-Za-z][\\w.]*)"),
                                                 QRegularExpression::MultilineOption);
    QSet<QString> reached;
    // A work list: each module taken off may add further ones. Modules can import each other in a
    // circle, and the reached set is what makes the loop end.
    while (!todo.isEmpty()) {
        const QString module = todo.takeLast();
        if (module == QLatin1String("Quillmate") || reached.contains(module))
            continue;
        const QString dir = moduleDir(kQmlRoot, module);
        if (!QFile::exists(dir + QStringLiteral("/qmldir")))
            continue; // another platform's style, or a design tool helper: not loaded here
        reached.insert(module);
        for (auto it = qmldirImport.globalMatch(readAll(dir + QStringLiteral("/qmldir"))); it.hasNext();)
            todo.append(it.next().captured(1));
        // The search goes into subfolders, so the imports of modules nested below this one are
        // followed as well, even if nothing names those modules.
        QDirIterator files(dir, { QStringLiteral("*.qml") }, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            if (file.contains(QStringLiteral("/designer/")))
                continue;
            todo += importsIn(readAll(file)).values();
        }
    }
    QSet<QString> listed;
    for (const auto &row : runtimeTable())
        listed.insert(row.first);
    // Collected before failing, so that one run names all the rows to add.
    QStringList missing;
    for (const QString &module : reached) {
        if (!listed.contains(module))
            missing.append(module);
    }
    QVERIFY2(missing.isEmpty(), qPrintable("add to packaging/qml_runtime_packages.txt: " + missing.join(", ")));
    // Also guards the walk itself: had it reached nothing, nothing would be missing and the check
    // above would pass.
    QVERIFY(reached.contains(QStringLiteral("Qt.labs.folderlistmodel"))); // the file dialog's
}

void TestPackage::metainfoScreenshotsExist()
{
    const QString metainfo = readAll(m_root.filePath("usr/share/metainfo/org.quillmate.Quillmate.metainfo.xml"));
    // Captures the last part of the address: "<image>.../main.png</image>" gives "main.png", which
    // is then looked for in the source tree.
    static const QRegularExpression image(QStringLiteral("<image>[^<]*/([^/<]+\\.png)</image>"));
    int count = 0;
    for (auto it = image.globalMatch(metainfo); it.hasNext(); ++count) {
        const QString name = it.next().captured(1);
        QVERIFY2(QFile::exists(QStringLiteral(QUILLMATE_SOURCE_DIR "/packaging/screenshots/") + name), qPrintable(name));
    }
    // Without this, a metainfo file that is missing or has no matching image would pass, as the
    // loop would not run.
    QVERIFY(count >= 2);
}

void TestPackage::installedVersion()
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(m_root.filePath("usr/bin/quillmate"), { QStringLiteral("--version") });
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("quillmate " QUILLMATE_VERSION));
}

void TestPackage::manPagesAreCompressed()
{
    // gzip -9n: compressed at the best level, without a name or time stamp in the header.
    for (const char *page : { "usr/share/man/man1/quillmate.1.gz", "usr/share/man/man1/quillmate-service.1.gz",
                              "usr/share/doc/quillmate/changelog.gz" }) {
        QFile file(m_root.filePath(QString::fromLatin1(page)));
        QVERIFY2(file.open(QIODevice::ReadOnly), page);
        // The fixed part of a gzip header is ten bytes, enough for the checks below without
        // unpacking the file.
        const QByteArray header = file.read(10);
        QCOMPARE(header.left(3), QByteArray("\x1f\x8b\x08")); // gzip, deflate
        QCOMPARE(header.at(3) & 0x08, 0); // no original file name
        // A stored time would make two builds of the same sources differ.
        QCOMPARE(header.mid(4, 4), QByteArray(4, '\0')); // no time stamp
        QCOMPARE(QString::number(quint8(header.at(8))), QStringLiteral("2")); // best compression
    }
    const QString copyright = readAll(m_root.filePath(QStringLiteral("usr/share/doc/quillmate/copyright")));
    // The newline in the expected text makes this a check of the whole first line, not just its
    // beginning.
    QVERIFY(copyright.startsWith(QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
}

void TestPackage::lintianFindsNoErrors()
{
    // Warnings are allowed; an error (a line starting "E:") fails.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The exit code is not looked at; the "E:" lines in the merged output decide.
    p.start(QStringLiteral("lintian"), { QStringLiteral("--allow-root"), m_deb });
    QVERIFY2(p.waitForStarted(10000), "lintian is missing (scripts/install-deps.sh installs it)");
    QVERIFY(p.waitForFinished(240000));
    const QString output = QString::fromUtf8(p.readAll());
    QStringList errors;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("E:")))
            errors.append(line);
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

// Links the packages' QML files into an empty folder, points a copy of the program at it through
// qt.conf, and runs that copy in a cleaned environment. The merged output is handed back in both
// outcomes, so that a failing test can show it.
bool TestPackage::startsWith(const QStringList &packages, const QString &withoutModule, QString *output)
{
    // A QML folder holding only the files of the given packages (symbolic links).
    QTemporaryDir qml;
    // The closing slash keeps a sibling folder whose name merely begins with the module's name
    // from being skipped too.
    const QString skip = withoutModule.isEmpty() ? QString() : moduleDir(kQmlRoot, withoutModule) + QLatin1Char('/');
    for (const QString &package : packages) {
        const QStringList files = run(QStringLiteral("dpkg"), { QStringLiteral("-L"), package }).split(QLatin1Char('\n'));
        for (const QString &file : files) {
            // dpkg -L also lists folders and files outside the QML root, such as documentation.
            if (!file.startsWith(kQmlRoot + QLatin1Char('/')) || !QFileInfo(file).isFile())
                continue;
            // Leaves out just the files directly in the module's folder. Without
            // QtQuick.Controls.Material, ".../Material/qmldir" is skipped but
            // ".../Material/impl/qmldir" is still linked, so nested modules stay available.
            if (!skip.isEmpty() && file.startsWith(skip) && !file.mid(skip.size()).contains(QLatin1Char('/')))
                continue;
            // The remainder keeps its leading slash, so it can be appended to the new root as it
            // is. The parent folders are made first because QFile::link does not create them.
            const QString target = qml.path() + file.mid(kQmlRoot.size());
            QDir().mkpath(QFileInfo(target).path());
            QFile::link(file, target);
        }
    }
    // qt.conf beside the binary replaces Qt's built-in QML folder; nothing else adds one.
    QTemporaryDir bin;
    // A copy, not a link: on Linux Qt finds the program's folder from the resolved path of the
    // executable, so a link would make it look for qt.conf in m_root instead.
    QFile::copy(m_root.filePath("usr/bin/quillmate"), bin.filePath("quillmate"));
    QFile::setPermissions(bin.filePath("quillmate"), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    QFile conf(bin.filePath("qt.conf"));
    conf.open(QIODevice::WriteOnly);
    // Platform and other plugins still come from the system folder; only the QML folder is
    // replaced, under both spellings of its key.
    conf.write("[Paths]\nPrefix=/usr/lib/x86_64-linux-gnu/qt6\nPlugins=" + kPluginRoot.toUtf8()
               + "\nQmlImports=" + qml.path().toUtf8() + "\nQml2Imports=" + qml.path().toUtf8() + "\n");
    // Closing writes the buffered text to disk, which must happen before the program starts and
    // reads it.
    conf.close();

    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited values could add import folders or choose another style, and the start would then
    // no longer depend on the linked modules alone.
    for (const char *name : { "QML_IMPORT_PATH", "QML2_IMPORT_PATH", "QT_PLUGIN_PATH", "QT_QUICK_CONTROLS_STYLE" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUILLMATE_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()); // its own single-instance socket
    // An empty home and fresh folders keep the settings of whoever runs the test out of the
    // result.
    env.insert(QStringLiteral("HOME"), runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.filePath("config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), runtime.filePath("data"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(bin.filePath("quillmate"), {});
    if (!p.waitForFinished(60000))
        p.kill();
    // After a kill this waits for the process to be gone, so the exit status is settled before it
    // is read. A killed process does not count as a normal exit, so running out of time gives
    // false.
    p.waitForFinished(5000);
    *output = QString::fromUtf8(p.readAll());
    // All three are needed: a crash, an error code, or a clean exit that never printed FIRST_FRAME
    // each count as a failed start.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && output->contains(QStringLiteral("FIRST_FRAME"));
}

void TestPackage::startsToSignInWithOnlyItsDependencies()
{
    // Just the packages named in Depends itself are used, not those they pull in. A needed module
    // that arrives only through another package is therefore absent here and should show up as a
    // failed start.
    QStringList qmlPackages;
    for (const QString &package : m_depends) {
        if (package.startsWith(QStringLiteral("qml6-module-")))
            qmlPackages.append(package);
    }
    QString output;
    QVERIFY2(startsWith(qmlPackages, {}, &output), qPrintable(output));
}

void TestPackage::aMissingModuleWouldFailTheStart()
{
    // The check above means something only if the restricted start does fail without a module.
    QStringList qmlPackages;
    // The same packages as in the test before, so the one difference between the two starts is the
    // module left out below.
    for (const QString &package : m_depends) {
        if (package.startsWith(QStringLiteral("qml6-module-")))
            qmlPackages.append(package);
    }
    QString output;
    // This holds as long as the first screen needs the Material style; if the app moves to another
    // one, name a module it then needs.
    QVERIFY2(!startsWith(qmlPackages, QStringLiteral("QtQuick.Controls.Material"), &output), qPrintable(output));
}

// The test itself needs no display; the program's windows belong to the child processes, which use
// the offscreen platform.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
