/*
 * Tests the Firestore client against a FirestorePeer that stores documents and answers the
 * batchGet, commit, beginTransaction and rollback requests, with a FakeEnvironment clock driving
 * the poller and the pauses between transaction retries. The Fixture gives the client a token
 * callback that reads the fixture's token and tokenError fields at each call, so a test can change
 * them between requests. Listener tests move the clock by whole poll intervals and use
 * nextRoundScheduled to tell when a round has finished. Transaction tests use advanceShortTimers
 * so that only the retry pauses run.
 */
#include "cloud/CloudErrors.h"
#include "cloud/Firestore.h"
#include "support/CloudTestSupport.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
struct Fixture {
    FakeEnvironment environment;
    FirestorePeer peer;
    // Resetting this makes requests go out without an Authorization header; setting tokenError
    // makes requests fail before anything is sent.
    std::optional<QString> token = QStringLiteral("id-token-1");
    std::optional<Error> tokenError;
    std::unique_ptr<Firestore> db;

    Fixture()
    {
        // The callback captures this, so the token and error it hands back are whatever the fields
        // hold when the client asks.
        db = std::make_unique<Firestore>(Firestore::Options{
            peer.baseUrl(), QStringLiteral("demo-tevu"),
            [this](Firestore::TokenDone done) { done(token, tokenError); }});
    }

    bool settle(const std::function<bool()>& done) { return test::settle(environment, done); }

    // The poller finished its round and waits for the next (only the request time-outs are longer).
    bool nextRoundScheduled()
    {
        const auto due = environment.clock().nextDue();
        // Returns false while no timer is pending.
        return due && *due == environment.clock().now() + db->pollInterval();
    }

    // Runs the short pauses between transaction attempts, never the requests' time-outs.
    void advanceShortTimers()
    {
        const auto due = environment.clock().nextDue();
        // Only a timer due within 2000 ms is run, and only one per call; settle calls this
        // repeatedly, so chained pauses still run while longer request time-outs never fire.
        if (due && *due - environment.clock().now() <= Duration(2000))
            environment.clock().advanceToNext();
    }
};

// One listener or read callback's arguments, kept as they arrived.
struct Delivery {
    std::optional<DocumentSnapshot> snapshot;
    std::optional<Error> error;
};
}  // namespace

// The Firestore client against a scripted database: reads, writes, transactions and the shared poller.
class FirestoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsFindAndMissDocuments();
    void readFailuresGiveErrors_data();
    void readFailuresGiveErrors();
    void readsCarryTheUsersToken();
    void tokenFailureFailsTheRead();
    void createIfMissingLeavesAnExistingDocument();
    void transactionRetriesOnContention();
    void transactionRetriesAreBounded();
    void transactionBodyErrorRollsBack();
    void transactionReadFailureFailsIt();
    void listenerGetsFirstStateThenOnlyChanges();
    void listenersOfOneDocumentShareOneRequest();
    void listenerBacksOffAndReportsAFailureOnce();
    void removedListenerHearsNothing();
    void ownWriteIsSeenAtOnce();
    void idleAppPollsLessOften();
};

void FirestoreTest::readsFindAndMissDocuments()
{
    Fixture f;
    f.peer.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(12.5)}});
    std::optional<Delivery> found, missing;
    // A missing document is not an error: u2 arrives as a snapshot with exists false and no error.
    f.db->getDocument(QStringLiteral("users/u1"), nullptr, [&](auto s, auto e) { found = Delivery{s, e}; });
    f.db->getDocument(QStringLiteral("users/u2"), nullptr, [&](auto s, auto e) { missing = Delivery{s, e}; });
    QVERIFY(f.settle([&] { return found && missing; }));
    QVERIFY(!found->error && found->snapshot->exists);
    QCOMPARE(found->snapshot->data.value(QStringLiteral("credits")).toDouble(), 12.5);
    QVERIFY(!missing->error && !missing->snapshot->exists);
}

