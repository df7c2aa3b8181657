#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The secrets this run knows, for masking outside texts before they are shown or logged.
namespace KeyMask {
/// The API key of the request (when given), the API key this run last read or stored, and the
/// weather and news service keys (and the proxy password) of the settings.
QStringList knownSecrets(const std::optional<QString> &apiKey = std::nullopt);

/// Notes the API key read from or written to the keyring, so that texts of operations that were
/// not given it (the weather and news services, the link socket) still mask it.
void rememberApiKey(const QString &apiKey);

/// mask(text, knownSecrets(apiKey)).
QString maskKnown(const QString &text, const std::optional<QString> &apiKey = std::nullopt);
} // namespace KeyMask
