#pragma once

#include "platform/credential_store.h"

// The operating system's store for secrets through qtkeychain (Secret Service on Linux,
// Credential Manager on Windows, Keychain on macOS). Never falls back to a plaintext file.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("Quillmate"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};
