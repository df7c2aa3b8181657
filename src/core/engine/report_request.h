#pragma once

#include <QString>

#include <qcorotask.h>

// Reporting a reply to the service: one form-encoded POST to "/api.php".
namespace ReportRequest {
/// Sends the report and answers the notice that says how it went ("Report submitted
/// successfully.", "Error: " + the service's message or, when it sent none, its status such as
/// "413 Content Too Large", or "Network error: " + the failure, with the key masked). Never
/// throws for the request or the reply.
QCoro::Task<QString> submit(QString apiKey, QString content, QString reason);
} // namespace ReportRequest
