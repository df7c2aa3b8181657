/*
 * Reads, writes and deletes one secret at a time in the system keyring, under the service name
 * given at construction. Each operation builds its own qtkeychain job, suspends in runJob() until
 * the job has finished, then takes the outcome from it. Failures become a CredentialStoreError
 * worded by describe(), while a missing entry is an ordinary outcome when reading or removing.
 */
#include "keychain_credential_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {
// Words a user can act on; the library's own text follows for the details.
std::string describe(QKeychain::Error error, const QString &detail)
{
    std::string why;
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::OtherError:
        why = "No keyring is available to keep the API key safe (is a Secret Service such as "
              "GNOME Keyring running and unlocked?)";
        break;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        why = "The keyring refused access to the API key (it may be locked)";
        break;
    case QKeychain::NotImplemented:
        why = "This system has no supported keyring for the API key";
        break;
    default:
        why = "The keyring could not be used";
        break;
    }
    if (!detail.isEmpty())
        why += ": " + detail.toStdString();
    return why;
}

template<typename Job>
QCoro::Task<> runJob(Job *job)
{
    // By default a job deletes itself once finished. The callers own it through a unique_ptr and
    // read its error after the wait, so without this it would be deleted twice.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}
} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) { }

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job.get());
    // Tested before the general check, so that a key never stored gives nullopt while a locked or
    // absent keyring throws.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw CredentialStoreError(describe(job->error(), job->errorString()));
    co_return job->textData();
}

QCoro::Task<> KeychainCredentialStore::write(QString key, QString value)
{
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        throw CredentialStoreError(describe(job->error(), job->errorString()));
}

QCoro::Task<> KeychainCredentialStore::remove(QString key)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job.get());
    // Removing a key that is not there succeeds, so a repeated removal does not throw.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw CredentialStoreError(describe(job->error(), job->errorString()));
}
