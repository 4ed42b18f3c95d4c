// Transactions over REST: begin, reads with the transaction id, one commit of the collected writes.
// The database aborts a commit when a document read by the transaction changed meanwhile (or another
// transaction holds it); the whole attempt then runs again, a bounded number of times.
#include "CloudErrors.h"
#include "Firestore.h"

#include "core/Environment.h"

#include <QJsonDocument>
#include <QRandomGenerator>

namespace tevu {

using namespace cloud;

namespace detail {

// The state of one runTransaction call across all its attempts. It is shared by Transaction
// handles and pending callbacks, so it lives until the last of them is released.
struct TransactionRun : std::enable_shared_from_this<TransactionRun> {
    QPointer<Firestore> firestore;
    QPointer<QObject> context;
    bool hasContext = false;
    Firestore::TransactionBody body;
    Firestore::TransactionDone done;

    int attempt = 0;
    quint64 generation = 0;  // callbacks of an earlier attempt carry an older number and are ignored
    QString token;
    QString transaction;
    // The id of the attempt that was aborted for contention, sent as retryTransaction on the next
    // begin.
    QString previousTransaction;
    QJsonArray writes;
    // Set once finish, fail or a failure ends the attempt. Later get, set, update and finish calls
    // are ignored until start clears it.
    bool bodyEnded = false;
    bool completed = false;

