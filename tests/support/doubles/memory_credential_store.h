#pragma once

#include "platform/credential_store.h"

#include <QHash>

// Test double: secrets in memory; can be told to fail every call.
class MemoryCredentialStore : public CredentialStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QHash<QString, QString> entries;
    /// When not empty, every call throws CredentialStoreError with this text.
    QString failWith;
    /// Names of the calls made, in order ("read:k", "write:k", "remove:k").
    QStringList calls;
};
