#pragma once

#include "platform/SecretStore.h"

#include <QString>

namespace tevu {

// The Secret Service keyring (GNOME Keyring, KWallet) through QtKeychain. Entries are filed under the
// service name "tevu"; nothing is ever written to a plain-text fallback.
class LinuxSecretStore final : public SecretStore {
public:
    explicit LinuxSecretStore(QString service = QStringLiteral("tevu"));

    void read(const QString& key, ReadDone done) override;
    void write(const QString& key, const QByteArray& secret, Done done) override;
    void remove(const QString& key, Done done) override;

private:
    QString service;
};

}  // namespace tevu
