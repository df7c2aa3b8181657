#pragma once

#include <QString>

#include <qcorotask.h>

// Reporting a reply to the service: one form-encoded POST to "/api.php".
namespace ReportRequest {
/// How a report went: the notice that says so ("Report submitted successfully.", "Error: " + the
/// service's message or, when it sent none, its status such as "413 Content Too Large", or
/// "Network error: " + the failure, with the key masked), and whether the service refused the key.
struct Outcome
{
    QString notice;
    bool keyRefused = false;
};

/// Sends the report. Never throws for the request or the reply.
QCoro::Task<Outcome> submit(QString apiKey, QString content, QString reason);
} // namespace ReportRequest
