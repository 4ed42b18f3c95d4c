#pragma once

#include "FirestoreValue.h"
#include "HttpClient.h"

#include "core/Error.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

class SnapshotPoller;
class Firestore;

namespace detail {
struct TransactionRun;
}

// A live listener's handle: remove() stops it (copies share it). Dropping the handle does not.
class ListenerRegistration {
public:
    ListenerRegistration() = default;
    ListenerRegistration(QPointer<SnapshotPoller> poller, quint64 id) : poller(std::move(poller)), id(id) {}

    void remove();
    bool isValid() const { return id != 0; }

private:
    QPointer<SnapshotPoller> poller;
    quint64 id = 0;
};

// The handle a transaction body works with. Reads come first; writes are collected and committed with
// finish(), atomically, only if nothing the body read changed meanwhile (else the body runs again).
class Transaction {
public:
    explicit Transaction(std::shared_ptr<detail::TransactionRun> run) : run(std::move(run)) {}

    // Reads inside the transaction. A failed read fails the transaction with that error; `then` is not called.
    void get(const QString& path, std::function<void(const DocumentSnapshot&)> then);
    // Replaces the whole document (FieldValue entries allowed at the top level).
    void set(const QString& path, const QVariantMap& data);
    // Changes fields of an existing document; keys are field paths ("voiceAnalytics.totalWords").
    void update(const QString& path, const QVariantMap& fields);
    // Ends the body: commits the writes, then completes with `result`.
    void finish(const QVariant& result = {});
    // Ends the body with an error of its own: nothing is written.
    void fail(const Error& error);

private:
    std::shared_ptr<detail::TransactionRun> run;
};

// Cloud Firestore over its REST API: reads from the server, writes with field transforms, transactions
// with retry on contention, and live listeners served by one shared poller. Main thread only; every
// completion runs once on the main thread, and is dropped when its context object is gone.
class Firestore : public QObject {
    Q_OBJECT

public:
    using TokenDone = std::function<void(const std::optional<QString>& token, const std::optional<Error>& error)>;
    // Hands out the signed-in user's ID token (none when nobody is signed in) or the error that prevents it.
    using TokenProvider = std::function<void(TokenDone)>;

    struct Options {
        QString baseURL;    // "https://firestore.googleapis.com", or an emulator
        QString projectId;
        TokenProvider tokens;
        Duration timeout{HttpClient::defaultTimeout};
        int maxTransactionAttempts = 5;
    };

    using SnapshotDone = std::function<void(const std::optional<DocumentSnapshot>&, const std::optional<Error>&)>;
    using Completion = std::function<void(const std::optional<Error>&)>;
    using CreateDone = std::function<void(bool created, const std::optional<Error>&)>;
    using TransactionBody = std::function<void(Transaction)>;
    using TransactionDone = std::function<void(const std::optional<QVariant>& result, const std::optional<Error>&)>;

    // The app's database, configured from the services configuration and signed in as FirebaseAuth's user.
    static Firestore& shared();

    explicit Firestore(Options options, QObject* parent = nullptr);
    ~Firestore() override;

    // A one-time read from the server (there is no local cache).
    void getDocument(const QString& path, QObject* context, SnapshotDone done);
    // Writes the whole document, replacing what was there.
    void setData(const QString& path, const QVariantMap& data, QObject* context, Completion done);
    // Writes the document only when none exists; `created` says which happened.
    void createIfMissing(const QString& path, const QVariantMap& data, QObject* context, CreateDone done);
    // Changes fields of an existing document (NOT_FOUND otherwise); keys are field paths, values may be
    // FieldValue transforms.
    void updateData(const QString& path, const QVariantMap& fields, QObject* context, Completion done);
    void runTransaction(TransactionBody body, QObject* context, TransactionDone done);

    // The callback gets the document's state at once (as soon as it is fetched) and then every change of it.
    // An error is reported once per run of failures; the listener keeps listening.
    ListenerRegistration addSnapshotListener(const QString& path, QObject* context, SnapshotDone callback);

    // Listeners poll often while the app is in use and less often otherwise.
    void setAppActive(bool active);
    Duration pollInterval() const;

    static constexpr Duration activePollInterval{2000};
    static constexpr Duration idlePollInterval{10000};
    static constexpr Duration maxPollInterval{60000};

    // Internal, shared with the transaction runner and the poller.
    QString documentsRoot() const;    // "projects/<p>/databases/(default)/documents"
    QString documentName(const QString& path) const;
    QUrl endpoint(const QString& suffix) const;  // documentsRoot() + suffix, e.g. ":commit"
    const Options& options() const { return config; }
    HttpClient& http() { return *client; }
    // Runs `then` with a token, or calls `failed` with why there is none to be had.
    void withToken(QObject* context, std::function<void(const QString& token)> then,
                   std::function<void(const Error&)> failed);
    // Fetches documents with :batchGet (inside a transaction when one is given).
    using BatchDone = std::function<void(const std::optional<QList<DocumentSnapshot>>&, const std::optional<Error>&)>;
    void batchGet(const QStringList& paths, const QString& transaction, const QString& token, QObject* context,
                  BatchDone done);
    void commit(const QJsonArray& writes, const QString& transaction, const QString& token, QObject* context,
                std::function<void(const std::optional<Error>&)> done);
    // Tells listeners of these documents to look again now (after a write of ours).
    void documentsWritten(const QStringList& paths);

private:
    Options config;
    HttpClient* client;
    SnapshotPoller* poller;
};

namespace firestore {
// One write of `fields` to the document `name`. replaceAll: `set` (the whole document); otherwise an update
// of the named field paths. FieldValue entries become field transforms. Empty on an invalid field path.
std::optional<QJsonObject> buildWrite(const QString& name, const QVariantMap& fields, bool replaceAll,
                                      std::optional<bool> mustExist, QString* error = nullptr);
}  // namespace firestore

}  // namespace tevu
