/*
 * Checks the database's security rules and the client's writes against the running Firestore and
 * Authentication emulators. Each test signs up fresh accounts, gives each one a client whose token
 * callback always hands back one fixed ID token (or none), and writes a starting user document at
 * users/<uid>. It then tries reads, updates or creations and checks the server's verdict. The wait
 * helper turns the client's callback-based calls into blocking ones by spinning the Qt event loop
 * until the completion fires.
 */
#include "cloud/CloudErrors.h"
#include "cloud/Firestore.h"
#include "support/CloudTestSupport.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// Holds a signed-up emulator user; the uid names that user's document path and the token
// authorises the client.
struct Account {
    QString uid;
    QString idToken;
};

// Signs up with a unique e-mail on each call, so rows never share a document; a key missing from
// the sign-up answer gives an empty string.
Account newAccount()
{
    const QJsonObject answer = emulator::signUp(emulator::uniqueEmail());
    return {answer.value(QStringLiteral("localId")).toString(), answer.value(QStringLiteral("idToken")).toString()};
}

// The callback captures the token by value and answers at once with it and no error; passing
// nullopt makes requests as a signed-out caller.
std::unique_ptr<Firestore> clientFor(const std::optional<QString>& token)
{
    return std::make_unique<Firestore>(Firestore::Options{QStringLiteral("http://") + EmulatorEnvironment::firestoreHost(),
                                                          EmulatorEnvironment::projectId(),
                                                          [token](Firestore::TokenDone done) { done(token, std::nullopt); }});
}

// The values a new user document must carry: 50 credits, a free subscription and zeroed counters,
// with totalRequests as qint64 while the statistics are doubles. createdAt is a server-timestamp
// sentinel, so the server fills in the time.
QVariantMap startingDocument(const QString& email)
{
    return {{QStringLiteral("email"), email},
            {QStringLiteral("credits"), 50.0},
            {QStringLiteral("subscriptionStatus"), QStringLiteral("free")},
            {QStringLiteral("totalRequests"), QVariant::fromValue(qint64(0))},
            {QStringLiteral("dictionaryWords"), QVariantList()},
            {QStringLiteral("voiceAnalytics"), QVariantMap{{QStringLiteral("totalWords"), 0.0},
                                                           {QStringLiteral("totalSessions"), 0.0},
                                                           {QStringLiteral("totalRecordingTime"), 0.0},
                                                           {QStringLiteral("longestSession"), 0.0}}},
            {QStringLiteral("createdAt"), FieldValue::serverTimestamp()}};
}

// finished and result live on this stack frame and the completion writes them by reference.
std::optional<Error> wait(const std::function<void(Firestore::Completion)>& operation)
{
    bool finished = false;
    std::optional<Error> result;
    operation([&](const std::optional<Error>& error) {
        result = error;
        finished = true;
    });
    // QTRY_VERIFY returns from the enclosing function on failure, and a bare return cannot compile
    // in a function returning a value, so the macro runs inside a void lambda. On a 30-second
    // timeout the failure is recorded and result is returned unset.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(finished, 30000); }();
    return result;
}
}  // namespace

// The database's security rules (firestore.rules, loaded by the test harness) and the client's writes,
// against the real Cloud Firestore emulator.
class CloudEmulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and requires the harness for both emulator hosts.
    void init()
    {
        TEVU_REQUIRE_HARNESS("FIRESTORE_EMULATOR_HOST", "the Firestore emulator");
        TEVU_REQUIRE_HARNESS("FIREBASE_AUTH_EMULATOR_HOST", "the Authentication emulator");
    }
    void rulesGuardTheLedger_data();
    void rulesGuardTheLedger();
    void creationNeedsTheStartingValues_data();
    void creationNeedsTheStartingValues();
    void transformsApplyOnTheServer();
};

