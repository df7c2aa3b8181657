#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

// The user's API key in the protected credential store, and signing out.
class AuthService
{
public:
    static constexpr const char *kApiKeyName = "quillmate_api_key";

    /// The stored key, nullopt when signed out. Takes over a key an older install left in the
    /// preference store. Failures of the stores propagate.
    static QCoro::Task<std::optional<QString>> getApiKey();
    /// Writes the key; completes when the credential store has taken it.
    static QCoro::Task<> storeApiKey(QString key);
    /// Removes the key, signs out of the (absent on desktop) Google client, then GET /logout.
    static QCoro::Task<> logoutUser();
};
