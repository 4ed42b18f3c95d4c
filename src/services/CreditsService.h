#pragma once

#include "cloud/Firestore.h"

#include "core/Error.h"

#include <QObject>

#include <functional>
#include <optional>

namespace tevu {

// The user's credit balance, mirrored from the user's cloud document (collection "users", one document per
// user id), which this service also creates on first sign-in and charges in transactions. Main thread only.
class CreditsService : public QObject {
    Q_OBJECT

public:
    static CreditsService& shared();
    // The app's ledger uses the app's database; another one (a second device in tests) may be given.
    explicit CreditsService(Firestore* database = nullptr);

    static const QString errorDomain;  // "CreditsService"
    static constexpr qint64 notEnoughCreditsCode = -2;
    static Error notEnoughCredits();   // "Not enough credits remaining"
    static constexpr double startingCredits = 50.0;
    // What the user reads while the balance cannot be read.
    static inline const QString accountUnreachableText =
        QStringLiteral("tevu cannot reach your account right now. Check your connection and try again.");

    Firestore& db();
    ListenerRegistration listener;
    bool isListening = false;
    // The balance as last known; 0 before it was ever read, which is not a balance of 0: see below.
    double credits() const { return balance; }
    // Whether the balance was read (or set) since the ledger began to listen for this user. Until then the
    // gates do not refuse for credit the user may well have.
    bool isBalanceKnown() const { return balanceKnown; }
    // The user's document could not be read and no balance is known: tevu cannot reach the account. It
    // clears when the database answers (the listener keeps asking), and with the listener: without a user
    // there is no account to reach.
    bool isAccountUnreachable() const { return isListening && !balanceKnown && unreachable; }
    // Whether a balance below `amount` is known: what the gates refuse on.
    bool isKnownBelow(double amount) const { return balanceKnown && balance < amount; }
    QString subscriptionStatus = QStringLiteral("free");

    // Every observer hears of every balance change while the ledger listens (the status menu and the
    // settings window both watch it); an observer goes when its receiver is destroyed or it is disconnected.
    QMetaObject::Connection onCreditsChanged(QObject* receiver, std::function<void(double)> observer);

    void ensureUserDocument(const QString& userId, const std::optional<QString>& email);
    void startListening(const QString& userId);
    void stopListening();
    void setCredits(double value);
    using DeductDone = std::function<void(bool success, const std::optional<Error>& error)>;
    void deductCredits(const QString& userId, double amount, DeductDone completion = {});

    // The document's fields at creation.
    static QVariantMap defaultDocument(const std::optional<QString>& email);

Q_SIGNALS:
    void creditsChanged(double credits);
    // isAccountUnreachable() changed.
    void accountReachabilityChanged();

private:
    void createUserDocument(const QString& path, const std::optional<QString>& email);
    void assignCredits(double value);
    void applySnapshot(const std::optional<DocumentSnapshot>& snapshot, const std::optional<Error>& error);
    void setUnreachable(bool value);

    QString listenedUserId;
    double balance = 0.0;
    bool balanceKnown = false;
    bool unreachable = false;
    // The document that could not be looked for when the user signed in: created once the listener finds
    // the database answering that it does not exist.
    std::optional<std::pair<QString, std::optional<QString>>> creationPending;
    Firestore* database;
};

}  // namespace tevu
