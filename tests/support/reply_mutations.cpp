/*
 * Builds lists of test cases and turns each into a server script that breaks a reply in one
 * particular way. A case joins an operation, the reply it would normally get, a kind of damage and
 * a seed. standardCases, crossProduct and randomCases choose the cases; mutatedAnswer takes the
 * intact body from baseBody, damages its text, its framing or its timing, and returns the script
 * for RawReplyServer to play. wellFormedAnswer gives an intact reply chosen by path alone. Random
 * choices come from generators seeded by the run or the case, so a reported seed is enough to get
 * a case back.
 */
#include "reply_mutations.h"

#include "engine_fixture.h"
#include "net/http.h"

#include <nlohmann/json.hpp>

#include <random>

using nlohmann::ordered_json;

namespace ReplyMutations {
namespace {
// Paths are compared whole, never as prefixes, so the article path, which merely continues this
// one, stays distinct from it.
const QByteArray kChatPath = "/openai/v1/chat/completions";
const QByteArray kArticlePath = "/openai/v1/chat/completionsarticle";
const QByteArray kImagePath = "/openai/dall-e";
const QByteArray kWeatherPath = "/v1/forecast.json";
const QByteArray kNewsPath = "/v2/everything";
const QByteArray kReportPath = "/api.php";
// The number of brackets in a nested body, far deeper than a real reply, to strain parsers that
// recurse once per level.
constexpr int kDeep = 100000;
constexpr qint64 kMB = 1024 * 1024;

// The generators walk or index this list, so a kind missing here is never produced, and reordering
// it changes which case a seed stands for.
const QList<Kind> kKinds = { Kind::None,        Kind::DeepNesting,   Kind::Truncated,         Kind::WrongTypes,
                             Kind::InvalidUtf8, Kind::EmptyBody,     Kind::HtmlError,         Kind::BadChunking,
                             Kind::ClosedMidBody, Kind::StallAfterHeaders, Kind::StallSilent, Kind::Redirect,
                             Kind::HugeAnnounced, Kind::HugeChunked, Kind::ContentNull, Kind::ContentMissing,
                             Kind::ContentEmpty, Kind::ContentNameBroken };
// These edit the "content" member of a chat message, so appliesTo() keeps them away from replies
// that have no such message.
const QList<Kind> kContentKinds = { Kind::ContentNull, Kind::ContentMissing, Kind::ContentEmpty,
                                    Kind::ContentNameBroken };
// Kinds whose seed picks where or how the reply breaks: worth more than one seed.
const QList<Kind> kPlaceKinds = { Kind::DeepNesting, Kind::Truncated,   Kind::WrongTypes,
                                  Kind::InvalidUtf8, Kind::BadChunking, Kind::ClosedMidBody };

// The first request of each operation, with each reply it can get.
const QList<QPair<Operation, Base>> kPairs = {
    { Operation::Send, Base::ChatContent },         { Operation::Send, Base::ChatImageTool },
    { Operation::Send, Base::ChatArticleTool },     { Operation::Send, Base::ChatQuizTool },
    { Operation::Send, Base::ChatWeatherTool },     { Operation::Send, Base::ChatNewsTool },
    { Operation::Send, Base::ChatGuidanceTool },    { Operation::Send, Base::ChatSwitchModelTool },
    { Operation::ImageForm, Base::Images },         { Operation::ArticleForm, Base::ArticleContent },
    { Operation::ArticleForm, Base::ArticleWithImage }, { Operation::QuizForm, Base::QuizContent },
    { Operation::WeatherTool, Base::Weather },      { Operation::NewsTool, Base::News },
    { Operation::Report, Base::Report },
};

// splitmix32-style mixing: the seed of the n-th case of a run.
std::uint32_t mix(std::uint32_t seed, std::uint32_t n)
{
    // n + 1 keeps seed 0 with case 0 from mixing to 0. The arithmetic wraps at 32 bits, and
    // because the multipliers are odd and the shifts can be undone, two different n under one seed
    // never give the same result.
    std::uint32_t z = seed + 0x9e3779b9u * (n + 1);
    z = (z ^ (z >> 16)) * 0x85ebca6bu;
    z = (z ^ (z >> 13)) * 0xc2b2ae35u;
    return z ^ (z >> 16);
}

QByteArray jsonString(const char *text)
{
    // dump() adds the surrounding quotes and escapes newlines, so the result can be pasted into
    // JSON text as a value.
    return QByteArray::fromStdString(nlohmann::json(text).dump());
}

QByteArray toolAnswer(const QByteArray &name, const QByteArray &arguments)
{
    using namespace Engine;
    // The arguments are passed as JSON text, not as a parsed object.
    return chatAnswer(toolMessage({ toolCall(name, arguments) }));
}

// A member of the parsed reply turned into a value of another type.
ordered_json otherType(const ordered_json &value, std::mt19937 &rng)
{
    // The list spans several JSON types, so whatever type the old value has, the loop below finds
    // a different one and ends.
    const QList<ordered_json> choices = { ordered_json("text"), ordered_json(42), ordered_json(-1.5e300),
                                          ordered_json(nullptr), ordered_json::array(),
                                          ordered_json::array({ 1, "a", nullptr }), ordered_json::object(),
                                          ordered_json::object({ { "a", 1 } }), ordered_json(true) };
    for (;;) {
        const ordered_json &pick = choices.at(int(rng() % choices.size()));
        // Values are compared by type only: 21.5 can become 42 or "text", but not -1.5e300, which
        // is a float as well.
        if (pick.type() != value.type())
            return pick;
    }
}

void collectPointers(const ordered_json &value, const ordered_json::json_pointer &at,
                     std::vector<ordered_json::json_pointer> &out)
{
    // Lists each member before what it contains and leaves out the root: {"a":[1]} gives /a and
    // then /a/0. Containers can therefore be picked for replacement as well as plain values.
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            out.push_back(at / it.key());
            collectPointers(it.value(), at / it.key(), out);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            out.push_back(at / i);
            collectPointers(value[i], at / i, out);
        }
    }
}

