// The fixed texts of the conversation engine: the tool lists, the guidance, the readable
// rendering of records, number printing and the masking of secrets.
#include "screens/chat/chat_screen_state.h"
#include "engine/chat_request.h"
#include "engine/tool_catalogue.h"
#include "engine/readable.h"
#include "engine/service_call.h"
#include "base/key_mask.h"
#include "settings/known_secrets.h"
#include "run_task.h"
#include "test_env.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using nlohmann::ordered_json;

namespace {
// Reads a reference file as raw bytes, so line endings and trailing white space count in
// comparisons. GOLDEN_DIR must be a string literal defined by the build. If the file can't be
// opened, qFatal ends the whole run, so no test compares against empty data.
QByteArray golden(const char *name)
{
    QFile f(QStringLiteral(GOLDEN_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", name);
    return f.readAll();
}
} // namespace

// Most cases are pairs of a _data table and a short method that calls one function per row. The
// tool and guidance texts are compared with golden files. Cases that depend on settings create a
// TestEnv and, where they change it, pass it to Settings::setCurrent before the call.
class TestEngineText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toolsMatchGolden();
    void articleToolsMatchGolden();
    void toolsShape();
    void stateCarriesTools();
    void guidanceText();
    void render_data();
    void render();
    void number_data();
    void number();
    void oneDecimal_data();
    void oneDecimal();
    void mask_data();
    void mask();
    void maskKnownUsesSettings();
    void formEncode_data();
    void formEncode();
    void keyedUrl_data();
    void keyedUrl();
};

// dump() writes compact JSON without a final newline, so the golden file must have exactly that
// form; reordering members also breaks the match.
void TestEngineText::toolsMatchGolden()
{
    QCOMPARE(QByteArray::fromStdString(ToolCatalogue::tools().dump()), golden("tools.json"));
}

void TestEngineText::articleToolsMatchGolden()
{
    QCOMPARE(QByteArray::fromStdString(ToolCatalogue::articleTools().dump()),
             golden("article_tools.json"));
}

void TestEngineText::toolsShape()
{
    const ordered_json tools = ToolCatalogue::tools();
    QStringList names;
    for (const auto &t : tools)
        names << QString::fromStdString(t["function"]["name"].get<std::string>());
    // The order matters beyond this line: the indexes used below rely on it, with 4 for
    // _sendGuidance, 5 for _generateWeather and 6 for _switchModel.
    QCOMPARE(names, QStringList({ "_generateImage", "_generateArticle", "_generateQuiz", "_generateNews",
                                  "_sendGuidance", "_generateWeather", "_switchModel" }));
    // Guidance: exactly name and description.
    QCOMPARE(int(tools[4]["function"].size()), 2);
    QVERIFY(!tools[4]["function"].contains("parameters"));
    const std::string weather = tools[5]["function"]["parameters"]["properties"]["q"]["description"];
    // Counts line breaks, so a description of several lines that gets joined or loses a line is
    // noticed here.
    QCOMPARE(int(std::count(weather.begin(), weather.end(), '\n')), 5);
    const std::string models = tools[6]["function"]["parameters"]["properties"]["model"]["description"];
    QCOMPARE(int(std::count(models.begin(), models.end(), '\n')), 10);
    // Built afresh: two calls give equal lists.
    QVERIFY(ToolCatalogue::tools() == tools);
}

void TestEngineText::stateCarriesTools()
{
    // Every chat request carries the whole catalogue.
    const auto body = ChatRequest::body(QStringLiteral("hi"), QStringLiteral("gpt-4o"), std::nullopt,
                                        QStringLiteral("1"));
    // Uses the same golden file as toolsMatchGolden, so the list in a request cannot drift from
    // the catalogue unnoticed.
    QCOMPARE(QByteArray::fromStdString(body["tools"].dump()), golden("tools.json"));
}

// Runs the guidance tool on a fresh state and checks what it leaves behind: one markdown message
// with the golden text, loading switched off again and the suggestions hidden.
void TestEngineText::guidanceText()
{
    // Declared before the state, so it is set up first and destroyed last.
    TestEnv env;
    ChatScreenState state;
    // The spy has to be connected before the task runs, or it would miss the change to loading.
    QSignalSpy loading(&state, &ChatScreenState::isLoadingChanged);
    runTask(state.tools()->sendGuidance());
    QCOMPARE(state.conversation()->messageList().size(), 1);
    const ChatMessage &m = state.conversation()->messageList().first();
    const QByteArray expected = golden("guidance.md");
    QCOMPARE(m.textOrEmpty().toUtf8(), expected);
    // This and the next line pin the golden file itself. It ends in a line break and six spaces,
    // which an editor that strips trailing white space would remove.
    QCOMPARE(expected.count('\n'), 95);
    QVERIFY(expected.endsWith("\n      "));
    // value_or turns an absent view mode into an empty string, so the comparison fails with a
    // message instead of throwing.
    QCOMPARE(m.viewMode.value_or(QString()), QStringLiteral("markdown"));
    QVERIFY(!state.isLoading());
    QCOMPARE(loading.size(), 2); // set, then cleared
    QVERIFY(!state.showSuggestions());
}

// The rendering looks like JSON but puts no quotes around names or strings, and a space follows
// each colon and comma. Members keep the order they were written in: b stays ahead of a.
void TestEngineText::render_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::addRow("record") << QByteArray(R"({"b":"x y","a":1,"c":null})") << "{b: x y, a: 1, c: null}";
    QTest::addRow("list") << QByteArray(R"(["a",2.5,true,[]])") << "[a, 2.5, true, []]";
    QTest::addRow("nested")
        << QByteArray(R"({"model":"gpt-4","messages":[{"role":"user","content":[{"type":"text","text":"hi"}]}]})")
        << "{model: gpt-4, messages: [{role: user, content: [{type: text, text: hi}]}]}";
    QTest::addRow("empty record") << QByteArray("{}") << "{}";
    QTest::addRow("plain string") << QByteArray(R"("just text")") << "just text";
    QTest::addRow("unicode") << QByteArray(R"({"t":"café ☕"})") << QStringLiteral("{t: café ☕}");
    // A number written with a decimal point keeps it, unlike the 1 in the first row.
    QTest::addRow("whole float") << QByteArray(R"({"n":7.0})") << "{n: 7.0}";
}

