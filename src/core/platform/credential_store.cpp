/*
 * Keeps the process-wide choice of where secrets go, plus a flag for the last failure. A memory
 * store, while it exists, takes precedence over the installed one in instance().
 */
#include "credential_store.h"

#include "platform/run_only_credential_store.h"

#include <memory>

namespace {
CredentialStore *&slot()
{
    static CredentialStore *store = nullptr;
    return store;
}

bool &lastFailed()
{
    static bool failed = false;
    return failed;
}

// Set while the user keeps the key for this run only.
std::unique_ptr<RunOnlyCredentialStore> &runOnly()
{
    static std::unique_ptr<RunOnlyCredentialStore> store;
    return store;
}
} // namespace

CredentialStore *CredentialStore::instance()
{
    // main() installs the OS store; tests install a double.
    if (runOnly())
        return runOnly().get();
    return slot();
}

void CredentialStore::setInstance(CredentialStore *store)
{
    // Only the pointer is kept; the store is not owned here.
    slot() = store;
    runOnly().reset();
    lastFailed() = false;
}

CredentialStore *CredentialStore::systemStore()
{
    return slot();
}

void CredentialStore::setKeepForThisRunOnly(bool on)
{
    // Turning it on twice keeps the existing memory store and its secrets. Turning it off destroys
    // that store, so pointers instance() returned for it become invalid.
    if (on && !runOnly())
        runOnly() = std::make_unique<RunOnlyCredentialStore>();
    else if (!on)
        runOnly().reset();
}

bool CredentialStore::keepsForThisRunOnly()
{
    return runOnly() != nullptr;
}

bool CredentialStore::lastUseFailed()
{
    return lastFailed();
}

void CredentialStore::noteLastUse(bool failed)
{
    lastFailed() = failed;
}
