// The settings sheet: keys go to the credential store and never into quillmate.conf, other
// settings go to the file and into force, fixed settings stay read-only, bad addresses are
// refused beside their field.
#include "doubles/memory_credential_store.h"
#include "run_task.h"
#include "net/proxy_factory.h"
#include "platform/system_tray.h"
#include "screens/settings/settings_field_model.h"
#include "screens/settings/settings_sheet_state.h"
#include "settings/settings.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

// Exercises the settings sheet from typing into a field through to what is stored and what is in
// force. A test usually seeds the process-wide Settings, SettingOrigins and tray state, builds a
// SettingsSheetState, finds rows by setting name, edits them and saves. It then compares three
// places: the bytes of a temporary quillmate.conf, the entries of the test credential store, and
// Settings::current(). Seeding comes before the state is built, so that the sheet starts from the
// situation under test. The seeded values outlive a single state, so init, cleanup and the ends of
// several tests put them back.
Q_DECLARE_METATYPE(SettingOrigin)
Q_DECLARE_METATYPE(SystemTray::State)

namespace {
// A file that can't be opened reads as empty bytes, so a "does not contain" check also passes when
// no file was written. Tests that need the file to exist pair such a check with one for content
// that must be there.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Replaces the whole file. The file is closed when f goes out of scope, so the bytes are on disk
// before a state reads them. A failure aborts the run, because a QVERIFY in a helper would only
// return from the helper and let the test go on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the test file");
    f.write(bytes);
}
// A role without a value gives an invalid QVariant, whose toString() is empty. That is why the
// tests compare with QString() to say that a note, error, warning or placeholder is absent.
QString roleText(const SettingsFieldModel *m, int row, int role)
{
    return m->data(m->index(row), role).toString();
}
} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each data row. A slot
// ending in _data fills the table for the test of the same name, so the two must be renamed
// together and their column names must match the QFETCH names.
class TestSettingsSheet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void modelIsSound();
    void keysGoToTheKeyringOnly_data();
    void keysGoToTheKeyringOnly();
    void keyFromTheFileMovesToTheKeyring();
    void keyFieldsNeverShowTheKey();
    void emptyKeyFieldKeepsTheStoredKey();
    void addressValidation_data();
    void addressValidation();
    void invalidFieldBlocksSaving();
    void fixedSettingsAreReadOnly_data();
    void fixedSettingsAreReadOnly();
    void liveAndRestartSettings();
    void unknownLinesSurvive();
    void keyringFailureIsShownMasked();
    void proxyGoesIntoForce_data();
    void proxyGoesIntoForce();
    void proxyPasswordTypedAtStartIsFixed();
    void closeToTraySwitch_data();
    void closeToTraySwitch();
    void keyFieldSaysWhereItsKeyComesFrom_data();
    void keyFieldSaysWhereItsKeyComesFrom();
    void proxyUserWithoutPasswordIsSaidBesideTheField_data();
    void proxyUserWithoutPasswordIsSaidBesideTheField();

private:
    // Owns the temporary directory, the credential store double and the captured log lines. It is
    // built anew for each row, so nothing in it may be kept across rows.
    std::unique_ptr<TestEnv> m_env;
    // Only a path inside m_env's directory: init() creates no file there. A test that needs
    // earlier content writes it first, and the others also cover saving when there is no file yet.
    QString m_conf;
};

// Origins are static and decide which fields are read-only, so they are emptied before each row.
// One left at Environment would make a later test's edit fail.
void TestSettingsSheet::init()
{
    m_env = std::make_unique<TestEnv>();
    m_conf = m_env->dir.filePath(QStringLiteral("quillmate.conf"));
    SettingOrigins::setCurrent({});
}

// Runs after failed rows as well, so a tray state or an origin set by one row does not reach the
// next. The origins are cleared while the environment still exists.
void TestSettingsSheet::cleanup()
{
    SystemTray::setState(SystemTray::State::Shown);
    SettingOrigins::setCurrent({});
    m_env.reset();
}

