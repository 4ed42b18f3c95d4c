/*
 * Turns field maps into Firestore REST write objects and sends reads and writes through
 * `:batchGet` and `:commit`. In each write, plain fields go into the document with an update mask,
 * and FieldValue entries become field transforms. Each public call first fetches an ID token
 * through withToken and then posts through the HttpClient. Completions are dropped once their
 * context object is destroyed. After a confirmed commit, the SnapshotPoller is told which document
 * paths changed, so their listeners fetch again. Invalid paths are reported through the scheduler
 * with zero delay, so the callback runs after the call returns, just as a network answer would.
 */
#include "Firestore.h"

#include "CloudErrors.h"
#include "FirebaseAuth.h"
#include "SnapshotPoller.h"

#include "core/Environment.h"
#include "core/Shared.h"

#include <QJsonDocument>

namespace tevu {

using namespace cloud;

namespace firestore {

namespace {
// Puts `value` at the dotted `path` inside `root`, making the maps on the way.
void insertAtPath(QVariantMap& root, const QStringList& segments, const QVariant& value)
{
    // Recursion ends at the last segment, which is a plain key of the map it has reached: for
    // "a.b.c" that is "c" inside root["a"]["b"].
    if (segments.size() == 1) {
        root.insert(segments.first(), value);
        return;
    }
    // A missing or non-map value converts to an empty map, so any scalar already stored under this
    // key gets replaced. The child is a copy and must be inserted back. Example: root {a:{x:1}},
    // segments [a,y], value 2 gives child {x:1,y:2} and root {a:{x:1,y:2}}.
    QVariantMap child = root.value(segments.first()).toMap();
    insertAtPath(child, segments.mid(1), value);
    root.insert(segments.first(), child);
}

// Each FieldValue kind becomes exactly one transform key next to "fieldPath".
QJsonObject transformOf(const QString& fieldPath, const FieldValue& value)
{
    QJsonObject transform{{QStringLiteral("fieldPath"), fieldPath}};
    // Array transforms take their operands as an object {"values": [...]}, with each element
    // encoded like any other field value.
    auto arrayOf = [](const QVariantList& values) {
        QJsonArray array;
        for (const QVariant& element : values)
            array.append(encodeValue(element));
        return QJsonObject{{QStringLiteral("values"), array}};
    };
    switch (value.kind) {
    case FieldValue::Kind::serverTimestamp:
        transform.insert(QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME"));
        break;
    case FieldValue::Kind::increment:
        transform.insert(QStringLiteral("increment"), encodeValue(value.operand));
        break;
    case FieldValue::Kind::arrayUnion:
        transform.insert(QStringLiteral("appendMissingElements"), arrayOf(value.values));
        break;
    case FieldValue::Kind::arrayRemove:
        transform.insert(QStringLiteral("removeAllFromArray"), arrayOf(value.values));
        break;
    }
    return transform;
}
}  // namespace

// Walks the fields once and splits them into nested plain values with a mask, and transforms. On
// the first bad path it stores the reason in `error` (when given) and returns nothing, so no
// partial write escapes.
std::optional<QJsonObject> buildWrite(const QString& name, const QVariantMap& fields, bool replaceAll,
                                      std::optional<bool> mustExist, QString* error)
{
    QVariantMap plain;
    QJsonArray mask;
    QJsonArray transforms;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString& path = it.key();
        // With replaceAll, keys must be top-level names, so "a.b" is rejected. Only in updates do
        // dots address nested fields.
        if (!isValidFieldPath(path) || (replaceAll && path.contains(QLatin1Char('.')))) {
            if (error)
                *error = QStringLiteral("invalid field path \"%1\"").arg(path);
            return std::nullopt;
        }
        // A transform stays out of both `fields` and the mask; it carries its own field path.
        if (it.value().canConvert<FieldValue>() && it.value().typeId() == qMetaTypeId<FieldValue>()) {
            transforms.append(transformOf(path, it.value().value<FieldValue>()));
            continue;
        }
        // Example: an update of {"stats.words": 5} gives fields {stats:{words:5}} and mask
        // ["stats.words"], so the sibling fields of stats are left as they are.
        insertAtPath(plain, path.split(QLatin1Char('.')), it.value());
        mask.append(path);
    }
    QJsonObject document{{QStringLiteral("name"), name}};
    // A write made only of transforms sends a document that has just its name.
    if (!plain.isEmpty())
        document.insert(QStringLiteral("fields"), encodeFields(plain));
    QJsonObject write{{QStringLiteral("update"), document}};
    // Without a mask the whole document is replaced. With one, only the listed paths change. An
    // update made only of transforms sends an empty mask, so only the transforms touch the
    // document.
    if (!replaceAll)
        write.insert(QStringLiteral("updateMask"), QJsonObject{{QStringLiteral("fieldPaths"), mask}});
    if (!transforms.isEmpty())
        write.insert(QStringLiteral("updateTransforms"), transforms);
    // true requires that the document exists; false requires that it does not, which makes the
    // write a create. With no value there is no precondition.
    if (mustExist)
        write.insert(QStringLiteral("currentDocument"), QJsonObject{{QStringLiteral("exists"), *mustExist}});
    return write;
}

}  // namespace firestore

// The local subclass gives a no-argument constructor that reads the base URL and project id from
// the environment and takes tokens from FirebaseAuth. The `false` argument is passed on to
// getIDToken unchanged.
Firestore& Firestore::shared()
{
    struct SharedFirestore : Firestore {
        SharedFirestore()
            : Firestore(Options{env().services.firestoreBaseURL, env().services.firebaseProjectId,
                                [](TokenDone done) { FirebaseAuth::shared().getIDToken(false, std::move(done)); }})
        {
        }
    };
    return sharedInstance<SharedFirestore>();
}

// The HTTP client and the poller are children of this object, so Qt deletes them along with it.
Firestore::Firestore(Options options, QObject* parent)
    : QObject(parent), config(std::move(options)), client(new HttpClient(this)), poller(new SnapshotPoller(this))
{
}

Firestore::~Firestore() = default;

QString Firestore::documentsRoot() const
{
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(config.projectId);
}

QString Firestore::documentName(const QString& path) const
{
    return documentsRoot() + QLatin1Char('/') + path;
}

QUrl Firestore::endpoint(const QString& suffix) const
{
    QString base = config.baseURL;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/v1/") + documentsRoot() + suffix);
}

// With no token provider, `then` runs at once with an empty token. Otherwise the provider's answer
// is forwarded, unless a context was given and has since been destroyed.
void Firestore::withToken(QObject* context, std::function<void(const QString&)> then,
                          std::function<void(const Error&)> failed)
{
    if (!config.tokens) {
        then({});
        return;
    }
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    config.tokens([guard, hasContext, then = std::move(then), failed = std::move(failed)](
                      const std::optional<QString>& token, const std::optional<Error>& error) {
        // A null QPointer means either "no context given" or "context destroyed". hasContext tells
        // the two apart, so calls made without a context are never dropped.
        if (hasContext && guard.isNull())
            return;
        // A provider answer with no error and no token (nobody signed in) becomes an empty token.
        if (error)
            failed(*error);
        else
            then(token.value_or(QString()));
    });
}

void Firestore::batchGet(const QStringList& paths, const QString& transaction, const QString& token,
                         QObject* context, BatchDone done)
{
    QJsonArray names;
    for (const QString& path : paths)
        names.append(documentName(path));
    QJsonObject body{{QStringLiteral("documents"), names}};
    // The transaction id makes the server read within that transaction.
    if (!transaction.isEmpty())
        body.insert(QStringLiteral("transaction"), transaction);
    // Captured by value, so the callback can turn full names back into relative paths without
    // touching this object.
    const QString root = documentsRoot();
    client->postJson(
        endpoint(QStringLiteral(":batchGet")), QJsonDocument(body).toJson(QJsonDocument::Compact), token,
        config.timeout, context, [paths, root, done = std::move(done)](const HttpResponse& response) {
            if (!response.success()) {
                done(std::nullopt, firestoreErrorFrom(response));
                return;
            }
            Error error;
            const auto json = parseJsonBody(response.body, &error, firestoreMalformed);
            // A body that fails to parse reports parseJsonBody's error. One that parses but is not
            // an array is reported as malformed.
            if (!json || !json->isArray()) {
                done(std::nullopt, json ? firestoreMalformed(QStringLiteral("not a list of results")) : error);
                return;
            }
            // One result per document asked for, in any order: {"found": document} or {"missing": name}.
            QMap<QString, DocumentSnapshot> byPath;
            for (const QJsonValue& item : json->array()) {
                const QJsonObject result = item.toObject();
                if (result.contains(QStringLiteral("found"))) {
                    QString why;
                    // A single undecodable document fails the whole batch.
                    auto snapshot = firestore::decodeDocument(result.value(QStringLiteral("found")).toObject(), root, &why);
                    if (!snapshot) {
                        done(std::nullopt, firestoreMalformed(why));
                        return;
                    }
                    byPath.insert(snapshot->path, *snapshot);
                } else if (result.contains(QStringLiteral("missing"))) {
                    const QString name = result.value(QStringLiteral("missing")).toString();
                    DocumentSnapshot missing;
                    // Strips the root and its '/': ".../documents/users/u1" becomes "users/u1". A
                    // missing document is a default snapshot with only the path set.
                    missing.path = name.mid(root.size() + 1);
                    byPath.insert(missing.path, missing);
                }
            }
            QList<DocumentSnapshot> snapshots;
            // Results come back in the order the paths were requested, not the order the server
            // sent them. If any requested path has no result, the whole call fails. Duplicate
            // paths share one entry.
            for (const QString& path : paths) {
                if (!byPath.contains(path)) {
                    done(std::nullopt, firestoreMalformed(QStringLiteral("no result for a document")));
                    return;
                }
                snapshots.append(byPath.value(path));
            }
            done(snapshots, std::nullopt);
        });
}

void Firestore::commit(const QJsonArray& writes, const QString& transaction, const QString& token, QObject* context,
                       std::function<void(const std::optional<Error>&)> done)
{
    QJsonObject body{{QStringLiteral("writes"), writes}};
    if (!transaction.isEmpty())
        body.insert(QStringLiteral("transaction"), transaction);
    QStringList written;
    const QString prefix = documentsRoot() + QLatin1Char('/');
    for (const QJsonValue& write : writes)
        written.append(write[QStringLiteral("update")][QStringLiteral("name")].toString().mid(prefix.size()));
    // The Firestore may be destroyed before the answer arrives. The poller is told only if it
    // still exists.
    QPointer<Firestore> self(this);
    client->postJson(endpoint(QStringLiteral(":commit")), QJsonDocument(body).toJson(QJsonDocument::Compact), token,
                     config.timeout, context, [self, written, done = std::move(done)](const HttpResponse& response) {
                         if (!response.success()) {
                             done(firestoreErrorFrom(response));
                             return;
                         }
                         // Only the database's own answer says the writes happened (a portal page with
                         // status 200 does not).
                         Error error;
                         const auto json = parseJsonBody(response.body, &error, firestoreMalformed);
                         if (!json || !json->object().contains(QStringLiteral("commitTime"))) {
                             done(json ? firestoreMalformed(QStringLiteral("no commit time")) : error);
                             return;
                         }
                         // Listeners are told before `done` runs, and only after the server has
                         // confirmed the commit time.
                         if (self)
                             self->documentsWritten(written);
                         done(std::nullopt);
                     });
}

void Firestore::documentsWritten(const QStringList& paths)
{
    poller->documentsWritten(paths);
}

namespace {
Error invalidPath(const QString& path)
{
    return firestoreError(firestoreCode::invalidArgument, QStringLiteral("Invalid document path \"%1\".").arg(path));
}
}  // namespace

void Firestore::getDocument(const QString& path, QObject* context, SnapshotDone done)
{
    if (!firestore::isValidDocumentPath(path)) {
        // Zero-delay scheduling on `context`, so the error arrives asynchronously and is dropped
        // if the context is gone.
        env().scheduler->after(Duration(0), context, [done, path] { done(std::nullopt, invalidPath(path)); });
        return;
    }
    QPointer<Firestore> self(this);
    withToken(
        context,
        [self, path, context, done](const QString& token) {
            // The Firestore may have been destroyed while the token was being fetched.
            if (!self)
                return;
            self->batchGet({path}, {}, token, context,
                           [done](const std::optional<QList<DocumentSnapshot>>& snapshots, const std::optional<Error>& error) {
                               // Only one path was requested, and batchGet fails unless every
                               // requested path has a result, so success carries exactly one
                               // snapshot. A missing document arrives as a snapshot with only its
                               // path.
                               if (error)
                                   done(std::nullopt, error);
                               else
                                   done(snapshots->first(), std::nullopt);
                           });
        },
        [done](const Error& error) { done(std::nullopt, error); });
}

namespace {
// One write outside a transaction: token, then commit.
void commitOne(Firestore* firestore, const QString& path, const QVariantMap& fields, bool replaceAll,
               std::optional<bool> mustExist, QObject* context, Firestore::Completion done)
{
    // `why` stays empty when the document path itself is invalid (buildWrite is never called).
    // That lets the error name either the bad document path or the bad field path.
    QString why;
    const auto write = firestore::isValidDocumentPath(path)
        ? firestore::buildWrite(firestore->documentName(path), fields, replaceAll, mustExist, &why)
        : std::nullopt;
    if (!write) {
        const Error error = why.isEmpty() ? invalidPath(path) : firestoreError(firestoreCode::invalidArgument, why);
        env().scheduler->after(Duration(0), context, [done, error] { done(error); });
        return;
    }
    // The write is built before the token is fetched, so a bad argument fails without any network
    // call.
    QPointer<Firestore> self(firestore);
    firestore->withToken(
        context,
        [self, write, context, done](const QString& token) {
            if (self)
                self->commit(QJsonArray{*write}, {}, token, context, done);
        },
        [done](const Error& error) { done(error); });
}
}  // namespace

void Firestore::setData(const QString& path, const QVariantMap& data, QObject* context, Completion done)
{
    // Whole-document replace with no precondition: this creates the document or overwrites it.
    commitOne(this, path, data, true, std::nullopt, context, std::move(done));
}

void Firestore::createIfMissing(const QString& path, const QVariantMap& data, QObject* context, CreateDone done)
{
    // The "must not exist" precondition turns ALREADY_EXISTS into (false, no error). Any other
    // error gives (false, error), and success gives (true, no error).
    commitOne(this, path, data, true, false, context, [done = std::move(done)](const std::optional<Error>& error) {
        if (error && error->is(firestoreDomain, firestoreCode::alreadyExists))
            done(false, std::nullopt);
        else
            done(!error, error);
    });
}

void Firestore::updateData(const QString& path, const QVariantMap& fields, QObject* context, Completion done)
{
    // Field-path update with an "exists" precondition, so it never creates a missing document.
    commitOne(this, path, fields, false, true, context, std::move(done));
}

ListenerRegistration Firestore::addSnapshotListener(const QString& path, QObject* context, SnapshotDone callback)
{
    // The registration holds only a QPointer to the poller, so removing it after the Firestore is
    // gone just resets the id.
    return poller->add(path, context, std::move(callback));
}

void Firestore::setAppActive(bool active)
{
    poller->setActive(active);
}

Duration Firestore::pollInterval() const
{
    return poller->interval();
}

void ListenerRegistration::remove()
{
    // An id of 0 means the listener was never registered or has already been removed. Resetting it
    // makes repeated calls do nothing.
    if (poller && id != 0)
        poller->remove(id);
    id = 0;
}

}  // namespace tevu
