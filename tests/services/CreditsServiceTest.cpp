/*
 * Tests the credit ledger, CreditsService::shared(), against the fixture's scripted Firestore peer
 * and fake clock. Each test seeds documents under users/<uid> with putDocument and starts the
 * ledger through startListening or ensureUserDocument. It then advances the clock, by
 * Firestore::activePollInterval or a minute, so the listener polls again, and uses settle to wait
 * for asynchronous results. Failures are injected per endpoint with failNext, such as batchGet or
 * commit. Outcomes are checked through log lines, per-endpoint request counts and the stored
 * fields. The charge and stored helpers wrap deductCredits and the read of a user's stored
 * document.
 */
#include "ServicesFixture.h"

#include "services/OpenAIService.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// Captures one deductCredits completion. finished tells a callback that ran apart from the
// defaults, which would otherwise look like a refused charge.
struct Charge {
    bool finished = false;
    bool success = false;
    std::optional<Error> error;
};

// Runs one charge and waits for it with settle. settle's result is ignored, so a charge that never
// completes comes back with finished false.
Charge charge(ServicesFixture& f, const QString& uid, double amount)
{
    Charge result;
    // The callback writes into the local result by reference, which is why the helper waits here
    // before returning it.
    CreditsService::shared().deductCredits(uid, amount, [&](bool success, const std::optional<Error>& error) {
        result = {true, success, error};
    });
    f.settle([&] { return result.finished; });
    return result;
}

QJsonObject stored(ServicesFixture& f, const QString& uid)
{
    // A missing document becomes an empty object, so callers treat empty as "not created yet", as
    // the wait for u2 does.
    return f.firestore.fields(QStringLiteral("users/") + uid).value_or(QJsonObject());
}
}  // namespace

// The credit ledger against a scripted database: the live balance, its observers, the document's creation
// and the charges.
class CreditsServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void balanceFollowsTheDocument();
    void everyObserverHearsEveryChange();
    void noticeComesLaterWithTheBalanceOfThatMoment();
    void afterStopListeningNothingIsNoticed();
    void unreadableDocumentIsNotCreated();
    void anAccountOutOfReachIsNotAnEmptyOne();
    void aDocumentUnseenAtSignInIsCreatedOnceTheDatabaseAnswers();
    void missingDocumentIsCreatedOnceWithItsDefaults();
    void existingDocumentIsLeftAlone();
    void charges_data();
    void charges();
    void failedChargesLoseNothing_data();
    void failedChargesLoseNothing();
};

void CreditsServiceTest::balanceFollowsTheDocument()
{
    ServicesFixture f;
    // credits is stored as an integer and read back as 12.0.
    f.firestore.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::integerValue(12)},
                                                         {QStringLiteral("subscriptionStatus"), FirestorePeer::stringValue(QStringLiteral("pro"))}});
    CreditsService& ledger = CreditsService::shared();
    ledger.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return ledger.credits() == 12.0; }));
    QCOMPARE(ledger.subscriptionStatus, QStringLiteral("pro"));

    // Missing or odd fields read as nothing: 0 credits, "free".
    f.firestore.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("subscriptionStatus"), FirestorePeer::integerValue(3)}});
    // Moving the clock by one poll interval makes the listener fetch the document again.
    f.environment.clock().advance(Firestore::activePollInterval);
    // The credits field is now absent and subscriptionStatus holds an integer, so they read as 0
    // and "free".
    QVERIFY(f.settle([&] { return ledger.credits() == 0.0 && ledger.subscriptionStatus == QLatin1String("free"); }));
}

