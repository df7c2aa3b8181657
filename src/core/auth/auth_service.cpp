#include "auth_service.h"

#include "app/debug_log.h"
#include "net/http.h"
#include "platform/credential_store.h"
#include "settings/settings.h"
#include "storage/preference_store.h"

namespace {
const QString kKey = QString::fromLatin1(AuthService::kApiKeyName);
}

QCoro::Task<std::optional<QString>> AuthService::getApiKey()
{
    CredentialStore *store = CredentialStore::instance();
    if (std::optional<QString> key = co_await store->read(kKey))
        co_return key;
    // An earlier installation may have left the key in the preference store: move it over.
    PreferenceStore *prefs = PreferenceStore::instance();
    const std::optional<QString> legacy = prefs->getString(kKey);
    if (!legacy)
        co_return std::nullopt;
    co_await store->write(kKey, *legacy);
    prefs->remove(kKey);
    co_return legacy;
}

QCoro::Task<> AuthService::storeApiKey(QString key)
{
    co_await CredentialStore::instance()->write(kKey, key);
}

QCoro::Task<> AuthService::logoutUser()
{
    co_await CredentialStore::instance()->remove(kKey);
    PreferenceStore::instance()->remove(kKey);
    // There is no Google sign-in client on the desktop: its sign-out simply completes.
    try {
        const QUrl url = Http::exactUrl(Settings::current().serviceAddress(QStringLiteral("/logout")));
        co_await Http::get(url);
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("Web logout failed: ") + QString::fromStdString(e.what()));
    }
}
