// Where each setting's value came from (option, environment, quillmate.conf, default), which of
// them are fixed for the run, the theme and text-size settings, and the checks the settings
// sheet shares with the loader.
#include "settings/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(SettingOrigin)

class TestSettingOrigins : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void origin_data();
    void origin();
    void everyUnsetSettingIsDefault();
    void themeAndTextSize_data();
    void themeAndTextSize();
    void checkValue_data();
    void checkValue();
    void loaderAndCheckAgree_data();
    void loaderAndCheckAgree();

private:
    QString writeConf(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("quillmate.conf"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the test's quillmate.conf");
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

void TestSettingOrigins::origin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("environment");
    QTest::addColumn<bool>("file");
    QTest::addColumn<SettingOrigin>("origin");
    QTest::addColumn<QString>("fixedNote");

    const struct { const char *name, *value, *env; } settings[] = {
        { "base-url", "https://svc.example", "QUILLMATE_BASE_URL" },
        { "weather-url", "https://w.example", "QUILLMATE_WEATHER_URL" },
        { "weather-key", "wk-1", "QUILLMATE_WEATHER_KEY" },
        { "news-key", "nk-1", "QUILLMATE_NEWS_KEY" },
        { "request-timeout", "30", "QUILLMATE_REQUEST_TIMEOUT" },
        { "stream-answers", "off", "QUILLMATE_STREAM_ANSWERS" },
        { "theme", "light", "QUILLMATE_THEME" },
        { "text-size", "150", "QUILLMATE_TEXT_SIZE" },
    };
    for (const auto &s : settings) {
        const QString name = QString::fromLatin1(s.name);
        QTest::addRow("%s: option over all", s.name) << name << s.value << true << true << true
                                                   << SettingOrigin::CommandLine << "set by --" + name;
        QTest::addRow("%s: option alone", s.name) << name << s.value << true << false << false
                                                << SettingOrigin::CommandLine << "set by --" + name;
        QTest::addRow("%s: environment over file", s.name)
            << name << s.value << false << true << true << SettingOrigin::Environment
            << QStringLiteral("set by ") + QLatin1String(s.env);
        QTest::addRow("%s: file", s.name) << name << s.value << false << false << true
                                        << SettingOrigin::ConfigFile << QString();
        QTest::addRow("%s: default", s.name) << name << s.value << false << false << false
                                           << SettingOrigin::Default << QString();
    }
}

void TestSettingOrigins::origin()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, option);
    QFETCH(bool, environment);
    QFETCH(bool, file);
    QFETCH(SettingOrigin, origin);
    QFETCH(QString, fixedNote);

    QStringList args { QStringLiteral("quillmate") };
    if (option)
        args << QStringLiteral("--") + name << value;
    QProcessEnvironment env;
    if (environment)
        env.insert(settingEnvironmentVariable(name), value);
    const QString conf = writeConf(file ? (name + QStringLiteral("=") + value + QStringLiteral("\n")).toUtf8()
                                        : QByteArray("# nothing\n"));

    const SettingsLoadResult r = loadSettings(args, env, conf);
    QVERIFY2(r.settings, qPrintable(r.error));
    QCOMPARE(r.origins.origin(name), origin);
    QCOMPARE(r.origins.isFixed(name), !fixedNote.isEmpty());
    QCOMPARE(r.origins.fixedNote(name), fixedNote);
    // The others stay at their default origin.
    QCOMPARE(r.origins.origin(QStringLiteral("site-name")), SettingOrigin::Default);
}

void TestSettingOrigins::everyUnsetSettingIsDefault()
{
    const SettingsLoadResult r = loadSettings({ QStringLiteral("quillmate") }, QProcessEnvironment(),
                                              m_dir.filePath(QStringLiteral("absent.conf")));
    QVERIFY(r.settings);
    for (const char *name : { "base-url", "weather-key", "news-key", "theme", "text-size" }) {
        QCOMPARE(r.origins.origin(QLatin1String(name)), SettingOrigin::Default);
        QVERIFY(!r.origins.isFixed(QLatin1String(name)));
    }
    QCOMPARE(r.settings->theme, QStringLiteral("system"));
    QCOMPARE(r.settings->textSizePercent, 100);
}

