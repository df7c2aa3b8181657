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
    void everyKeyInEveryFormStaysMasked_data();
    void everyKeyInEveryFormStaysMasked();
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

namespace {
const QString kWeatherKey = QStringLiteral("3f0c9a1b7d2e4f6a8b0c1d2e3f4a5b6");
const QString kNewsKey = QStringLiteral("9d8c7b6a5f4e3d2c1b0a9f8e7d6c5b4a");

// Every UTF-16 unit of `key` as a JSON \u escape.
QString unicodeEscaped(const QString &key, bool upper)
{
    QString out;
    for (const QChar c : key) {
        const QString hex = QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        out += QStringLiteral("\\u") + (upper ? hex.toUpper() : hex);
    }
    return out;
}

// Every byte of `key` percent-encoded, letters and digits too; every other one with `half`.
QString percentEveryByte(const QString &key, bool upper, bool half = false)
{
    QString out;
    qsizetype n = 0;
    for (const char byte : key.toUtf8()) {
        if (half && n++ % 2 == 1) {
            out += QLatin1Char(byte);
            continue;
        }
        const QString hex = QStringLiteral("%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0'));
        out += QLatin1Char('%') + (upper ? hex.toUpper() : hex);
    }
    return out;
}

QString lowerCaseHex(QString encoded)
{
    for (qsizetype i = 0; i + 2 < encoded.size(); ++i) {
        if (encoded.at(i) == QLatin1Char('%'))
            encoded.replace(i + 1, 2, encoded.mid(i + 1, 2).toLower());
    }
    return encoded;
}
} // namespace

void TestKeyLeaks::everyKeyInEveryFormStaysMasked_data()
{
    // Each service answers with the key it was sent (or another one the client knows) in one
    // form; every place a text from outside reaches must show the mask instead.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("echo");
    const QList<std::pair<const char *, QString>> keys = { { "service key", kSecret },
                                                           { "weather key", kWeatherKey },
                                                           { "news key", kNewsKey } };
    for (const auto &[name, key] : keys) {
        const QString lower = unicodeEscaped(key, false);
        const QString upper = unicodeEscaped(key, true);
        // Cut off in the middle: after seven whole characters and a part of the eighth escape.
        QTest::addRow("%s, \\u escapes cut mid-escape, lower-case", name) << key << lower.left(6 * 7 + 3);
        QTest::addRow("%s, \\u escapes cut mid-escape, upper-case", name) << key << upper.left(6 * 9 + 5);
        QTest::addRow("%s, \\u escapes cut after the backslash", name) << key << upper.left(6 * 5 + 1);
        QTest::addRow("%s, \\u escapes cut after whole characters", name) << key << lower.left(6 * 4);
        QTest::addRow("%s, percent, every byte, lower-case", name) << key << percentEveryByte(key, false);
        QTest::addRow("%s, percent, every byte, upper-case", name) << key << percentEveryByte(key, true);
        QTest::addRow("%s, percent, every other byte", name) << key << percentEveryByte(key, false, true);
        QTest::addRow("%s, percent where needed, lower-case", name)
            << key << lowerCaseHex(QString::fromLatin1(QUrl::toPercentEncoding(key)));
    }
}

void TestKeyLeaks::everyKeyInEveryFormStaysMasked()
{
    QFETCH(QString, key);
    QFETCH(QString, echo);
    const QByteArray echoBytes = echo.toUtf8();

    TestEnv env;
    Server server;
    env.useServer(server);
    env.settings.weatherKey = kWeatherKey;
    env.settings.newsKey = kNewsKey;
    Settings::setCurrent(env.settings);
    env.signIn(kSecret);
    // An answer cut off in the middle of a JSON string that quotes the key: the parse error
    // quotes it in turn.
    const QByteArray cutOff = R"({"error":{"message":"no such key: )" + echoBytes;
    for (const QByteArray &path : { QByteArray("/api.php"), QByteArray("/openai/dall-e"),
                                    QByteArray("/openai/v1/chat/completionsarticle") })
        server.on("POST", path, TestServer::json(cutOff, 200));
    server.on("GET", "/v1/forecast.json", TestServer::json(cutOff, 200));
    server.on("GET", "/v2/everything", TestServer::json(cutOff, 200));
    // The quiz gets the cut-off answer; the chat after it the service's own error naming the
    // key, which becomes its bubble.
    const QByteArray quoted = QByteArray::fromStdString(nlohmann::json(echo.toStdString()).dump());
    const TestServer::Response chatError =
        TestServer::json(R"({"error":{"message":"Unknown credential )" + quoted.mid(1) + "}}", 400);
    server.on("POST", "/openai/v1/chat/completions", [cutOff, chatError](const TestServer::Request &r) {
        return r.body.contains("\"hello\"") ? chatError : TestServer::json(cutOff, 200);
    });

    ChatScreenState state;
    QSignalSpy notices(&state, &ChatScreenState::noticeRequested);
    runTask(state.feedback()->submitReport(QStringLiteral("text"), QStringLiteral("why")));
    runTask(state.tools()->generateImage(QStringLiteral("fox"), QStringLiteral("realistic"), QStringLiteral("256x256"), 1));
    runTask(state.tools()->generateArticle(QStringLiteral("tea"), QStringLiteral("green"), QStringLiteral("neutral"),
                                           QString(), QString(), QStringLiteral("gpt-4")));
    runTask(state.tools()->generateQuiz(QStringLiteral("tea"), QStringLiteral("students"), QStringLiteral("educational"),
                                        QStringLiteral("multiple-choice")));
    runTask(state.tools()->generateWeather(QStringLiteral("Paris")));
    runTask(state.tools()->generateNews(QStringLiteral("tea"), QStringLiteral("en")));
    state.composer()->setText(QStringLiteral("hello"));
    runTask(state.sendMessage());

    // Report, article, quiz, weather and news each say what went wrong; the picture and the chat
    // in the conversation.
    const QStringList shown = noticeTexts(notices);
    QCOMPARE(shown.size(), 5);
    const QString lastBubble = state.conversation()->messageList().constLast().textOrEmpty();
    QVERIFY2(lastBubble.startsWith(QStringLiteral("Unknown credential ***")), qPrintable(lastBubble));
    // The key's start is enough to give it away, in any case of hex digits.
    const QString needle = echo.left(12);
    const auto leaks = [&needle, &key](const QString &text) {
        return text.contains(needle, Qt::CaseInsensitive) || text.contains(key);
    };
    for (const QString &notice : shown)
        QVERIFY2(!leaks(notice), qPrintable(notice));
    for (const ChatMessage &m : state.conversation()->messageList())
        QVERIFY2(!leaks(m.textOrEmpty()), qPrintable(m.textOrEmpty()));
    for (const QString &line : std::as_const(env.log))
        QVERIFY2(!leaks(line), qPrintable(line));
    const QString stored = QString::fromUtf8(env.prefsFileBytes());
    QVERIFY2(!leaks(stored), qPrintable(stored));
    QVERIFY2(stored.contains(QLatin1String("***")), "the picture's failure is stored, masked");
}

QTEST_GUILESS_MAIN(TestKeyLeaks)
#include "tst_key_leaks.moc"
