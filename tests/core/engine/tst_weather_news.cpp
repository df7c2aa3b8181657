// The weather report and the news digest: the GET requests, the reports character for
// character, the notices, and the news key kept out of the log.
#include "engine_fixture.h"
#include "run_task.h"

using namespace Engine;

namespace {
// The news key is also written out inside the "bad key quoted back" reply in newsReplies_data.
// Change both together: if they differ, that row still passes but no longer puts the key into a
// reply.
const QString kWeatherKey = QStringLiteral("3f0c9a1b7d2e4f6a8b0c1d2e3f4a5b6");
const QString kNewsKey = QStringLiteral("9d8c7b6a5f4e3d2c1b0a9f8e7d6c5b4a");

// A forecast reply shaped like WeatherAPI's: whole numbers written as 7.0, long float tails,
// a trailing space in a condition text, members the client ignores.
QByteArray forecastReply(const QByteArray &airQuality, const QByteArray &days)
{
    // The pieces are pasted in unescaped, so the caller supplies valid JSON and the commas between
    // days. An empty airQuality drops the member altogether rather than writing null, and empty
    // days leave an empty forecastday list.
    return "{\"location\":{\"name\":\"New York\",\"region\":\"New York\",\"country\":\"United States of America\","
           "\"lat\":40.714,\"lon\":-74.006,\"tz_id\":\"America/New_York\",\"localtime_epoch\":1731595512,"
           "\"localtime\":\"2024-11-14 09:45\"},\"current\":{\"last_updated_epoch\":1731595500,"
           "\"last_updated\":\"2024-11-14 09:45\",\"temp_c\":7.0,\"temp_f\":44.6,\"is_day\":1,"
           "\"condition\":{\"text\":\"Partly cloudy\",\"icon\":\"//cdn.weatherapi.com/weather/64x64/day/116.png\",\"code\":1003},"
           "\"wind_mph\":7.0,\"wind_kph\":11.2,\"wind_degree\":244,\"wind_dir\":\"WSW\",\"pressure_mb\":1021.0,"
           "\"humidity\":81,\"cloud\":50,\"feelslike_c\":4.9,\"uv\":0.3"
        + (airQuality.isEmpty() ? QByteArray() : ",\"air_quality\":" + airQuality)
        + "},\"forecast\":{\"forecastday\":[" + days + "]}}";
}

// Numbers are passed as text so that a row controls how they are spelled in the reply: "9" arrives
// as an integer and "9.4" as a fraction. The condition is not escaped, so it must not contain a
// quote.
QByteArray forecastDay(const QByteArray &date, const QByteArray &max, const QByteArray &min,
                       const QByteArray &condition, const QByteArray &rain)
{
    return "{\"date\":\"" + date + "\",\"date_epoch\":1731542400,\"day\":{\"maxtemp_c\":" + max
        + ",\"maxtemp_f\":48.9,\"mintemp_c\":" + min + ",\"avgtemp_c\":5.1,\"totalprecip_mm\":0.0,"
          "\"daily_will_it_rain\":0,\"daily_chance_of_rain\":" + rain
        + ",\"condition\":{\"text\":\"" + condition + "\",\"icon\":\"//cdn.weatherapi.com/x.png\",\"code\":1003},"
          "\"uv\":1.0},\"astro\":{\"sunrise\":\"06:41 AM\"},\"hour\":[]}";
}

// The long tails exercise rounding to one decimal: 8.199999809265137 has to come out as 8.2 and
// 15.007199999999996 as 15.0.
const QByteArray kAir = R"({"co":230.35000610351562,"no2":13.690000534057617,"o3":55.0,"so2":3.4000000953674316,)"
                        R"("pm2_5":8.199999809265137,"pm10":15.007199999999996,"us-epa-index":1,"gb-defra-index":1})";

// Expected text around the three variable parts. The two-space indents and the final line of eight
// spaces belong to the comparison, so tidying them here breaks the rows that expect a report.
QString report(const QString &current, const QString &days, const QString &air)
{
    return QStringLiteral("  # Weather Report for New York, United States of America\n\n  ## Current Conditions\n  ")
        + current + QStringLiteral("\n\n  ## 3-Day Forecast\n  ") + days
        + QStringLiteral("\n\n  ## Air Quality\n  ") + air + QStringLiteral("\n        ");
}

// These values mirror the fixed "current" block in forecastReply and must change with it. The
// temperature sent as 7.0 keeps its decimal, while the humidity sent as 81 gains none.
const QString kCurrent = QStringLiteral("🌡️ Temperature: 7.0°C (44.6°F)\n  💨 Wind: 11.2 km/h WSW\n  💧 Humidity: 81%\n"
                                        "  🌅 Last Updated: 2024-11-14 09:45");

// The block ends in a newline and two spaces. Callers join blocks with one more newline, which
// leaves a line holding only two spaces between days.
QString day(const QString &date, const QString &max, const QString &min, const QString &condition, const QString &rain)
{
    return QStringLiteral("  ### ") + date + QStringLiteral("\n  - Max: ") + max + QStringLiteral("°C\n  - Min: ") + min
        + QStringLiteral("°C\n  - Condition: ") + condition + QStringLiteral("\n  - Rain Chance: ") + rain
        + QStringLiteral("%\n  ");
}

// The keys are filled in before setCurrent hands the settings over, so what it receives already
// holds the server setup and both keys. Call this before starting a request.
void useKeys(TestEnv &env, const TestServer &server)
{
    env.useServer(server);
    env.settings.weatherKey = kWeatherKey;
    env.settings.newsKey = kNewsKey;
    Settings::setCurrent(env.settings);
}
} // namespace