void CreditsServiceTest::everyObserverHearsEveryChange()
{
    ServicesFixture f;
    CreditsService& ledger = CreditsService::shared();
    f.firestore.putDocument(QStringLiteral("users/u1"), ServicesFixture::userDocument(50));
    QList<double> menu, settings;
    // The status menu lives for the whole test, while the settings window sits on the heap so it
    // can be destroyed partway. The context object passed to onCreditsChanged bounds how long its
    // observer is called.
    QObject statusMenu;
    auto settingsWindow = std::make_unique<QObject>();
    ledger.onCreditsChanged(&statusMenu, [&](double credits) { menu.append(credits); });
    ledger.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return menu == QList<double>{50.0}; }));

    // The settings window opens later and watches too: the status menu keeps hearing.
    ledger.onCreditsChanged(settingsWindow.get(), [&](double credits) { settings.append(credits); });
    // The second argument of userDocument is the request count, as the charge rows show (7 becomes
    // 8 after a charge).
    f.firestore.putDocument(QStringLiteral("users/u1"), ServicesFixture::userDocument(49.99, 1));
    f.environment.clock().advance(Firestore::activePollInterval);
    QVERIFY(f.settle([&] { return menu.size() == 2 && settings.size() == 1; }));
    QCOMPARE(menu.last(), 49.99);
    QCOMPARE(settings.last(), 49.99);

    // The settings window closes; the status menu still hears.
    settingsWindow.reset();
    // setCredits notifies observers without waiting for a poll.
    ledger.setCredits(10.0);
    QVERIFY(f.settle([&] { return menu.size() == 3; }));
    QCOMPARE(menu.last(), 10.0);
    // Nothing reaches the observer whose context object was destroyed.
    QCOMPARE(settings.size(), 1);
}

void CreditsServiceTest::noticeComesLaterWithTheBalanceOfThatMoment()
{
    ServicesFixture f;
    CreditsService& ledger = CreditsService::shared();
    f.firestore.putDocument(QStringLiteral("users/u1"), ServicesFixture::userDocument(50));
    ledger.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return ledger.credits() == 50.0; }));
    // Flushes the notices queued by the first load, so they don't land in heard.
    f.environment.clock().runDue();
    QList<double> heard;
    QObject observer;
    ledger.onCreditsChanged(&observer, [&](double credits) { heard.append(credits); });
    // Both assignments queue a notice on the clock. Each notice reads the balance when it runs, so
    // 10.0 is never heard.
    ledger.setCredits(10.0);
    ledger.setCredits(0.0);
    QVERIFY(heard.isEmpty());  // never from within the assignment
    f.environment.clock().runDue();
    QCOMPARE(heard, (QList<double>{0.0, 0.0}));  // one notice per assignment, each with the balance then
}

void CreditsServiceTest::afterStopListeningNothingIsNoticed()
{
    ServicesFixture f;
    CreditsService& ledger = CreditsService::shared();
    f.firestore.putDocument(QStringLiteral("users/u1"), ServicesFixture::userDocument(50));
    int notices = 0;
    QObject observer;
    ledger.onCreditsChanged(&observer, [&](double) { ++notices; });
    ledger.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return notices == 1; }));
    // Ends polling and notices together.
    ledger.stopListening();
    QVERIFY(!ledger.isListening);

    ledger.setCredits(7.0);
    f.firestore.putDocument(QStringLiteral("users/u1"), ServicesFixture::userDocument(1));
    // A minute is far past any poll interval, and the short real wait lets any reply in flight
    // arrive. The balance stays at the 7 set locally, and even that setCredits produced no notice.
    f.environment.clock().advance(Duration(60000));
    QTest::qWait(30);
    f.environment.clock().runDue();
    QCOMPARE(ledger.credits(), 7.0);
    QCOMPARE(notices, 1);
}

void CreditsServiceTest::unreadableDocumentIsNotCreated()
{
    ServicesFixture f;
    CreditsService& ledger = CreditsService::shared();
    // The read at sign-in fails (the listener's first round fails too).
    f.firestore.failNext(QStringLiteral("batchGet"), PeerReply::text("unavailable", 503), 2);
    // Reads the document and also registers the listener, as isListening shows below.
    ledger.ensureUserDocument(QStringLiteral("u1"), QStringLiteral("ada@example.com"));
    // Matches a substring of the joined log because the line goes on with the error's debug
    // description. The next check pins the whole line.
    QVERIFY(f.settle([&] { return f.logs.lines().join(QLatin1Char('\n')).contains(QLatin1String("User doc unreadable, not creating: ")); }));
    QVERIFY(f.logs.contains(QStringLiteral("User doc unreadable, not creating: Error Domain=Firestore Code=14 "
                                           "\"The cloud database answered with HTTP 503.\"")));
    // An unreadable document is not treated as a missing one, so no transaction is begun and
    // nothing is committed.
    QCOMPARE(f.firestore.count(QStringLiteral("commit")), 0);
    QCOMPARE(f.firestore.count(QStringLiteral("beginTransaction")), 0);
    QVERIFY(ledger.isListening);  // the listener stays registered
    // Nothing was read, so the balance keeps its initial 0.
    QCOMPARE(ledger.credits(), 0.0);
}

