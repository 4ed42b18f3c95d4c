#pragma once

#include "platform/SecretStore.h"

#include <QMap>

namespace tevu {

// The keyring in memory. Answers arrive on the next turn of the current Environment's scheduler, as the
// real keyring's do; a test can make the keyring unavailable.
class FakeSecretStore final : public SecretStore {
public:
    void read(const QString& key, ReadDone done) override;
    void write(const QString& key, const QByteArray& secret, Done done) override;
    void remove(const QString& key, Done done) override;

    QMap<QString, QByteArray> entries;
    // While set, every call fails with this (e.g. Failure::unavailable: the keyring is locked).
    Failure failure = Failure::none;
    int calls = 0;

private:
    Outcome outcome() const;
};

}  // namespace tevu
