/*
 * Keeps secrets in the system keyring through QtKeychain under one service name. Each operation
 * creates a job, prepares it the same way, connects the job's finished signal to the caller's
 * callback and starts it, so every result arrives asynchronously. outcomeOf translates the
 * keychain's error codes into SecretStore's failures.
 */
#include "LinuxSecretStore.h"

#include <qt6keychain/keychain.h>

namespace tevu {

namespace {
// Refused access, a missing backend and unimplemented calls all count as unavailable, and any
// other code counts as other. The keychain's error text is kept in every failure.
SecretStore::Outcome outcomeOf(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return {};
    case QKeychain::EntryNotFound:
        return {SecretStore::Failure::notFound, job.errorString()};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return {SecretStore::Failure::unavailable, job.errorString()};
    default:
        return {SecretStore::Failure::other, job.errorString()};
    }
}

template <typename JobType>
JobType* prepare(JobType* job, const QString& key)
{
    // The job deletes itself once it has finished, so the raw new in each caller needs no owner.
    job->setAutoDelete(true);
    // A keyring that is missing must fail loudly; a plain file would leak the token.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}
}  // namespace

LinuxSecretStore::LinuxSecretStore(QString service) : service(std::move(service)) {}

void LinuxSecretStore::read(const QString& key, ReadDone done)
{
    auto* job = prepare(new QKeychain::ReadPasswordJob(service), key);
    // The job is the connection's context, so the connection goes away with the job.
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
        const Outcome outcome = outcomeOf(*finished);
        std::optional<QByteArray> secret;
        // The secret stays empty on any failure, notFound included.
        if (outcome.ok())
            secret = static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData();
        done(outcome, secret);
    });
    job->start();
}

void LinuxSecretStore::write(const QString& key, const QByteArray& secret, Done done)
{
    auto* job = prepare(new QKeychain::WritePasswordJob(service), key);
    job->setBinaryData(secret);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job* finished) { done(outcomeOf(*finished)); });
    job->start();
}

void LinuxSecretStore::remove(const QString& key, Done done)
{
    auto* job = prepare(new QKeychain::DeletePasswordJob(service), key);
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
        Outcome outcome = outcomeOf(*finished);
        // Removing an entry that is absent counts as success, so removing twice reports no
        // failure.
        if (outcome.failure == Failure::notFound)
            outcome = {};
        done(outcome);
    });
    job->start();
}

}  // namespace tevu
