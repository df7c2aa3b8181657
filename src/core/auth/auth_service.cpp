#include "auth_service.h"

#include "base/logging.h"
#include "settings/known_secrets.h"
#include "net/http.h"
#include "platform/credential_store.h"
#include "settings/settings.h"
#include "storage/preference_store.h"

namespace {
const QString kKey = QString::fromLatin1(AuthService::kApiKeyName);

// Runs a read or write of the key, noting whether the store failed: the sign-in screen then
// offers to keep the key for this run only.
QCoro::Task<std::optional<QString>> noting(QCoro::Task<std::optional<QString>> read)
{
    std::optional<QString> key;
    try {
        key = co_await std::move(read);
    } catch (const CredentialStoreError &) {
        CredentialStore::noteLastUse(true);
        throw;
    }
    CredentialStore::noteLastUse(false);
    co_return key;
}

QCoro::Task<> noting(QCoro::Task<> write)
{
    try {
        co_await std::move(write);
    } catch (const CredentialStoreError &) {
        CredentialStore::noteLastUse(true);
        throw;
    }
    CredentialStore::noteLastUse(false);
}

// A key that an earlier installation left in the preference store lies there in the clear:
// once the protected store holds the key, that copy goes.
// At start the preference file is still being read: the copy goes once it has been, so the
// key (and the first screen) does not wait for the file.
void dropPlaintextCopy()
{
    PreferenceStore *prefs = PreferenceStore::instance();
    const auto drop = [prefs] {
        if (prefs->containsKey(kKey))
            prefs->remove(kKey);
    };
    if (prefs->isLoaded())
        drop();
    else
        QObject::connect(prefs, &PreferenceStore::loaded, prefs, drop, Qt::SingleShotConnection);
}
} // namespace

QCoro::Task<std::optional<QString>> AuthService::getApiKey()
{
    CredentialStore *store = CredentialStore::instance();
    if (std::optional<QString> key = co_await noting(store->read(kKey))) {
        KeyMask::rememberApiKey(*key);
        dropPlaintextCopy();
        co_return key;
    }
    // An earlier installation may have left the key in the preference store: move it over.
    PreferenceStore *prefs = PreferenceStore::instance();
    co_await prefs->whenLoaded();
    const std::optional<QString> legacy = prefs->getString(kKey);
    if (!legacy)
        co_return std::nullopt;
    KeyMask::rememberApiKey(*legacy);
    co_await noting(store->write(kKey, *legacy));
    prefs->remove(kKey);
    co_return legacy;
}

QCoro::Task<> AuthService::storeApiKey(QString key)
{
    KeyMask::rememberApiKey(key);
    co_await noting(CredentialStore::instance()->write(kKey, key));
    dropPlaintextCopy();
}

QCoro::Task<> AuthService::logoutUser()
{
    // 1. The key goes from the protected store, and from the preference store should an earlier
    //    installation have left it there.
    co_await CredentialStore::instance()->remove(kKey);
    dropPlaintextCopy();
    // 2. Google account sign-out: there is no Google sign-in client on the desktop, so this step
    //    simply completes.
    // 3. Web logout: a plain GET, no key, no query; whatever the answer, it is ignored.
    try {
        const QUrl url = Http::exactUrl(Settings::current().serviceAddress(QStringLiteral("/logout")));
        co_await Http::get(url);
    } catch (const std::exception &e) {
        qCDebug(lcAuth).noquote() << QStringLiteral("Web logout failed: ") + KeyMask::maskKnown(QString::fromStdString(e.what()));
    }
}
