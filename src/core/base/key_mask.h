#pragma once

#include <QString>
#include <QStringList>

// Secrets never reach a log line, a notice, a message or a stored session. Qt's network error
// texts carry the request address, and with it the key in the query: every outside text that
// is shown or kept goes through here first.
namespace KeyMask {
inline constexpr const char *kMask = "***";

/// `text` with every non-empty secret replaced by the mask, in every form a server could send it
/// back in: as written; with any of its characters percent-encoded (either case of hex digits),
/// form-encoded or escaped as in a JSON string (short escapes, or \u escapes in either case);
/// cut off part-way (a reply that ends in the middle of the key, down to a part of an escape:
/// from its third character when every character is escaped, else from its eighth); as HTML
/// entities; and as base64 or base64url.
QString mask(QString text, const QStringList &secrets);
} // namespace KeyMask
