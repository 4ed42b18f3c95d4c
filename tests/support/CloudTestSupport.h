#pragma once

#include "HttpPeer.h"
#include "FakeEnvironment.h"

#include "core/Environment.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace tevu::test {

// Runs the virtual clock's due timers and the event loop (network answers arrive there) until `done` holds
// or `realMs` of real time passed. Virtual time does not move: time-outs only fire when a test advances it.
// The bound only ends a wait that failed: it is long enough for a heavily loaded machine, where a peer's
// first answer can take seconds (a test that makes sure something does not happen passes its own).
constexpr int settleWaitMs = 30000;
bool settle(FakeEnvironment& environment, const std::function<bool()>& done, int realMs = settleWaitMs);

// Cloud Firestore's REST API in memory, enough for the app's own calls: :batchGet, :beginTransaction,
// :commit (writes with update masks, preconditions and field transforms) and :rollback. A test can put
// documents in place and make the next calls of an operation fail.
class FirestorePeer {
public:
    explicit FirestorePeer(QString projectId = QStringLiteral("demo-tevu"));
    // Stops the server first: a request still being answered uses the documents below.
    ~FirestorePeer();

    QString baseUrl() const { return peer.baseUrl(); }
    HttpPeer& http() { return peer; }

    // fields in the API's typed JSON form ({"credits": {"doubleValue": 50}}); every put moves the update time.
    void putDocument(const QString& path, const QJsonObject& fields);
    void removeDocument(const QString& path);
    std::optional<QJsonObject> fields(const QString& path) const;

    // The next `times` calls of `operation` ("batchGet", "beginTransaction", "commit", "rollback") get `reply`.
    void failNext(const QString& operation, const PeerReply& reply, int times = 1);
    int count(const QString& operation) const;
    QList<QJsonObject> bodies(const QString& operation) const;

    static QJsonObject doubleValue(double value);
    static QJsonObject integerValue(qint64 value);
    static QJsonObject stringValue(const QString& value);

private:
    PeerReply handle(const QString& operation, const PeerRequest& request);
    PeerReply commit(const QJsonObject& body);
    QString name(const QString& path) const;
    QString path(const QString& name) const;

    HttpPeer peer;
    QString root;
    mutable std::mutex mutex;
    QMap<QString, QJsonObject> documents;  // path -> {"fields":..., "updateTime":...}
    QMap<QString, QList<PeerReply>> faults;
    QMap<QString, QList<QJsonObject>> received;
    int clock = 0;
    int transactions = 0;
};

// The Environment of an emulator test: the real clock, in-memory preferences, the fake platform (keyring
// in memory), folders under a temporary folder, and the Firebase services pointing at the emulators that
// scripts/harness/emulators started.
class EmulatorEnvironment {
public:
    EmulatorEnvironment();
    ~EmulatorEnvironment();

    Environment& environment() { return env; }
    Preferences& preferences() { return *env.preferences; }
    FakePlatform& platform() { return fakes; }
    ServicesConfig& services() { return env.services; }
    QString root() const { return dir.path(); }

    static QString projectId();
    static QString firestoreHost();
    static QString authHost();

private:
    QTemporaryDir dir;
    FakePlatform fakes;
    Environment env;
};

// Direct calls to the emulators' REST APIs for test set-up and checks (the app's own clients are not used).
namespace emulator {
struct Answer {
    int status = 0;
    QJsonDocument json;
};
// Firestore's REST API; bearer "owner" passes the security rules.
Answer firestore(const QByteArray& method, const QString& pathAndQuery, const QJsonObject& body = {},
                 const QString& bearer = QStringLiteral("owner"));
// The same on another Firestore emulator than the harness's: `host` is "127.0.0.1:<port>".
Answer firestoreAt(const QString& host, const QByteArray& method, const QString& pathAndQuery,
                   const QJsonObject& body = {}, const QString& bearer = QStringLiteral("owner"));
// Identity Toolkit ("accounts:signUp") or its emulator-only admin calls; no bearer unless given.
Answer auth(const QByteArray& method, const QString& pathAndQuery, const QJsonObject& body = {},
            const QString& bearer = {});
// A new e-mail account: {localId, idToken, refreshToken, email}.
QJsonObject signUp(const QString& email, const QString& password = QStringLiteral("secret-pass"));
QString uniqueEmail(const QString& prefix = QStringLiteral("user"));
// Changes a user's balance as another device or an administrator would: straight in the database. The
// answer's HTTP status.
int setCreditsElsewhere(const QString& uid, double credits);
// A user's balance and request count as the database holds them (-1 each when the document is not there).
struct Ledger {
    double credits = -1;
    qint64 totalRequests = -1;
};
Ledger storedLedger(const QString& uid);
// Whether they are `credits` (to within rounding) and `requests`.
bool ledgerIs(const QString& uid, double credits, qint64 requests);
void resetAll();
}  // namespace emulator

}  // namespace tevu::test
