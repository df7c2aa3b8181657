/*
 * Turns the parsed replies of the weather and news services into markdown for the chat. Both
 * functions walk the reply from the outside in and leave with a ShapeError at the first container
 * they need that is missing or has the wrong type, so a caller gets a whole report or none. Single
 * values become text through the Readable helpers. Nothing is kept between calls, and the reply is
 * only read.
 */
#include "reports.h"

#include "engine/readable.h"
#include "engine/service_call.h"

using nlohmann::ordered_json;
using Readable::member;
using ServiceCall::ShapeError;

namespace {
// A string such as "12.5" is refused as well, because is_number() looks at the JSON type and
// nothing is converted. Whole numbers pass, so 12 comes back as 12.0.
double airValue(const ordered_json &airQuality, const char *key)
{
    const auto it = airQuality.find(key);
    if (it == airQuality.end() || !it->is_number())
        throw ShapeError(std::string("The air quality value \"") + key + "\" is not a number");
    return it->get<double>();
}

// A member written as it came, or `fallback` when absent or null.
QString orElse(const ordered_json &object, const char *key, const QString &fallback)
{
    // An empty string is neither absent nor null, so it is rendered as it stands and does not give
    // way to the fallback.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? fallback : Readable::render(*it);
}
} // namespace

QString Reports::weather(const ordered_json &reply)
{
    // These references point into `reply` and copy nothing. `current` has to be found before the
    // air quality object, which sits inside it.
    const ordered_json &location = ServiceCall::objectMember(reply, "location");
    const ordered_json &current = ServiceCall::objectMember(reply, "current");
    const ordered_json &airQuality = ServiceCall::objectMember(current, "air_quality");
    const ordered_json &forecast = ServiceCall::objectMember(reply, "forecast");
    const auto days = forecast.find("forecastday");
    if (days == forecast.end() || !days->is_array())
        throw ShapeError("The forecast has no \"forecastday\" list");

    QStringList blocks;
    // An empty list leaves the forecast heading with nothing under it, while a single entry
    // lacking "day" or "condition" ends the whole report.
    for (const ordered_json &entry : *days) {
        const ordered_json &day = ServiceCall::objectMember(entry, "day");
        const ordered_json &condition = ServiceCall::objectMember(day, "condition");
        blocks.append(QStringLiteral("  ### ") + member(entry, "date")
                      + QStringLiteral("\n  - Max: ") + member(day, "maxtemp_c")
                      + QStringLiteral("°C\n  - Min: ") + member(day, "mintemp_c")
                      + QStringLiteral("°C\n  - Condition: ") + member(condition, "text")
                      + QStringLiteral("\n  - Rain Chance: ") + member(day, "daily_chance_of_rain")
                      + QStringLiteral("%\n  "));
    }
    const QString pm25 = Readable::oneDecimal(airValue(airQuality, "pm2_5"));
    const QString pm10 = Readable::oneDecimal(airValue(airQuality, "pm10"));

    // The heading says three days because WeatherGenerator asks for days=3. The loop takes as many
    // entries as the reply holds, so change the two together.
    return QStringLiteral("  # Weather Report for ") + member(location, "name") + QStringLiteral(", ")
        + member(location, "country")
        + QStringLiteral("\n\n  ## Current Conditions\n  \U0001F321\uFE0F Temperature: ")
        + member(current, "temp_c") + QStringLiteral("°C (") + member(current, "temp_f")
        + QStringLiteral("°F)\n  \U0001F4A8 Wind: ") + member(current, "wind_kph")
        + QStringLiteral(" km/h ") + member(current, "wind_dir")
        + QStringLiteral("\n  \U0001F4A7 Humidity: ") + member(current, "humidity")
        + QStringLiteral("%\n  \U0001F305 Last Updated: ") + member(current, "last_updated")
        + QStringLiteral("\n\n  ## 3-Day Forecast\n  ") + blocks.join(QLatin1Char('\n'))
        + QStringLiteral("\n\n  ## Air Quality\n  - PM2.5: ") + pm25
        + QStringLiteral("\n  - PM10: ") + pm10 + QStringLiteral("\n  - Air Quality Index: ")
        + member(airQuality, "us-epa-index") + QStringLiteral("\n        ");
}

QString Reports::news(const ordered_json &reply)
{
    if (!reply.is_object())
        throw ShapeError("The reply is not a JSON object");
    const auto articles = reply.find("articles");
    if (articles == reply.end() || !articles->is_array())
        throw ShapeError("The reply has no \"articles\" list");
    // An empty list is a valid answer and gives a message for the reader, not a ShapeError.
    if (articles->empty())
        return QStringLiteral("**No news articles found for this topic.**");

    QStringList blocks;
    for (const ordered_json &article : *articles) {
        // The source must be an object, yet its name may be absent or null and then reads N/A.
        const ordered_json &source = ServiceCall::objectMember(article, "source");
        blocks.append(QStringLiteral("  ## ") + member(article, "title")
                      + QStringLiteral("\n  ![Image](") + member(article, "urlToImage")
                      + QStringLiteral(")\n  ") + member(article, "description")
                      + QStringLiteral("\n\n  **[Source]** ") + orElse(source, "name", QStringLiteral("N/A"))
                      + QStringLiteral("\n  **[Author]** ") + orElse(article, "author", QStringLiteral("N/A"))
                      + QStringLiteral("\n\n  <pre>\n  ")
                      + orElse(article, "url", QStringLiteral("URL not available"))
                      + QStringLiteral("\n  </pre>\n  "));
    }
    return blocks.join(QStringLiteral("\n\n"));
}