void FirestoreTest::readFailuresGiveErrors_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    // The server's own rule message is replaced by a fixed permission text.
    QTest::newRow("refused by the rules")
        << PeerReply::json(R"({"error":{"code":403,"message":"\nfalse for 'get' @ L64","status":"PERMISSION_DENIED"}})", 403)
        << cloud::firestoreCode::permissionDenied << QStringLiteral("Missing or insufficient permissions.");
    QTest::newRow("HTTP 500 with an HTML page")
        << PeerReply::text("<html>oops</html>", 500) << cloud::firestoreCode::internal
        << QStringLiteral("The cloud database answered with HTTP 500.");
    // The message includes the parser's reason for rejecting the JSON.
    QTest::newRow("malformed JSON") << PeerReply::malformedJson() << cloud::firestoreCode::dataLoss
                                    << QStringLiteral("The cloud database's answer could not be read (not JSON: unterminated string).");
    // An integerValue given as a bare number is rejected as malformed, and the whole read fails
    // with dataLoss.
    QTest::newRow("a document with a broken value")
        << PeerReply::json(R"([{"found":{"name":"projects/demo-tevu/databases/(default)/documents/users/u1",
                             "fields":{"credits":{"integerValue":12}},"updateTime":"t"}}])")
        << cloud::firestoreCode::dataLoss
        << QStringLiteral("The cloud database's answer could not be read (a value of kind \"integerValue\" is malformed).");
    // The cut after 100 bytes falls inside the leading spaces, so the body never completes and the
    // read is reported as unavailable.
    PeerReply cut = PeerReply::json(QByteArray(2000, ' ') + "[]");
    cut.cutAfterBytes = 100;
    QTest::newRow("a connection cut in the middle")
        << cut << cloud::firestoreCode::unavailable << QStringLiteral("The cloud database is unavailable. Check the connection.");
}

void FirestoreTest::readFailuresGiveErrors()
{
    QFETCH(PeerReply, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    Fixture f;
    // Only the next batchGet fails this way.
    f.peer.failNext(QStringLiteral("batchGet"), reply);
    std::optional<Delivery> result;
    f.db->getDocument(QStringLiteral("users/u1"), nullptr, [&](auto s, auto e) { result = Delivery{s, e}; });
    QVERIFY(f.settle([&] { return result.has_value(); }));
    // A failed read delivers an error and no snapshot.
    QVERIFY(!result->snapshot);
    QVERIFY(result->error);
    QCOMPARE(result->error->domain, QStringLiteral("Firestore"));
    QCOMPARE(result->error->code, code);
    QCOMPARE(result->error->message, message);
}

void FirestoreTest::readsCarryTheUsersToken()
{
    Fixture f;
    bool done = false;
    f.db->getDocument(QStringLiteral("users/u1"), nullptr, [&](auto, auto) { done = true; });
    QVERIFY(f.settle([&] { return done; }));
    const PeerRequest request = f.peer.http().requests().last();
    QCOMPARE(request.header("authorization"), QByteArray("Bearer id-token-1"));
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));

    // Without a signed-in user the request goes without credential (and the rules decide).
    f.token.reset();
    done = false;
    f.db->getDocument(QStringLiteral("users/u1"), nullptr, [&](auto, auto) { done = true; });
    QVERIFY(f.settle([&] { return done; }));
    QVERIFY(f.peer.http().requests().last().header("authorization").isEmpty());
}

void FirestoreTest::tokenFailureFailsTheRead()
{
    Fixture f;
    // The token provider's error is passed to the caller unchanged, and no read request is sent.
    f.tokenError = Error{QStringLiteral("FirebaseAuth"), 17021, QStringLiteral("Your sign-in has expired. Please sign in again.")};
    std::optional<Delivery> result;
    f.db->getDocument(QStringLiteral("users/u1"), nullptr, [&](auto s, auto e) { result = Delivery{s, e}; });
    QVERIFY(f.settle([&] { return result.has_value(); }));
    QCOMPARE(result->error->code, 17021);
    QCOMPARE(f.peer.count(QStringLiteral("batchGet")), 0);
}

void FirestoreTest::createIfMissingLeavesAnExistingDocument()
{
    Fixture f;
    f.peer.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(3)}});
    std::optional<bool> created;
    std::optional<Error> error;
    // u1 already holds 3 credits, so nothing is written and created comes back false without an
    // error.
    f.db->createIfMissing(QStringLiteral("users/u1"), {{QStringLiteral("credits"), 50.0}}, nullptr, [&](bool c, auto e) {
        created = c;
        error = e;
    });
    QVERIFY(f.settle([&] { return created.has_value(); }));
    QVERIFY(!*created && !error);
    QCOMPARE(f.peer.fields(QStringLiteral("users/u1"))->value(QStringLiteral("credits")).toObject(), FirestorePeer::doubleValue(3));

    created.reset();
    // u2 does not exist, so it is created with the given fields and created comes back true.
    f.db->createIfMissing(QStringLiteral("users/u2"), {{QStringLiteral("credits"), 50.0}}, nullptr, [&](bool c, auto e) {
        created = c;
        error = e;
    });
    QVERIFY(f.settle([&] { return created.has_value(); }));
    QVERIFY(*created && !error);
    QVERIFY(f.peer.fields(QStringLiteral("users/u2")));
}