void TestSettingsSheet::modelIsSound()
{
    SettingsSheetState state;
    // Attached before reload() and edit(), so that it watches the signals both of them cause. In
    // QtTest mode a broken model rule counts as a failure of this test.
    QAbstractItemModelTester tester(state.fields(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    state.reload();
    state.edit(0, QStringLiteral("https://x.example"));
    // One row for each setting in the sheet's list. Adding or removing a field means changing this
    // number too; close-to-tray is tested through its own functions on the state, not through a
    // row.
    QCOMPARE(state.fields()->rowCount(), 9);
}

// The store's name is spelled out for each row because it can't be worked out by one rule:
// weather-key only swaps its hyphen for an underscore, while proxy-password also gains the prefix
// quillmate_.
void TestSettingsSheet::keysGoToTheKeyringOnly_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("storeName");
    QTest::addRow("weather") << "weather-key" << "weather_key";
    QTest::addRow("news") << "news-key" << "news_key";
    QTest::addRow("proxy password") << "proxy-password" << "quillmate_proxy_password";
}

// Saves a secret together with two plain settings. The plain ones force a write of the config
// file, which gives the checks for a missing secret something real to look at.
void TestSettingsSheet::keysGoToTheKeyringOnly()
{
    QFETCH(QString, setting);
    QFETCH(QString, storeName);
    // Different in each row, for example S3cr3t-key-news-key, so a value found in the wrong place
    // can be traced to its setting.
    const QString secret = QStringLiteral("S3cr3t-key-%1").arg(setting);
    SettingsSheetState state;
    state.setConfigFile(m_conf);
    QVERIFY(state.edit(state.fields()->rowOf(setting), secret));
    QVERIFY(state.edit(state.fields()->rowOf(QStringLiteral("request-timeout")), QStringLiteral("75")));
    QVERIFY(state.edit(state.fields()->rowOf(QStringLiteral("stream-answers")), QStringLiteral("off")));
    runTask(state.saveChanges());
    QCOMPARE(Settings::current().streamAnswers, QStringLiteral("off"));

    QCOMPARE(m_env->credentials.entries.value(storeName), secret);
    const QByteArray conf = fileBytes(m_conf);
    // This check has to come with the two below it: without proof that the file was written, they
    // would pass on an empty read.
    QVERIFY2(conf.contains("request-timeout=75"), conf.constData());
    QVERIFY2(!conf.contains(secret.toUtf8()), conf.constData());
    // The setting's name must be absent as well, so a line such as "news-key=" with no value fails
    // too.
    QVERIFY2(!conf.contains(setting.toUtf8()), conf.constData());
    // In force at once; never in a log line.
    const Settings &now = Settings::current();
    // The last branch takes whatever is not one of the two service keys, here proxy-password. A
    // new row in the table needs its own branch, or it is compared with the wrong member.
    QCOMPARE(setting == QLatin1String("weather-key") ? now.weatherKey
             : setting == QLatin1String("news-key")  ? now.newsKey
                                                      : now.proxyPassword,
             secret);
    for (const QString &line : std::as_const(m_env->log))
        QVERIFY2(!line.contains(secret), qPrintable(line));
    QCOMPARE(state.status(), QStringLiteral("Saved."));
}

void TestSettingsSheet::keyFromTheFileMovesToTheKeyring()
{
    // The key's line sits between a comment and a setting the program doesn't know. The expected
    // result shows that the line goes completely, with no blank line left behind, and that its
    // neighbours stay byte for byte.
    writeFile(m_conf, "# mine\nweather-key=old-plain\nunknown-thing=1\n");
    SettingOrigins origins;
    // ConfigFile marks where the old value came from and, unlike CommandLine or Environment,
    // leaves the field editable.
    origins.set(QStringLiteral("weather-key"), SettingOrigin::ConfigFile);
    SettingOrigins::setCurrent(origins);
    SettingsSheetState state;
    state.setConfigFile(m_conf);
    QVERIFY(state.edit(state.fields()->rowOf(QStringLiteral("weather-key")), QStringLiteral("new-key")));
    runTask(state.saveChanges());
    QCOMPARE(fileBytes(m_conf), QByteArray("# mine\nunknown-thing=1\n"));
    QCOMPARE(m_env->credentials.entries.value(QStringLiteral("weather_key")), QStringLiteral("new-key"));
}

void TestSettingsSheet::keyFieldsNeverShowTheKey()
{
    Settings s = Settings::current();
    s.weatherKey = QStringLiteral("visible-secret");
    Settings::setCurrent(s);
    SettingsSheetState state;
    const SettingsFieldModel *m = state.fields();
    const int row = m->rowOf(QStringLiteral("weather-key"));
    QVERIFY(m->data(m->index(row), SettingsFieldModel::SecretRole).toBool());
    // Looks for the fragment "visible" and not the whole secret, so a role that showed only the
    // first part of the key would fail too.
    for (int role : { int(SettingsFieldModel::TextRole), int(SettingsFieldModel::PlaceholderRole),
                      int(SettingsFieldModel::LabelRole), int(Qt::DisplayRole) })
        QVERIFY(!roleText(m, row, role).contains(QStringLiteral("visible")));
    QVERIFY(roleText(m, row, SettingsFieldModel::PlaceholderRole).contains(QStringLiteral("***")));
    // No key stored: no hint that there is one.
    QCOMPARE(roleText(m, m->rowOf(QStringLiteral("news-key")), SettingsFieldModel::PlaceholderRole), QString());
}

void TestSettingsSheet::emptyKeyFieldKeepsTheStoredKey()
{
    // The key is put straight into the store and its field is never edited. Only weather-url
    // changes, so the save has work to do that has nothing to do with the key.
    m_env->credentials.entries.insert(QStringLiteral("news_key"), QStringLiteral("kept"));
    SettingsSheetState state;
    state.setConfigFile(m_conf);
    QVERIFY(state.edit(state.fields()->rowOf(QStringLiteral("weather-url")), QStringLiteral("https://w2.example")));
    runTask(state.saveChanges());
    QCOMPARE(m_env->credentials.entries.value(QStringLiteral("news_key")), QStringLiteral("kept"));
    // Comparing the value is not enough, since writing the same key again would leave it equal.
    // The list of calls shows that the save did not touch this entry at all.
    QVERIFY(!m_env->credentials.calls.join(u' ').contains(QStringLiteral("news_key")));
}

void TestSettingsSheet::addressValidation_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    for (const char *setting : { "base-url", "weather-url", "news-url" }) {
        QTest::addRow("%s https", setting) << setting << "https://svc.example" << true;
        QTest::addRow("%s http 127.0.0.1", setting) << setting << "http://127.0.0.1:8808" << true;
        QTest::addRow("%s http localhost", setting) << setting << "http://localhost" << true;
        QTest::addRow("%s http remote", setting) << setting << "http://svc.example" << false;
        QTest::addRow("%s no scheme", setting) << setting << "svc.example" << false;
        QTest::addRow("%s empty", setting) << setting << "" << false;
    }
    // A proxy follows other rules than the service addresses. Plain http to a remote host is fine
    // and an empty value is allowed, but the port is required and a password in the address is
    // refused, since it has a field of its own.
    QTest::addRow("proxy http") << "proxy" << "http://proxy.example:3128" << true;
    QTest::addRow("proxy socks5 with a user") << "proxy" << "socks5://alice@proxy.example:1080" << true;
    QTest::addRow("proxy empty: the system's") << "proxy" << "" << true;
    QTest::addRow("proxy with a password") << "proxy" << "http://alice:pw@proxy.example:3128" << false;
    QTest::addRow("proxy without a port") << "proxy" << "http://proxy.example" << false;
    QTest::addRow("proxy other scheme") << "proxy" << "ftp://proxy.example:21" << false;
    // 1 and 0 stand on either side of the lower limit. The refused word shows that text which is
    // not a number is reported and not read as some default.
    QTest::addRow("timeout 1") << "request-timeout" << "1" << true;
    QTest::addRow("timeout 0") << "request-timeout" << "0" << false;
    QTest::addRow("timeout words") << "request-timeout" << "a minute" << false;
    QTest::addRow("stream answers off") << "stream-answers" << "off" << true;
    QTest::addRow("stream answers other") << "stream-answers" << "always" << false;
}