// The on-the-wire tests fix the exact query and the messages around it, while the data-driven ones
// fix what each kind of reply turns into. Each test function builds its own environment and
// server, so no messages or log lines carry over.
class TestWeatherNews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and each data row. The network manager outlives
    // the local server of a test, so its kept-alive connections are dropped before the next server
    // starts.
    void cleanup() { Http::manager()->clearConnectionCache(); }

    void weatherRequestOnTheWire();
    void weatherReplies_data();
    void weatherReplies();
    void weatherFromToolCall();

    void newsRequestOnTheWire();
    void newsReplies_data();
    void newsReplies();
};

void TestWeatherNews::weatherRequestOnTheWire()
{
    TestEnv env;
    Server server;
    useKeys(env, server);
    server.on("GET", "/v1/forecast.json", TestServer::json(forecastReply(kAir, forecastDay("2024-11-14", "9.4", "0.0", "Sunny", "0"))));
    ChatScreenState state;
    QSignalSpy loading(&state, &ChatScreenState::isLoadingChanged);
    // The task is held instead of being passed straight to runTask, which leaves a moment to
    // inspect the state before the reply is processed. The spy is attached earlier so that it also
    // sees loading switch on.
    auto task = state.tools()->generateWeather(QStringLiteral("San José, CA & more"));
    // Everything before the request happens at once.
    QVERIFY(state.isLoading());
    QVERIFY(!state.showSuggestions());
    QCOMPARE(messagesJson(state), QStringLiteral(R"([{"role":"bot","text":"Getting weather for San José, CA & more"}])").toUtf8());
    runTask(std::move(task));

    const auto requests = server.requestsTo("/v1/forecast.json");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    // The whole query is compared, parameter order included. A space becomes +, é becomes its two
    // UTF-8 bytes %C3%A9, and & becomes %26, since a bare & would end the place name and start
    // another parameter.
    QCOMPARE(requests.first().rawQuery,
             "key=" + kWeatherKey.toLatin1() + "&q=San+Jos%C3%A9%2C+CA+%26+more&days=3&aqi=yes");
    QVERIFY(requests.first().header("content-type").isEmpty());
    QVERIFY(!state.isLoading());
    // Two signals are one change to loading and one back. A redundant emission in between would
    // fail here even though the final state is right.
    QCOMPARE(loading.size(), 2);
    QCOMPARE(state.conversation()->messageList().size(), 2);
    // A weather request writes nothing to the log, unlike a news request, which writes two lines.
    // The weather key therefore cannot reach the log on this path.
    QVERIFY(env.log.isEmpty());
}