void CreditsServiceTest::anAccountOutOfReachIsNotAnEmptyOne()
{
    ServicesFixture f;
    CreditsService& ledger = CreditsService::shared();
    f.firestore.putDocument(QStringLiteral("users/u1"), ServicesFixture::userDocument(50));
    int reachabilityNotices = 0;
    QObject observer;
    // The observer object is the connection's context, so the counter is only touched while it
    // lives.
    QObject::connect(&ledger, &CreditsService::accountReachabilityChanged, &observer, [&] { ++reachabilityNotices; });
    // The database does not answer at start: neither the read at sign-in nor the listener's first round.
    f.firestore.failNext(QStringLiteral("batchGet"), PeerReply::text("unavailable", 503), 2);
    ledger.ensureUserDocument(QStringLiteral("u1"), QStringLiteral("ada@example.com"));
    QVERIFY(f.settle([&] {
        return f.logs.containsStartingWith(QStringLiteral("User doc unreadable, not creating: "))
            && f.logs.containsStartingWith(QStringLiteral("Error listening to credits: "));
    }));
    QVERIFY(ledger.isAccountUnreachable());
    QVERIFY(!ledger.isBalanceKnown());
    QVERIFY(!ledger.isKnownBelow(0.05));  // nothing refuses a take for credit the user may well have
    // The two failed reads together raise a single reachability notice.
    QCOMPARE(reachabilityNotices, 1);

    // A charged request hears that the account is out of reach, not that it is empty.
    QStringList refused;
    // The refusal is compared on the next line without settle, so the error callback must run
    // before askQuestion returns.
    OpenAIService::shared().askQuestion(QStringLiteral("why?"), false, {}, [](const QString&) {}, [] {},
                                        [&](const Error& error) { refused << error.description(); });
    QCOMPARE(refused, QStringList{CreditsService::accountUnreachableText});

    // Once the database answers, the balance is there.
    f.environment.clock().advance(Duration(60000));
    QVERIFY(f.settle([&] { return ledger.isBalanceKnown(); }));
    QCOMPARE(ledger.credits(), 50.0);
    QVERIFY(!ledger.isAccountUnreachable());
    // Becoming reachable again is the second notice.
    QCOMPARE(reachabilityNotices, 2);
    QCOMPARE(f.firestore.count(QStringLiteral("commit")), 0);  // the existing document is left alone
}

void CreditsServiceTest::aDocumentUnseenAtSignInIsCreatedOnceTheDatabaseAnswers()
{
    ServicesFixture f;
    CreditsService& ledger = CreditsService::shared();
    // No document is seeded. Once the database answers, the listener finds none and the ledger
    // creates it.
    f.firestore.failNext(QStringLiteral("batchGet"), PeerReply::text("unavailable", 503), 2);
    ledger.ensureUserDocument(QStringLiteral("u1"), QStringLiteral("ada@example.com"));
    // Both failures must have reached the app before time moves on: a read still on its way when the clock
    // jumps would time out instead, and the listener's retry would then need yet more time.
    QVERIFY(f.settle([&] {
        return f.logs.containsStartingWith(QStringLiteral("User doc unreadable, not creating: "))
            && f.logs.containsStartingWith(QStringLiteral("Error listening to credits: "));
    }));
    QVERIFY(ledger.isAccountUnreachable());
    QCOMPARE(f.firestore.count(QStringLiteral("commit")), 0);
    f.environment.clock().advance(Duration(60000));
    // The 50 comes from the created document's default credits.
    QVERIFY(f.settle([&] { return ledger.credits() == 50.0; }));
    QCOMPARE(stored(f, QStringLiteral("u1")).value(QStringLiteral("credits")).toObject(), FirestorePeer::doubleValue(50));
    f.environment.clock().advance(Duration(60000));
    // The predicate is always false, so this just pumps events for 300 ms while further polls run.
    // The commit count then shows the creation was not repeated.
    f.settle([] { return false; }, 300);
    QCOMPARE(f.firestore.count(QStringLiteral("commit")), 1);  // once
}

