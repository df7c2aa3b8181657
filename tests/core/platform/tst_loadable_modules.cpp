// The parts loaded on first use: voice input, reading aloud and the tray. Each is found in its
// module folder, or reports itself unavailable (never a crash) when its module is missing,
// broken or of another kind; nothing loads before it is needed. The real modules come from the
// build tree; this test, like the program, exports the core's symbols they use.
#include "app/tray_start.h"
#include "platform/loadable_module.h"
#include "platform/loadable_speech_recognizer.h"
#include "platform/loadable_text_to_speech.h"
#include "platform/system_tray.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#ifndef QUILLMATE_MODULE_DIR
#error "QUILLMATE_MODULE_DIR must name the build's module folder"
#endif

Q_DECLARE_METATYPE(SystemTray::State)

namespace {
const QString kBuilt = QStringLiteral(QUILLMATE_MODULE_DIR);

// A module folder as a row describes it: "built" is the build's own; "empty" has nothing;
// "not a library" holds a text file under the module's name; "other module" holds the speech
// module under the voice module's name (and the reverse): it loads but lacks the entry point.
QString moduleFolder(const QString &kind, const char *module, const QTemporaryDir &dir)
{
    if (kind == QLatin1String("built"))
        return kBuilt;
    const QString path = LoadableModule::filePath(dir.path(), module);
    if (kind == QLatin1String("not a library")) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("not an ELF file\n");
    } else if (kind == QLatin1String("other module")) {
        const char *other = qstrcmp(module, LoadableModule::kVoice) == 0 ? LoadableModule::kSpeech
                                                                          : LoadableModule::kVoice;
        QFile::copy(LoadableModule::filePath(kBuilt, other), path);
    }
    return dir.path();
}

void addModuleRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("available");
    QTest::addRow("built module") << "built" << true;
    QTest::addRow("no module") << "empty" << false;
    QTest::addRow("not a library") << "not a library" << false;
    QTest::addRow("another module's file") << "other module" << false;
}

// Restores an environment variable when the test ends.
struct EnvVar
{
    QByteArray name;
    QByteArray saved;
    bool was;
    EnvVar(const char *n, const QByteArray &value)
        : name(n), saved(qgetenv(n)), was(qEnvironmentVariableIsSet(n))
    {
        if (value.isNull())
            qunsetenv(n);
        else
            qputenv(n, value);
    }
    ~EnvVar()
    {
        if (was)
            qputenv(name.constData(), saved);
        else
            qunsetenv(name.constData());
    }
};
} // namespace

class TestLoadableModules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void builtModulesExist();
    void voiceInput_data();
    void voiceInput();
    void readingAloud_data();
    void readingAloud();
    void trayWantedFromTheSettings_data();
    void trayWantedFromTheSettings();
    void trayIcon_data();
    void trayIcon();
    void cleanup();
};

void TestLoadableModules::builtModulesExist()
{
    for (const char *module : { LoadableModule::kVoice, LoadableModule::kSpeech, LoadableModule::kTray })
        QVERIFY2(QFile::exists(LoadableModule::filePath(kBuilt, module)),
                 qPrintable(LoadableModule::filePath(kBuilt, module)));
}

void TestLoadableModules::voiceInput_data()
{
    addModuleRows();
}

void TestLoadableModules::voiceInput()
{
    QFETCH(QString, kind);
    QFETCH(bool, available);
    QTemporaryDir dir;
    LoadableSpeechRecognizer recognizer(moduleFolder(kind, LoadableModule::kVoice, dir));
    // Stopping what never started loads nothing.
    runTask(recognizer.stop());
    QVERIFY(!recognizer.isLoaded());

    runTask(recognizer.hasPermission());
    QCOMPARE(recognizer.isLoaded(), available);
    if (available) {
        QCOMPARE(recognizer.findChild<SpeechRecognizer *>()->metaObject()->className(),
                 "PocketsphinxSpeechRecognizer");
        return;
    }
    // Unavailable as without a model: the microphone is not blamed, initialising says no and
    // listening throws (the composer shows "Speech recognition not available").
    QVERIFY(runTask(recognizer.hasPermission()));
    QVERIFY(runTask(recognizer.requestPermission()));
    QVERIFY(!runTask(recognizer.initialize()));
    bool threw = false;
    try {
        runTask(recognizer.listen());
    } catch (const std::runtime_error &) {
        threw = true;
    }
    QVERIFY(threw);
}

void TestLoadableModules::readingAloud_data()
{
    addModuleRows();
}

