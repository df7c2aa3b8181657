#include "credential_store.h"

namespace {
CredentialStore *&slot()
{
    static CredentialStore *store = nullptr;
    return store;
}
} // namespace

CredentialStore *CredentialStore::instance()
{
    // main() installs the OS store; tests install a double.
    return slot();
}

void CredentialStore::setInstance(CredentialStore *store)
{
    slot() = store;
}