void TestSettingsSheet::addressValidation()
{
    QFETCH(QString, setting);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    SettingsSheetState state;
    SettingsFieldModel *m = state.fields();
    const int row = m->rowOf(setting);
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    QCOMPARE(state.edit(row, value), accepted);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(roleText(m, row, SettingsFieldModel::ErrorRole).isEmpty(), accepted);
    // Corrected, the error goes.
    const QString corrected = setting == QLatin1String("request-timeout") ? QStringLiteral("30")
                            : setting == QLatin1String("stream-answers") ? QStringLiteral("on")
                            : setting == QLatin1String("proxy")         ? QStringLiteral("http://ok.example:3128")
                                                                        : QStringLiteral("https://ok.example");
    QVERIFY(state.edit(row, corrected));
    QCOMPARE(roleText(m, row, SettingsFieldModel::ErrorRole), QString());
}

// Saving is all or nothing. The key typed first is valid by itself, yet it must not reach the
// store while another field holds an error.
void TestSettingsSheet::invalidFieldBlocksSaving()
{
    writeFile(m_conf, "theme=dark\n");
    SettingsSheetState state;
    state.setConfigFile(m_conf);
    QVERIFY(state.edit(state.fields()->rowOf(QStringLiteral("weather-key")), QStringLiteral("k1")));
    QVERIFY(!state.edit(state.fields()->rowOf(QStringLiteral("news-url")), QStringLiteral("http://news.example")));
    runTask(state.saveChanges());
    // The file is compared whole, so even a rewrite that only changed its layout would fail. The
    // store must be empty too, which shows that k1 was held back, and the status must say
    // something.
    QCOMPARE(fileBytes(m_conf), QByteArray("theme=dark\n"));
    QVERIFY(m_env->credentials.entries.isEmpty());
    QVERIFY(!state.status().isEmpty());
}

