#include "run_only_credential_store.h"

namespace {
// Overwrites the characters a secret occupied before the memory is given back, where this copy
// is the only one (an implicitly shared copy elsewhere keeps its own).
void wipe(QString &secret)
{
    if (!secret.isDetached())
        return;
    secret.fill(QChar(u'\0'));
}
} // namespace

RunOnlyCredentialStore::~RunOnlyCredentialStore()
{
    clear();
}

QCoro::Task<std::optional<QString>> RunOnlyCredentialStore::read(QString key)
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> RunOnlyCredentialStore::write(QString key, QString value)
{
    QString &slot = m_entries[key];
    wipe(slot);
    slot = std::move(value);
    co_return;
}

QCoro::Task<> RunOnlyCredentialStore::remove(QString key)
{
    const auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        wipe(*it);
        m_entries.erase(it);
    }
    co_return;
}

void RunOnlyCredentialStore::clear()
{
    for (QString &secret : m_entries)
        wipe(secret);
    m_entries.clear();
}
