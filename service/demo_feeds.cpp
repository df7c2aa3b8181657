/*
 * Builds canned weather and news answers as a JSON body with an HTTP status. Both entry points
 * first check the key, then the query, and return an error answer at the first failure. After that
 * the made-up values come from a hash of the query text, so a place keeps its temperatures from
 * one call to the next while the dates follow the clock. No state outlives a call except constant
 * tables. Different bit ranges of one hash feed different fields, so changing the hash changes
 * nearly every figure at once.
 */
#include "demo_feeds.h"

#include "secure_random.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>

namespace {
using json = DemoFeeds::json;

// FNV-1a over the lower-cased bytes, so "Paris" and "PARIS" hash alike. The 32-bit product is
// meant to wrap. "a" gives 3826002220, the number used in the examples below.
std::uint32_t hashOf(const std::string &text)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= static_cast<unsigned char>(std::tolower(c));
        h *= 16777619u;
    }
    return h;
}

// Halves round away from zero: 2.25 becomes 2.3 and -2.25 becomes -2.3.
double oneDecimal(double v)
{
    return std::round(v * 10.0) / 10.0;
}

// The text and its terminator must fit the 32-byte buffer; the longest format used here gives 20
// characters. The _r calls fill the local tm, so concurrent requests do not share one.
std::string dateText(std::time_t t, const char *format, bool utc = false)
{
    std::tm tm {};
    if (utc)
        gmtime_r(&t, &tm);
    else
        localtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, format, &tm);
    return buffer;
}

// Only letters at the start or after a space or hyphen change: "new york" becomes "New York". A
// digit also ends the start, so "3d art" becomes "3d Art".
std::string capitalised(std::string s)
{
    bool start = true;
    for (auto &c : s) {
        if (start && std::isalpha(static_cast<unsigned char>(c)))
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        start = c == ' ' || c == '-';
    }
    return s;
}