// An option or an environment variable fixes a setting; the config file and the default leave it
// editable, shown by an empty note. The note names the source: news-key gives --news-key for an
// option and QUILLMATE_NEWS_KEY for the environment.
void TestSettingsSheet::fixedSettingsAreReadOnly_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<SettingOrigin>("origin");
    QTest::addColumn<QString>("note");
    QTest::addRow("service by option") << "base-url" << SettingOrigin::CommandLine << "set by --base-url";
    QTest::addRow("service by environment") << "base-url" << SettingOrigin::Environment
                                            << "set by QUILLMATE_BASE_URL";
    QTest::addRow("weather key by option") << "weather-key" << SettingOrigin::CommandLine << "set by --weather-key";
    QTest::addRow("news key by environment") << "news-key" << SettingOrigin::Environment << "set by QUILLMATE_NEWS_KEY";
    QTest::addRow("timeout by option") << "request-timeout" << SettingOrigin::CommandLine
                                       << "set by --request-timeout";
    QTest::addRow("timeout from the file") << "request-timeout" << SettingOrigin::ConfigFile << "";
    QTest::addRow("timeout by default") << "request-timeout" << SettingOrigin::Default << "";
}

void TestSettingsSheet::fixedSettingsAreReadOnly()
{
    QFETCH(QString, setting);
    QFETCH(SettingOrigin, origin);
    QFETCH(QString, note);
    SettingOrigins origins;
    origins.set(setting, origin);
    SettingOrigins::setCurrent(origins);
    SettingsSheetState state;
    state.setConfigFile(m_conf);
    SettingsFieldModel *m = state.fields();
    const int row = m->rowOf(setting);
    QCOMPARE(roleText(m, row, SettingsFieldModel::FixedNoteRole), note);
    // The value is valid for its setting, so a refusal can only come from the field being fixed
    // and not from validation.
    const QString value = setting == QLatin1String("request-timeout") ? QStringLiteral("77")
                        : setting.endsWith(QLatin1String("-key")) ? QStringLiteral("new-key")
                                                                   : QStringLiteral("https://other.example");
    // The expected note also serves as the switch: an empty one means the edit must succeed. For
    // "timeout by option" the note is filled, so typing 77 returns false and the save that follows
    // must store nothing.
    QCOMPARE(state.edit(row, value), note.isEmpty());
    runTask(state.saveChanges());
    if (!note.isEmpty()) {
        QVERIFY(!fileBytes(m_conf).contains(setting.toUtf8()));
        QVERIFY(m_env->credentials.entries.isEmpty());
    }
}