void TestSettingOrigins::themeAndTextSize_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("percent");
    QTest::addRow("light") << "theme=light" << true << "light" << 100;
    QTest::addRow("dark, any case") << "theme = Dark" << true << "dark" << 100;
    QTest::addRow("system") << "theme=system" << true << "system" << 100;
    QTest::addRow("unknown theme") << "theme=purple" << false << "" << 0;
    QTest::addRow("text 80") << "text-size=80" << true << "system" << 80;
    QTest::addRow("text 200") << "text-size=200" << true << "system" << 200;
    QTest::addRow("text with a percent sign") << "text-size=125%" << true << "system" << 125;
    QTest::addRow("text 79") << "text-size=79" << false << "" << 0;
    QTest::addRow("text 201") << "text-size=201" << false << "" << 0;
    QTest::addRow("text not a number") << "text-size=big" << false << "" << 0;
}

void TestSettingOrigins::themeAndTextSize()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    QFETCH(QString, theme);
    QFETCH(int, percent);
    const SettingsLoadResult r = loadSettings({ QStringLiteral("quillmate") }, QProcessEnvironment(),
                                              writeConf((line + QStringLiteral("\n")).toUtf8()));
    QCOMPARE(bool(r.settings), accepted);
    if (!accepted) {
        QVERIFY(!r.error.isEmpty());
        return;
    }
    QCOMPARE(r.settings->theme, theme);
    QCOMPARE(r.settings->textSizePercent, percent);
}

void TestSettingOrigins::checkValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem"); // a part of the message, "" when accepted
    QTest::addRow("service https") << "base-url" << "https://svc.example" << "";
    QTest::addRow("service http loopback") << "base-url" << "http://127.0.0.1:8808" << "";
    QTest::addRow("service http localhost") << "base-url" << "http://localhost:9" << "";
    QTest::addRow("service http ::1") << "base-url" << "http://[::1]:9" << "";
    QTest::addRow("service http remote") << "base-url" << "http://svc.example" << "must use https";
    QTest::addRow("service not an address") << "base-url" << "svc" << "not a valid address";
    QTest::addRow("service empty") << "base-url" << "" << "not a valid address";
    QTest::addRow("service ftp") << "base-url" << "ftp://svc.example" << "must use https";
    QTest::addRow("weather https") << "weather-url" << "https://w.example" << "";
    QTest::addRow("weather http remote") << "weather-url" << "http://w.example" << "must use https";
    QTest::addRow("news http loopback") << "news-url" << "http://127.0.0.1:1" << "";
    QTest::addRow("news http remote") << "news-url" << "http://n.example" << "must use https";
    QTest::addRow("timeout ok") << "request-timeout" << "90" << "";
    QTest::addRow("timeout zero") << "request-timeout" << "0" << "whole seconds";
    QTest::addRow("timeout text") << "request-timeout" << "soon" << "whole seconds";
    QTest::addRow("key anything") << "weather-key" << "k" << "";
    QTest::addRow("stream answers auto") << "stream-answers" << "auto" << "";
    QTest::addRow("stream answers ON") << "stream-answers" << " ON " << "";
    QTest::addRow("stream answers other") << "stream-answers" << "sometimes" << "auto, on or off";
    QTest::addRow("theme dark") << "theme" << "dark" << "";
    QTest::addRow("theme other") << "theme" << "sepia" << "system, light or dark";
    QTest::addRow("text size low") << "text-size" << "50" << "80 to 200";
}

void TestSettingOrigins::checkValue()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    const QString message = checkSettingValue(name, value);
    if (problem.isEmpty()) {
        QCOMPARE(message, QString());
    } else {
        QVERIFY2(message.contains(problem), qPrintable(message));
        // Shown beside the field: no option name in front.
        QVERIFY2(!message.startsWith(QStringLiteral("--")), qPrintable(message));
    }
}

void TestSettingOrigins::loaderAndCheckAgree_data()
{
    checkValue_data();
}

void TestSettingOrigins::loaderAndCheckAgree()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    const SettingsLoadResult r = loadSettings({ QStringLiteral("quillmate"), QStringLiteral("--") + name, value },
                                              QProcessEnvironment(), m_dir.filePath(QStringLiteral("absent.conf")));
    QCOMPARE(bool(r.settings), problem.isEmpty());
}

QTEST_GUILESS_MAIN(TestSettingOrigins)
#include "tst_setting_origins.moc"
