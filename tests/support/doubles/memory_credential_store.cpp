/*
 * Keeps the entries in a hash and logs each call before the failure check, so failed calls are
 * logged as well and leave the entries untouched.
 */
#include "memory_credential_store.h"

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key)
{
    calls.append(QStringLiteral("read:") + key);
    // Counted before failing() looks: with failFromRead at 2, the first read answers and the
    // second throws.
    ++m_reads;
    if (failing())
        throw CredentialStoreError(failWith.toStdString());
    if (!entries.contains(key))
        co_return std::nullopt;
    co_return entries.value(key);
}

QCoro::Task<> MemoryCredentialStore::write(QString key, QString value)
{
    calls.append(QStringLiteral("write:") + key);
    if (failing())
        throw CredentialStoreError(failWith.toStdString());
    entries.insert(key, value);
    co_return;
}

QCoro::Task<> MemoryCredentialStore::remove(QString key)
{
    calls.append(QStringLiteral("remove:") + key);
    if (failing())
        throw CredentialStoreError(failWith.toStdString());
    entries.remove(key);
    co_return;
}

bool MemoryCredentialStore::failing() const
{
    // Writes and removes do not advance the count, but they fail too once enough reads were made.
    return !failWith.isEmpty() && (failFromRead <= 0 || m_reads >= failFromRead);
}