void TestSettingsSheet::liveAndRestartSettings()
{
    // Remembered because base-url is saved without taking effect in the running program. After the
    // save the file holds the new address while Settings::current() still has this one.
    const QUrl serviceBefore = Settings::current().baseUrl;
    SettingsSheetState state;
    state.setConfigFile(m_conf);
    SettingsFieldModel *m = state.fields();
    QCOMPARE(roleText(m, m->rowOf(QStringLiteral("base-url")), SettingsFieldModel::RestartNoteRole),
             QStringLiteral("applies after restart"));
    QCOMPARE(roleText(m, m->rowOf(QStringLiteral("news-url")), SettingsFieldModel::RestartNoteRole), QString());
    QVERIFY(state.edit(m->rowOf(QStringLiteral("base-url")), QStringLiteral("https://next.example")));
    QVERIFY(state.edit(m->rowOf(QStringLiteral("news-url")), QStringLiteral("https://news.example")));
    QVERIFY(state.edit(m->rowOf(QStringLiteral("request-timeout")), QStringLiteral("45")));
    // Created before the save starts, since a spy only counts signals sent after it was connected.
    // One save must report itself once, however many fields changed.
    QSignalSpy saved(&state, &SettingsSheetState::saved);
    runTask(state.saveChanges());
    QCOMPARE(saved.size(), 1);
    QCOMPARE(Settings::current().baseUrl, serviceBefore);
    QCOMPARE(Settings::current().newsUrl, QUrl(QStringLiteral("https://news.example")));
    QCOMPARE(Settings::current().requestTimeoutSeconds, 45);
    QVERIFY(state.status().contains(QStringLiteral("applies after restart")));
    // Stands in for the next start. The argument list has only the program name and the
    // environment is empty, so the new values can only have come from the file.
    const SettingsLoadResult next = loadSettings({ QStringLiteral("quillmate") }, QProcessEnvironment(), m_conf);
    QVERIFY2(next.settings, qPrintable(next.error));
    QCOMPARE(next.settings->baseUrl, QUrl(QStringLiteral("https://next.example")));
    QCOMPARE(next.settings->requestTimeoutSeconds, 45);
}

void TestSettingsSheet::unknownLinesSurvive()
{
    // The section header, the unknown setting and its spaces around "=" must all come through.
    // Only the value of news-url changes, and its line keeps its place at the end.
    writeFile(m_conf, "# kept\n[section]\nproxy-host = p.example\nnews-url=https://old.example\n");
    SettingsSheetState state;
    state.setConfigFile(m_conf);
    QVERIFY(state.edit(state.fields()->rowOf(QStringLiteral("news-url")), QStringLiteral("https://new.example")));
    runTask(state.saveChanges());
    QCOMPARE(fileBytes(m_conf),
             QByteArray("# kept\n[section]\nproxy-host = p.example\nnews-url=https://new.example\n"));
}

void TestSettingsSheet::keyringFailureIsShownMasked()
{
    const QString secret = QStringLiteral("leaky-secret-42");
    // The store's error message contains the key itself, so passing that message on unmasked would
    // put the secret on the sheet.
    m_env->credentials.failWith = QStringLiteral("refused to store ") + secret;
    Settings s = Settings::current();
    s.newsKey = secret; // a key the program knows is masked wherever it shows up
    Settings::setCurrent(s);
    SettingsSheetState state;
    state.setConfigFile(m_conf);
    QVERIFY(state.edit(state.fields()->rowOf(QStringLiteral("news-key")), secret));
    // Starts the save as the sheet does and doesn't wait for it, unlike runTask(). The QTRY checks
    // below run the event loop until the status and the saving flag have changed.
    state.save();
    QTRY_VERIFY(!state.status().isEmpty());
    QVERIFY(state.status().startsWith(QStringLiteral("Could not save")));
    QVERIFY2(!state.status().contains(secret), qPrintable(state.status()));
    QTRY_VERIFY(!state.isSaving());
    // When the store refuses the key, it must not end up in the config file instead, so no file
    // may appear.
    QVERIFY(!QFile::exists(m_conf));
}

// The user name stays in the saved address and the password does not. A new proxy line goes after
// the existing lines, and clearing the field removes the line, so "proxy=...\n# mine\n" becomes "#
// mine\n".
void TestSettingsSheet::proxyGoesIntoForce_data()
{
    QTest::addColumn<QByteArray>("confBefore");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("confAfter");
    QTest::addColumn<int>("expectedType");
    QTest::addRow("http proxy with user and password")
        << QByteArray("theme=dark\n") << "http://alice@proxy.example:3128" << "pw-Proxy-9"
        << QByteArray("theme=dark\nproxy=http://alice@proxy.example:3128\n") << int(QNetworkProxy::HttpProxy);
    // With no bytes to start from, the test writes no file, so this row also covers the save
    // creating it.
    QTest::addRow("socks5 proxy")
        << QByteArray() << "socks5://proxy.example:1080" << ""
        << QByteArray("proxy=socks5://proxy.example:1080\n") << int(QNetworkProxy::Socks5Proxy);
    QTest::addRow("cleared: the system's settings again")
        << QByteArray("proxy=http://proxy.example:3128\n# mine\n") << "" << ""
        << QByteArray("# mine\n") << int(QNetworkProxy::NoProxy);
}