// Expected notices that start with a tilde are cut off before the variable part of the message, so
// plain equality would not do for them. The HTTP status rows give the complete text.
void TestWeatherNews::weatherReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("report"); // "" when none is appended
    QTest::addColumn<QStringList>("notices");

    // The condition of the first day ends in a space that must survive into the report, and the
    // last day has a minimum below zero.
    const QByteArray threeDays = forecastDay("2024-11-14", "9.4", "0.0", "Partly Cloudy ", "0") + ","
        + forecastDay("2024-11-15", "12.0", "3.1", "Patchy rain nearby", "87") + ","
        + forecastDay("2024-11-16", "10.7", "-1.2", "Sunny", "0");
    QTest::addRow("three days")
        << 200 << forecastReply(kAir, threeDays)
        << report(kCurrent,
                  day("2024-11-14", "9.4", "0.0", "Partly Cloudy ", "0") + "\n" + day("2024-11-15", "12.0", "3.1", "Patchy rain nearby", "87")
                      + "\n" + day("2024-11-16", "10.7", "-1.2", "Sunny", "0"),
                  "- PM2.5: 8.2\n  - PM10: 15.0\n  - Air Quality Index: 1")
        << QStringList {};
    // Pollutants are printed with one decimal even when sent as integers, so 3 becomes 3.0 and
    // 12.345 becomes 12.3. Day temperatures keep the form they arrived in, so 9 stays 9.
    QTest::addRow("integers and rounding")
        << 200 << forecastReply(R"({"pm2_5":3,"pm10":12.345,"us-epa-index":2})", forecastDay("2024-11-14", "9", "0", "Clear", "10"))
        << report(kCurrent, day("2024-11-14", "9", "0", "Clear", "10"), "- PM2.5: 3.0\n  - PM10: 12.3\n  - Air Quality Index: 2")
        << QStringList {};
    // An empty forecast list still yields a report, with nothing under its heading. A missing
    // index is printed as null, whereas missing air quality as a whole is an error, as a later row
    // shows.
    QTest::addRow("no forecast days")
        << 200 << forecastReply(R"({"pm2_5":0.5,"pm10":0.0})", QByteArray())
        << report(kCurrent, QString(), "- PM2.5: 0.5\n  - PM10: 0.0\n  - Air Quality Index: null") << QStringList {};
    // For an error status the notice carries only the number. The explanation in the reply body is
    // not shown to the user.
    QTest::addRow("unknown place")
        << 400 << QByteArray(R"({"error":{"code":1006,"message":"No matching location found."}})") << QString()
        << QStringList { "Failed to fetch weather: 400" };
    QTest::addRow("key disabled")
        << 403 << QByteArray(R"({"error":{"code":2008,"message":"API key has been disabled."}})") << QString()
        << QStringList { "Failed to fetch weather: 403" };
    // The rest of this reply is complete, yet no report is appended. The result is a full report
    // or none, never one without its air quality section.
    QTest::addRow("no air quality") << 200 << forecastReply(QByteArray(), forecastDay("2024-11-14", "9.4", "0.0", "Sunny", "0"))
                                    << QString() << QStringList { "~Error fetching weather: " };
    // A number sent as text is not converted: "8.2" in quotes fails although it reads as a valid
    // value.
    QTest::addRow("air quality value not a number")
        << 200 << forecastReply(R"({"pm2_5":"8.2","pm10":1.0})", forecastDay("2024-11-14", "9.4", "0.0", "Sunny", "0"))
        << QString() << QStringList { "~Error fetching weather: " };
    // The first value is good and the second is null, so one unusable pollutant is enough to drop
    // the report. Only the index is allowed to be missing.
    QTest::addRow("air quality value null")
        << 200 << forecastReply(R"({"pm2_5":1.0,"pm10":null})", forecastDay("2024-11-14", "9.4", "0.0", "Sunny", "0"))
        << QString() << QStringList { "~Error fetching weather: " };
    QTest::addRow("no location") << 200 << QByteArray(R"({"current":{},"forecast":{}})") << QString()
                                 << QStringList { "~Error fetching weather: " };
    // A success status does not guarantee JSON. The parser's own error text is passed on in the
    // notice, which is why the expectation contains the exception name.
    QTest::addRow("body not JSON") << 200 << QByteArray("<html>busy</html>") << QString()
                                   << QStringList { "~Error fetching weather: [json.exception.parse_error" };
}

