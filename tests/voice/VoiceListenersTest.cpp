/*
 * Checks that the personal dictionary and the dictation statistics copy fields of the user's
 * document from a fake Firestore peer while they listen, and stop once stopped. Each test builds a
 * Fixture that points the fake environment's services at the peer, then uses settle to run the
 * environment until a condition holds. Between document changes, nextRound moves the fake clock by
 * one active poll interval so the listener reads the document again. Both managers are singletons
 * reached through shared(), and the fixture's destructor resets them so no listener or value
 * carries over into the next test.
 */
#include "support/CloudTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/VoiceDictionaryManager.h"

#include "core/Shared.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// Everything one test needs (the fake environment, the Firestore peer and a log capture), created
// together and destroyed together.
struct Fixture {
    FakeEnvironment environment;
    FirestorePeer firestore;
    LogCapture logs;

    // The base URL is set in the constructor, before any test body starts a listener, so requests
    // built from the services go to this test's peer.
    Fixture() { environment.services().firestoreBaseURL = firestore.baseUrl(); }
    // Resetting the shared instances here matters because every test takes the same singletons
    // through shared(); without it, words or a user id from one test would be seen by the next.
    ~Fixture() { resetSharedInstances(); }
    // Delegates to the support helper with this fixture's environment and returns its result,
    // which the tests wrap in QVERIFY.
    bool settle(const std::function<bool()>& done) { return test::settle(environment, done); }
    // One active poll interval is exactly enough to make the next poll due, so a document replaced
    // after the first read is fetched again.
    void nextRound()
    {
        environment.clock().advance(Firestore::activePollInterval);
    }
};

// Builds the Firestore REST field shape for an array-valued dictionaryWords, for example two
// stringValue entries give {"dictionaryWords":{"arrayValue":{"values":[…]}}}.
QJsonObject words(const QJsonArray& values)
{
    return {{QStringLiteral("dictionaryWords"), QJsonObject{{QStringLiteral("arrayValue"), QJsonObject{{QStringLiteral("values"), values}}}}}};
}
}  // namespace

// The personal dictionary's and the dictation statistics' mirrors of the user's cloud document, which
// sign-in starts and sign-out stops.
class VoiceListenersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dictionaryMirrorsTheWordsUntilStopped();
    void dictionaryTakesOnlyAnArrayOfText_data();
    void dictionaryTakesOnlyAnArrayOfText();
    void statisticsCopyTheCloudTotals();
};

void VoiceListenersTest::dictionaryMirrorsTheWordsUntilStopped()
{
    Fixture f;
    f.firestore.putDocument(QStringLiteral("users/u1"), words({FirestorePeer::stringValue(QStringLiteral("Kubernetes")),
                                                                FirestorePeer::stringValue(QStringLiteral("tevu"))}));
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    QList<QStringList> heard;
    dictionary.onWordsChanged = [&](const QStringList& list) { heard.append(list); };
    // Starting for u1 triggers the first read of users/u1; settle waits until onWordsChanged has
    // fired exactly once.
    dictionary.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return heard.size() == 1; }));
    QCOMPARE(dictionary.words, (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("tevu")}));
    QCOMPARE(heard.first(), dictionary.words);

    // The words and the user id are checked right after stopListening, without running the clock,
    // so clearing them happens at once.
    dictionary.stopListening();
    QVERIFY(dictionary.words.isEmpty());
    QVERIFY(!dictionary.currentUserId);
    // A later change plus a poll round, a short real wait and running due timers must reach
    // neither the words nor the callback: heard stays at one entry.
    f.firestore.putDocument(QStringLiteral("users/u1"), words({FirestorePeer::stringValue(QStringLiteral("late"))}));
    f.nextRound();
    QTest::qWait(50);
    f.environment.clock().runDue();
    QVERIFY(dictionary.words.isEmpty());
    QCOMPARE(heard.size(), 1);
}

