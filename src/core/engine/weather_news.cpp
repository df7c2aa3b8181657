/*
 * Fetches a weather forecast or a news search and turns the reply into a chat message. Both
 * generators build the address from the settings, wait for one GET, ask ServiceCall whether the
 * key was refused, and hand a reply with status 200 to Reports. Failures that derive from
 * std::exception become a notice in the result, while a stop passes on to the caller. A refused
 * key adds its own notice on top of whatever the request gave.
 */
#include "weather_news.h"

#include "base/key_mask.h"
#include "base/logging.h"
#include "engine/reports.h"
#include "engine/service_call.h"
#include "model/stored_texts.h"
#include "net/http.h"
#include "settings/known_secrets.h"
#include "settings/settings.h"

#include <QCoreApplication>

namespace {
// The texts the user reads here, under the context their translations are kept in.
struct WeatherTexts
{
    // Supplies a static tr() whose context is the name given here. Changing that name cuts these
    // texts off from their translations.
    Q_DECLARE_TR_FUNCTIONS(WeatherGenerator)
};
struct NewsTexts
{
    Q_DECLARE_TR_FUNCTIONS(NewsGenerator)
};
} // namespace

ChatMessage WeatherGenerator::progressMessage(const QString &place)
{
    return ChatMessage::bot(StoredTexts::weatherProgress().arg(place));
}

// The arguments are taken by value because the coroutine outlives the call that starts it;
// references could dangle during the wait.
QCoro::Task<GeneratorResult> WeatherGenerator::generate(QString place, RequestStopHandle stop)
{
    const Settings &settings = Settings::current();
    // Form encoding keeps the place inside its own query value: "New York" goes out as "New+York",
    // and an "&" cannot start another parameter.
    const QString address = ServiceCall::hostAddress(settings.weatherUrl)
        + QStringLiteral("/v1/forecast.json?key=") + ServiceCall::formEncode(settings.weatherKey)
        + QStringLiteral("&q=") + ServiceCall::formEncode(place) + QStringLiteral("&days=3&aqi=yes");
    Http::Options options;
    options.stop = std::move(stop);
    // Declared outside the try so that the answer survives when reading the body throws
    // afterwards.
    bool keyRefused = false;
    GeneratorResult result;
    try {
        const HttpReply reply = co_await Http::get(Http::exactUrl(address), options);
        // Asked before the status is looked at, since a refusal may also come in the body of a
        // reply with status 200. Such a body then usually fails in Reports, and the result carries
        // both notices.
        keyRefused = ServiceCall::refusesKey(reply.status, reply.body);
        if (reply.status != 200)
            result = GeneratorResult::withNotice(WeatherTexts::tr("Failed to fetch weather: ")
                                                 + QString::number(reply.status));
        else
            result = GeneratorResult::withMessage(
                ChatMessage::markdown(Reports::weather(ServiceCall::parseJson(reply.text()))));
    } catch (const RequestStopped &) {
        // Handlers are tried in order, so this one stands before the general one, which would make
        // a notice of a stop.
        throw; // stopped by the user: nothing to report
    } catch (const std::exception &error) {
        result = GeneratorResult::withNotice(WeatherTexts::tr("Error fetching weather: ")
                                             + ServiceCall::describe(error));
    }
    if (keyRefused)
        result.keySettingNotice =
            WeatherTexts::tr("The weather service did not accept the weather key. Check it in the settings.");
    co_return result;
}

ChatMessage NewsGenerator::progressMessage(const QString &topic, const QString &language)
{
    return ChatMessage::bot(StoredTexts::newsProgress().arg(topic, language));
}

QCoro::Task<GeneratorResult> NewsGenerator::generate(QString topic, QString language,
                                                     RequestStopHandle stop)
{
    const Settings &settings = Settings::current();
    // Split around the key so that the log line below can show the same address with the mask in
    // its place.
    const QString before = ServiceCall::hostAddress(settings.newsUrl)
        + QStringLiteral("/v2/everything?q=") + ServiceCall::formEncode(topic)
        + QStringLiteral("&language=") + ServiceCall::formEncode(language.toLower())
        + QStringLiteral("&apiKey=");
    const QString after = QStringLiteral("&pageSize=5");
    Http::Options options;
    options.stop = std::move(stop);
    bool keyRefused = false;
    GeneratorResult result;
    try {
        const HttpReply reply = co_await Http::get(
            Http::exactUrl(before + ServiceCall::formEncode(settings.newsKey) + after), options);
        keyRefused = ServiceCall::refusesKey(reply.status, reply.body);
        // The mask replaces the news key, and maskKnown goes over the rest because the topic is
        // free text.
        qCDebug(lcChat).noquote() << QStringLiteral("Response News URI: ")
                + KeyMask::maskKnown(before + QLatin1String(KeyMask::kMask) + after);
        // Kept in a variable because both the log and the parser need it; only the logged copy is
        // masked.
        const QString body = reply.text();
        qCDebug(lcChat).noquote() << QStringLiteral("Response News: ") + KeyMask::maskKnown(body);
        if (reply.status != 200)
            result = GeneratorResult::withNotice(NewsTexts::tr("Failed to fetch news: ")
                                                 + QString::number(reply.status));
        else
            result = GeneratorResult::withMessage(
                ChatMessage::markdown(Reports::news(ServiceCall::parseJson(body))));
    } catch (const RequestStopped &) {
        throw; // stopped by the user: nothing to report
    } catch (const std::exception &error) {
        result = GeneratorResult::withNotice(NewsTexts::tr("Error fetching news: ")
                                             + ServiceCall::describe(error));
    }
    // Set after the try block, since the assignments to `result` above would overwrite it.
    if (keyRefused)
        result.keySettingNotice =
            NewsTexts::tr("The news service did not accept the news key. Check it in the settings.");
    co_return result;
}
