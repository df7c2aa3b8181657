/*
 * Notes the place in the chat, fetches its forecast and adds it as a markdown report, or shows a
 * notice on a bad status or an exception. The loading state spans the whole request and is cleared
 * on every path that still has a screen.
 */
#include "chat/chat_screen_state.h"

#include "generators/reports.h"
#include "generators/service_call.h"
#include "net/http.h"
#include "settings/settings.h"

#include <QPointer>

QCoro::Task<> ChatScreenState::generateWeather(QString place)
{
    QPointer<ChatScreenState> self(this);
    setIsLoading(true);
    appendMessageWithoutSave(Msg::text(Msg::kBot, QStringLiteral("Getting weather for ") + place));
    setShowSuggestions(false);

    const Settings &settings = Settings::current();
    // The place is encoded because it is free text: an unencoded & in it would start a new query
    // parameter.
    const QString address = ServiceCall::hostAddress(settings.weatherUrl)
        + QStringLiteral("/v1/forecast.json?key=") + ServiceCall::formEncode(settings.weatherKey)
        + QStringLiteral("&q=") + ServiceCall::formEncode(place) + QStringLiteral("&days=3&aqi=yes");
    try {
        const HttpReply reply = co_await Http::get(Http::exactUrl(address));
        if (!self)
            co_return;
        // Only a 200 reply is parsed; for others the number alone is shown.
        if (reply.status == 200)
            addMessage(Msg::markdown(Reports::weather(ServiceCall::parseJson(reply.text()))));
        else
            showNotice(QStringLiteral("Failed to fetch weather: ") + QString::number(reply.status));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        showNotice(QStringLiteral("Error fetching weather: ") + ServiceCall::describe(error));
    }
    setIsLoading(false);
}
