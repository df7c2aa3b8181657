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
    /// When above 0, reads from this one on (counting from 1) throw CredentialStoreError with
    /// failWith: a store that goes away in the middle of an operation.
    int failFromRead = 0;
    /// Names of the calls made, in order ("read:k", "write:k", "remove:k").
    QStringList calls;

private:
    bool failing() const;
    int m_reads = 0;
};