void TestLoadableModules::readingAloud()
{
    QFETCH(QString, kind);
    QFETCH(bool, available);
    QTemporaryDir dir;
    LoadableTextToSpeech tts(moduleFolder(kind, LoadableModule::kSpeech, dir));
    // What the chat screen does as it opens: settings, then nothing until the first reading.
    runTask(tts.setLanguage(QStringLiteral("en-US")));
    runTask(tts.setPitch(1.5));
    runTask(tts.setSpeechRate(0.5));
    runTask(tts.stop());
    runTask(tts.pause());
    QVERIFY(!tts.isLoaded());

    QSignalSpy finished(&tts, &TextToSpeech::finished);
    runTask(tts.speak(QStringLiteral("Hi.")));
    QCOMPARE(tts.isLoaded(), available);
    // The end is never announced before speak() returns, and always comes: read, failed for
    // want of a sound server, or without a module at all.
    QCOMPARE(finished.count(), 0);
    QVERIFY(finished.wait(30000));
    if (available) {
        TextToSpeech *engine = tts.findChild<TextToSpeech *>();
        QCOMPARE(engine->metaObject()->className(), "QtTextToSpeech");
        // The pitch set before the module was there reached it (1.5 is +0.5 on Qt's scale).
        double qtPitch = 0;
        QVERIFY(QMetaObject::invokeMethod(engine, "qtPitch", Q_RETURN_ARG(double, qtPitch)));
        QCOMPARE(qtPitch, 0.5);
    }
}

void TestLoadableModules::trayWantedFromTheSettings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("environment"); // QUILLMATE_CLOSE_TO_TRAY; null: unset
    QTest::addColumn<QByteArray>("conf");        // quillmate.conf
    QTest::addColumn<bool>("wanted");
    QTest::addRow("default") << QStringList() << QByteArray() << QByteArray() << false;
    QTest::addRow("option") << QStringList { "--close-to-tray", "true" } << QByteArray() << QByteArray() << true;
    QTest::addRow("environment") << QStringList() << QByteArray("1") << QByteArray() << true;
    QTest::addRow("config file") << QStringList() << QByteArray() << QByteArray("close-to-tray=true\n") << true;
    QTest::addRow("option over config file")
        << QStringList { "--close-to-tray", "false" } << QByteArray() << QByteArray("close-to-tray=true\n") << false;
    QTest::addRow("environment over config file")
        << QStringList() << QByteArray("false") << QByteArray("close-to-tray=true\n") << false;
    // Settings that do not load: the start reports them, with no tray.
    QTest::addRow("unknown option") << QStringList { "--close-to-tray", "true", "--no-such-option" } << QByteArray()
                                    << QByteArray() << false;
}

void TestLoadableModules::trayWantedFromTheSettings()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, conf);
    QFETCH(bool, wanted);
    QTemporaryDir config;
    EnvVar home("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    EnvVar variable("QUILLMATE_CLOSE_TO_TRAY", environment);
    if (!conf.isNull()) {
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("quillmate")));
        QFile f(config.filePath(QStringLiteral("quillmate/quillmate.conf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conf);
    }
    QCOMPARE(TrayStart::wanted(QStringList { QStringLiteral("quillmate") } + arguments), wanted);
}

void TestLoadableModules::trayIcon_data()
{
    QTest::addColumn<bool>("wanted");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<SystemTray::State>("state");
    // Not wanted at start: the settings sheet says a change takes effect at the next start.
    QTest::addRow("not wanted") << false << "built" << SystemTray::State::NotStarted;
    // Wanted, but this run has no QApplication (the module could not make one): no icon.
    QTest::addRow("wanted, no QApplication") << true << "built" << SystemTray::State::Missing;
    QTest::addRow("wanted, no module") << true << "empty" << SystemTray::State::Missing;
}

void TestLoadableModules::trayIcon()
{
    QFETCH(bool, wanted);
    QFETCH(QString, kind);
    QFETCH(SystemTray::State, state);
    QTemporaryDir dir;
    QObject parent;
    QVERIFY(!TrayStart::showIcon(wanted, moduleFolder(kind, LoadableModule::kTray, dir), &parent));
    QCOMPARE(SystemTray::state(), state);
    QVERIFY(parent.children().isEmpty());
}

void TestLoadableModules::cleanup()
{
    SystemTray::setState(SystemTray::State::Shown);
}

QTEST_MAIN(TestLoadableModules)
#include "tst_loadable_modules.moc"