namespace {
// A body that counts its runs and charges one credit.
Firestore::TransactionBody chargeOne(int& runs)
{
    return [&runs](Transaction transaction) {
        ++runs;
        transaction.get(QStringLiteral("users/u1"), [transaction](const DocumentSnapshot& snapshot) mutable {
            const double credits = snapshot.data.value(QStringLiteral("credits")).toDouble();
            transaction.update(QStringLiteral("users/u1"), {{QStringLiteral("credits"), credits - 1}});
            transaction.finish(credits - 1);
        });
    };
}

// A 409 ABORTED answer, the kind of commit failure that is retried.
const PeerReply aborted = PeerReply::json(
    R"({"error":{"code":409,"message":"Transaction lock timeout.","status":"ABORTED"}})", 409);
}  // namespace

void FirestoreTest::transactionRetriesOnContention()
{
    Fixture f;
    f.peer.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(10)}});
    // The first two commits fail, so the third attempt succeeds: 3 runs, 3 begins and a balance of
    // 10 - 1 = 9.
    f.peer.failNext(QStringLiteral("commit"), aborted, 2);
    int runs = 0;
    std::optional<QVariant> result;
    std::optional<Error> error;
    bool finished = false;
    f.db->runTransaction(chargeOne(runs), nullptr, [&](auto r, auto e) {
        result = r;
        error = e;
        finished = true;
    });
    // The pauses between attempts are on the app's clock.
    QVERIFY(f.settle([&] {
        f.advanceShortTimers();
        return finished;
    }));
    QVERIFY2(!error, qPrintable(error ? error->debugDescription() : QString()));
    QCOMPARE(result->toDouble(), 9.0);
    QCOMPARE(runs, 3);
    QCOMPARE(f.peer.count(QStringLiteral("beginTransaction")), 3);
    // A retry names the transaction it replaces, so that the database lets it go first.
    QCOMPARE(f.peer.bodies(QStringLiteral("beginTransaction")).at(1)[QStringLiteral("options")][QStringLiteral("readWrite")]
                 [QStringLiteral("retryTransaction")].toString(),
             QStringLiteral("tx-1"));
    // Every read happened inside its attempt's transaction.
    QCOMPARE(f.peer.bodies(QStringLiteral("batchGet")).at(2)[QStringLiteral("transaction")].toString(), QStringLiteral("tx-3"));
    QCOMPARE(f.peer.fields(QStringLiteral("users/u1"))->value(QStringLiteral("credits")).toObject(), FirestorePeer::doubleValue(9));
}

// Commits keep failing, and attempts stop after five; the balance stays at 10.
void FirestoreTest::transactionRetriesAreBounded()
{
    Fixture f;
    f.peer.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(10)}});
    f.peer.failNext(QStringLiteral("commit"), aborted, 100);
    int runs = 0;
    std::optional<Error> error;
    bool finished = false;
    f.db->runTransaction(chargeOne(runs), nullptr, [&](auto, auto e) {
        error = e;
        finished = true;
    });
    QVERIFY(f.settle([&] {
        f.advanceShortTimers();
        return finished;
    }));
    QCOMPARE(runs, 5);
    QVERIFY(error);
    QCOMPARE(error->code, cloud::firestoreCode::aborted);
    QCOMPARE(f.peer.fields(QStringLiteral("users/u1"))->value(QStringLiteral("credits")).toObject(), FirestorePeer::doubleValue(10));
}

void FirestoreTest::transactionBodyErrorRollsBack()
{
    Fixture f;
    const Error refused{QStringLiteral("CreditsService"), -2, QStringLiteral("Not enough credits remaining")};
    std::optional<Error> error;
    bool finished = false;
    f.db->runTransaction(
        [refused](Transaction transaction) {
            transaction.get(QStringLiteral("users/u1"), [transaction, refused](const DocumentSnapshot&) mutable {
                transaction.update(QStringLiteral("users/u1"), {{QStringLiteral("credits"), 1.0}});
                // The body writes and then fails, so the staged write is never committed.
                transaction.fail(refused);
            });
        },
        nullptr, [&](auto, auto e) {
            error = e;
            finished = true;
        });
    // The test also waits for the rollback, which is allowed to arrive after the caller has been
    // told.
    QVERIFY(f.settle([&] { return finished && f.peer.count(QStringLiteral("rollback")) == 1; }));
    QCOMPARE(*error, refused);
    QCOMPARE(f.peer.count(QStringLiteral("commit")), 0);
    QCOMPARE(f.peer.bodies(QStringLiteral("rollback")).first()[QStringLiteral("transaction")].toString(), QStringLiteral("tx-1"));
}