QByteArray wrongTypes(const QByteArray &body, std::mt19937 &rng)
{
    // parse() throws on malformed text, so the body passed in has to be intact JSON.
    ordered_json data = ordered_json::parse(body.toStdString());
    // One to three changes.
    const int changes = 1 + int(rng() % 3);
    for (int i = 0; i < changes; ++i) {
        // Collected afresh for each change, since the previous one may have replaced an object or
        // array and taken the members below it away.
        std::vector<ordered_json::json_pointer> pointers;
        collectPointers(data, ordered_json::json_pointer(), pointers);
        if (pointers.empty())
            break;
        const auto &pointer = pointers.at(rng() % pointers.size());
        data[pointer] = otherType(data[pointer], rng);
    }
    // The whole reply is written out again with an indent of two. ordered_json keeps the members
    // in their original order, but the spacing can differ from the input even where no value
    // changed.
    return QByteArray::fromStdString(data.dump(2));
}

// Positions just after a double quote: inside a string, or right after one.
QByteArray invalidUtf8(QByteArray body, std::mt19937 &rng)
{
    static const QList<QByteArray> bad = { "\xff", "\xc3\x28", "\xed\xa0\x80", "\xf8\x88\x80\x80\x80",
                                           "\xe2\x82", "\xc0\xaf", "\x80\x80" };
    QList<qsizetype> quotes;
    for (qsizetype i = 0; i < body.size(); ++i)
        if (body.at(i) == '"')
            quotes.append(i + 1);
    // In {"a":1} the candidates are 2, inside the name, and 4, just after it. Escaped quotes count
    // too, and a body without quotes gets the bytes at its very start.
    const qsizetype at = quotes.isEmpty() ? 0 : quotes.at(rng() % quotes.size());
    body.insert(at, bad.at(int(rng() % bad.size())));
    return body;
}