void TestEngineText::render()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    // Parsing into ordered_json matters: plain nlohmann::json sorts members by name, and the
    // "record" row would then start with a.
    QCOMPARE(Readable::render(ordered_json::parse(json.toStdString())), expected);
}

void TestEngineText::number_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::addRow("integer") << QByteArray("15") << "15";
    QTest::addRow("negative integer") << QByteArray("-3") << "-3";
    QTest::addRow("written whole with point") << QByteArray("15.0") << "15.0";
    QTest::addRow("zero point zero") << QByteArray("0.0") << "0.0";
    QTest::addRow("trailing zero dropped") << QByteArray("15.50") << "15.5";
    QTest::addRow("long tail") << QByteArray("8.199999809265137") << "8.199999809265137";
    QTest::addRow("float noise") << QByteArray("15.007199999999996") << "15.007199999999996";
    QTest::addRow("negative fraction") << QByteArray("-2.25") << "-2.25";
    // An exponent makes the parser produce a double, so 1e2 prints as 100.0 and not 100.
    QTest::addRow("exponent written") << QByteArray("1e2") << "100.0";
    QTest::addRow("small") << QByteArray("0.001") << "0.001";
    // No exponent at the extremes either.
    QTest::addRow("below 1e-6") << QByteArray("1e-7") << "0.0000001";
    // The point is moved by hand, as it were: 2.5 shifted eight places gives seven zeros after the
    // point and then 25, with the sign in front.
    QTest::addRow("negative tiny") << QByteArray("-2.5e-8") << "-0.000000025";
    QTest::addRow("above 1e21") << QByteArray("1.5e21") << "1500000000000000000000.0";
    // Expects a 1 and 300 zeros. The double nearest to 1e300 is not exactly that power of ten, so
    // printing its exact binary value would give other digits.
    QTest::addRow("huge") << QByteArray("1e300")
                          << QStringLiteral("1") + QString(300, QLatin1Char('0')) + QStringLiteral(".0");
    // This is 2^64 - 1, the largest unsigned 64-bit integer. Going through a signed integer or a
    // double would change it.
    QTest::addRow("big unsigned") << QByteArray("18446744073709551615") << "18446744073709551615";
    // Values that are not numbers are accepted too: a string comes out without its quotes, null as
    // the word.
    QTest::addRow("string") << QByteArray(R"("7")") << "7";
    QTest::addRow("null") << QByteArray("null") << "null";
}

void TestEngineText::number()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(Readable::number(ordered_json::parse(json.toStdString())), expected);
}

