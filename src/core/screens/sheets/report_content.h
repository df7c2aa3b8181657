#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the report dialog shows about a reported message's content, and what it sends.
namespace ReportContent {
/// "Generated Image" for no content; a text of at most 35 characters as it is; else its first
/// 35 characters and "...".
QString summary(const std::optional<QString> &content);
/// True when the content begins like a data URI, base64 JPEG ("/9j/") or base64 PNG data.
bool isImage(const QString &content);
/// The preview's image bytes: the content decoded from strict base64; nullopt when it is not.
std::optional<QByteArray> previewBytes(const QString &content);
/// The text handed to the report request: the content, "null" when there was none.
QString submitText(const std::optional<QString> &content);
} // namespace ReportContent