// A read failure inside a transaction ends it without running the rest of the body.
void FirestoreTest::transactionReadFailureFailsIt()
{
    Fixture f;
    f.peer.failNext(QStringLiteral("batchGet"), PeerReply::text("down", 503));
    bool bodyContinued = false;
    std::optional<Error> error;
    bool finished = false;
    f.db->runTransaction(
        [&](Transaction transaction) {
            transaction.get(QStringLiteral("users/u1"), [&](const DocumentSnapshot&) { bodyContinued = true; });
        },
        nullptr, [&](auto, auto e) {
            error = e;
            finished = true;
        });
    QVERIFY(f.settle([&] { return finished; }));
    QVERIFY(!bodyContinued);
    QCOMPARE(error->code, cloud::firestoreCode::unavailable);
    QCOMPARE(f.peer.count(QStringLiteral("beginTransaction")), 1);  // no retry: only contention is retried
}

void FirestoreTest::listenerGetsFirstStateThenOnlyChanges()
{
    Fixture f;
    f.peer.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(50)}});
    QList<Delivery> deliveries;
    f.db->addSnapshotListener(QStringLiteral("users/u1"), nullptr, [&](auto s, auto e) { deliveries.append({s, e}); });
    // The first round delivers the document's current state.
    QVERIFY(f.settle([&] { return deliveries.size() == 1; }));
    QCOMPARE(deliveries[0].snapshot->data.value(QStringLiteral("credits")).toDouble(), 50.0);

    // Rounds that find the same update time deliver nothing.
    for (int round = 0; round < 3; ++round) {
        const int before = f.peer.count(QStringLiteral("batchGet"));
        f.environment.clock().advance(Firestore::activePollInterval);
        QVERIFY(f.settle([&] { return f.peer.count(QStringLiteral("batchGet")) == before + 1 && f.nextRoundScheduled(); }));
    }
    QCOMPARE(deliveries.size(), 1);

    f.peer.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(49.5)}});
    f.environment.clock().advance(Firestore::activePollInterval);
    QVERIFY(f.settle([&] { return deliveries.size() == 2 && f.nextRoundScheduled(); }));
    QCOMPARE(deliveries[1].snapshot->data.value(QStringLiteral("credits")).toDouble(), 49.5);

    // A removed document is delivered as a snapshot with exists false.
    f.peer.removeDocument(QStringLiteral("users/u1"));
    f.environment.clock().advance(Firestore::activePollInterval);
    QVERIFY(f.settle([&] { return deliveries.size() == 3; }));
    QVERIFY(!deliveries[2].snapshot->exists);
}

// Three listeners on one path get their first delivery from a single batchGet that asks for one
// document.
void FirestoreTest::listenersOfOneDocumentShareOneRequest()
{
    Fixture f;
    f.peer.putDocument(QStringLiteral("users/u1"), {});
    int credits = 0, dictionary = 0, statistics = 0;
    f.db->addSnapshotListener(QStringLiteral("users/u1"), nullptr, [&](auto, auto) { ++credits; });
    f.db->addSnapshotListener(QStringLiteral("users/u1"), nullptr, [&](auto, auto) { ++dictionary; });
    f.db->addSnapshotListener(QStringLiteral("users/u1"), nullptr, [&](auto, auto) { ++statistics; });
    QVERIFY(f.settle([&] { return credits == 1 && dictionary == 1 && statistics == 1; }));
    QCOMPARE(f.peer.count(QStringLiteral("batchGet")), 1);
    QCOMPARE(f.peer.bodies(QStringLiteral("batchGet")).first()[QStringLiteral("documents")].toArray().size(), 1);
}

