/*
 * Moves service keys between the credential store and the settings in force. storeNameOf() turns a
 * setting's name into its store entry, and both loading and storing end in putInForce(), which
 * publishes a changed copy of the current settings.
 */
#include "service_keys.h"

#include "base/logging.h"
#include "platform/credential_store.h"
#include "settings/settings.h"

namespace ServiceKeys {
namespace {
const QString kWeather = QStringLiteral("weather-key");
const QString kNews = QStringLiteral("news-key");
const QString kProxyPassword = QStringLiteral("proxy-password");

void putInForce(const QString &setting, const QString &value)
{
    // The copy is taken here, after the caller's wait, so settings changed during that wait are
    // kept.
    Settings settings = Settings::current();
    if (setting == kWeather)
        settings.weatherKey = value;
    else if (setting == kNews)
        settings.newsKey = value;
    else if (setting == kProxyPassword)
        settings.proxyPassword = value;
    Settings::setCurrent(settings);
}
} // namespace

QString storeNameOf(const QString &setting)
{
    if (setting == kWeather)
        return QStringLiteral("weather_key");
    if (setting == kNews)
        return QStringLiteral("news_key");
    if (setting == kProxyPassword)
        return QString::fromLatin1(kProxyPasswordEntry);
    return {};
}

QCoro::Task<> loadStored()
{
    CredentialStore *store = CredentialStore::instance();
    if (!store)
        co_return;
    // The proxy password is not filled by this loop, although store() accepts it.
    for (const QString &setting : { kWeather, kNews }) {
        if (SettingOrigins::current().origin(setting) != SettingOrigin::Default)
            continue;
        // Caught inside the loop, so a failed read of the weather key still lets the news key
        // load.
        try {
            const std::optional<QString> key = co_await store->read(storeNameOf(setting));
            if (key && !key->isEmpty())
                putInForce(setting, *key);
        } catch (const CredentialStoreError &e) {
            qCWarning(lcAuth).noquote() << QStringLiteral("The %1 could not be read: %2")
                                               .arg(setting, QString::fromUtf8(e.what()));
        }
    }
}

QCoro::Task<> store(QString setting, QString value)
{
    const QString name = storeNameOf(setting);
    // An unknown setting ends here without an exception, and nothing is stored.
    if (name.isEmpty())
        co_return;
    if (value.isEmpty())
        co_await CredentialStore::instance()->remove(name);
    else
        co_await CredentialStore::instance()->write(name, value);
    // Reached only when the store did not throw, so a refused key never gets into the settings.
    putInForce(setting, value);
}
} // namespace ServiceKeys
