/*
 * Announces a topic in the chat, fetches matching news and adds them as a markdown report, or
 * shows a notice when the status is not 200 or something throws. The key comes from the settings,
 * so there is no wait before the request.
 */
#include "chat/chat_screen_state.h"

#include "app/debug_log.h"
#include "generators/reports.h"
#include "generators/service_call.h"
#include "net/http.h"
#include "net/key_mask.h"
#include "settings/settings.h"

#include <QPointer>

QCoro::Task<> ChatScreenState::generateNews(QString topic, QString language)
{
    QPointer<ChatScreenState> self(this);
    addMessage(Msg::text(Msg::kBot, QStringLiteral("Generating news on ") + topic
                                        + QStringLiteral(" in ") + language
                                        + QStringLiteral(" language")));
    setIsLoading(true);
    setShowSuggestions(false);

    const Settings &settings = Settings::current();
    // The address is kept in two parts around the key so that the log line below can put the mask
    // there instead. The language is lower-cased: "English" is sent as language=english.
    const QString before = ServiceCall::hostAddress(settings.newsUrl) + QStringLiteral("/v2/everything?q=")
        + ServiceCall::formEncode(topic) + QStringLiteral("&language=")
        + ServiceCall::formEncode(language.toLower()) + QStringLiteral("&apiKey=");
    const QString after = QStringLiteral("&pageSize=5");
    try {
        const HttpReply reply = co_await Http::get(
            Http::exactUrl(before + ServiceCall::formEncode(settings.newsKey) + after));
        if (!self)
            co_return;
        debugLog(QStringLiteral("Response News URI: ")
                 + KeyMask::maskKnown(before + QLatin1String(KeyMask::kMask) + after));
        const QString body = reply.text();
        debugLog(QStringLiteral("Response News: ") + KeyMask::maskKnown(body));
        // The body is parsed only for status 200, so an error page that is not JSON is still
        // reported by its number.
        if (reply.status == 200)
            addMessage(Msg::markdown(Reports::news(ServiceCall::parseJson(body))));
        else
            showNotice(QStringLiteral("Failed to fetch news: ") + QString::number(reply.status));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        showNotice(QStringLiteral("Error fetching news: ") + ServiceCall::describe(error));
    }
    setIsLoading(false);
}
