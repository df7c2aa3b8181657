#include "report_request.h"

#include "base/bounded_json.h"
#include "net/form_encoding.h"
#include "net/http.h"
#include "settings/known_secrets.h"
#include "settings/settings.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

namespace {
constexpr int kAccepted = 200;

QString tr(const char *text)
{
    return QCoreApplication::translate("ReportRequest", text);
}

// A JSON value as the notice shows it: strings bare, anything else as JSON text.
QString noticeText(const nlohmann::json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}
} // namespace

QCoro::Task<QString> ReportRequest::submit(QString apiKey, QString content, QString reason)
{
    QString failure;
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
        const nlohmann::json answer =
            BoundedJson::parse(std::string_view(reply.body.constData(), std::size_t(reply.body.size())));
        const bool isObject = answer.is_object();
        const auto code = isObject ? answer.find("response_code") : answer.end();
        if (reply.status == kAccepted && isObject && code != answer.end() && code->is_number()
            && *code == kAccepted)
            co_return tr("Report submitted successfully.");
        const nlohmann::json message = isObject ? answer.value("message", nlohmann::json()) : nlohmann::json();
        // The service's own words can quote the key back.
        co_return tr("Error: ") + KeyMask::maskKnown(noticeText(message), apiKey);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Qt's error texts can carry the request; the key never reaches a notice or the log.
    co_return tr("Network error: ") + KeyMask::maskKnown(failure, apiKey);
}