void TestSettingsSheet::proxyGoesIntoForce()
{
    QFETCH(QByteArray, confBefore);
    QFETCH(QString, proxy);
    QFETCH(QString, password);
    QFETCH(QByteArray, confAfter);
    QFETCH(int, expectedType);
    if (!confBefore.isEmpty())
        writeFile(m_conf, confBefore);
    const QString systemWas = qEnvironmentVariable("http_proxy");
    // Without this, a proxy set on the machine running the tests could be chosen in the cleared
    // row, which expects NoProxy. The old value is put back at the end.
    qunsetenv("http_proxy"); // the "system's settings" of this test: none
    Settings s = Settings::current();
    // Starts with a proxy in Settings, so that clearing the field is a real change and not a save
    // of what was already there.
    s.proxyUrl = QUrl(QStringLiteral("http://proxy.example:3128"));
    Settings::setCurrent(s);
    SettingsSheetState state;
    state.setConfigFile(m_conf);
    SettingsFieldModel *m = state.fields();
    QVERIFY(state.edit(m->rowOf(QStringLiteral("proxy")), proxy));
    // Rows without a password leave that field untouched, so they don't test what typing an empty
    // password does.
    if (!password.isEmpty())
        QVERIFY(state.edit(m->rowOf(QStringLiteral("proxy-password")), password));
    runTask(state.saveChanges());
    QCOMPARE(state.status(), QStringLiteral("Saved."));
    QCOMPARE(fileBytes(m_conf), confAfter);

    // In force for the next request, password from the keyring copy, loopback still direct.
    const QList<QNetworkProxy> chosen =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("https://svc.example/x"))));
    QVERIFY(!chosen.isEmpty());
    QCOMPARE(int(chosen.first().type()), expectedType);
    if (!password.isEmpty()) {
        // User and password reach the proxy from two sources: alice out of the address, the
        // password from its own field.
        QCOMPARE(chosen.first().user(), QStringLiteral("alice"));
        QCOMPARE(chosen.first().password(), password);
        QCOMPARE(m_env->credentials.entries.value(QStringLiteral("quillmate_proxy_password")), password);
        QVERIFY(!fileBytes(m_conf).contains(password.toUtf8()));
        for (const QString &line : std::as_const(m_env->log))
            QVERIFY2(!line.contains(password), qPrintable(line));
    }
    const QList<QNetworkProxy> local =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QStringLiteral("http://127.0.0.1:8808/"))));
    // value(0) of an empty list gives a default QNetworkProxy, whose type is DefaultProxy. An
    // empty answer therefore fails here and can't be taken for a direct connection.
    QCOMPARE(int(local.value(0).type()), int(QNetworkProxy::NoProxy));

    // The next start reads the same proxy.
    const SettingsLoadResult next = loadSettings({ QStringLiteral("quillmate") }, QProcessEnvironment(), m_conf);
    QVERIFY2(next.settings, qPrintable(next.error));
    QCOMPARE(next.settings->proxyUrl, QUrl(proxy));
    // The proxy factory belongs to the whole process, so the one put in force by the save has to
    // be replaced before other tests run.
    ProxyFactory::install({}, {});
    if (!systemWas.isEmpty())
        qputenv("http_proxy", systemWas.toUtf8());
}

void TestSettingsSheet::proxyPasswordTypedAtStartIsFixed()
{
    Settings s = Settings::current();
    s.proxyUrl = QUrl(QStringLiteral("http://alice@proxy.example:3128"));
    s.proxyPassword = QStringLiteral("typed-at-start");
    // This flag in Settings is what fixes the field: init() has emptied the origins and this test
    // sets none. The note therefore names --proxy-password-stdin although no origin was recorded.
    s.proxyPasswordFromStdin = true;
    Settings::setCurrent(s);
    SettingsSheetState state;
    state.setConfigFile(m_conf);
    SettingsFieldModel *m = state.fields();
    const int row = m->rowOf(QStringLiteral("proxy-password"));
    QCOMPARE(roleText(m, row, SettingsFieldModel::FixedNoteRole), QStringLiteral("set by --proxy-password-stdin"));
    QVERIFY(!state.edit(row, QStringLiteral("other")));
    // The field says a password is there, never which.
    QVERIFY(!roleText(m, row, SettingsFieldModel::PlaceholderRole).contains(QStringLiteral("typed")));
    QVERIFY(!roleText(m, row, SettingsFieldModel::PlaceholderRole).isEmpty());
    s.proxyPasswordFromStdin = false;
    s.proxyPassword.clear();
    s.proxyUrl.clear();
    Settings::setCurrent(s);
}