QByteArray deepNesting(const QByteArray &body, std::mt19937 &rng)
{
    const QByteArray open(kDeep, '[');
    // Three shapes: brackets that are never closed, the same brackets closed, and closed brackets
    // set into the reply.
    switch (rng() % 3) {
    case 0:
        return open;
    case 1:
        return open + QByteArray(kDeep, ']');
    default: {
        // In place of the value after a random colon, closed, with the rest of the reply after it.
        QList<qsizetype> colons;
        // Every colon byte counts, including one inside a string such as a time of day, so the
        // brackets may also land within a string.
        for (qsizetype i = 0; i < body.size(); ++i)
            if (body.at(i) == ':')
                colons.append(i + 1);
        if (colons.isEmpty())
            return open;
        const qsizetype at = colons.at(rng() % colons.size());
        qsizetype valueEnd = at;
        // The old value is taken to end at the next comma or brace: {"a":1,"b":2} cut at its first
        // colon becomes {"a":[[...]],"b":2}. An object value is cut at its first inner comma or
        // brace, so its remainder stays behind and the result need not be valid JSON.
        while (valueEnd < body.size() && body.at(valueEnd) != ',' && body.at(valueEnd) != '}')
            ++valueEnd;
        return body.left(at) + open + QByteArray(kDeep, ']') + body.mid(valueEnd);
    }
    }
}

// The reply with choices[0].message's "content" set to `value`, or removed when `value` is
// discarded.
QByteArray withContent(const QByteArray &body, const ordered_json &value)
{
    ordered_json data = ordered_json::parse(body.toStdString());
    ordered_json &message = data["choices"][0]["message"];
    // Removal needs a marker of its own because null is a value this function also has to be able
    // to set. A discarded value cannot come from a caller's ordinary JSON.
    if (value.is_discarded())
        message.erase("content");
    else
        message["content"] = value;
    return QByteArray::fromStdString(data.dump(2));
}

// The member name "content" of the message with bytes that are not UTF-8 inside it.
QByteArray brokenContentName(QByteArray body, std::mt19937 &rng)
{
    // The second name is written as two literals because a hex escape takes every hex digit that
    // follows, and the "c" of "content" would be read as part of it.
    static const QList<QByteArray> names = { "con\xfftent", "\xfe\xff" "content", "content\xc3", "co\xed\xa0\x80ntent" };
    // The search includes the quotes, so only the complete name matches, and the replacement skips
    // the opening quote and covers the seven letters. Only the first match is changed, and a body
    // without one is returned as it was.
    const qsizetype at = body.indexOf("\"content\"");
    if (at >= 0)
        body.replace(at + 1, 7, names.at(int(rng() % names.size())));
    return body;
}

QByteArray chunk(const QByteArray &bytes)
{
    // "hello" becomes "5\r\nhello\r\n". Empty input would give "0\r\n\r\n", which is the end of a
    // chunked body.
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

QByteArray contentTypeOf(const QByteArray &path)
{
    // The report endpoint answers as PHP does; the rest as JSON APIs do.
    return path == kReportPath ? QByteArray("text/html; charset=UTF-8") : QByteArray("application/json; charset=utf-8");
}

qint64 capFor(const QByteArray &path)
{
    // HugeChunked has to exceed the limit that applies to the request at hand, and images have a
    // limit of their own.
    return path == kImagePath ? Http::kImageMaxBodyBytes : Http::kDefaultMaxBodyBytes;
}
} // namespace

QString operationName(Operation operation)
{
    // There is no default label, so compilers that check switches can point out an enumerator
    // without a name. A value outside the enum yields an empty string.
    switch (operation) {
    case Operation::Send: return QStringLiteral("send");
    case Operation::ImageForm: return QStringLiteral("image form");
    case Operation::ArticleForm: return QStringLiteral("article form");
    case Operation::QuizForm: return QStringLiteral("quiz form");
    case Operation::WeatherTool: return QStringLiteral("weather tool");
    case Operation::NewsTool: return QStringLiteral("news tool");
    case Operation::Report: return QStringLiteral("report");
    }
    return {};
}

