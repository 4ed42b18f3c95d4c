#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tevu {

// The user's keyring: refresh tokens and keys live here, never in preferences, files or logs. Every call
// answers once, later, on the main thread (the keyring may have to ask the user to unlock it).
class SecretStore {
public:
    enum class Failure {
        none,
        notFound,     // nothing is stored under the key
        unavailable,  // no keyring, or it refused (locked, access denied)
        other,
    };

    struct Outcome {
        Failure failure = Failure::none;
        QString detail;  // the keyring's own words, for log lines; never holds the secret
        bool ok() const { return failure == Failure::none; }
    };

    using ReadDone = std::function<void(const Outcome&, const std::optional<QByteArray>& secret)>;
    using Done = std::function<void(const Outcome&)>;

    virtual ~SecretStore() = default;

    virtual void read(const QString& key, ReadDone done) = 0;
    virtual void write(const QString& key, const QByteArray& secret, Done done) = 0;
    // Removing a key that holds nothing succeeds.
    virtual void remove(const QString& key, Done done) = 0;
};

}  // namespace tevu
