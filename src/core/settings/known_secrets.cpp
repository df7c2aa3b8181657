#include "known_secrets.h"

#include "base/key_mask.h"
#include "settings/settings.h"

namespace {
// Kept after a sign-out too: a text that quotes an old key must not show it either.
QString &rememberedApiKey()
{
    static QString key;
    return key;
}
} // namespace

void KeyMask::rememberApiKey(const QString &apiKey)
{
    rememberedApiKey() = apiKey;
}

QStringList KeyMask::knownSecrets(const std::optional<QString> &apiKey)
{
    const Settings &settings = Settings::current();
    QStringList secrets { settings.weatherKey, settings.newsKey, settings.proxyPassword };
    if (!rememberedApiKey().isEmpty() && rememberedApiKey() != apiKey)
        secrets.prepend(rememberedApiKey());
    if (apiKey)
        secrets.prepend(*apiKey);
    return secrets;
}

QString KeyMask::maskKnown(const QString &text, const std::optional<QString> &apiKey)
{
    return mask(text, knownSecrets(apiKey));
}
