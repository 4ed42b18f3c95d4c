/*
 * Serves reads, writes and removals from the in-memory entries map and counts every call. Each
 * answer goes through the current Environment's scheduler with zero delay, so a callback never
 * runs inside the call that asked for it. While failure is set, no entry changes and each call
 * reports that failure.
 */
#include "FakeSecretStore.h"

#include "core/Environment.h"

namespace tevu {

SecretStore::Outcome FakeSecretStore::outcome() const
{
    if (failure == Failure::none)
        return {};
    return {failure, QStringLiteral("the fake keyring refused")};
}

void FakeSecretStore::read(const QString& key, ReadDone done)
{
    ++calls;
    Outcome result = outcome();
    std::optional<QByteArray> secret;
    if (result.ok()) {
        // The injected failure is checked first and wins; only a working keyring reports a missing
        // key as notFound, with no secret.
        if (entries.contains(key))
            secret = entries.value(key);
        else
            result = {Failure::notFound, QStringLiteral("no such entry")};
    }
    env().scheduler->after(Duration(0), [done = std::move(done), result, secret] { done(result, secret); });
}

void FakeSecretStore::write(const QString& key, const QByteArray& secret, Done done)
{
    ++calls;
    const Outcome result = outcome();
    if (result.ok())
        entries.insert(key, secret);
    env().scheduler->after(Duration(0), [done = std::move(done), result] { done(result); });
}

void FakeSecretStore::remove(const QString& key, Done done)
{
    ++calls;
    const Outcome result = outcome();
    if (result.ok())
        entries.remove(key);
    env().scheduler->after(Duration(0), [done = std::move(done), result] { done(result); });
}

}  // namespace tevu