QString baseName(Base base)
{
    switch (base) {
    case Base::ChatContent: return QStringLiteral("chat text");
    case Base::ChatImageTool: return QStringLiteral("chat image call");
    case Base::ChatArticleTool: return QStringLiteral("chat article call");
    case Base::ChatQuizTool: return QStringLiteral("chat quiz call");
    case Base::ChatWeatherTool: return QStringLiteral("chat weather call");
    case Base::ChatNewsTool: return QStringLiteral("chat news call");
    case Base::ChatGuidanceTool: return QStringLiteral("chat guidance call");
    case Base::ChatSwitchModelTool: return QStringLiteral("chat model switch call");
    case Base::Images: return QStringLiteral("images");
    case Base::ArticleContent: return QStringLiteral("article");
    case Base::ArticleWithImage: return QStringLiteral("article with image call");
    case Base::QuizContent: return QStringLiteral("quiz");
    case Base::Weather: return QStringLiteral("forecast");
    case Base::News: return QStringLiteral("news search");
    case Base::Report: return QStringLiteral("report answer");
    }
    return {};
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::None: return QStringLiteral("as sent");
    case Kind::DeepNesting: return QStringLiteral("deep nesting");
    case Kind::Truncated: return QStringLiteral("truncated");
    case Kind::WrongTypes: return QStringLiteral("wrong types");
    case Kind::InvalidUtf8: return QStringLiteral("invalid utf-8");
    case Kind::EmptyBody: return QStringLiteral("empty body");
    case Kind::HtmlError: return QStringLiteral("html error page");
    case Kind::BadChunking: return QStringLiteral("bad chunking");
    case Kind::ClosedMidBody: return QStringLiteral("closed mid-body");
    case Kind::StallAfterHeaders: return QStringLiteral("stall after head");
    case Kind::StallSilent: return QStringLiteral("stall silent");
    case Kind::Redirect: return QStringLiteral("redirect");
    case Kind::HugeAnnounced: return QStringLiteral("huge length");
    case Kind::HugeChunked: return QStringLiteral("huge chunked");
    case Kind::ContentNull: return QStringLiteral("content null");
    case Kind::ContentMissing: return QStringLiteral("content missing");
    case Kind::ContentEmpty: return QStringLiteral("content empty");
    case Kind::ContentNameBroken: return QStringLiteral("content name broken");
    }
    return {};
}

bool appliesTo(Kind kind, Base base)
{
    // Damage to the bytes, the framing or the timing suits every reply; only the content kinds
    // depend on its structure.
    if (!kContentKinds.contains(kind))
        return true;
    // A base not listed here counts as a chat reply, so a new one without choices[0].message has
    // to be added to these labels.
    switch (base) {
    case Base::Images:
    case Base::Weather:
    case Base::News:
    case Base::Report:
        return false;
    default:
        return true;
    }
}

bool isStall(Kind kind)
{
    return kind == Kind::StallAfterHeaders || kind == Kind::StallSilent;
}

QString Case::name() const
{
    // The three names are filled in by one call, so a percent sign in one of them would not be
    // taken for a placeholder. The number is the case's own seed, not that of the run.
    return QStringLiteral("%1 / %2 / %3 #%4")
        .arg(operationName(operation), baseName(base), kindName(kind))
        .arg(seed);
}

QList<Case> standardCases(std::uint32_t seed)
{
    QList<Case> cases;
    // Runs on through both parts of the list, so each case has its own number to mix. Adding a
    // kind or a pair shifts the seeds of the cases after it.
    std::uint32_t n = 0;
    for (const auto &[operation, base] : kPairs) {
        for (const Kind kind : kKinds) {
            if (isStall(kind) || !appliesTo(kind, base))
                continue;
            cases.append(Case { operation, base, kind, mix(seed, n++) });
            // A second case with a different seed. A chat reply gets 16 kinds plus these 6
            // repeats, so 22 cases; a reply without a message gets 12 plus 6, so 18.
            if (kPlaceKinds.contains(kind))
                cases.append(Case { operation, base, kind, mix(seed, n++) });
        }
    }
    // Each stall costs the whole timeout: once per operation, on a reply the seed picks.
    std::mt19937 rng(seed);
    for (const Operation operation : { Operation::Send, Operation::ImageForm, Operation::ArticleForm,
                                       Operation::QuizForm, Operation::WeatherTool, Operation::NewsTool,
                                       Operation::Report }) {
        // Every operation named above occurs in kPairs, so this list is never empty when an
        // element is drawn from it. Sending has eight replies to choose from, the article form two
        // and the others one.
        QList<Base> bases;
        for (const auto &[op, base] : kPairs)
            if (op == operation)
                bases.append(base);
        for (const Kind kind : { Kind::StallAfterHeaders, Kind::StallSilent })
            cases.append(Case { operation, bases.at(int(rng() % bases.size())), kind, mix(seed, n++) });
    }
    return cases;
}

