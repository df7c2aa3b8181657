#include "known_secrets.h"

#include "base/key_mask.h"
#include "settings/settings.h"

QStringList KeyMask::knownSecrets(const std::optional<QString> &apiKey)
{
    const Settings &settings = Settings::current();
    QStringList secrets { settings.weatherKey, settings.newsKey, settings.proxyPassword };
    if (apiKey)
        secrets.prepend(*apiKey);
    return secrets;
}

QString KeyMask::maskKnown(const QString &text, const std::optional<QString> &apiKey)
{
    return mask(text, knownSecrets(apiKey));
}
