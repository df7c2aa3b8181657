#include "report_request.h"

#include "base/bounded_json.h"
#include "engine/service_call.h"
#include "net/form_encoding.h"
#include "net/http.h"
#include "settings/known_secrets.h"
#include "settings/settings.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

namespace {
// The texts the user reads here, under the context their translations are kept in.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(ReportRequest)
};

constexpr int kAccepted = 200;

// "413 Content Too Large", or the bare code when it has no reason phrase.
QString statusText(int status, const QByteArray &reason)
{
    return reason.isEmpty() ? QString::number(status)
                            : QString::number(status) + QLatin1Char(' ') + QString::fromLatin1(reason);
}

// What the notice says went wrong: the service's own message when it sent one, else the code in
// its answer, else its HTTP status ("413 Content Too Large").
QString errorText(const HttpReply &reply, const nlohmann::json &answer)
{
    if (answer.is_object()) {
        const auto message = answer.find("message");
        if (message != answer.end() && message->is_string() && !message->get_ref<const std::string &>().empty())
            return QString::fromStdString(message->get<std::string>());
        const auto code = answer.find("response_code");
        if (reply.status == kAccepted && code != answer.end() && code->is_number_integer() && *code != kAccepted)
            return statusText(code->get<int>(), Http::standardReasonPhrase(code->get<int>()));
    }
    const QString status = statusText(reply.status, reply.reasonPhrase.trimmed());
    if (reply.status >= 200 && reply.status < 300)
        return Texts::tr("unexpected answer from the service (%1)").arg(status);
    return status;
}
} // namespace

QCoro::Task<ReportRequest::Outcome> ReportRequest::submit(QString apiKey, QString content, QString reason)
{
    QString failure;
    Outcome outcome;
    try {
        const QByteArray body = FormEncoding::encode({
            { QStringLiteral("vantorkey"), apiKey },
            { QStringLiteral("action"), QStringLiteral("report") },
            { QStringLiteral("message"), content },
            { QStringLiteral("user_message"), reason },
        });
        const HttpReply reply =
            co_await Http::post(QUrl(Settings::current().serviceAddress(QStringLiteral("/api.php"))),
                                body, QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        outcome.keyRefused = ServiceCall::refusesKey(reply.status, reply.body);
        nlohmann::json answer;
        try {
            answer = BoundedJson::parse(std::string_view(reply.body.constData(), std::size_t(reply.body.size())));
        } catch (const std::exception &) {
            // An answer that is not JSON (a proxy's HTML error page) still has its status.
        }
        const bool isObject = answer.is_object();
        const auto code = isObject ? answer.find("response_code") : answer.end();
        if (reply.status == kAccepted && isObject && code != answer.end() && code->is_number()
            && *code == kAccepted) {
            outcome.notice = Texts::tr("Report submitted successfully.");
            co_return outcome;
        }
        // The service's own words can quote the key back.
        outcome.notice = Texts::tr("Error: ") + KeyMask::maskKnown(errorText(reply, answer), apiKey);
        co_return outcome;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Qt's error texts can carry the request; the key never reaches a notice or the log.
    outcome.notice = Texts::tr("Network error: ") + KeyMask::maskKnown(failure, apiKey);
    co_return outcome;
}