QList<Case> crossProduct(std::uint32_t seed)
{
    QList<Case> cases;
    std::uint32_t n = 0;
    for (const auto &[operation, base] : kPairs)
        for (const Kind kind : kKinds)
            if (appliesTo(kind, base))
                cases.append(Case { operation, base, kind, mix(seed, n++) });
    return cases;
}

QList<Case> randomCases(int count, std::uint32_t seed, double stallShare)
{
    // Stalls are drawn separately, so that stallShare alone decides how often their long waits
    // occur.
    QList<Kind> quick;
    for (const Kind kind : kKinds)
        if (!isStall(kind))
            quick.append(kind);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    QList<Case> cases;
    for (int i = 0; i < count; ++i) {
        const auto &[operation, base] = kPairs.at(int(rng() % kPairs.size()));
        // The draw lies in [0, 1), so a share of 0 gives no stalls and a share of 1 gives nothing
        // else.
        const bool stall = share(rng) < stallShare;
        Kind kind = stall ? (rng() % 2 ? Kind::StallAfterHeaders : Kind::StallSilent)
                          : quick.at(int(rng() % quick.size()));
        // A content kind drawn for a reply without a chat message breaks it as sent.
        if (!appliesTo(kind, base))
            kind = Kind::None;
        // The case's seed depends on the run's seed and its position, not on the draws above. With
        // the same seed and share, a longer run starts with the same cases as a shorter one.
        cases.append(Case { operation, base, kind, mix(seed, std::uint32_t(i)) });
    }
    return cases;
}

QByteArray firstPath(Base base)
{
    // The path on which the damaged reply is due. The chat replies share the default label,
    // including the one with quiz text.
    switch (base) {
    case Base::Images: return kImagePath;
    case Base::ArticleContent:
    case Base::ArticleWithImage: return kArticlePath;
    case Base::Weather: return kWeatherPath;
    case Base::News: return kNewsPath;
    case Base::Report: return kReportPath;
    default: return kChatPath;
    }
}

