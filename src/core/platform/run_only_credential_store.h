#pragma once

#include "platform/credential_store.h"

#include <QHash>

// Secrets kept in this process's memory only: never written to a file, a keyring or any other
// place, and gone when Quillmate quits. The user's choice on a desktop without a usable keyring
// ("Keep the key for this run only"); the next start asks for the key again.
class RunOnlyCredentialStore : public CredentialStore
{
public:
    ~RunOnlyCredentialStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    /// Forgets every secret.
    void clear();

private:
    QHash<QString, QString> m_entries;
};
