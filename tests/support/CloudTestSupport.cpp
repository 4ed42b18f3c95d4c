/*
 * Supports cloud tests in three parts. settle drives a FakeEnvironment's virtual clock and the Qt
 * event loop until a condition holds. FirestorePeer answers Firestore's REST operations from an
 * in-memory document map: each route leads to handle(), which records the request body, returns
 * any queued fault, and otherwise answers, with commit() applying the writes. Every FirestorePeer
 * accessor and handler holds the same mutex, so tests and request handling never see documents,
 * faults or recorded bodies half-changed. EmulatorEnvironment installs an Environment aimed at the
 * emulator hosts named by environment variables, and the emulator functions make blocking REST
 * calls to those emulators.
 */
#include "CloudTestSupport.h"

#include "core/RealScheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>

namespace tevu::test {

bool settle(FakeEnvironment& environment, const std::function<bool()>& done, int realMs)
{
    // The deadline is checked only after done(), so a condition that holds on the last round still
    // counts as success.
    QDeadlineTimer deadline(realMs);
    for (;;) {
        environment.clock().runDue();
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        // Each round handles pending events for at most 5 ms before the clock and the condition
        // are checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents does not deliver DeferredDelete events, so objects released with
        // deleteLater are destroyed here rather than piling up across rounds.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---- FirestorePeer ----------------------------------------------------------------------------------

namespace {
QJsonObject errorBody(int code, const QString& status, const QString& message)
{
    // Builds Firestore's error shape {"error": {"code", "message", "status"}}, which the app reads
    // from a failed call.
    return {{QStringLiteral("error"),
             QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message},
                         {QStringLiteral("status"), status}}}};
}

PeerReply errorReply(int code, const QString& status, const QString& message)
{
    // The HTTP status and the body's "code" are the same number, for example 404 with NOT_FOUND.
    return PeerReply::json(QJsonDocument(errorBody(code, status, message)).toJson(QJsonDocument::Compact), code);
}

// Reads the typed value at a dotted path of a typed "fields" object.
std::optional<QJsonObject> valueAt(const QJsonObject& fields, const QStringList& segments)
{
    // Returns nothing when any segment is absent or is not a typed value object. For example,
    // "a.b" reads fields.a.mapValue.fields.b.
    const QJsonValue value = fields.value(segments.first());
    if (!value.isObject())
        return std::nullopt;
    if (segments.size() == 1)
        return value.toObject();
    const QJsonObject inner = value.toObject().value(QStringLiteral("mapValue")).toObject().value(QStringLiteral("fields")).toObject();
    return valueAt(inner, segments.mid(1));
}

// Writes or, on nullopt, removes the leaf of a dotted path. Each step rebuilds that segment as
// {"mapValue": {...}} and creates missing maps on the way down.
void setAt(QJsonObject& fields, const QStringList& segments, const std::optional<QJsonObject>& value)
{
    if (segments.size() == 1) {
        if (value)
            fields.insert(segments.first(), *value);
        else
            fields.remove(segments.first());
        return;
    }
    // Other keys that the segment's value held besides mapValue are not kept, because the segment
    // is reinserted as a bare mapValue.
    QJsonObject map = fields.value(segments.first()).toObject().value(QStringLiteral("mapValue")).toObject();
    QJsonObject inner = map.value(QStringLiteral("fields")).toObject();
    setAt(inner, segments.mid(1), value);
    map.insert(QStringLiteral("fields"), inner);
    fields.insert(segments.first(), QJsonObject{{QStringLiteral("mapValue"), map}});
}

QJsonArray arrayOf(const std::optional<QJsonObject>& value)
{
    if (!value)
        return {};
    // An absent value or a non-array value gives an empty array, so array transforms on a new
    // field start from nothing.
    return value->value(QStringLiteral("arrayValue")).toObject().value(QStringLiteral("values")).toArray();
}

QJsonObject applyTransform(const std::optional<QJsonObject>& current, const QJsonObject& transform)
{
    // A server timestamp is always the same fixed instant, so tests can compare it exactly.
    if (transform.contains(QStringLiteral("setToServerValue")))
        return {{QStringLiteral("timestampValue"), QStringLiteral("2026-01-05T09:00:00.000000Z")}};
    if (transform.contains(QStringLiteral("increment"))) {
        const QJsonObject by = transform.value(QStringLiteral("increment")).toObject();
        const bool intCurrent = current && current->contains(QStringLiteral("integerValue"));
        const bool intBy = by.contains(QStringLiteral("integerValue"));
        auto number = [](const std::optional<QJsonObject>& v) -> double {
            if (!v)
                return 0;
            if (v->contains(QStringLiteral("integerValue")))
                return v->value(QStringLiteral("integerValue")).toString().toDouble();
            return v->value(QStringLiteral("doubleValue")).toDouble();
        };
        // The sum stays an integer only when both sides are integers, or the field is absent and
        // the increment is an integer. An integer 3 plus an integer 2 gives integerValue "5". A
        // double 1.5 plus an integer 2 gives doubleValue 3.5.
        if ((intCurrent || !current) && intBy)
            return {{QStringLiteral("integerValue"), QString::number(qint64(number(current) + number(by)))}};
        return {{QStringLiteral("doubleValue"), number(current) + number(by)}};
    }
    QJsonArray values = arrayOf(current);
    // appendMissingElements adds only elements not already present, so appending [1, 1] to [1]
    // leaves [1].
    if (transform.contains(QStringLiteral("appendMissingElements"))) {
        for (const QJsonValue& element : transform.value(QStringLiteral("appendMissingElements")).toObject().value(QStringLiteral("values")).toArray()) {
            if (!values.contains(element))
                values.append(element);
        }
    } else if (transform.contains(QStringLiteral("removeAllFromArray"))) {
        for (const QJsonValue& element : transform.value(QStringLiteral("removeAllFromArray")).toObject().value(QStringLiteral("values")).toArray()) {
            // Walks backwards so that removeAt does not skip the element after a removed one.
            // Every equal occurrence goes, so removing 1 from [1, 2, 1] leaves [2].
            for (qsizetype i = values.size() - 1; i >= 0; --i) {
                if (values.at(i) == element)
                    values.removeAt(i);
            }
        }
    }
    QJsonObject array;
    // An emptied array is written as {"arrayValue": {}} with no "values" key.
    if (!values.isEmpty())
        array.insert(QStringLiteral("values"), values);
    return {{QStringLiteral("arrayValue"), array}};
}
}  // namespace

FirestorePeer::FirestorePeer(QString projectId)
    : root(QStringLiteral("projects/%1/databases/(default)/documents").arg(projectId))
{
    const QByteArray base = "/v1/" + root.toUtf8();
    // Routes POST /v1/<root>:batchGet, :beginTransaction, :commit and :rollback. The lambda
    // captures this, which is why the destructor stops the peer first.
    for (const QString& operation : {QStringLiteral("batchGet"), QStringLiteral("beginTransaction"),
                                     QStringLiteral("commit"), QStringLiteral("rollback")}) {
        peer.route("POST", base + ':' + operation.toUtf8(),
                   [this, operation](const PeerRequest& request) { return handle(operation, request); });
    }
}

FirestorePeer::~FirestorePeer()
{
    peer.stop();
}

QString FirestorePeer::name(const QString& documentPath) const
{
    return root + QLatin1Char('/') + documentPath;
}

QString FirestorePeer::path(const QString& documentName) const
{
    // Strips the root and its slash: root + "/users/u1" gives "users/u1".
    return documentName.mid(root.size() + 1);
}

QJsonObject FirestorePeer::doubleValue(double value)
{
    return {{QStringLiteral("doubleValue"), value}};
}

QJsonObject FirestorePeer::integerValue(qint64 value)
{
    return {{QStringLiteral("integerValue"), QString::number(value)}};
}

QJsonObject FirestorePeer::stringValue(const QString& value)
{
    return {{QStringLiteral("stringValue"), value}};
}

void FirestorePeer::putDocument(const QString& documentPath, const QJsonObject& fields)
{
    std::lock_guard lock(mutex);
    // The counter, zero-padded to six digits, becomes the fraction of a fixed timestamp: the 7th
    // change gives ".000007Z". Later puts and commits therefore always carry a later updateTime.
    documents.insert(documentPath, {{QStringLiteral("fields"), fields},
                                    {QStringLiteral("updateTime"), QStringLiteral("2026-01-05T09:00:00.%1Z").arg(++clock, 6, 10, QLatin1Char('0'))}});
}

void FirestorePeer::removeDocument(const QString& documentPath)
{
    std::lock_guard lock(mutex);
    documents.remove(documentPath);
}

std::optional<QJsonObject> FirestorePeer::fields(const QString& documentPath) const
{
    std::lock_guard lock(mutex);
    if (!documents.contains(documentPath))
        return std::nullopt;
    return documents.value(documentPath).value(QStringLiteral("fields")).toObject();
}

void FirestorePeer::failNext(const QString& operation, const PeerReply& reply, int times)
{
    std::lock_guard lock(mutex);
    // Queues `times` copies; handle() takes them in order, one per call.
    for (int i = 0; i < times; ++i)
        faults[operation].append(reply);
}

int FirestorePeer::count(const QString& operation) const
{
    std::lock_guard lock(mutex);
    return int(received.value(operation).size());
}

QList<QJsonObject> FirestorePeer::bodies(const QString& operation) const
{
    std::lock_guard lock(mutex);
    return received.value(operation);
}

PeerReply FirestorePeer::handle(const QString& operation, const PeerRequest& request)
{
    std::lock_guard lock(mutex);
    const QJsonObject body = request.json().object();
    // The body is recorded before any fault is returned, so count() and bodies() include failed
    // calls.
    received[operation].append(body);
    if (!faults.value(operation).isEmpty())
        return faults[operation].takeFirst();
    if (operation == QLatin1String("beginTransaction"))
        return PeerReply::json(QJsonDocument(QJsonObject{{QStringLiteral("transaction"),
                                                          QStringLiteral("tx-%1").arg(++transactions)}}).toJson());
    if (operation == QLatin1String("rollback"))
        return PeerReply::json("{}");
    if (operation == QLatin1String("commit"))
        return commit(body);
    QJsonArray results;
    // Answers in the order of the requested names, with {"missing": name} for an absent document.
    for (const QJsonValue& documentName : body.value(QStringLiteral("documents")).toArray()) {
        const QString documentPath = path(documentName.toString());
        if (!documents.contains(documentPath)) {
            results.append(QJsonObject{{QStringLiteral("missing"), documentName.toString()}});
            continue;
        }
        QJsonObject found = documents.value(documentPath);
        found.insert(QStringLiteral("name"), documentName.toString());
        // A document stored with no fields is returned without a "fields" key, as Firestore omits
        // it.
        if (found.value(QStringLiteral("fields")).toObject().isEmpty())
            found.remove(QStringLiteral("fields"));
        results.append(QJsonObject{{QStringLiteral("found"), found}});
    }
    return PeerReply::json(QJsonDocument(results).toJson(QJsonDocument::Compact));
}

PeerReply FirestorePeer::commit(const QJsonObject& body)
{
    // Writes go to a copy that replaces the store only after every write succeeds, so a failed
    // precondition leaves all documents as they were.
    QMap<QString, QJsonObject> changed = documents;
    for (const QJsonValue& item : body.value(QStringLiteral("writes")).toArray()) {
        const QJsonObject write = item.toObject();
        const QJsonObject update = write.value(QStringLiteral("update")).toObject();
        const QString documentPath = path(update.value(QStringLiteral("name")).toString());
        const bool exists = changed.contains(documentPath);
        const QJsonValue precondition = write.value(QStringLiteral("currentDocument")).toObject().value(QStringLiteral("exists"));
        // currentDocument.exists true needs the document to be there (404 otherwise), and false
        // needs it absent (409 otherwise). The check uses the copy, so it sees earlier writes of
        // the same commit.
        if (precondition.isBool() && precondition.toBool() && !exists)
            return errorReply(404, QStringLiteral("NOT_FOUND"), QStringLiteral("no entity to update"));
        if (precondition.isBool() && !precondition.toBool() && exists)
            return errorReply(409, QStringLiteral("ALREADY_EXISTS"), QStringLiteral("entity already exists"));
        QJsonObject fields = changed.value(documentPath).value(QStringLiteral("fields")).toObject();
        const QJsonObject given = update.value(QStringLiteral("fields")).toObject();
        // Without a mask, the given fields replace the document's. With a mask, only the listed
        // paths change, and a listed path absent from the given fields is removed.
        if (!write.contains(QStringLiteral("updateMask"))) {
            fields = given;
        } else {
            for (const QJsonValue& fieldPath : write.value(QStringLiteral("updateMask")).toObject().value(QStringLiteral("fieldPaths")).toArray()) {
                const QStringList segments = fieldPath.toString().split(QLatin1Char('.'));
                setAt(fields, segments, valueAt(given, segments));
            }
        }
        // Transforms run after the update, on the fields just written, in the order given.
        for (const QJsonValue& transform : write.value(QStringLiteral("updateTransforms")).toArray()) {
            const QStringList segments = transform.toObject().value(QStringLiteral("fieldPath")).toString().split(QLatin1Char('.'));
            setAt(fields, segments, applyTransform(valueAt(fields, segments), transform.toObject()));
        }
        // Each write gets its own clock tick, so two writes in one commit get different update
        // times.
        changed.insert(documentPath, {{QStringLiteral("fields"), fields},
                                      {QStringLiteral("updateTime"), QStringLiteral("2026-01-05T09:00:00.%1Z").arg(++clock, 6, 10, QLatin1Char('0'))}});
    }
    documents = changed;
    return PeerReply::json(QJsonDocument(QJsonObject{{QStringLiteral("commitTime"), QStringLiteral("2026-01-05T09:00:00Z")}}).toJson());
}

// ---- EmulatorEnvironment ------------------------------------------------------------------------------

QString EmulatorEnvironment::projectId()
{
    // Falls back to "demo-tevu" when EMU_PROJECT is unset, the same default as FirestorePeer's.
    return qEnvironmentVariable("EMU_PROJECT", QStringLiteral("demo-tevu"));
}

QString EmulatorEnvironment::firestoreHost()
{
    return qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
}

QString EmulatorEnvironment::authHost()
{
    return qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
}

EmulatorEnvironment::EmulatorEnvironment()
{
    env.scheduler = std::make_unique<RealScheduler>();
    // Paths must exist before the preferences, which take its config folder.
    env.paths = std::make_unique<Paths>(Paths::under(dir.path()));
    env.preferences = Preferences::inMemory(env.paths->configDir());
    env.notificationCenter = std::make_unique<NotificationCenter>();
    // Starts from the closed service set and opens only the Firebase endpoints, aimed at the
    // emulator hosts.
    env.services = FakeEnvironment::closedServices();
    env.services.firestoreBaseURL = QStringLiteral("http://") + firestoreHost();
    env.services.firebaseAuthBaseURL = QStringLiteral("http://%1/identitytoolkit.googleapis.com").arg(authHost());
    env.services.firebaseTokenBaseURL = QStringLiteral("http://%1/securetoken.googleapis.com").arg(authHost());
    env.services.firebaseProjectId = projectId();
    env.services.firebaseApiKey = QStringLiteral("emulator-api-key");
    // The environment shares the fake platform's object, so changes made through platform() reach
    // the code under test.
    env.platform = fakes.platform;
    Environment::install(&env);
}

EmulatorEnvironment::~EmulatorEnvironment()
{
    Environment::install(nullptr);
}

// ---- direct emulator calls ------------------------------------------------------------------------------

namespace emulator {

namespace {
Answer call(const QByteArray& method, const QUrl& url, const QJsonObject& body, const QString& bearer)
{
    // A fresh manager per call makes each request blocking and independent of the app's network
    // state.
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    // The transfer times out after 20 s. The 25 s single shot below also ends the loop if finished
    // is never emitted.
    request.setTransferTimeout(20000);
    QNetworkReply* reply = network.sendCustomRequest(
        request, method, method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(25000, &loop, &QEventLoop::quit);
    loop.exec();
    // The status is 0 when no HTTP answer arrived, and the JSON is null when the body is not JSON.
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), QJsonDocument::fromJson(reply->readAll())};
    delete reply;
    return answer;
}
}  // namespace

Answer firestore(const QByteArray& method, const QString& pathAndQuery, const QJsonObject& body, const QString& bearer)
{
    return firestoreAt(EmulatorEnvironment::firestoreHost(), method, pathAndQuery, body, bearer);
}

Answer firestoreAt(const QString& host, const QByteArray& method, const QString& pathAndQuery, const QJsonObject& body,
                   const QString& bearer)
{
    // pathAndQuery follows ".../documents/", so "users/u1?x=y" addresses that document with that
    // query.
    return call(method, QUrl(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/%3")
                                 .arg(host, EmulatorEnvironment::projectId(), pathAndQuery)),
                body, bearer);
}

Answer auth(const QByteArray& method, const QString& pathAndQuery, const QJsonObject& body, const QString& bearer)
{
    return call(method, QUrl(QStringLiteral("http://%1/%2").arg(EmulatorEnvironment::authHost(), pathAndQuery)), body, bearer);
}

QJsonObject signUp(const QString& email, const QString& password)
{
    return auth("POST", QStringLiteral("identitytoolkit.googleapis.com/v1/accounts:signUp?key=emulator-api-key"),
                {{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
                 {QStringLiteral("returnSecureToken"), true}})
        .json.object();
}

QString uniqueEmail(const QString& prefix)
{
    return prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral("@example.com");
}

int setCreditsElsewhere(const QString& uid, double credits)
{
    // The update mask limits the PATCH to credits, so the user's other fields stay as they were.
    return firestore("PATCH", QStringLiteral("users/%1?updateMask.fieldPaths=credits").arg(uid),
                     {{QStringLiteral("fields"),
                       QJsonObject{{QStringLiteral("credits"), QJsonObject{{QStringLiteral("doubleValue"), credits}}}}}})
        .status;
}

Ledger storedLedger(const QString& uid)
{
    const QJsonObject fields =
        firestore("GET", QStringLiteral("users/") + uid).json.object().value(QStringLiteral("fields")).toObject();
    // A missing document has no fields, which gives the Ledger defaults of -1 and -1.
    if (fields.isEmpty())
        return {};
    const QJsonObject credits = fields.value(QStringLiteral("credits")).toObject();
    // Credits may be stored as a double or as an integer string, and both are read. A document
    // without totalRequests reads as 0, not -1.
    return {credits.contains(QStringLiteral("doubleValue")) ? credits.value(QStringLiteral("doubleValue")).toDouble()
                                                            : credits.value(QStringLiteral("integerValue")).toString().toDouble(),
            fields.value(QStringLiteral("totalRequests")).toObject().value(QStringLiteral("integerValue")).toString().toLongLong()};
}

bool ledgerIs(const QString& uid, double credits, qint64 requests)
{
    const Ledger now = storedLedger(uid);
    // Credits compare within 1e-9, so a double that has been through sums still matches.
    return qAbs(now.credits - credits) < 1e-9 && now.totalRequests == requests;
}

void resetAll()
{
    // The emulators' admin DELETE endpoints clear every document and then every account of the
    // project. Their answers are ignored.
    call("DELETE", QUrl(QStringLiteral("http://%1/emulator/v1/projects/%2/databases/(default)/documents")
                            .arg(EmulatorEnvironment::firestoreHost(), EmulatorEnvironment::projectId())),
         {}, {});
    call("DELETE", QUrl(QStringLiteral("http://%1/emulator/v1/projects/%2/accounts")
                            .arg(EmulatorEnvironment::authHost(), EmulatorEnvironment::projectId())),
         {}, {});
}

}  // namespace emulator
}  // namespace tevu::test