    // Without a context, only the Firestore's destruction counts as gone.
    bool gone() const { return !firestore || (hasContext && context.isNull()); }
    void start();
    void begin();
    void runBody();
    void commitWrites(const QVariant& result);
    void failAttempt(const Error& error, bool bodyError);
    void complete(const std::optional<QVariant>& result, const std::optional<Error>& error);
    void rollback();
    void addWrite(const QString& path, const QVariantMap& fields, bool replaceAll);
};

// Each attempt bumps the generation, clears the collected writes, fetches a fresh token, then
// begins. A token error completes the transaction with no retry.
void TransactionRun::start()
{
    ++attempt;
    ++generation;
    writes = {};
    bodyEnded = false;
    const quint64 current = generation;
    auto self = shared_from_this();
    firestore->withToken(
        context,
        [self, current](const QString& newToken) {
            if (self->generation != current || self->gone())
                return;
            self->token = newToken;
            self->begin();
        },
        [self](const Error& error) { self->complete(std::nullopt, error); });
}

void TransactionRun::begin()
{
    QJsonObject readWrite;
    // On retries, the aborted transaction's id is sent as retryTransaction.
    if (!previousTransaction.isEmpty())
        readWrite.insert(QStringLiteral("retryTransaction"), previousTransaction);
    const QJsonObject body{{QStringLiteral("options"), QJsonObject{{QStringLiteral("readWrite"), readWrite}}}};
    const quint64 current = generation;
    auto self = shared_from_this();
    firestore->http().postJson(
        firestore->endpoint(QStringLiteral(":beginTransaction")), QJsonDocument(body).toJson(QJsonDocument::Compact),
        token, firestore->options().timeout, firestore, [self, current](const HttpResponse& response) {
            if (self->generation != current || self->gone())
                return;
            if (!response.success()) {
                self->failAttempt(firestoreErrorFrom(response), false);
                return;
            }
            Error error;
            const auto json = parseJsonBody(response.body, &error, firestoreMalformed);
            const QString id = json ? json->object().value(QStringLiteral("transaction")).toString() : QString();
            // A success answer with no id completes with an error directly and is not retried.
            if (id.isEmpty()) {
                self->complete(std::nullopt, json ? firestoreMalformed(QStringLiteral("no transaction id")) : error);
                return;
            }
            self->transaction = id;
            self->runBody();
        });
}

void TransactionRun::runBody()
{
    // Only finish or fail ends an attempt whose reads succeed. A body that calls neither leaves
    // the transaction open.
    body(Transaction(shared_from_this()));
}

void TransactionRun::addWrite(const QString& path, const QVariantMap& fields, bool replaceAll)
{
    // Writes added after the attempt ended are dropped silently.
    if (bodyEnded || completed)
        return;
    QString why;
    const auto write = firestore::isValidDocumentPath(path)
        ? firestore::buildWrite(firestore->documentName(path), fields, replaceAll,
                                replaceAll ? std::nullopt : std::optional<bool>(true), &why)
        : std::nullopt;
    if (!write) {
        // bodyError is true, so a bad path fails the transaction without a retry.
        failAttempt(firestoreError(firestoreCode::invalidArgument,
                                   why.isEmpty() ? QStringLiteral("Invalid document path \"%1\".").arg(path) : why),
                    true);
        return;
    }
    writes.append(*write);
}

void TransactionRun::commitWrites(const QVariant& result)
{
    const quint64 current = generation;
    auto self = shared_from_this();
    // An ABORTED answer from the commit reaches failAttempt as contention and may start a new
    // attempt.
    firestore->commit(writes, transaction, token, firestore, [self, current, result](const std::optional<Error>& error) {
        if (self->generation != current || self->gone())
            return;
        if (error)
            self->failAttempt(*error, false);
        else
            self->complete(result, std::nullopt);
    });
}

void TransactionRun::failAttempt(const Error& error, bool bodyError)
{
    if (completed)
        return;
    bodyEnded = true;
    // Only an ABORTED error from the server counts as contention. Body errors and other codes end
    // the transaction.
    const bool contention = !bodyError && error.is(firestoreDomain, firestoreCode::aborted);
    // Other failures release the server transaction. On contention the aborted id is kept for
    // retryTransaction instead.
    if (!transaction.isEmpty() && !contention)
        rollback();
    // With maxTransactionAttempts 5, an abort on attempt 5 completes with that error.
    if (!contention || attempt >= firestore->options().maxTransactionAttempts) {
        complete(std::nullopt, error);
        return;
    }
    // Another client holds or changed the document: try again after a short, jittered pause.
    previousTransaction = transaction;
    transaction.clear();
    // Ignores late callbacks from the aborted attempt during the pause.
    ++generation;
    // bounded(base) gives [0, base), so the pause is in [base/2, 3·base/2). Attempt 1 gives base
    // 100 and a pause of 50–149; attempt 3 gives 400 and 200–599. The shift stops at 4, capping
    // base at 1600 (800–2399).
    const int base = 100 << std::min(attempt - 1, 4);
    const auto pause = Duration(base / 2 + int(QRandomGenerator::global()->bounded(base)));
    auto self = shared_from_this();
    env().scheduler->after(pause, firestore, [self] {
        if (!self->gone() && !self->completed)
            self->start();
    });
}

void TransactionRun::rollback()
{
    const QJsonObject body{{QStringLiteral("transaction"), transaction}};
    // Nothing waits for the answer: the database also drops the transaction when it expires.
    firestore->http().postJson(firestore->endpoint(QStringLiteral(":rollback")),
                               QJsonDocument(body).toJson(QJsonDocument::Compact), token,
                               firestore->options().timeout, firestore, [](const HttpResponse&) {});
}

// Runs at most once. Bumping the generation makes every outstanding callback ignore its answer.
// Clearing `body` releases whatever it captured. `done` is skipped when its context is gone.
void TransactionRun::complete(const std::optional<QVariant>& result, const std::optional<Error>& error)
{
    if (completed)
        return;
    completed = true;
    bodyEnded = true;
    ++generation;
    auto finished = std::move(done);
    body = nullptr;
    if (!(hasContext && context.isNull()) && finished)
        finished(result, error);
}

}  // namespace detail

void Transaction::get(const QString& path, std::function<void(const DocumentSnapshot&)> then)
{
    auto current = run;
    // When the attempt has already ended, the read is ignored and `then` never runs.
    if (current->bodyEnded || current->completed || current->gone())
        return;
    if (!firestore::isValidDocumentPath(path)) {
        current->failAttempt(firestoreError(firestoreCode::invalidArgument,
                                            QStringLiteral("Invalid document path \"%1\".").arg(path)),
                             true);
        return;
    }
    const quint64 generation = current->generation;
    current->firestore->batchGet(
        {path}, current->transaction, current->token, current->firestore,
        [current, generation, then = std::move(then)](const std::optional<QList<DocumentSnapshot>>& snapshots,
                                                      const std::optional<Error>& error) {
            // Answers from an earlier attempt, or for a run that is gone, are dropped.
            if (current->generation != generation || current->gone())
                return;
            if (error) {
                current->failAttempt(*error, false);
                return;
            }
            then(snapshots->first());
        });
}

void Transaction::set(const QString& path, const QVariantMap& data)
{
    run->addWrite(path, data, true);
}

void Transaction::update(const QString& path, const QVariantMap& fields)
{
    run->addWrite(path, fields, false);
}

void Transaction::finish(const QVariant& result)
{
    if (run->bodyEnded || run->completed || run->gone())
        return;
    // Marked ended before committing, so writes added after finish are not sent.
    run->bodyEnded = true;
    run->commitWrites(result);
}

void Transaction::fail(const Error& error)
{
    if (run->bodyEnded || run->completed || run->gone())
        return;
    run->failAttempt(error, true);
}

void Firestore::runTransaction(TransactionBody body, QObject* context, TransactionDone done)
{
    auto run = std::make_shared<detail::TransactionRun>();
    run->firestore = this;
    run->context = context;
    run->hasContext = context != nullptr;
    run->body = std::move(body);
    run->done = std::move(done);
    // The first attempt starts at once. The run stays alive through the callbacks it hands out.
    run->start();
}

}  // namespace tevu