void FirestoreTest::listenerBacksOffAndReportsAFailureOnce()
{
    Fixture f;
    f.peer.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(50)}});
    QList<Delivery> deliveries;
    f.db->addSnapshotListener(QStringLiteral("users/u1"), nullptr, [&](auto s, auto e) { deliveries.append({s, e}); });
    QVERIFY(f.settle([&] { return deliveries.size() == 1; }));

    // The next four rounds fail with 503.
    f.peer.failNext(QStringLiteral("batchGet"), PeerReply::text("down", 503), 4);
    // The first failing round comes at the usual 2 s; each failure doubles the pause; success restores it.
    const QList<Duration> pauses{Duration(2000), Duration(4000), Duration(8000), Duration(16000), Duration(32000)};
    const QList<Duration> next{Duration(4000), Duration(8000), Duration(16000), Duration(32000), Duration(2000)};
    for (int i = 0; i < pauses.size(); ++i) {
        const int before = f.peer.count(QStringLiteral("batchGet"));
        // One millisecond before the round is due, with events given time to run, no request must
        // have gone out yet.
        f.environment.clock().advance(pauses[i] - Duration(1));
        QTest::qWait(20);
        QCOMPARE(f.peer.count(QStringLiteral("batchGet")), before);  // not a moment early
        f.environment.clock().advance(Duration(1));
        QVERIFY(f.settle([&] {
            return f.peer.count(QStringLiteral("batchGet")) == before + 1 && f.db->pollInterval() == next[i];
        }));
    }
    // One error for the whole run of failures, then the state again once it recovered (unchanged: no new
    // delivery, since the update time did not move).
    QCOMPARE(deliveries.size(), 2);
    QVERIFY(deliveries[1].error);
    QCOMPARE(f.db->pollInterval(), Firestore::activePollInterval);
}

// Removing the only listener stops both its deliveries and the polling.
void FirestoreTest::removedListenerHearsNothing()
{
    Fixture f;
    f.peer.putDocument(QStringLiteral("users/u1"), {});
    int heard = 0;
    ListenerRegistration registration =
        f.db->addSnapshotListener(QStringLiteral("users/u1"), nullptr, [&](auto, auto) { ++heard; });
    QVERIFY(f.settle([&] { return heard == 1; }));
    registration.remove();
    f.peer.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(1)}});
    const int requests = f.peer.count(QStringLiteral("batchGet"));
    // 120 s covers any interval this poller uses, and runDue runs whatever became due.
    f.environment.clock().advance(Duration(120000));
    QTest::qWait(50);
    f.environment.clock().runDue();
    QCOMPARE(heard, 1);
    QCOMPARE(f.peer.count(QStringLiteral("batchGet")), requests);  // nothing left to poll for
}

void FirestoreTest::ownWriteIsSeenAtOnce()
{
    Fixture f;
    f.peer.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(50)}});
    QList<double> balances;
    f.db->addSnapshotListener(QStringLiteral("users/u1"), nullptr, [&](auto s, auto) {
        balances.append(s->data.value(QStringLiteral("credits")).toDouble());
    });
    QVERIFY(f.settle([&] { return balances.size() == 1; }));
    bool written = false;
    // The increment takes 50 down to 49.5.
    f.db->updateData(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FieldValue::increment(-0.5)}}, nullptr,
                     [&](auto) { written = true; });
    // Without moving the clock: the write itself asks the listeners to look again.
    QVERIFY(f.settle([&] { return written && balances.size() == 2; }));
    QCOMPARE(balances.last(), 49.5);
}

void FirestoreTest::idleAppPollsLessOften()
{
    Fixture f;
    QCOMPARE(f.db->pollInterval(), Firestore::activePollInterval);
    // The poll interval switches as soon as the app is marked idle.
    f.db->setAppActive(false);
    QCOMPARE(f.db->pollInterval(), Firestore::idlePollInterval);
    f.peer.putDocument(QStringLiteral("users/u1"), {});
    int heard = 0;
    f.db->addSnapshotListener(QStringLiteral("users/u1"), nullptr, [&](auto, auto) { ++heard; });
    QVERIFY(f.settle([&] { return heard == 1; }));
    const int requests = f.peer.count(QStringLiteral("batchGet"));
    // Two active intervals pass without a poll while the app is idle.
    f.environment.clock().advance(Firestore::activePollInterval * 2);
    QTest::qWait(20);
    QCOMPARE(f.peer.count(QStringLiteral("batchGet")), requests);
    // Once a full idle interval has passed, a poll is due.
    f.environment.clock().advance(Firestore::idlePollInterval);
    QVERIFY(f.settle([&] { return f.peer.count(QStringLiteral("batchGet")) == requests + 1; }));
}

TEVU_TEST(FirestoreTest)
#include "FirestoreTest.moc"