void TestEngineText::oneDecimal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::addRow("integer value") << 3.0 << "3.0";
    // Rounding happens once, from the full value. Going through two decimals first would give
    // 12.35 and then 12.4.
    QTest::addRow("rounds down below half") << 12.345 << "12.3";
    QTest::addRow("long tail") << 8.199999809265137 << "8.2";
    QTest::addRow("rounds up") << 15.07 << "15.1";
    QTest::addRow("zero") << 0.0 << "0.0";
    QTest::addRow("large") << 1234.56 << "1234.6";
    // Exact halves round away from zero; anything else by its exact binary value.
    QTest::addRow("tie up") << 12.25 << "12.3";
    // -0.25 is exact in binary, so it is a true tie and moves away from zero to -0.3, not up to
    // -0.2.
    QTest::addRow("tie away from zero below zero") << -0.25 << "-0.3";
    // The double for 0.05 lies slightly above 0.05, so it rounds up. Those for 0.15 and 0.35 in
    // the next rows lie slightly below and round down.
    QTest::addRow("binary value just above a half") << 0.05 << "0.1";
    QTest::addRow("binary value just below a half") << 0.15 << "0.1";
    QTest::addRow("another just below") << 0.35 << "0.3";
    // The carry runs through the decimal point and adds a digit: 9.96 becomes 10.0.
    QTest::addRow("carry through nines") << 9.96 << "10.0";
    QTest::addRow("carry of a tie") << 99.75 << "99.8";
    QTest::addRow("negative rounding to zero keeps its sign") << -0.04 << "-0.0";
}

void TestEngineText::oneDecimal()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(Readable::oneDecimal(value), expected);
}