// Each row names the caller (owner, other or nobody), a read or an update, the fields to update
// and whether the rules must allow it.
void CloudEmulatorTest::rulesGuardTheLedger_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<bool>("allowed");
    const QVariantMap none;
    QTest::newRow("the owner reads") << "owner" << "read" << none << true;
    QTest::newRow("another user reads") << "other" << "read" << none << false;
    QTest::newRow("nobody signed in reads") << "nobody" << "read" << none << false;
    // With 50 credits and totalRequests 0 at the start, 49.99 with totalRequests 1 is a 0.01
    // charge counted as exactly one request.
    QTest::newRow("a charge lowers credits and counts one request")
        << "owner" << "update"
        << QVariantMap{{QStringLiteral("credits"), 49.99}, {QStringLiteral("totalRequests"), QVariant::fromValue(qint64(1))}}
        << true;
    QTest::newRow("an image question's charge")
        << "owner" << "update"
        << QVariantMap{{QStringLiteral("credits"), 49.5}, {QStringLiteral("totalRequests"), QVariant::fromValue(qint64(1))}}
        << true;
    // Only the dictionary and statistics change here, through server transforms and dotted paths
    // into voiceAnalytics.
    QTest::newRow("the dictionary and the statistics change")
        << "owner" << "update"
        << QVariantMap{{QStringLiteral("dictionaryWords"), FieldValue::arrayUnion({QStringLiteral("Kubernetes")})},
                       {QStringLiteral("voiceAnalytics.totalWords"), FieldValue::increment(qint64(3))},
                       {QStringLiteral("voiceAnalytics.longestSession"), 12.0}}
        << true;
    // Each rejected owner row breaks one ledger rule: credits rising (to 60, by +5, or to 51 while
    // counting a request), falling without a request, or requests going from 0 to 5.
    QTest::newRow("raising one's own credits") << "owner" << "update" << QVariantMap{{QStringLiteral("credits"), 60.0}} << false;
    QTest::newRow("raising one's own credits with an increment")
        << "owner" << "update" << QVariantMap{{QStringLiteral("credits"), FieldValue::increment(5.0)}} << false;
    QTest::newRow("raising credits while counting a request")
        << "owner" << "update"
        << QVariantMap{{QStringLiteral("credits"), 51.0}, {QStringLiteral("totalRequests"), QVariant::fromValue(qint64(1))}}
        << false;
    QTest::newRow("lowering credits without counting the request")
        << "owner" << "update" << QVariantMap{{QStringLiteral("credits"), 49.0}} << false;
    QTest::newRow("counting more than one request")
        << "owner" << "update"
        << QVariantMap{{QStringLiteral("credits"), 49.99}, {QStringLiteral("totalRequests"), QVariant::fromValue(qint64(5))}}
        << false;
    // 50 to 10 takes 40 credits for one request, far above the accepted 0.01 and 0.5 charges.
    QTest::newRow("taking more than any request costs")
        << "owner" << "update"
        << QVariantMap{{QStringLiteral("credits"), 10.0}, {QStringLiteral("totalRequests"), QVariant::fromValue(qint64(1))}}
        << false;
    // Fields outside the charge, dictionary and statistics set are refused even to the owner.
    QTest::newRow("upgrading one's own subscription")
        << "owner" << "update" << QVariantMap{{QStringLiteral("subscriptionStatus"), QStringLiteral("pro")}} << false;
    QTest::newRow("changing the e-mail") << "owner" << "update" << QVariantMap{{QStringLiteral("email"), QStringLiteral("x@y.z")}} << false;
    QTest::newRow("adding a field of one's own") << "owner" << "update" << QVariantMap{{QStringLiteral("admin"), true}} << false;
    // A well-formed charge is still refused when it comes from someone else's token.
    QTest::newRow("another user charges")
        << "other" << "update"
        << QVariantMap{{QStringLiteral("credits"), 49.99}, {QStringLiteral("totalRequests"), QVariant::fromValue(qint64(1))}}
        << false;
    QTest::newRow("another user's dictionary")
        << "other" << "update" << QVariantMap{{QStringLiteral("dictionaryWords"), FieldValue::arrayUnion({QStringLiteral("x")})}}
        << false;
}

// Every row gets new accounts and a new document, so earlier rows' writes never leak into it.
void CloudEmulatorTest::rulesGuardTheLedger()
{
    QFETCH(QString, who);
    QFETCH(QString, operation);
    QFETCH(QVariantMap, fields);
    QFETCH(bool, allowed);
    EmulatorEnvironment environment;
    const Account owner = newAccount();
    const Account other = newAccount();
    const QString path = QStringLiteral("users/") + owner.uid;
    auto ownerClient = clientFor(owner.idToken);
    // The owner writes the starting document first; if that fails, the row stops here.
    QVERIFY(!wait([&](auto done) { ownerClient->setData(path, startingDocument({}), nullptr, done); }));

    auto client = clientFor(who == QLatin1String("owner")   ? std::optional<QString>(owner.idToken)
                            : who == QLatin1String("other") ? std::optional<QString>(other.idToken)
                                                            : std::nullopt);
    std::optional<Error> error;
    if (operation == QLatin1String("read")) {
        error = wait([&](auto done) {
            // Only the error matters, so the snapshot is dropped.
            client->getDocument(path, nullptr, [done](auto, const std::optional<Error>& e) { done(e); });
        });
    } else {
        error = wait([&](auto done) { client->updateData(path, fields, nullptr, done); });
    }
    // A refusal must carry exactly the permission-denied code and the emulator's message, so a
    // network failure or a missing document cannot pass as a rule rejection.
    if (allowed) {
        QVERIFY2(!error, qPrintable(error ? error->debugDescription() : QString()));
    } else {
        QVERIFY(error);
        QCOMPARE(error->code, cloud::firestoreCode::permissionDenied);
        QCOMPARE(error->message, QStringLiteral("Missing or insufficient permissions."));
    }
}

