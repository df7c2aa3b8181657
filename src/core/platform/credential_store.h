#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>
#include <stdexcept>

// The credential store could not be reached or refused the operation. what() says why in words
// a user can act on (e.g. no keyring service is running).
class CredentialStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The platform's protected store for secrets (Secret Service, Credential Manager, Keychain).
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    /// The secret stored under `key`, nullopt when there is none. Throws CredentialStoreError.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    /// Stores `value` under `key`; completes once the store has taken it. Throws on failure.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    /// Removes `key` (absent is fine). Throws on failure.
    virtual QCoro::Task<> remove(QString key) = 0;

    /// The store of this run (the OS store unless a test installed a double).
    static CredentialStore *instance();
    static void setInstance(CredentialStore *store);
};