// Each row gives a text, the secrets to hide and the text expected back. The rows cover whole keys
// in many encodings, keys cut off part way, and look-alikes that must stay readable.
void TestEngineText::mask_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QString>("expected");
    QTest::addRow("plain key in an address")
        << "Error transferring http://h/x?vantorkey=abc123 - refused" << QStringList { "abc123" }
        << "Error transferring http://h/x?vantorkey=*** - refused";
    // The key a&b=c appears as a%26b%3Dc, so searching for the plain key alone would miss it.
    QTest::addRow("percent-encoded key") << "GET /p?vantorkey=a%26b%3Dc" << QStringList { "a&b=c" }
                                         << "GET /p?vantorkey=***";
    QTest::addRow("form-encoded key") << "q=x&key=two+words" << QStringList { "two words" }
                                      << "q=x&key=***";
    QTest::addRow("several keys, several times")
        << "k1 then k22 then k1" << QStringList { "k1", "k22" } << "*** then *** then ***";
    QTest::addRow("empty secret ignored") << "nothing here" << QStringList { "" } << "nothing here";
    QTest::addRow("no secret present") << "Connection refused" << QStringList { "zzz" }
                                       << "Connection refused";
    // The forms a server can echo a key back in.
    const QString key = QStringLiteral("sk-a/b&c\"d'<9>");
    // This key contains a slash, an ampersand, both kinds of quote and angle brackets, so every
    // encoding in the following rows alters some part of it.
    QTest::addRow("percent-encoded, lower-case hex")
        << "GET /p?vantorkey=sk-a%2fb%26c%22d%27%3c9%3e HTTP/1.1" << QStringList { key } << "GET /p?vantorkey=*** HTTP/1.1";
    QTest::addRow("inside a JSON string") << R"({"message":"bad key sk-a/b&c\"d'<9>"})" << QStringList { key }
                                          << R"({"message":"bad key ***"})";
    // JSON allows a slash to be written as \/, so both spellings have to be recognised.
    QTest::addRow("JSON with escaped slashes") << R"({"k":"sk-a\/b&c\"d'<9>"})" << QStringList { key }
                                               << R"({"k":"***"})";
    QTest::addRow("JSON \\u escapes")
        << R"(parse error near "\u0073\u006B\u002D\u0061")" << QStringList { QStringLiteral("sk-a") }
        << R"(parse error near "***")";
    QTest::addRow("HTML named entities") << "<p>Invalid key: sk-a/b&amp;c&quot;d&#39;&lt;9&gt;</p>"
                                         << QStringList { key } << "<p>Invalid key: ***</p>";
    // Decimal and hexadecimal references name the same characters: &#115; and &#x73; are both s.
    QTest::addRow("HTML character references") << "key=&#115;&#107;&#45;&#97; x=&#x73;&#x6b;&#x2d;&#x61;"
                                               << QStringList { QStringLiteral("sk-a") } << "key=*** x=***";
    QTest::addRow("base64") << "Authorization: Basic c2stYWJjMTIz" << QStringList { QStringLiteral("sk-abc123") }
                            << "Authorization: Basic ***";
    // The eight bytes of the key would be c2stYT8+Pz8= in standard base64. The URL form writes -
    // for + and drops the padding.
    QTest::addRow("base64url without padding")
        << "token=c2stYT8-Pz8" << QStringList { QStringLiteral("sk-a?>??") } << "token=***";
    // A reply cut off inside a JSON string written all in \u escapes: the start of the key.
    const QStringList skab { QStringLiteral("sk-ab") };
    // The three whole escapes spell sk-, the first three of the key's five characters. That is
    // enough to hide them, and the quote before them stays.
    QTest::addRow("\\u escapes cut after whole characters")
        << R"(unexpected end near "\u0073\u006b\u002d)" << skab << R"(unexpected end near "***)";
    QTest::addRow("\\u escapes cut inside an escape, lower-case hex")
        << R"(near "\u0073\u006b\u002d\u006)" << skab << R"(near "***)";
    QTest::addRow("\\u escapes cut inside an escape, upper-case hex")
        << R"(near "\u0073\u006B\u002D\u00)" << skab << R"(near "***)";
    QTest::addRow("\\u escapes cut after the backslash")
        << "near \"\\u0073\\u006B\\u002d\\" << skab << "near \"***";
    // A cut key need not be at the end of the text: the closing quote ends the match, and what
    // follows is kept.
    QTest::addRow("\\u escapes cut, text after the cut")
        << R"(got "\u0073\u006b\u002d" then EOF)" << skab << R"(got "***" then EOF)";
    QTest::addRow("\\u escapes of mixed case, whole")
        << R"("\u0073\u006B\u002d\u0061\u0062")" << skab << R"("***")";
    QTest::addRow("a part of an escape alone is not a key")
        << R"(near "\u00)" << skab << R"(near "\u00)";
    // These escapes spell ab, the end of the key. A partial match has to begin at the key's first
    // character.
    QTest::addRow("another escaped word is kept")
        << R"("\u0061\u0062")" << skab << R"("\u0061\u0062")";
    // The text contains sk-a, four of the five characters, but in plain letters that is too little
    // to be taken for a cut key.
    QTest::addRow("a plain start of the key is kept")
        << "ask-a question" << skab << "ask-a question";
    QTest::addRow("percent-encoded start cut inside an escape") << "k=%73%6b%2d%6" << skab << "k=***";
    // Two whole escapes are kept, where three in the rows above are masked.
    QTest::addRow("two escapes alone are not a key") << R"(near "\u0073\u006b")" << skab << R"(near "\u0073\u006b")";
    // The final %2Fp matches the first two characters of /pw-secret, which is too short a start to
    // mask; otherwise ordinary encoded addresses would be damaged.
    QTest::addRow("an escaped slash in an address is kept")
        << "u=http%3A%2F%2Fhost%2Fp" << QStringList { QStringLiteral("/pw-secret") } << "u=http%3A%2F%2Fhost%2Fp";
    const QStringList longer { QStringLiteral("sk-Test/Key+1") };
    QTest::addRow("eight plain characters cut off") << "last read: 'sk-Test/K'" << longer << "last read: '***'";
    // Decodes to sk-Test/Ke, with five characters escaped and five plain, so matching has to go
    // character by character and accept either form at each step.
    QTest::addRow("mixed forms cut off") << "read: '%73k%2dT%65s%74/%4be" << longer << "read: '***";
    // The plain start sk-Test is left alone, while the longer sk-Test/K two rows above is masked.
    QTest::addRow("seven plain characters are kept") << "see sk-Test." << longer << "see sk-Test.";
    // Percent-encoding in every case and to every extent.
    const QStringList slash { QStringLiteral("sk-a/b") };
    // Even letters that need no escaping are escaped here. The match ends with the key, so &x=1
    // survives.
    QTest::addRow("percent, every character, lower-case")
        << "k=%73%6b%2d%61%2f%62&x=1" << slash << "k=***&x=1";
    QTest::addRow("percent, every character, upper-case")
        << "k=%73%6B%2D%61%2F%62&x=1" << slash << "k=***&x=1";
    QTest::addRow("percent, some characters, mixed case")
        << "k=sk%2da%2Fb" << slash << "k=***";
    QTest::addRow("percent, lower-case dash only") << "echo sk%2da/b." << slash << "echo ***.";
    // ü is two bytes in UTF-8, so one character of the key corresponds to two escapes, %c3%bc.
    QTest::addRow("percent, non-ASCII bytes in lower case")
        << "k=z%c3%bcri" << QStringList { QStringLiteral("z\u00fcri") } << "k=***";
    // %2e is a full stop where the key has a dash (%2d). One differing byte prevents the match,
    // and the sk before it is too short to count as a cut key.
    QTest::addRow("percent, a wrong byte is kept") << "k=sk%2ea%2fb" << slash << "k=sk%2ea%2fb";
    QTest::addRow("JSON escapes mixed with \\u escapes")
        << R"({"k":"sk\u002da\/b"})" << slash << R"({"k":"***"})";
}