void TestWeatherNews::weatherReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, report);
    QFETCH(QStringList, notices);
    TestEnv env;
    Server server;
    useKeys(env, server);
    // The body is served as raw bytes so that the malformed rows reach the client unchanged, still
    // labelled as JSON.
    server.on("GET", "/v1/forecast.json", TestServer::text(body, "application/json", status));
    ChatScreenState state;
    QSignalSpy spy(&state, &ChatScreenState::noticeRequested);
    runTask(state.tools()->generateWeather(QStringLiteral("New York")));

    QCOMPARE(state.conversation()->messageList().first().textOrEmpty(), QStringLiteral("Getting weather for New York"));
    // The progress message stays in the conversation when the request fails, so a failed row
    // leaves one message and a successful one leaves two.
    if (report.isEmpty()) {
        QCOMPARE(state.conversation()->messageList().size(), 1);
    } else {
        QCOMPARE(state.conversation()->messageList().size(), 2);
        const ChatMessage &m = state.conversation()->messageList().at(1);
        QCOMPARE(m.textOrEmpty(), report);
        QCOMPARE(m.viewMode.value_or(QString()), QStringLiteral("markdown"));
    }
    const QStringList got = noticeTexts(spy);
    // QCOMPARE leaves the function on a mismatch, so the loop below can index both lists with the
    // same i without running past the shorter one.
    QCOMPARE(got.size(), notices.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(matches(got.at(i), notices.at(i)), qPrintable(got.at(i)));
    // The key travels in the query string, so an error text that quoted the request URL would show
    // it to the user.
    for (const QString &n : got)
        QVERIFY(!n.contains(kWeatherKey));
    QVERIFY(!state.isLoading());
}

// Runs both tools the way a model starts them: one chat answer holds two tool calls with
// incomplete arguments, and the resulting queries show which defaults were filled in.
void TestWeatherNews::weatherFromToolCall()
{
    TestEnv env;
    Server server;
    useKeys(env, server);
    env.signIn(QString::fromLatin1(kKey));
    server.on("POST", "/openai/v1/chat/completions",
              TestServer::json(chatAnswer(toolMessage({ toolCall("_generateWeather", "{}"),
                                                         toolCall("_generateNews", R"({"topic":"space","language":null})", 1) }))));
    server.on("GET", "/v1/forecast.json", TestServer::json(forecastReply(kAir, QByteArray())));
    server.on("GET", "/v2/everything", TestServer::json(R"({"status":"ok","totalResults":0,"articles":[]})"));
    ChatScreenState state;
    state.composer()->setText(QStringLiteral("weather and news"));
    runTask(state.sendMessage());
    // The end of sendMessage is not taken as the end of the tools' work. The test goes on waiting
    // for the news request and then polls the conversation.
    QVERIFY(settle(state, server, "/v2/everything", 1));
    // Five messages are the user's own plus a progress message and a result for each of the two
    // tools: 1 + 2 + 2.
    QTRY_COMPARE(state.conversation()->messageList().size(), 5);
    // The call had an empty argument object, so the place falls back to New York.
    QCOMPARE(server.requestsTo("/v1/forecast.json").first().rawQuery,
             "key=" + kWeatherKey.toLatin1() + "&q=New+York&days=3&aqi=yes");
    // An explicit null language gives the default en. The topic came with the call and is used as
    // given.
    QCOMPARE(server.requestsTo("/v2/everything").first().rawQuery,
             "q=space&language=en&apiKey=" + kNewsKey.toLatin1() + "&pageSize=5");
    QTRY_VERIFY(!state.isLoading());
}