// A note means the switch can't be changed and the file stays as it was. A hint goes with a change
// that was accepted but works only later, so no row has both.
void TestSettingsSheet::closeToTraySwitch_data()
{
    using Tray = SystemTray::State;
    QTest::addColumn<SettingOrigin>("origin");
    QTest::addColumn<bool>("switchTo");
    QTest::addColumn<QByteArray>("confAfter");
    QTest::addColumn<QString>("note");
    QTest::addColumn<Tray>("tray");
    QTest::addColumn<QString>("hint");
    QTest::addRow("turned on") << SettingOrigin::Default << true << QByteArray("# x\nclose-to-tray=true\n") << ""
                               << Tray::Shown << "";
    QTest::addRow("turned off again") << SettingOrigin::ConfigFile << false
                                      << QByteArray("# x\nclose-to-tray=false\n") << "" << Tray::Shown << "";
    QTest::addRow("fixed by the environment") << SettingOrigin::Environment << true << QByteArray("# x\n")
                                              << "set by QUILLMATE_CLOSE_TO_TRAY" << Tray::Shown << "";
    // A hidden window could not come back: the switch stays off and says why.
    QTest::addRow("no tray on this desktop") << SettingOrigin::Default << true << QByteArray("# x\n")
                                             << "This desktop has no system tray" << Tray::Missing << "";
    // Both reasons apply here and the missing tray wins: its note is expected, not the one naming
    // the variable.
    QTest::addRow("no tray, fixed by the environment") << SettingOrigin::Environment << true << QByteArray("# x\n")
                                                       << "This desktop has no system tray" << Tray::Missing << "";
    // Started with close-to-tray off: no tray icon this run. The setting is kept, and says when
    // it applies; a close still quits until then.
    QTest::addRow("turned on in a run without a tray")
        << SettingOrigin::Default << true << QByteArray("# x\nclose-to-tray=true\n") << "" << Tray::NotStarted
        << "Takes effect at the next start";
    QTest::addRow("turned off in a run without a tray")
        << SettingOrigin::ConfigFile << false << QByteArray("# x\nclose-to-tray=false\n") << "" << Tray::NotStarted
        << "";
}

void TestSettingsSheet::closeToTraySwitch()
{
    QFETCH(SettingOrigin, origin);
    QFETCH(bool, switchTo);
    QFETCH(QByteArray, confAfter);
    QFETCH(QString, note);
    QFETCH(SystemTray::State, tray);
    QFETCH(QString, hint);
    SystemTray::setState(tray);
    // The file and Settings both start at the opposite of switchTo, so each row makes a real
    // change. Turning on adds the line; turning off finds close-to-tray=true and rewrites it to
    // false.
    writeFile(m_conf, switchTo ? "# x\n" : "# x\nclose-to-tray=true\n");
    Settings s = Settings::current();
    s.closeToTray = !switchTo;
    Settings::setCurrent(s);
    SettingOrigins origins;
    origins.set(QStringLiteral("close-to-tray"), origin);
    SettingOrigins::setCurrent(origins);
    if (!note.isEmpty())
        writeFile(m_conf, "# x\n");

    SettingsSheetState state;
    state.setConfigFile(m_conf);
    QCOMPARE(state.closeToTrayNote(), note);
    QSignalSpy changed(&state, &SettingsSheetState::closeToTrayChanged);
    // Unlike the fields, the switch takes effect without saveChanges(): the setting, the signal
    // and the file are all checked straight after this call.
    state.setCloseToTray(switchTo);
    const bool applied = note.isEmpty();
    // With switchTo true and a note, the switch stays false, Settings agrees and no signal is
    // sent. With no note it becomes true and the signal is sent.
    QCOMPARE(state.closeToTray(), applied ? switchTo : !switchTo);
    QCOMPARE(Settings::current().closeToTray, state.closeToTray());
    QCOMPARE(changed.isEmpty(), !applied);
    QCOMPARE(fileBytes(m_conf), confAfter);
    QCOMPARE(state.closeToTrayHint(), hint);
    s.closeToTray = false;
    Settings::setCurrent(s);
}

// A key given by an option or the environment is the one in force: the field says so, and not
// that the keyring keeps one.
void TestSettingsSheet::keyFieldSaysWhereItsKeyComesFrom_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<SettingOrigin>("origin");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("placeholder");
    QTest::addRow("weather key from the environment")
        << "weather-key" << SettingOrigin::Environment << "set by QUILLMATE_WEATHER_KEY" << "***";
    QTest::addRow("news key by option") << "news-key" << SettingOrigin::CommandLine << "set by --news-key" << "***";
    QTest::addRow("weather key in the keyring")
        << "weather-key" << SettingOrigin::Default << "" << "*** (kept in the system keyring)";
}