void CreditsServiceTest::missingDocumentIsCreatedOnceWithItsDefaults()
{
    ServicesFixture f;
    CreditsService& ledger = CreditsService::shared();
    QList<double> heard;
    QObject observer;
    ledger.onCreditsChanged(&observer, [&](double credits) { heard.append(credits); });
    // No document exists, so the defaults are written, including 50 credits.
    ledger.ensureUserDocument(QStringLiteral("u1"), QStringLiteral("ada@example.com"));
    QVERIFY(f.settle([&] { return ledger.credits() == 50.0 && !heard.isEmpty(); }));
    const QJsonObject document = stored(f, QStringLiteral("u1"));
    // QJsonObject keeps its keys sorted, so this order is alphabetical, not the order of writing.
    QCOMPARE(document.keys(), (QStringList{QStringLiteral("createdAt"), QStringLiteral("credits"), QStringLiteral("dictionaryWords"),
                                           QStringLiteral("email"), QStringLiteral("subscriptionStatus"),
                                           QStringLiteral("totalRequests"), QStringLiteral("voiceAnalytics")}));
    QCOMPARE(document.value(QStringLiteral("credits")).toObject(), FirestorePeer::doubleValue(50));
    QCOMPARE(document.value(QStringLiteral("email")).toObject(), FirestorePeer::stringValue(QStringLiteral("ada@example.com")));
    QCOMPARE(document.value(QStringLiteral("totalRequests")).toObject(), FirestorePeer::integerValue(0));
    const QJsonObject commit = f.firestore.bodies(QStringLiteral("commit")).first();
    // Creation runs in a transaction: the commit carries the transaction id tx-1.
    QCOMPARE(commit.value(QStringLiteral("transaction")).toString(), QStringLiteral("tx-1"));
    // The first write's first field transform asks the database for the request time, so that
    // value comes from the server rather than the local clock.
    QCOMPARE(commit[QStringLiteral("writes")][0][QStringLiteral("updateTransforms")][0][QStringLiteral("setToServerValue")].toString(),
             QStringLiteral("REQUEST_TIME"));
    // A user without e-mail gets empty text.
    ledger.ensureUserDocument(QStringLiteral("u2"), std::nullopt);
    // Waits until u2's document is stored, which stored reports as a non-empty object.
    QVERIFY(f.settle([&] { return !stored(f, QStringLiteral("u2")).isEmpty(); }));
    QCOMPARE(stored(f, QStringLiteral("u2")).value(QStringLiteral("email")).toObject(), FirestorePeer::stringValue(QString()));
}

void CreditsServiceTest::existingDocumentIsLeftAlone()
{
    ServicesFixture f;
    CreditsService& ledger = CreditsService::shared();
    f.firestore.putDocument(QStringLiteral("users/u1"), ServicesFixture::userDocument(3.5, 40));
    ledger.ensureUserDocument(QStringLiteral("u1"), QStringLiteral("ada@example.com"));
    // Two batchGet calls mean both the sign-in read and the listener's first read have answered,
    // so the decision not to create has already been made.
    QVERIFY(f.settle([&] { return ledger.credits() == 3.5 && f.firestore.count(QStringLiteral("batchGet")) >= 2; }));
    QCOMPARE(f.firestore.count(QStringLiteral("beginTransaction")), 0);
    QCOMPARE(stored(f, QStringLiteral("u1")), ServicesFixture::userDocument(3.5, 40));
}

void CreditsServiceTest::charges_data()
{
    // An empty document means the user has none. An empty after means none is stored once the
    // charge ends.
    QTest::addColumn<std::optional<QJsonObject>>("document");
    QTest::addColumn<double>("amount");
    QTest::addColumn<bool>("success");
    QTest::addColumn<std::optional<QJsonObject>>("after");
    const QJsonObject twelve{{QStringLiteral("credits"), FirestorePeer::integerValue(12)}};
    // 12 - 0.01 is stored as the double 11.99, and totalRequests, absent before, becomes 1.
    QTest::newRow("an integer balance is charged as a double")
        << std::optional<QJsonObject>(twelve) << 0.01 << true
        << std::optional<QJsonObject>({{QStringLiteral("credits"), FirestorePeer::doubleValue(12 - 0.01)},
                                       {QStringLiteral("totalRequests"), FirestorePeer::integerValue(1)}});
    // 0.5 - 0.5 leaves 0, 7 requests become 8 and the existing status field is kept.
    QTest::newRow("exactly the remaining balance leaves 0")
        << std::optional<QJsonObject>(ServicesFixture::userDocument(0.5, 7)) << 0.5 << true
        << std::optional<QJsonObject>({{QStringLiteral("credits"), FirestorePeer::doubleValue(0)},
                                       {QStringLiteral("totalRequests"), FirestorePeer::integerValue(8)},
                                       {QStringLiteral("subscriptionStatus"), FirestorePeer::stringValue(QStringLiteral("free"))}});
    // 0.005 is less than 0.01, so the charge is refused and the document is unchanged.
    QTest::newRow("more than the balance is refused")
        << std::optional<QJsonObject>(ServicesFixture::userDocument(0.005)) << 0.01 << false
        << std::optional<QJsonObject>(ServicesFixture::userDocument(0.005));
    // Without a document there is nothing to charge, and none is created.
    QTest::newRow("a user without a document is refused") << std::optional<QJsonObject>() << 0.01 << false
                                                          << std::optional<QJsonObject>();
}