void TestWeatherNews::newsRequestOnTheWire()
{
    TestEnv env;
    Server server;
    useKeys(env, server);
    const QByteArray body = R"({"status":"ok","totalResults":0,"articles":[]})";
    server.on("GET", "/v2/everything", TestServer::json(body));
    ChatScreenState state;
    // The language is given in capitals to separate its two uses: the query gets en, while the
    // progress message keeps EN.
    auto task = state.tools()->generateNews(QStringLiteral("artificial intelligence & C++"), QStringLiteral("EN"));
    QVERIFY(state.isLoading());
    runTask(std::move(task));

    const auto requests = server.requestsTo("/v2/everything");
    QCOMPARE(requests.size(), 1);
    // Each literal plus sign has to be sent as %2B, because a bare + in a query stands for a space
    // and the search would lose the ++ of C++.
    const QByteArray query = "q=artificial+intelligence+%26+C%2B%2B&language=en&apiKey=" + kNewsKey.toLatin1() + "&pageSize=5";
    QCOMPARE(requests.first().rawQuery, query);
    // Comparing the whole list also fixes the number and order of the lines: address first, then
    // reply. The request above carried the real key, so the masking affects only the logged copy.
    QCOMPARE(env.log,
             QStringList({ "Response News URI: " + server.baseUrl()
                               + "/v2/everything?q=artificial+intelligence+%26+C%2B%2B&language=en&apiKey=***&pageSize=5",
                           "Response News: " + QString::fromUtf8(body) }));
    // The progress message shows the language as given and is saved at once.
    QCOMPARE(messagesJson(state),
             R"([{"role":"bot","text":"Generating news on artificial intelligence & C++ in EN language"},)"
             R"({"role":"bot","text":"**No news articles found for this topic.**","viewMode":"markdown"}])");
    QVERIFY(env.prefsFileBytes().contains("Generating news on artificial"));
    QVERIFY(!state.isLoading());
}

