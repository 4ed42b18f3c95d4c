/*
 * Keeps the signed-in user's credit balance and subscription status from their database document
 * under users/<id>, creates that document when it is missing, and deducts credits in transactions.
 * ensureUserDocument starts the snapshot listener and reads the document once; on a read error it
 * leaves creation pending, and applySnapshot creates the document only once the listener reports
 * it does not exist. assignCredits records each balance and tells observers on a later turn while
 * listening. isListening and listenedUserId make answers that arrive after stopListening, or for a
 * user who has left, change nothing.
 */
#include "CreditsService.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"

#include <utility>

namespace tevu {

const QString CreditsService::errorDomain = QStringLiteral("CreditsService");

namespace {
QString documentPath(const QString& userId)
{
    // A user id "abc" gives "users/abc".
    return QStringLiteral("users/") + userId;
}
}  // namespace

CreditsService& CreditsService::shared()
{
    return sharedInstance<CreditsService>();
}

CreditsService::CreditsService(Firestore* database) : database(database) {}

Error CreditsService::notEnoughCredits()
{
    return {errorDomain, notEnoughCreditsCode, QStringLiteral("Not enough credits remaining")};
}

Firestore& CreditsService::db()
{
    // A database given to the constructor takes precedence; without one, the shared instance.
    return database ? *database : Firestore::shared();
}

QMetaObject::Connection CreditsService::onCreditsChanged(QObject* receiver, std::function<void(double)> observer)
{
    // The observer runs in the receiver's context and is disconnected when the receiver is
    // destroyed.
    return connect(this, &CreditsService::creditsChanged, receiver, std::move(observer));
}

QVariantMap CreditsService::defaultDocument(const std::optional<QString>& email)
{
    // An absent e-mail is stored as an empty string; createdAt is filled in by the server.
    return {
        {QStringLiteral("email"), email.value_or(QString())},
        {QStringLiteral("credits"), startingCredits},
        {QStringLiteral("subscriptionStatus"), QStringLiteral("free")},
        {QStringLiteral("totalRequests"), QVariant::fromValue(qint64(0))},
        {QStringLiteral("dictionaryWords"), QVariantList()},
        {QStringLiteral("voiceAnalytics"),
         QVariantMap{{QStringLiteral("totalWords"), 0.0},
                     {QStringLiteral("totalSessions"), 0.0},
                     {QStringLiteral("totalRecordingTime"), 0.0},
                     {QStringLiteral("longestSession"), 0.0}}},
        {QStringLiteral("createdAt"), FieldValue::serverTimestamp()},
    };
}

void CreditsService::ensureUserDocument(const QString& userId, const std::optional<QString>& email)
{
    // The listener starts before the read, so a creation left pending below has a listener to
    // finish it.
    startListening(userId);
    const QString path = documentPath(userId);
    db().getDocument(path, this, [this, userId, path, email](const std::optional<DocumentSnapshot>& snapshot,
                                                             const std::optional<Error>& error) {
        if (error) {
            // Unreachable or refused: creating now could overwrite a document we merely failed to see. The
            // listener keeps asking; once the database says the document does not exist, it is created.
            log(QStringLiteral("User doc unreadable, not creating: ") + excerpt(error->debugDescription()));
            // Checked against the listened user, so a read for someone who left leaves no pending
            // creation behind.
            if (!isListening || listenedUserId != userId)
                return;  // the user signed out meanwhile (or the service ended the session)
            creationPending = std::make_pair(path, email);
            setUnreachable(true);
            return;
        }
        // A successful read clears any pending creation, whether or not the document exists.
        creationPending.reset();
        if (snapshot && snapshot->exists)
            return;
        createUserDocument(path, email);
    });
}

void CreditsService::createUserDocument(const QString& path, const std::optional<QString>& email)
{
    const QVariantMap defaults = defaultDocument(email);
    db().runTransaction(
        [path, defaults](Transaction transaction) {
            // Read again inside the transaction, so a document written meanwhile is never
            // overwritten; finish(false) means nothing was created.
            transaction.get(path, [transaction, path, defaults](const DocumentSnapshot& snapshot) mutable {
                if (snapshot.exists) {
                    transaction.finish(false);
                    return;
                }
                transaction.set(path, defaults);
                transaction.finish(true);
            });
        },
        this,
        [this](const std::optional<QVariant>& result, const std::optional<Error>& error) {
            if (error) {
                log(QStringLiteral("Error creating user document: ") + excerpt(error->debugDescription()));
                return;
            }
            // The starting balance is assigned here only when this transaction created the
            // document.
            if (result && result->toBool())
                assignCredits(startingCredits);
        });
}

void CreditsService::startListening(const QString& userId)
{
    // Cleared first, so nothing from the old listener is applied while it is swapped.
    isListening = false;
    listener.remove();
    listener = {};
    listenedUserId = userId;
    // Another user's balance, or one from before, says nothing about this one until it is read.
    balanceKnown = false;
    creationPending.reset();
    setUnreachable(false);
    isListening = true;
    listener = db().addSnapshotListener(documentPath(userId), this,
                                        [this](const std::optional<DocumentSnapshot>& snapshot,
                                               const std::optional<Error>& error) { applySnapshot(snapshot, error); });
}

void CreditsService::applySnapshot(const std::optional<DocumentSnapshot>& snapshot, const std::optional<Error>& error)
{
    if (!isListening)
        return;
    if (error) {
        log(QStringLiteral("Error listening to credits: ") + excerpt(error->debugDescription()));
        // The last known balance stays; only the reachability changes.
        setUnreachable(true);
        return;
    }
    setUnreachable(false);
    if (!snapshot)
        return;
    if (!snapshot->exists) {
        // std::exchange takes the pending creation out, so a run of "missing" snapshots creates at
        // most once per failed read.
        if (const auto pending = std::exchange(creationPending, std::nullopt))
            createUserDocument(pending->first, pending->second);
        return;
    }
    creationPending.reset();
    // Missing or non-numeric credits read as 0.
    assignCredits(firestore::asDouble(snapshot->data.value(QStringLiteral("credits"))).value_or(0.0));
    const QVariant status = snapshot->data.value(QStringLiteral("subscriptionStatus"));
    // Any status that is not text counts as "free".
    subscriptionStatus = status.typeId() == QMetaType::QString ? status.toString() : QStringLiteral("free");
}

void CreditsService::stopListening()
{
    // Reachability is read before the state is cleared; the signal fires only if the account was
    // unreachable before.
    const bool was = isAccountUnreachable();
    isListening = false;
    listener.remove();
    listener = {};
    listenedUserId.clear();
    creationPending.reset();
    if (was)
        Q_EMIT accountReachabilityChanged();
}

void CreditsService::setCredits(double value)
{
    assignCredits(value);
}

void CreditsService::setUnreachable(bool value)
{
    const bool was = isAccountUnreachable();
    unreachable = value;
    // The signal fires only when the derived reachability actually changes.
    if (was != isAccountUnreachable())
        Q_EMIT accountReachabilityChanged();
}

void CreditsService::assignCredits(double value)
{
    const bool was = isAccountUnreachable();
    balance = value;
    balanceKnown = true;
    // A known balance can make an unreachable account reachable, so the signal goes out when it
    // was unreachable.
    if (was)
        Q_EMIT accountReachabilityChanged();
    if (!isListening)
        return;
    // The notice runs on a later turn with the balance as it is then, and only if still listening.
    env().scheduler->after(Duration(0), this, [this] {
        if (isListening)
            Q_EMIT creditsChanged(balance);
    });
}

void CreditsService::deductCredits(const QString& userId, double amount, DeductDone completion)
{
    const QString path = documentPath(userId);
    db().runTransaction(
        [path, amount](Transaction transaction) {
            transaction.get(path, [transaction, path, amount](const DocumentSnapshot& snapshot) mutable {
                const double current = firestore::asDouble(snapshot.data.value(QStringLiteral("credits"))).value_or(0.0);
                // Checked inside the transaction: with 3 credits an amount of 5 fails as not
                // enough, while 5 against 5 leaves 0 and goes through.
                if (current < amount) {
                    transaction.fail(notEnoughCredits());
                    return;
                }
                const double remaining = current - amount;
                // A missing request count starts from 0, so the first deduction stores 1.
                const qint64 requests =
                    firestore::asInteger(snapshot.data.value(QStringLiteral("totalRequests"))).value_or(0) + 1;
                transaction.update(path, {{QStringLiteral("credits"), remaining},
                                          {QStringLiteral("totalRequests"), QVariant::fromValue(requests)}});
                // The completion below reports only success or the error, not this remaining
                // balance.
                transaction.finish(remaining);
            });
        },
        this,
        [completion](const std::optional<QVariant>&, const std::optional<Error>& error) {
            // Not enough credits arrives here too, as the transaction's error.
            if (error) {
                log(QStringLiteral("Transaction failed: ") + excerpt(error->debugDescription()));
                if (completion)
                    completion(false, error);
                return;
            }
            if (completion)
                completion(true, std::nullopt);
        });
}

}  // namespace tevu