std::string lowered(std::string s)
{
    for (auto &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Works byte by byte, so a space becomes %20 and a two-byte UTF-8 letter becomes two escapes.
std::string urlEncode(const std::string &s)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// An empty expected key matches nothing, so without one every request is refused.
bool keyMatches(const std::string &expected, const std::string &given)
{
    return !expected.empty() && SecureRandom::equalConstantTime(expected, given);
}
} // namespace

DemoFeeds::Answer DemoFeeds::forecast(const std::string &expectedKey, const std::string &key, const std::string &q,
                                      const std::string &days, const std::string &aqi)
{
    // Tested before the comparison so that a missing key and a wrong key get different error
    // codes.
    if (key.empty())
        return {401, {{"error", {{"code", 1002}, {"message", "API key is invalid or not provided."}}}}};
    if (!keyMatches(expectedKey, key))
        return {401, {{"error", {{"code", 2006}, {"message", "API key provided is invalid"}}}}};
    if (q.empty())
        return {400, {{"error", {{"code", 1003}, {"message", "Parameter q is missing."}}}}};

    static const std::map<std::string, std::string> countries {
        {"paris", "France"},          {"london", "United Kingdom"}, {"new york", "United States of America"},
        {"berlin", "Germany"},        {"tokyo", "Japan"},           {"madrid", "Spain"},
        {"rome", "Italy"},            {"sydney", "Australia"},      {"toronto", "Canada"},
        {"amsterdam", "Netherlands"}, {"vienna", "Austria"},        {"zurich", "Switzerland"},
        {"dublin", "Ireland"},        {"lisbon", "Portugal"},       {"oslo", "Norway"},
    };
    const std::string place = lowered(q);
    // A query of nothing but blanks, commas and dots names no place. Any other text is accepted,
    // known or not.
    if (place.find_first_not_of(" \t,.") == std::string::npos)
        return {400, {{"error", {{"code", 1006}, {"message", "No matching location found."}}}}};
    // The match is on the whole text: "paris" finds France, but "paris, fr" falls back to
    // Demoland.
    const auto country = countries.count(place) ? countries.at(place) : std::string("Demoland");
    const std::uint32_t h = hashOf(place);
    // Ranges from -5.0 to 27.9. For "a", h % 330 is 40, which gives -1.0 degrees.
    const double tempC = oneDecimal(-5.0 + (h % 330) / 10.0);
    const std::array<const char *, 6> conditions {"Sunny", "Partly cloudy", "Overcast", "Light rain",
                                                  "Patchy rain possible", "Clear"};
    const std::array<const char *, 8> winds {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};

    int dayCount = 3;
    // At most two digits reach stoi, so it cannot throw. "0" becomes 1 and "20" becomes 14, while
    // "-1", "007" and "abc" keep the default of 3.
    if (!days.empty() && days.find_first_not_of("0123456789") == std::string::npos && days.size() < 3)
        dayCount = std::max(1, std::min(14, std::stoi(days)));
    const std::time_t now = std::time(nullptr);

    // The update time is rounded down to a multiple of 900 seconds, so repeated calls within a
    // quarter of an hour report the same one. For "a" the wind is 25.1 kph from "E" and the
    // humidity 37.
    json current {{"last_updated_epoch", static_cast<long long>(now - now % 900)},
                  {"last_updated", dateText(now - now % 900, "%Y-%m-%d %H:%M")},
                  {"temp_c", tempC},
                  {"temp_f", oneDecimal(tempC * 9.0 / 5.0 + 32.0)},
                  {"is_day", 1},
                  {"condition", {{"text", conditions[h % conditions.size()]}, {"code", 1000 + h % 9}}},
                  {"wind_kph", oneDecimal(3.0 + (h >> 8) % 300 / 10.0)},
                  {"wind_dir", winds[(h >> 4) % winds.size()]},
                  {"humidity", static_cast<int>(35 + (h >> 12) % 60)},
                  {"feelslike_c", oneDecimal(tempC - 1.5)}};
    // Added only for exactly "yes". The particle values are not rounded and keep their trailing
    // 0.05: for "a", pm2_5 is 2.0 + 38.0 + 0.05 = 40.05.
    if (aqi == "yes")
        current["air_quality"] = {{"co", 230.3},
                                  {"no2", 13.2},
                                  {"o3", 60.1},
                                  {"so2", 2.4},
                                  {"pm2_5", 2.0 + (h >> 16) % 400 / 10.0 + 0.05},
                                  {"pm10", 5.0 + (h >> 20) % 500 / 10.0 + 0.05},
                                  {"us-epa-index", static_cast<int>(1 + (h >> 24) % 3)},
                                  {"gb-defra-index", static_cast<int>(1 + (h >> 26) % 4)}};

    json forecastDays = json::array();
    for (int d = 0; d < dayCount; ++d) {
        // Each day hashes the place with its index appended, such as "paris0" and "paris1", so
        // asking for more days leaves the earlier ones unchanged.
        const std::uint32_t dh = hashOf(place + std::to_string(d));
        // The maximum lies 1.0 to 5.9 above the current temperature, and the minimum 4.0 to 9.9
        // below that maximum, so the average at max - 2.5 stays between them.
        const double max = oneDecimal(tempC + 1.0 + dh % 50 / 10.0);
        forecastDays.push_back(
            {{"date", dateText(now + d * 86400, "%Y-%m-%d")},
             {"date_epoch", static_cast<long long>(now - now % 86400 + d * 86400)},
             {"day",
              {{"maxtemp_c", max},
               {"mintemp_c", oneDecimal(max - 4.0 - (dh >> 8) % 60 / 10.0)},
               {"avgtemp_c", oneDecimal(max - 2.5)},
               {"maxwind_kph", oneDecimal(8.0 + (dh >> 12) % 200 / 10.0)},
               {"daily_chance_of_rain", static_cast<int>((dh >> 16) % 101)},
               {"condition", {{"text", conditions[(dh >> 20) % conditions.size()]}, {"code", 1000 + dh % 9}}}}}});
    }

    // The name comes from q rather than the lowered text, so capitals typed inside a word survive.
    // The coordinates are hash values too and do not locate the real place.
    json location {{"name", capitalised(q)},
                   {"region", ""},
                   {"country", country},
                   {"lat", oneDecimal(-60.0 + h % 1200 / 10.0)},
                   {"lon", oneDecimal(-170.0 + (h >> 10) % 3400 / 10.0)},
                   {"tz_id", "UTC"},
                   {"localtime", dateText(now, "%Y-%m-%d %H:%M")}};
    return {200, {{"location", location}, {"current", current}, {"forecast", {{"forecastday", forecastDays}}}}};
}

// The query is echoed in the titles and texts as typed, but is percent-encoded wherever it becomes
// part of an address.
DemoFeeds::Answer DemoFeeds::everything(const std::string &expectedKey, const std::string &key, const std::string &q,
                                        const std::string &language, const std::string &pageSize,
                                        const std::string &imageBase)
{
    if (key.empty())
        return {401, {{"status", "error"}, {"code", "apiKeyMissing"},
                      {"message", "Your API key is missing. Append this to the URL with the apiKey param, or use "
                                  "the x-api-key HTTP header."}}};
    if (!keyMatches(expectedKey, key))
        return {401, {{"status", "error"}, {"code", "apiKeyInvalid"},
                      {"message", "Your API key is invalid or incorrect. Check your key, or go to the service's "
                                  "site to create a free API key."}}};
    if (q.empty())
        return {400, {{"status", "error"}, {"code", "parametersMissing"},
                      {"message", "Required parameters are missing, the scope of your search is too broad. "
                                  "Please set any of the following required parameters and try again: q, qInTitle, "
                                  "sources, domains."}}};
    int size = 5;
    // The same guard as for days, with three digits: "0" becomes 1, "500" becomes 100 and "1000"
    // keeps the default of 5.
    if (!pageSize.empty() && pageSize.find_first_not_of("0123456789") == std::string::npos && pageSize.size() < 4)
        size = std::max(1, std::min(100, std::stoi(pageSize)));
    // Caps the loop below and is reported as the total. It must not exceed the length of outlets
    // or headlines, which are both indexed by i.
    const int available = 5;
    const std::string topic = capitalised(q);
    const std::array<std::pair<const char *, const char *>, 5> outlets {{
        {"quillmate-daily", "Quillmate Daily"}, {"", "The Demo Times"}, {"loopback-news", "Loopback News"},
        {"", "Offline Observer"}, {"sample-wire", "Sample Wire"}}};
    const std::array<const char *, 5> headlines {
        "What's new in %s this week", "Five things to know about %s", "Experts weigh in on the future of %s",
        "A beginner's guide to %s", "How %s is changing everyday life"};
    const std::time_t now = std::time(nullptr);
    json articles = json::array();
    for (int i = 0; i < std::min(size, available); ++i) {
        char title[512];
        // The headline is the format string, so each one needs exactly one %s. The topic is an
        // argument, so a percent sign in it stays plain text. Long titles are cut at 511 bytes.
        std::snprintf(title, sizeof title, headlines[i], topic.c_str());
        // An empty outlet id is sent as JSON null, not as an empty string; the fourth article's
        // author is null as well.
        json source {{"id", outlets[i].first[0] ? json(outlets[i].first) : json(nullptr)},
                     {"name", outlets[i].second}};
        json author = i == 3 ? json(nullptr) : json(std::string("Demo Reporter ") + char('A' + i));
        // The hash ignores case, so "Paris" and "paris" lead to the same article addresses. For
        // "a" the slugs run from "2220-1" to "2220-5".
        const std::string slug = std::to_string(hashOf(q) % 100000) + "-" + std::to_string(i + 1);
        // Each article is dated one hour before the previous one, newest first, with minutes and
        // seconds fixed at zero by the format. The time is taken in UTC to agree with the Z
        // suffix.
        articles.push_back({{"source", source},
                            {"author", author},
                            {"title", title},
                            {"description", "A demo article on " + q + " (" + (language.empty() ? "en" : language)
                                                + "), served offline by quillmate-service."},
                            {"url", "https://news.example.com/" + urlEncode(lowered(q)) + "/" + slug},
                            {"urlToImage", imageBase + "/demo/news-image.png?topic=" + urlEncode(q)
                                               + "&n=" + std::to_string(i + 1)},
                            {"publishedAt", dateText(now - i * 3600, "%Y-%m-%dT%H:00:00Z", true)},
                            {"content", "This is demo content about " + q + ". [+120 chars]"}});
    }
    // The total stays 5 even when a smaller page was asked for.
    return {200, {{"status", "ok"}, {"totalResults", available}, {"articles", articles}}};
}
