// Servers that echo the key back, in any encoding, never get it into a notice, a message, the
// stored file or a debug line.
#include "engine_fixture.h"
#include "run_task.h"
#include "screens/chat/chat_screen_state.h"
#include "screens/settings/settings_field_model.h"
#include "screens/settings/settings_sheet_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace Engine;

namespace {
const QString kSecret = QStringLiteral("sk-Test/Key+1&2\"x");

// How the key appears in each echo.
QString encoded(const QString &encoding)
{
    if (encoding == QLatin1String("as written"))
        return kSecret;
    if (encoding == QLatin1String("percent, lower-case")) {
        QString out = QString::fromLatin1(QUrl::toPercentEncoding(kSecret));
        for (qsizetype i = 0; i + 2 < out.size(); ++i) {
            if (out.at(i) == QLatin1Char('%'))
                out.replace(i + 1, 2, out.mid(i + 1, 2).toLower());
        }
        return out;
    }
    if (encoding == QLatin1String("JSON \\u escapes")) {
        QString out;
        for (const QChar c : kSecret)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        return out;
    }
    if (encoding == QLatin1String("HTML entities"))
        return kSecret.toHtmlEscaped();
    if (encoding == QLatin1String("base64"))
        return QString::fromLatin1(kSecret.toUtf8().toBase64());
    if (encoding == QLatin1String("base64url"))
        return QString::fromLatin1(
            kSecret.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (encoding == QLatin1String("percent, upper-case"))
        return QString::fromLatin1(QUrl::toPercentEncoding(kSecret));
    return QString();
}
} // namespace

class TestKeyLeaks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Http::manager()->clearConnectionCache(); }
    void echoedKeyStaysMasked_data();
    void echoedKeyStaysMasked();
    void settingsSheetShowsNoSecret_data();
    void settingsSheetShowsNoSecret();
};

void TestKeyLeaks::echoedKeyStaysMasked_data()
{
    QTest::addColumn<QString>("encoding");
    for (const char *e : { "as written", "percent, upper-case", "percent, lower-case", "JSON \\u escapes",
                           "HTML entities", "base64", "base64url" })
        QTest::addRow("%s", e) << QString::fromLatin1(e);
}

void TestKeyLeaks::echoedKeyStaysMasked()
{
    QFETCH(QString, encoding);
    const QByteArray echo = encoded(encoding).toUtf8();
    QVERIFY(!echo.isEmpty());

    TestEnv env;
    Server server;
    env.useServer(server);
    env.signIn(kSecret);
    // The report's notice quotes the service's message.
    server.on("POST", "/api.php", TestServer::json(R"({"response_code":400,"message":"bad key )" + echo + "\"}", 400));
    // The picture service answers with broken JSON that quotes the key: the parse error does too.
    server.on("POST", "/openai/dall-e", TestServer::json("\"no such key " + echo));
    // The chat service names the key in its error, which reaches the debug log.
    server.on("POST", "/openai/v1/chat/completions",
              TestServer::json(R"({"error":{"message":"Incorrect API key provided: )" + echo + "\"}}", 401));

    ChatScreenState state;
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    runTask(state.feedback()->submitReport(QStringLiteral("text"), QStringLiteral("why")));
    runTask(state.tools()->generateImage(QStringLiteral("fox"), QStringLiteral("realistic"), QStringLiteral("256x256"), 1));
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());

    QCOMPARE(notices.size(), 1);
    QVERIFY(state.conversation()->messageList().size() >= 2);
    QVERIFY(!env.log.isEmpty());
    const QString needle = QString::fromUtf8(echo);
    const QByteArray stored = env.prefsFileBytes();
    for (const QString &notice : noticeTexts(notices))
        QVERIFY2(!notice.contains(needle), qPrintable(notice));
    for (const ChatMessage &m : state.conversation()->messageList())
        QVERIFY2(!m.textOrEmpty().contains(needle), qPrintable(m.textOrEmpty()));
    for (const QString &line : std::as_const(env.log))
        QVERIFY2(!line.contains(needle), qPrintable(line));
    QVERIFY2(!stored.contains(echo), stored.constData());
    // ...and the texts still say what happened (the key as written breaks the JSON it sits in).
    const QString notice = noticeTexts(notices).first();
    QVERIFY2(notice.startsWith(QStringLiteral("Error: bad key ***")) || notice == QStringLiteral("Error: 400 Bad Request"),
             qPrintable(notice));
}

void TestKeyLeaks::settingsSheetShowsNoSecret_data()
{
    QTest::addColumn<QString>("field");    // the field the secret is typed into ("" for none)
    QTest::addColumn<QString>("proxyUrl"); // the proxy given at start
    QTest::addColumn<bool>("keyInKeyring"); // the service's key kept in the keyring
    QTest::addRow("weather key typed") << "weather-key" << "" << false;
    QTest::addRow("news key typed") << "news-key" << "" << false;
    QTest::addRow("proxy password typed") << "proxy-password" << "http://me@proxy.example:3128" << false;
    QTest::addRow("proxy password in the address given at start")
        << "" << "http://me:" + QString::fromLatin1(QUrl::toPercentEncoding(kSecret)) + "@proxy.example:3128" << false;
    QTest::addRow("the service's key in the keyring") << "" << "" << true;
}

// Whatever the settings sheet shows can be selected and copied: no row (its text, hint, notes)
// and no status may hold a secret, before or after it is kept, nor may quillmate.conf.
void TestKeyLeaks::settingsSheetShowsNoSecret()
{
    QFETCH(QString, field);
    QFETCH(QString, proxyUrl);
    QFETCH(bool, keyInKeyring);
    TestEnv env;
    env.settings.proxyUrl = QUrl(proxyUrl);
    if (proxyUrl.contains(QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(kSecret))))
        env.settings.proxyPassword = kSecret;
    Settings::setCurrent(env.settings);
    if (keyInKeyring)
        env.signIn(kSecret);

    QStringList needles;
    for (const char *e : { "as written", "percent, upper-case", "percent, lower-case", "JSON \\u escapes",
                           "HTML entities", "base64", "base64url" })
        needles << encoded(QString::fromLatin1(e));
    SettingsSheetState sheet;
    sheet.setConfigFile(env.dir.filePath(QStringLiteral("quillmate.conf")));
    const auto shownTexts = [&sheet] {
        QStringList shown { sheet.status() };
        const SettingsFieldModel *rows = sheet.fields();
        for (int row = 0; row < rows->rowCount(); ++row) {
            for (const int role : rows->roleNames().keys())
                shown << rows->data(rows->index(row), role).toString();
        }
        return shown;
    };
    const auto check = [&](const char *when) {
        for (const QString &text : shownTexts()) {
            for (const QString &needle : std::as_const(needles))
                QVERIFY2(!text.contains(needle), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(when), text)));
        }
    };

    sheet.reload();
    check("opened");
    if (!field.isEmpty()) {
        QVERIFY(sheet.edit(sheet.fields()->rowOf(field), kSecret));
        runTask(sheet.saveChanges());
        QCOMPARE(env.credentials.entries.size(), 1 + int(keyInKeyring));
    }
    check("kept");
    sheet.reload();
    check("opened again");
    QFile conf(sheet.configFile());
    const QByteArray written = conf.open(QIODevice::ReadOnly) ? conf.readAll() : QByteArray();
    for (const QString &needle : std::as_const(needles))
        QVERIFY2(!written.contains(needle.toUtf8()), written.constData());
}

QTEST_GUILESS_MAIN(TestKeyLeaks)
#include "tst_key_leaks.moc"
