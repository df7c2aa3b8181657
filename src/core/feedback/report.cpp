/*
 * Sends a user's report about a message to the service as a form post and shows the outcome as a
 * notice. It needs a stored API key and stops early without one. An answer from the service leads
 * to either the success notice or an error carrying the service's own message, while an exception
 * on the way becomes a network error with the key masked.
 */
#include "app/navigator.h"
#include "auth/auth_service.h"
#include "chat/chat_screen_state.h"
#include "feedback/form_encoding.h"
#include "net/http.h"
#include "net/key_mask.h"
#include "settings/settings.h"

#include <QPointer>

#include <nlohmann/json.hpp>

namespace {
const QString kReportPath = QStringLiteral("/api.php");
const QString kNotSignedIn = QStringLiteral("User not authenticated. Please log in.");
const QString kSubmitted = QStringLiteral("Report submitted successfully.");
const QString kErrorPrefix = QStringLiteral("Error: ");
const QString kNetworkErrorPrefix = QStringLiteral("Network error: ");
constexpr int kAccepted = 200;

// A JSON value as the notice shows it: strings bare, anything else as JSON text.
QString noticeText(const nlohmann::json &value)
{
    // dump() would put quotes around a string, so strings are taken out directly. A null value
    // becomes the text "null".
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}
} // namespace

QCoro::Task<> ChatScreenState::submitReport(QString content, QString reason)
{
    QPointer<ChatScreenState> self(this);
    const int token = m_screenToken;
    // Notices belong to the chat screen that sent the report; a closed screen shows none.
    auto notify = [self, token](const QString &text) {
        if (self && Navigator::instance()->isShown(token))
            self->showNotice(text);
    };

    const std::optional<QString> apiKey = co_await AuthService::getApiKey();
    if (!apiKey || apiKey->isEmpty()) {
        notify(kNotSignedIn);
        co_return;
    }

    QString failure;
    try {
        const QByteArray body = FormEncoding::encode({
            { QStringLiteral("vantorkey"), *apiKey },
            { QStringLiteral("action"), QStringLiteral("report") },
            { QStringLiteral("message"), content },
            { QStringLiteral("user_message"), reason },
        });
        const HttpReply reply = co_await Http::post(
            QUrl(Settings::current().serviceAddress(kReportPath)), body,
            QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        // parse throws on a body that is not JSON, such as an HTML error page, so that case ends
        // in the catch below and is shown as a network error.
        const nlohmann::json answer = nlohmann::json::parse(reply.body.constData(),
                                                            reply.body.constData() + reply.body.size());
        const bool isObject = answer.is_object();
        const auto code = isObject ? answer.find("response_code") : answer.end();
        // Both the HTTP status and the body's response_code must be 200. A 200 reply holding
        // {"response_code":500}, or the code as the string "200", goes to the error notice.
        if (reply.status == kAccepted && isObject && code != answer.end() && code->is_number()
            && *code == kAccepted) {
            notify(kSubmitted);
            co_return;
        }
        // value() throws on anything but an object, hence the guard. With no message to show, the
        // notice reads "Error: null".
        const nlohmann::json message = isObject ? answer.value("message", nlohmann::json()) : nlohmann::json();
        notify(kErrorPrefix + noticeText(message));
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Qt's error texts can carry the request; the key never reaches a notice or the log.
    failure = KeyMask::maskKnown(failure, apiKey);
    notify(kNetworkErrorPrefix + failure);
}

void ChatScreenState::startSubmitReport(const QString &content, const QString &reason)
{
    submitReport(content, reason);
}
