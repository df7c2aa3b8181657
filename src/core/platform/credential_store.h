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

    /// The store of this run: the system's store (the OS store unless a test installed a
    /// double), or memory only once the user chose to keep the key for this run only.
    static CredentialStore *instance();
    /// Installs the system's store; a choice to keep the key for this run only, and a failure
    /// noted for the store before, are dropped.
    static void setInstance(CredentialStore *store);
    /// The system's store, whatever the user chose.
    static CredentialStore *systemStore();

    /// The user's choice on a desktop whose keyring cannot keep secrets: from now on, secrets go
    /// to this process's memory only (RunOnlyCredentialStore), never to the system's store or
    /// anywhere else, and are gone at quit. Turning it off forgets what memory held.
    static void setKeepForThisRunOnly(bool on);
    static bool keepsForThisRunOnly();

    /// Whether the last use of the API key in the store failed (no keyring, or it refused);
    /// noted by the one who used it.
    static bool lastUseFailed();
    static void noteLastUse(bool failed);
};