void TestSettingsSheet::keyFieldSaysWhereItsKeyComesFrom()
{
    QFETCH(QString, setting);
    QFETCH(SettingOrigin, origin);
    QFETCH(QString, note);
    QFETCH(QString, placeholder);
    Settings s = Settings::current();
    const Settings before = s;
    (setting == QLatin1String("weather-key") ? s.weatherKey : s.newsKey) = QStringLiteral("k-1");
    Settings::setCurrent(s);
    SettingOrigins origins;
    origins.set(setting, origin);
    SettingOrigins::setCurrent(origins);
    SettingsSheetState state;
    const SettingsFieldModel *m = state.fields();
    const int row = m->rowOf(setting);
    // The note and the placeholder must agree about the source. With Environment the note names
    // the variable and the placeholder is a bare "***"; with Default the note is empty and the
    // placeholder mentions the keyring.
    QCOMPARE(roleText(m, row, SettingsFieldModel::FixedNoteRole), note);
    QCOMPARE(roleText(m, row, SettingsFieldModel::PlaceholderRole), placeholder);
    Settings::setCurrent(before);
}

// A proxy user without a password is refused by the proxy at the first request; the field says
// so while it can still be mended, not only the console at start.
void TestSettingsSheet::proxyUserWithoutPasswordIsSaidBesideTheField_data()
{
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<bool>("warned");
    QTest::addRow("user, no password anywhere") << "http://alice@proxy.example:3128" << "" << "" << true;
    QTest::addRow("socks5 user, no password") << "socks5://bob@proxy.example:1080" << "" << "" << true;
    QTest::addRow("user, password in the keyring") << "http://alice@proxy.example:3128" << "pw" << "" << false;
    QTest::addRow("user, password being typed") << "http://alice@proxy.example:3128" << "" << "pw" << false;
    QTest::addRow("no user") << "http://proxy.example:3128" << "" << "" << false;
    QTest::addRow("no proxy") << "" << "" << "" << false;
    // The address has no port, so the edit is refused. The field then has an error to show, and a
    // warning about the password on top of it is not expected.
    QTest::addRow("not a usable proxy") << "http://alice@proxy.example" << "" << "" << false;
}

void TestSettingsSheet::proxyUserWithoutPasswordIsSaidBesideTheField()
{
    QFETCH(QString, proxy);
    QFETCH(QString, storedPassword);
    QFETCH(QString, typedPassword);
    QFETCH(bool, warned);
    Settings s = Settings::current();
    const Settings before = s;
    // The stored password is placed in Settings, where the program holds the one in force, and not
    // in the credential store double.
    s.proxyPassword = storedPassword;
    Settings::setCurrent(s);
    SettingsSheetState state;
    SettingsFieldModel *m = state.fields();
    const int row = m->rowOf(QStringLiteral("proxy"));
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    // The result is not checked because the last row's address is refused on purpose. The password
    // is typed after the proxy, so in that row the warning must go again through an edit of
    // another field.
    state.edit(row, proxy);
    if (!typedPassword.isEmpty())
        state.edit(m->rowOf(QStringLiteral("proxy-password")), typedPassword);
    const QString warning = roleText(m, row, SettingsFieldModel::WarningRole);
    QCOMPARE(!warning.isEmpty(), warned);
    if (warned)
        QVERIFY(warning.contains(QStringLiteral("Proxy password")));
    // The view hears of it whichever field changed last.
    const bool told = std::any_of(changed.cbegin(), changed.cend(), [row](const QList<QVariant> &args) {
        return args.at(0).toModelIndex().row() <= row && row <= args.at(1).toModelIndex().row()
            && args.at(2).value<QList<int>>().contains(SettingsFieldModel::WarningRole);
    });
    QVERIFY(told);
    // Only the proxy's row warns.
    for (int other = 0; other < m->rowCount(); ++other) {
        if (other != row)
            QCOMPARE(roleText(m, other, SettingsFieldModel::WarningRole), QString());
    }
    Settings::setCurrent(before);
}

// Provides main() with an application object, which the event loop of the asynchronous saves
// needs. The moc file is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestSettingsSheet)
#include "tst_settings_sheet.moc"