// Each row holds a dictionaryWords that is not an array made only of strings: a bare integer, an
// array mixing a string and an integer, or no field at all.
void VoiceListenersTest::dictionaryTakesOnlyAnArrayOfText_data()
{
    QTest::addColumn<QJsonObject>("fields");
    QTest::newRow("a number") << QJsonObject{{QStringLiteral("dictionaryWords"), FirestorePeer::integerValue(3)}};
    QTest::newRow("a mixed array") << words({FirestorePeer::stringValue(QStringLiteral("a")), FirestorePeer::integerValue(1)});
    QTest::newRow("no such field") << QJsonObject{};
}

void VoiceListenersTest::dictionaryTakesOnlyAnArrayOfText()
{
    QFETCH(QJsonObject, fields);
    Fixture f;
    f.firestore.putDocument(QStringLiteral("users/u1"), words({FirestorePeer::stringValue(QStringLiteral("before"))}));
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    dictionary.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return dictionary.words == QStringList{QStringLiteral("before")}; }));
    // Replacing "before" with a row's fields and polling again must leave the words empty. In the
    // mixed array, the string "a" is not kept either.
    f.firestore.putDocument(QStringLiteral("users/u1"), fields);
    f.nextRound();
    QVERIFY(f.settle([&] { return dictionary.words.isEmpty(); }));
}

void VoiceListenersTest::statisticsCopyTheCloudTotals()
{
    Fixture f;
    Preferences& defaults = f.environment.preferences();
    // A local total of 999, set before listening, shows whether reading a document without the
    // statistics map overwrites local figures.
    defaults.setInt(QStringLiteral("voiceAnalytics_totalWords"), 999);
    f.firestore.putDocument(QStringLiteral("users/u1"), {});
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    int changes = 0;
    statistics.onAnalyticsChanged = [&] { ++changes; };
    statistics.startListening(QStringLiteral("u1"));
    // The log line is expected as soon as startListening returns, before any settling.
    QVERIFY(f.logs.contains(QStringLiteral("VoiceAnalyticsService.repairImplausibleSessions is not available yet")));
    // A document without the map writes nothing.
    QVERIFY(f.settle([&] { return f.firestore.count(QStringLiteral("batchGet")) == 1; }));
    // The short real wait and runDue give any write a chance to happen before the local total and
    // the change count are compared.
    QTest::qWait(20);
    f.environment.clock().runDue();
    QCOMPARE(defaults.intValue(QStringLiteral("voiceAnalytics_totalWords")), 999);
    QCOMPARE(changes, 0);

    // Whole numbers as doubles count as integers; a fraction in an integer field reads as 0.
    f.firestore.putDocument(QStringLiteral("users/u1"),
                            {{QStringLiteral("voiceAnalytics"),
                              QJsonObject{{QStringLiteral("mapValue"),
                                           QJsonObject{{QStringLiteral("fields"),
                                                        QJsonObject{{QStringLiteral("totalWords"), FirestorePeer::doubleValue(120)},
                                                                    {QStringLiteral("totalSessions"), FirestorePeer::doubleValue(2.5)},
                                                                    {QStringLiteral("totalRecordingTime"), FirestorePeer::integerValue(61)}}}}}}}});
    // The next poll reads the map. The double 120 is stored as the integer 120, and 2.5 in
    // totalSessions becomes 0.
    f.nextRound();
    QVERIFY(f.settle([&] { return changes == 1; }));
    QCOMPARE(defaults.intValue(QStringLiteral("voiceAnalytics_totalWords")), 120);
    QCOMPARE(defaults.intValue(QStringLiteral("voiceAnalytics_totalSessions")), 0);
    // An integerValue in a double field reads back as 61.0, and longestSession, absent from the
    // map, reads as 0.0.
    QCOMPARE(defaults.doubleValue(QStringLiteral("voiceAnalytics_totalRecordingTime")), 61.0);
    QCOMPARE(defaults.doubleValue(QStringLiteral("voiceAnalytics_longestSession")), 0.0);

    // Stopping clears the user id, but the figures already copied into the preferences stay as
    // they are.
    statistics.stopListening();
    QVERIFY(!statistics.currentUserId);
    QCOMPARE(defaults.intValue(QStringLiteral("voiceAnalytics_totalWords")), 120);  // the local figures stay
}

TEVU_TEST(VoiceListenersTest)
#include "VoiceListenersTest.moc"