// An empty field name stands for the unchanged starting document.
void CloudEmulatorTest::creationNeedsTheStartingValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("the starting document") << QString() << QVariant() << true;
    QTest::newRow("a bigger starting balance") << "credits" << QVariant(100.0) << false;
    QTest::newRow("a paid subscription") << "subscriptionStatus" << QVariant(QStringLiteral("pro")) << false;
    QTest::newRow("requests already counted") << "totalRequests" << QVariant::fromValue(qint64(-5)) << false;
    QTest::newRow("a creation time of one's choosing")
        << "createdAt" << QVariant(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)) << false;
    QTest::newRow("someone else's e-mail") << "email" << QVariant(QStringLiteral("boss@example.com")) << false;
}

// Inserting replaces the key already in the starting document, so exactly one value departs from
// it.
void CloudEmulatorTest::creationNeedsTheStartingValues()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(bool, allowed);
    EmulatorEnvironment environment;
    const Account owner = newAccount();
    QVariantMap document = startingDocument({});
    if (!field.isEmpty())
        document.insert(field, value);
    auto client = clientFor(owner.idToken);
    const auto error = wait([&](auto done) {
        // Whether the document already existed is ignored; only the error is compared.
        client->createIfMissing(QStringLiteral("users/") + owner.uid, document, nullptr,
                                [done](bool, const std::optional<Error>& e) { done(e); });
    });
    // An error is expected exactly when the row is not allowed.
    QCOMPARE(!error, allowed);
    // Nobody creates a document for someone else.
    const Account other = newAccount();
    // The client still carries the owner's token, so creating at the other user's path must fail
    // in every row.
    const auto foreign = wait([&](auto done) {
        client->createIfMissing(QStringLiteral("users/") + other.uid, startingDocument({}), nullptr,
                                [done](bool, const std::optional<Error>& e) { done(e); });
    });
    QVERIFY(foreign);
}

// Sets the starting document, adds two words and increments two statistics, then removes one word;
// the final read shows every transform took effect on the server.
void CloudEmulatorTest::transformsApplyOnTheServer()
{
    EmulatorEnvironment environment;
    const Account owner = newAccount();
    const QString path = QStringLiteral("users/") + owner.uid;
    auto client = clientFor(owner.idToken);
    QVERIFY(!wait([&](auto done) { client->setData(path, startingDocument({}), nullptr, done); }));
    QVERIFY(!wait([&](auto done) {
        client->updateData(path,
                           {{QStringLiteral("dictionaryWords"),
                             FieldValue::arrayUnion({QStringLiteral("tevu"), QStringLiteral("Kubernetes")})},
                            {QStringLiteral("voiceAnalytics.totalSessions"), FieldValue::increment(qint64(1))},
                            {QStringLiteral("voiceAnalytics.totalRecordingTime"), FieldValue::increment(4.5)}},
                           nullptr, done);
    }));
    QVERIFY(!wait([&](auto done) {
        client->updateData(path, {{QStringLiteral("dictionaryWords"), FieldValue::arrayRemove({QStringLiteral("tevu")})}},
                           nullptr, done);
    }));
    // Updating a document that does not exist fails instead of creating it.
    const auto missing = wait([&](auto done) {
        // Appending x to the uid gives a path with no document.
        client->updateData(QStringLiteral("users/") + owner.uid + QStringLiteral("x"),
                           {{QStringLiteral("dictionaryWords"), FieldValue::arrayUnion({QStringLiteral("a")})}}, nullptr, done);
    });
    QVERIFY(missing);

    std::optional<DocumentSnapshot> snapshot;
    // The read's error is ignored; the test waits until the snapshot holds a value.
    client->getDocument(path, nullptr, [&](auto s, auto) { snapshot = s; });
    QTRY_VERIFY_WITH_TIMEOUT(snapshot.has_value(), 30000);
    // Union added tevu and Kubernetes, then remove took tevu away, leaving only Kubernetes.
    QCOMPARE(snapshot->data.value(QStringLiteral("dictionaryWords")).toList(), QVariantList{QStringLiteral("Kubernetes")});
    const QVariantMap statistics = snapshot->data.value(QStringLiteral("voiceAnalytics")).toMap();
    // Both counters started at 0.0, so increments of 1 and 4.5 leave exactly 1.0 and 4.5.
    QCOMPARE(statistics.value(QStringLiteral("totalSessions")).toDouble(), 1.0);
    QCOMPARE(statistics.value(QStringLiteral("totalRecordingTime")).toDouble(), 4.5);
    // createdAt comes back as a date-time, which shows the server replaced the timestamp sentinel.
    QCOMPARE(snapshot->data.value(QStringLiteral("createdAt")).typeId(), QMetaType::QDateTime);
}

TEVU_TEST(CloudEmulatorTest)
#include "CloudEmulatorTest.moc"