QByteArray baseBody(Base base)
{
    using namespace Engine;
    switch (base) {
    case Base::ChatContent:
        // The helper takes the content as finished JSON text, which is why the string is quoted
        // and escaped first.
        return chatAnswer(contentMessage(jsonString("Green tea is **lightly** oxidised.\n\n- sencha\n- matcha")));
    case Base::ChatImageTool:
        return toolAnswer("_generateImage", R"({"prompt":"a fox","style":"cartoon","resolution":"256x256"})");
    case Base::ChatArticleTool:
        return toolAnswer("_generateArticle", R"({"topic":"tea","keywords":"green","tone":"neutral",)"
                                              R"("audience":"general","style":"informative"})");
    case Base::ChatQuizTool:
        return toolAnswer("_generateQuiz", R"({"topic":"tea","audience":"students","tone":"educational",)"
                                           R"("structure":"multiple-choice"})");
    case Base::ChatWeatherTool: return toolAnswer("_generateWeather", R"({"q":"Paris"})");
    case Base::ChatNewsTool: return toolAnswer("_generateNews", R"({"topic":"tea","language":"en"})");
    case Base::ChatGuidanceTool: return toolAnswer("_sendGuidance", "{}");
    case Base::ChatSwitchModelTool:
        return toolAnswer("_switchModel", R"({"model":"gpt-4o","prompt":"Tell me about tea","reason":"Better at it"})");
    case Base::Images:
        return R"({"status":"success","images":["iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",)"
               R"("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="]})";
    case Base::ArticleContent:
        return chatAnswer(contentMessage(jsonString("# Tea\n\nGreen tea comes from *Camellia sinensis*.")));
    case Base::ArticleWithImage: {
        // Put together by hand because this message carries text and a tool call at once.
        const QByteArray message = "{\n        \"role\": \"assistant\",\n        \"content\": "
            + jsonString("# Tea\n\nA cup of green tea.") + ",\n        \"tool_calls\": [\n          "
            + toolCall("_generateImage", R"({"prompt":"a cup of tea","style":"realistic","size":"256x256"})")
            + "\n        ]\n      }";
        return chatAnswer(message);
    }
    case Base::QuizContent:
        return chatAnswer(contentMessage(jsonString("1. Which plant gives tea?\n   a) Camellia sinensis\n   b) Oak")));
    case Base::Weather:
        // The second forecast day has fewer members than the first, with no "astro" and no
        // Fahrenheit values, and both "hour" lists are empty. Even the undamaged reply is
        // therefore uneven.
        return R"({"location":{"name":"Paris","region":"Ile-de-France","country":"France","lat":48.87,"lon":2.33,)"
               R"("tz_id":"Europe/Paris","localtime_epoch":1731574800,"localtime":"2024-11-14 10:00"},)"
               R"("current":{"last_updated_epoch":1731574800,"last_updated":"2024-11-14 09:45","temp_c":21.5,)"
               R"("temp_f":70.7,"is_day":1,"condition":{"text":"Sunny","icon":"//cdn.weatherapi.com/weather/64x64/day/113.png","code":1000},)"
               R"("wind_mph":3.1,"wind_kph":5.0,"wind_degree":10,"wind_dir":"N","pressure_mb":1020.0,"precip_mm":0.0,)"
               R"("humidity":40,"cloud":0,"feelslike_c":21.5,"uv":3.0,"air_quality":{"co":230.3,"no2":13.5,"o3":50.0,)"
               R"("so2":2.1,"pm2_5":8.1,"pm10":15.0,"us-epa-index":1,"gb-defra-index":1}},)"
               R"("forecast":{"forecastday":[{"date":"2024-11-14","date_epoch":1731542400,"day":{"maxtemp_c":23.0,)"
               R"("maxtemp_f":73.4,"mintemp_c":12.1,"mintemp_f":53.8,"avgtemp_c":17.0,"maxwind_kph":9.0,)"
               R"("totalprecip_mm":0.0,"avghumidity":55,"daily_chance_of_rain":0,"condition":{"text":"Sunny","code":1000},"uv":3.0},)"
               R"("astro":{"sunrise":"08:00 AM","sunset":"05:10 PM"},"hour":[]},)"
               R"({"date":"2024-11-15","date_epoch":1731628800,"day":{"maxtemp_c":18.0,"mintemp_c":10.0,)"
               R"("avgtemp_c":14.0,"daily_chance_of_rain":80,"condition":{"text":"Patchy rain nearby","code":1063}},"hour":[]}]}})";
    case Base::News:
        // Some members are null here, among them an author, a description and a source id, so
        // readers meet nulls before any damage is done.
        return R"({"status":"ok","totalResults":2,"articles":[{"source":{"id":null,"name":"Tea Times"},)"
               R"("author":"A. Writer","title":"Green tea prices rise","description":"Harvests were small.",)"
               R"("url":"https://news.example/tea","urlToImage":"https://news.example/tea.jpg",)"
               R"("publishedAt":"2024-11-14T08:00:00Z","content":"Harvests were small this year... [+1200 chars]"},)"
               R"({"source":{"id":"bbc-news","name":"BBC News"},"author":null,"title":"Matcha everywhere",)"
               R"("description":null,"url":"https://news.example/matcha","urlToImage":null,)"
               R"("publishedAt":"2024-11-13T18:30:00Z","content":null}]})";
    case Base::Report:
        return R"({"response_code":200,"message":"Thank you, the report was received.","report_id":5012})";
    }
    return {};
}

QByteArray wellFormedBody(const QByteArray &path)
{
    // Only the path decides, so a follow-up request gets a fitting answer whatever case is
    // running.
    if (path == kImagePath)
        return baseBody(Base::Images);
    if (path == kArticlePath)
        return baseBody(Base::ArticleContent);
    if (path == kWeatherPath)
        return baseBody(Base::Weather);
    if (path == kNewsPath)
        return baseBody(Base::News);
    if (path == kReportPath)
        return baseBody(Base::Report);
    // A quiz asked for by a tool call and a chat after a model switch both read plain text.
    return baseBody(Base::QuizContent);
}

