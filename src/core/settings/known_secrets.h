#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The secrets this run knows, for masking outside texts before they are shown or logged.
namespace KeyMask {
/// The API key of the request (when given) and the weather and news service keys of the settings.
QStringList knownSecrets(const std::optional<QString> &apiKey = std::nullopt);

/// mask(text, knownSecrets(apiKey)).
QString maskKnown(const QString &text, const std::optional<QString> &apiKey = std::nullopt);
} // namespace KeyMask