void TestEngineText::mask()
{
    QFETCH(QString, text);
    QFETCH(QStringList, secrets);
    QFETCH(QString, expected);
    QCOMPARE(KeyMask::mask(text, secrets), expected);
}

// The first call hides the two keys found in the current settings but leaves my-api-key, which it
// has no way to know. Passing that as the second argument adds it to the secrets for that call.
void TestEngineText::maskKnownUsesSettings()
{
    TestEnv env;
    env.settings.weatherKey = QStringLiteral("0123456789abcdef0123456789abcde");
    env.settings.newsKey = QStringLiteral("fedcba9876543210fedcba9876543210");
    // Has to come before maskKnown, which looks the keys up in the current settings.
    Settings::setCurrent(env.settings);
    const QString text = QStringLiteral("w=0123456789abcdef0123456789abcde n=fedcba9876543210fedcba9876543210 a=my-api-key");
    QCOMPARE(KeyMask::maskKnown(text), QStringLiteral("w=*** n=*** a=my-api-key"));
    QCOMPARE(KeyMask::maskKnown(text, QStringLiteral("my-api-key")), QStringLiteral("w=*** n=*** a=***"));
}

// Form encoding writes a space as +, so a literal + has to become %2B, or the two could not be
// told apart when decoded.
void TestEngineText::formEncode_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::addRow("space to plus") << "New York" << "New+York";
    QTest::addRow("reserved") << "a&b=c+d#e/f?g" << "a%26b%3Dc%2Bd%23e%2Ff%3Fg";
    QTest::addRow("unreserved kept") << "A-z_0.9~" << "A-z_0.9~";
    // Non-ASCII text is encoded by its UTF-8 bytes, with upper-case hex digits: ü becomes %C3%BC.
    QTest::addRow("utf-8") << QStringLiteral("Zürich") << "Z%C3%BCrich";
    QTest::addRow("comma in coordinates") << "48.8567,2.3508" << "48.8567%2C2.3508";
    QTest::addRow("empty") << "" << "";
}

void TestEngineText::formEncode()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(ServiceCall::formEncode(value), expected);
}

void TestEngineText::keyedUrl_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("expected");
    QTest::addRow("ordinary key unchanged")
        << "Ab9-_.~xyz" << QByteArray("http://127.0.0.1:9/openai/dall-e?vantorkey=Ab9-_.~xyz");
    // Left unescaped, the & would start a second parameter and the # a fragment, and the server
    // would see only k as the key.
    QTest::addRow("delimiters cannot split the query")
        << "k&x=1#f" << QByteArray("http://127.0.0.1:9/openai/dall-e?vantorkey=k%26x%3D1%23f");
    // A space becomes %20 here, not the + that formEncode writes.
    QTest::addRow("plus and space") << "a+b c" << QByteArray("http://127.0.0.1:9/openai/dall-e?vantorkey=a%2Bb%20c");
    QTest::addRow("empty key") << "" << QByteArray("http://127.0.0.1:9/openai/dall-e?vantorkey=");
}

void TestEngineText::keyedUrl()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, expected);
    TestEnv env;
    // The base ends in a slash and the path starts with one; the expected addresses have a single
    // slash between them. The address is only built, and no request is sent.
    env.settings.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    Settings::setCurrent(env.settings);
    const QUrl url = ServiceCall::keyedUrl(QStringLiteral("/openai/dall-e"), key);
    QCOMPARE(url.toEncoded(), expected);
    // Skips the 10 characters of "vantorkey=" and checks that decoding the rest gives back the
    // original key, so the escaping loses nothing.
    QCOMPARE(url.query(QUrl::FullyDecoded).mid(10), key);
}

QTEST_GUILESS_MAIN(TestEngineText)
#include "tst_engine_text.moc"