RawReplyServer::Script wellFormedAnswer(const TestServer::Request &request)
{
    RawReplyServer::Script script;
    // A single step without a pause; the connection then closes, as is the script's default.
    script.steps.append({ 0, RawReplyServer::answer(200, contentTypeOf(request.path), wellFormedBody(request.path)) });
    return script;
}

RawReplyServer::Script mutatedAnswer(const Case &c, const TestServer::Request &request, const QString &elsewhere)
{
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // Created anew from the case's seed for each reply, so nothing carries over from earlier ones.
    // An extra draw placed before the existing ones would change what known seeds produce.
    std::mt19937 rng(c.seed);
    // The body follows the case, while the content type below follows the path of the request
    // actually received.
    const QByteArray body = baseBody(c.base);
    const QByteArray type = contentTypeOf(request.path);
    RawReplyServer::Script script;
    const auto whole = [&script](int status, const QByteArray &contentType, const QByteArray &bytes) {
        // answer() computes Content-Length from the damaged bytes, so the framing stays correct
        // and only the body is at fault.
        script.steps.append({ 0, RawReplyServer::answer(status, contentType, bytes) });
    };
    switch (c.kind) {
    case Kind::None:
        whole(200, type, body);
        break;
    case Kind::DeepNesting:
        whole(200, type, deepNesting(body, rng));
        break;
    case Kind::Truncated:
        // The remainder is at most size - 1, so at least one byte is missing, and the body can be
        // cut down to nothing.
        whole(200, type, body.left(qsizetype(rng() % body.size())));
        break;
    case Kind::WrongTypes:
        whole(200, type, wrongTypes(body, rng));
        break;
    case Kind::InvalidUtf8:
        // The label is fixed to UTF-8 JSON, even for the report endpoint, whose usual type is
        // HTML.
        whole(200, "application/json; charset=utf-8", invalidUtf8(body, rng));
        break;
    case Kind::EmptyBody: {
        // 200 is listed twice, so half of the draws pair success with an empty body. An empty type
        // still sends the Content-Type line, just without a value.
        static const int statuses[] = { 200, 200, 204, 500 };
        whole(statuses[rng() % 4], rng() % 2 ? type : QByteArray(), QByteArray());
        break;
    }
    case Kind::HtmlError: {
        static const int statuses[] = { 400, 401, 403, 404, 405, 413, 429, 500, 502, 503, 504 };
        const int status = statuses[rng() % (sizeof statuses / sizeof *statuses)];
        // Error pages often quote the request line, and with it a key in the query.
        const QByteArray page = "<!DOCTYPE html>\n<html><head><title>" + QByteArray::number(status) + ' '
            + Http::standardReasonPhrase(status) + "</title></head>\n<body><h1>" + Http::standardReasonPhrase(status)
            + "</h1>\n<p>" + request.method + ' ' + request.target + "</p>\n<hr><address>nginx</address></body></html>\n";
        whole(status, "text/html; charset=utf-8", page);
        break;
    }
    case Kind::BadChunking: {
        // Built with head() because answer() would add a Content-Length beside the chunked
        // encoding.
        const Headers headers = { { "Content-Type", type }, { "Transfer-Encoding", "chunked" }, { "Connection", "close" } };
        const qsizetype half = body.size() / 2;
        QByteArray chunks;
        switch (rng() % 4) {
        case 0: // a size larger than the chunk
            // With half at 100 the declared size lies between 101 and 5100, so a reader takes the
            // line break, and perhaps the following chunk, as data.
            chunks = QByteArray::number(half + 1 + qsizetype(rng() % 5000), 16) + "\r\n" + body.left(half) + "\r\n"
                + chunk(body.mid(half)) + "0\r\n\r\n";
            break;
        case 1: // a size smaller than the chunk
            // With half at 100 the chunk declares 50, and a reader finds data where the line break
            // should be. The minimum of 1 avoids a size of zero, which would end the body instead.
            chunks = QByteArray::number(qMax<qsizetype>(1, half / 2), 16) + "\r\n" + body.left(half) + "\r\n"
                + chunk(body.mid(half)) + "0\r\n\r\n";
            break;
        case 2: // garbage where a size belongs
            // The first chunk is correct, so the fault shows only after part of the body has been
            // accepted.
            chunks = chunk(body.left(half)) + "zz-not-hex\r\n" + body.mid(half) + "\r\n0\r\n\r\n";
            break;
        default: // no last chunk, then closed
            // The second chunk holds at most ten bytes and is well formed; what is missing is the
            // zero-size chunk before the close.
            chunks = chunk(body.left(half)) + chunk(body.mid(half).left(10));
            break;
        }
        script.steps.append({ 0, RawReplyServer::head(200, headers) + chunks });
        break;
    }
    case Kind::ClosedMidBody: {
        // The announced length is 1 to 4096 bytes more than the body, so even a complete body
        // falls short of it.
        const Headers headers = { { "Content-Type", type },
                                  { "Content-Length", QByteArray::number(body.size() + 1 + qsizetype(rng() % 4096)) } };
        script.steps.append({ 0, RawReplyServer::head(200, headers) });
        // Sent as a separate step after up to 29 ms, so the head can arrive alone. Anything from
        // no bytes to the whole body follows.
        script.steps.append({ int(rng() % 30), body.left(qsizetype(rng() % (body.size() + 1))) });
        break;
    }
    case Kind::StallAfterHeaders: {
        const Headers headers = { { "Content-Type", type }, { "Content-Length", QByteArray::number(body.size()) } };
        // At least one announced byte is held back and the connection stays open, so the client
        // keeps waiting for the rest.
        script.steps.append({ 0, RawReplyServer::head(200, headers) + body.left(qsizetype(rng() % body.size())) });
        script.closeAtEnd = false;
        break;
    }
    case Kind::StallSilent:
        // With no steps and no filler the request is read and nothing is ever written.
        script.closeAtEnd = false;
        break;
    case Kind::Redirect: {
        static const int statuses[] = { 301, 302, 303, 307, 308 };
        const int status = statuses[rng() % 5];
        // The target keeps its query, so a client that follows the redirect repeats the full
        // request at the other address.
        const QByteArray location = elsewhere.toLatin1() + request.target;
        script.steps.append({ 0, RawReplyServer::answer(status, "text/html", "<a href=\"" + location + "\">moved</a>",
                                                        { { "Location", location } }) });
        break;
    }
    case Kind::HugeAnnounced: {
        // Announces 40 MiB but writes only 2 to just under 4 MiB of filler, then stays open. A
        // client that ignores the announced length is left waiting for the rest.
        const Headers headers = { { "Content-Type", type }, { "Content-Length", QByteArray::number(40 * kMB) } };
        script.steps.append({ 0, RawReplyServer::head(200, headers) });
        script.fillBytes = 2 * kMB + qint64(rng() % (2 * kMB));
        script.closeAtEnd = false;
        break;
    }
    case Kind::ContentNull:
        // nullptr turns into a JSON null, so the member is present without a value.
        whole(200, type, withContent(body, nullptr));
        break;
    case Kind::ContentMissing:
        // The discarded marker makes withContent() erase the member.
        whole(200, type, withContent(body, ordered_json(ordered_json::value_t::discarded)));
        break;
    case Kind::ContentEmpty:
        whole(200, type, withContent(body, ""));
        break;
    case Kind::ContentNameBroken:
        // Labelled UTF-8 the body cannot be read at all; unlabelled it is read as Latin-1, and
        // the message then has no "content".
        whole(200, rng() % 2 ? QByteArray("application/json") : type, brokenContentName(body, rng));
        break;
    case Kind::HugeChunked: {
        const Headers headers = { { "Content-Type", type }, { "Transfer-Encoding", "chunked" } };
        // Starts with a correct chunk holding half of the real reply, so the filler chunks
        // continue a body that began normally.
        script.steps.append({ 0, RawReplyServer::head(200, headers) + chunk(body.left(body.size() / 2)) });
        // The filler alone passes the limit for this path by 4 MiB. No length is announced, so the
        // excess shows only by counting what arrives.
        script.fillBytes = capFor(request.path) + 4 * kMB;
        script.fillChunked = true;
        script.closeAtEnd = false;
        break;
    }
    }
    return script;
}

} // namespace ReplyMutations
