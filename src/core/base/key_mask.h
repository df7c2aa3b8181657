#pragma once

#include <QString>
#include <QStringList>

// Secrets never reach a log line, a notice, a message or a stored session. Qt's network error
// texts carry the request address, and with it the key in the query: every outside text that
// is shown or kept goes through here first.
namespace KeyMask {
inline constexpr const char *kMask = "***";

/// `text` with every non-empty secret replaced by the mask, in the forms it takes in an address
/// too (as written, percent-encoded, form-encoded).
QString mask(QString text, const QStringList &secrets);
} // namespace KeyMask