void TestWeatherNews::newsReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("digest");
    QTest::addColumn<QStringList>("notices");

    // Three articles in falling order of completeness: all members filled, then nulls, then empty
    // strings with the source name and other members left out. Null and empty take different paths
    // in the digest.
    const QByteArray articles =
        R"({"status":"ok","totalResults":2,"articles":[)"
        R"({"source":{"id":"bbc-news","name":"BBC News"},"author":"https://www.facebook.com/bbcnews","title":"Rocket lands",)"
        R"("description":"<p>A <b>booster</b> came back.</p>","url":"https://www.bbc.co.uk/news/1","urlToImage":"https://ichef.bbci.co.uk/1.jpg",)"
        R"("publishedAt":"2024-11-14T09:00:00Z","content":"Lorem [+1234 chars]"},)"
        R"({"source":{"id":null,"name":"Ars"},"author":null,"title":"Quiet day","description":null,"url":null,"urlToImage":null,)"
        R"("publishedAt":"2024-11-14T10:00:00Z","content":null},)"
        R"({"source":{"id":null},"author":"","title":"No name","description":"","url":"https://x.example/3","urlToImage":""}]})";
    // A null author becomes N/A and a null url becomes "URL not available", but a null picture or
    // description is printed as the word null. Empty strings stay empty, so the last author line
    // ends in a space. HTML in a description passes through unchanged, and articles are joined by
    // two newlines.
    const QString digest =
        "  ## Rocket lands\n  ![Image](https://ichef.bbci.co.uk/1.jpg)\n  <p>A <b>booster</b> came back.</p>\n\n"
        "  **[Source]** BBC News\n  **[Author]** https://www.facebook.com/bbcnews\n\n  <pre>\n  https://www.bbc.co.uk/news/1\n  </pre>\n  "
        "\n\n"
        "  ## Quiet day\n  ![Image](null)\n  null\n\n  **[Source]** Ars\n  **[Author]** N/A\n\n  <pre>\n  URL not available\n  </pre>\n  "
        "\n\n"
        "  ## No name\n  ![Image]()\n  \n\n  **[Source]** N/A\n  **[Author]** \n\n  <pre>\n  https://x.example/3\n  </pre>\n  ";
    QTest::addRow("untidy articles") << 200 << articles << digest << QStringList {};
    // An empty list counts as a successful answer: the sentence is appended as a message and no
    // notice is raised.
    QTest::addRow("no articles") << 200 << QByteArray(R"({"status":"ok","totalResults":0,"articles":[]})")
                                 << QStringLiteral("**No news articles found for this topic.**") << QStringList {};
    QTest::addRow("bad key")
        << 401 << QByteArray(R"({"status":"error","code":"apiKeyInvalid","message":"Your API key is invalid or incorrect."})")
        << QString() << QStringList { "Failed to fetch news: 401" };
    // Here the server repeats the key in its reply. The body still goes to the log, so masking has
    // to cover reply text as well as the request address.
    QTest::addRow("bad key quoted back")
        << 401 << QByteArray(R"({"status":"error","code":"apiKeyInvalid","message":"The key 9d8c7b6a5f4e3d2c1b0a9f8e7d6c5b4a is invalid."})")
        << QString() << QStringList { "Failed to fetch news: 401" };
    QTest::addRow("rate limited") << 429 << QByteArray(R"({"status":"error","code":"rateLimited"})") << QString()
                                  << QStringList { "Failed to fetch news: 429" };
    // A missing source object fails the whole digest, while a source that merely lacks its name is
    // shown as N/A.
    QTest::addRow("article without source")
        << 200 << QByteArray(R"({"status":"ok","articles":[{"title":"t","url":"u"}]})") << QString()
        << QStringList { "~Error fetching news: " };
    // A missing list is an error and must not be mistaken for an empty one, which would tell the
    // user that no articles were found.
    QTest::addRow("articles absent") << 200 << QByteArray(R"({"status":"ok"})") << QString()
                                     << QStringList { "~Error fetching news: " };
    QTest::addRow("articles not a list") << 200 << QByteArray(R"({"articles":{}})") << QString()
                                         << QStringList { "~Error fetching news: " };
    QTest::addRow("body not JSON") << 200 << QByteArray("<html/>") << QString()
                                   << QStringList { "~Error fetching news: [json.exception.parse_error" };
}

void TestWeatherNews::newsReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, digest);
    QFETCH(QStringList, notices);
    TestEnv env;
    Server server;
    useKeys(env, server);
    server.on("GET", "/v2/everything", TestServer::text(body, "application/json; charset=utf-8", status));
    ChatScreenState state;
    QSignalSpy spy(&state, &ChatScreenState::noticeRequested);
    runTask(state.tools()->generateNews(QStringLiteral("space"), QStringLiteral("en")));

    // Both lines are expected for each row, including error statuses and bodies that do not parse.
    // Logging therefore cannot depend on the reply being usable.
    QCOMPARE(env.log.size(), 2);
    // The expected line applies the same replacement to the body. It changes something only in the
    // row that quotes the key; elsewhere the reply must be logged verbatim.
    QCOMPARE(env.log.at(1), "Response News: " + QString::fromUtf8(body).replace(kNewsKey, QStringLiteral("***")));
    // Iterating over a const view keeps the range loop from detaching the Qt list.
    for (const QString &line : std::as_const(env.log))
        QVERIFY(!line.contains(kNewsKey));
    if (digest.isEmpty()) {
        QCOMPARE(state.conversation()->messageList().size(), 1);
    } else {
        QCOMPARE(state.conversation()->messageList().size(), 2);
        QCOMPARE(state.conversation()->messageList().at(1).textOrEmpty(), digest);
        QCOMPARE(state.conversation()->messageList().at(1).viewMode.value_or(QString()), QStringLiteral("markdown"));
    }
    const QStringList got = noticeTexts(spy);
    QCOMPARE(got.size(), notices.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(matches(got.at(i), notices.at(i)), qPrintable(got.at(i)));
    QVERIFY(!state.isLoading());
}

// Starts a QCoreApplication, which gives the network code its event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestWeatherNews)
#include "tst_weather_news.moc"
