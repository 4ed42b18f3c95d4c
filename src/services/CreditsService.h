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

    Firestore& db();
    ListenerRegistration listener;
    bool isListening = false;
    double credits() const { return balance; }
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

private:
    void createUserDocument(const QString& path, const std::optional<QString>& email);
    void assignCredits(double value);
    void applySnapshot(const std::optional<DocumentSnapshot>& snapshot, const std::optional<Error>& error);

    double balance = 0.0;
    Firestore* database;
};

}  // namespace tevu