void CreditsServiceTest::charges()
{
    QFETCH(std::optional<QJsonObject>, document);
    QFETCH(double, amount);
    QFETCH(bool, success);
    QFETCH(std::optional<QJsonObject>, after);
    ServicesFixture f;
    if (document)
        f.firestore.putDocument(QStringLiteral("users/u1"), *document);
    const Charge result = charge(f, QStringLiteral("u1"), amount);
    QCOMPARE(result.success, success);
    QCOMPARE(f.firestore.fields(QStringLiteral("users/u1")), after);
    // Every refused row yields notEnoughCredits, logs it and never reaches commit.
    if (!success) {
        QCOMPARE(*result.error, CreditsService::notEnoughCredits());
        QCOMPARE(result.error->message, QStringLiteral("Not enough credits remaining"));
        QVERIFY(f.logs.contains(QStringLiteral("Transaction failed: Error Domain=CreditsService Code=-2 \"Not enough credits remaining\"")));
        QCOMPARE(f.firestore.count(QStringLiteral("commit")), 0);
    }
    // The local balance is left to the listener.
    QCOMPARE(CreditsService::shared().credits(), 0.0);
}

void CreditsServiceTest::failedChargesLoseNothing_data()
{
    // Each row replaces the commit reply with a failure. message is the text the user is given.
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("HTTP 500") << PeerReply::text("<html>", 500) << QStringLiteral("The cloud database answered with HTTP 500.");
    QTest::newRow("malformed JSON") << PeerReply::malformedJson()
                                    << QStringLiteral("The cloud database's answer could not be read (not JSON: unterminated string).");
    // 3000 spaces of padding before the body make the connection drop after 10 bytes, partway
    // through the reply.
    PeerReply cut = PeerReply::json(QByteArray(3000, ' ') + "{}");
    cut.cutAfterBytes = 10;
    QTest::newRow("a cut connection") << cut << QStringLiteral("The cloud database is unavailable. Check the connection.");
    PeerReply slow = PeerReply::json("{}");
    // A stalled reply never answers, so only the HTTP client's time-out ends the request.
    slow.stall = true;
    QTest::newRow("a server slower than the time-out") << slow << QStringLiteral("The cloud database did not answer in time.");
}

void CreditsServiceTest::failedChargesLoseNothing()
{
    QFETCH(PeerReply, reply);
    QFETCH(QString, message);
    ServicesFixture f;
    f.firestore.putDocument(QStringLiteral("users/u1"), ServicesFixture::userDocument(5, 2));
    f.firestore.failNext(QStringLiteral("commit"), reply);
    Charge result;
    CreditsService::shared().deductCredits(QStringLiteral("u1"), 0.01, [&](bool success, const std::optional<Error>& error) {
        result = {true, success, error};
    });
    // While a request is stalled, each poll moves the clock by defaultTimeout so the time-out
    // fires. For the other rows nothing is stalled and the clock stays put.
    QVERIFY(f.settle([&] {
        if (f.firestore.http().stalledCount() > 0)
            f.environment.clock().advance(HttpClient::defaultTimeout);
        return result.finished;
    }));
    // The held reply is released once the outcome is in.
    f.firestore.http().releaseStalled();
    QVERIFY(!result.success);
    QCOMPARE(result.error->message, message);
    // The log line carries the same debug description as the returned error.
    QVERIFY(f.logs.contains(QStringLiteral("Transaction failed: ") + result.error->debugDescription()));
    // A failed commit leaves the stored balance and request count as they were.
    QCOMPARE(stored(f, QStringLiteral("u1")), ServicesFixture::userDocument(5, 2));
}

TEVU_TEST(CreditsServiceTest)
#include "CreditsServiceTest.moc"
