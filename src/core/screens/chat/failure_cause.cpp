/*
 * Turns the exception of a failed request into a sentence for the user and into a coarse kind,
 * both by testing its dynamic type. The two functions hold no state and do not call each other, so
 * a new exception type has to be considered in both. Tests run from top to bottom and the first
 * that fits decides.
 */
#include "failure_cause.h"

#include "engine/chat_request.h"
#include "net/http.h"

#include <QCoreApplication>

std::optional<QString> FailureCause::describe(const std::exception &error, const QUrl &service)
{
    if (dynamic_cast<const HttpTimeout *>(&error))
        return QCoreApplication::translate("FailureCause", "The service took too long to answer.");
    if (dynamic_cast<const HttpUnreachable *>(&error)) {
        // port() is -1 when the URL names no port: with port 8443 the notice shows host:8443,
        // otherwise the host alone.
        const QString where = service.port() >= 0 ? service.host() + QLatin1Char(':') + QString::number(service.port())
                                                  : service.host();
        return QCoreApplication::translate("FailureCause", "Quillmate cannot reach the service at %1.").arg(where);
    }
    if (const auto *status = dynamic_cast<const ServiceStatusError *>(&error))
        return QCoreApplication::translate("FailureCause", "The service answered with an error (%1).")
            .arg(status->status());
    if (dynamic_cast<const HttpProxyFailure *>(&error))
        return static_cast<const HttpProxyFailure &>(error).shownText();
    // HttpTooLarge is excluded and ends as nullopt, though kindOf gives it a kind.
    if (dynamic_cast<const StreamCut *>(&error) || (dynamic_cast<const HttpError *>(&error)
                                                    && !dynamic_cast<const HttpTooLarge *>(&error)))
        return QCoreApplication::translate("FailureCause", "The connection to the service broke off.");
    return std::nullopt;
}

FailureCause::Kind FailureCause::kindOf(const std::exception &error)
{
    if (dynamic_cast<const HttpTimeout *>(&error))
        return Kind::Timeout;
    // A service that answers with an error status still answered.
    if (dynamic_cast<const ServiceStatusError *>(&error) || dynamic_cast<const HttpTooLarge *>(&error))
        return Kind::Service;
    // HttpTooLarge has to be tested before this wider HttpError check to count as Service.
    if (dynamic_cast<const StreamCut *>(&error) || dynamic_cast<const HttpError *>(&error))
        return Kind::Network;
    return Kind::Service;
}
