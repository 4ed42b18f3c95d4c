/*
 * Runs the personal dictionary and the dictation statistics end to end against the Firestore and
 * Authentication emulators. Each test signs up a fresh account through AuthService and waits until
 * the credits show that the user document exists. It then drives the shared dictionary and
 * statistics services and reads the stored document back through the emulator's REST interface.
 * The second test adds a second machine, signed in to the same account with its own database
 * client, and checks that words and totals sent at the same time from both machines all reach the
 * document.
 */
#include "core/Shared.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "support/CloudTestSupport.h"
#include "support/LogCapture.h"
#include "support/SecondDevice.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/VoiceDictionaryManager.h"

#include <QJsonArray>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// Timeout in milliseconds for the QTRY waits.
constexpr int wait = 30000;

// Fetches users/uid and returns its fields map; if there is no document or no fields, the result
// is empty, so the readers below give an empty list or 0.
QJsonObject storedFields(const QString& uid)
{
    return emulator::firestore("GET", QStringLiteral("users/") + uid).json.object().value(QStringLiteral("fields")).toObject();
}

QStringList storedWords(const QString& uid)
{
    QStringList words;
    // The dictionary is stored as an arrayValue of stringValue entries, in the order they are
    // kept.
    const QJsonArray values = storedFields(uid)[QStringLiteral("dictionaryWords")][QStringLiteral("arrayValue")][QStringLiteral("values")].toArray();
    for (const QJsonValue& value : values)
        words << value[QStringLiteral("stringValue")].toString();
    return words;
}

double storedStatistic(const QString& uid, const QString& name)
{
    // The totals may be stored as integerValue, carried as a string, or as doubleValue; both are
    // returned as a double.
    const QJsonObject value = storedFields(uid)[QStringLiteral("voiceAnalytics")][QStringLiteral("mapValue")][QStringLiteral("fields")][name].toObject();
    return value.contains(QStringLiteral("integerValue")) ? value[QStringLiteral("integerValue")].toString().toDouble()
                                                          : value[QStringLiteral("doubleValue")].toDouble();
}

struct SignedUp {
    QString uid;
    QString email;
};

// A new account signed in through the app: the ledger creates its document and the voice listeners start.
SignedUp signUpThroughTheApp()
{
    // A unique address for each run, so that accounts from earlier runs never clash.
    const QString email = emulator::uniqueEmail(QStringLiteral("voice"));
    std::optional<AuthResult> result;
    AuthService::shared().signUp(email, QStringLiteral("secret-pass"), std::nullopt, [&](const AuthResult& r) { result = r; });
    // QTRY macros return from the enclosing function on failure, so they are wrapped in a lambda;
    // a failed wait then falls through to the check below, which returns an empty uid for the
    // caller to catch.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), wait); }();
    if (!result || !result->user)
        return {};
    // Credits reaching 50 are taken as the sign that the ledger has created the user document.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait); }();
    return {result->user->uid, email};
}
}  // namespace

// The personal dictionary and the dictation statistics against the real Firestore emulator, with the
// project's security rules in force.
class VoiceDataEmulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Both emulator hosts must be named in the environment for these tests to run.
        TEVU_REQUIRE_HARNESS("FIRESTORE_EMULATOR_HOST", "the Firestore emulator");
        TEVU_REQUIRE_HARNESS("FIREBASE_AUTH_EMULATOR_HOST", "the Authentication emulator");
    }
    void wordsAndDictationsReachTheUserDocument();
    void twoMachinesAddingWordsAtOnceLoseNeither();
};

void VoiceDataEmulatorTest::wordsAndDictationsReachTheUserDocument()
{
    EmulatorEnvironment environment;
    LogCapture logs;
    const SignedUp user = signUpThroughTheApp();
    QVERIFY(!user.uid.isEmpty());
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    // Waits until the dictionary's listener has started for the new user.
    QTRY_COMPARE_WITH_TIMEOUT(dictionary.currentUserId, std::optional<QString>(user.uid), wait);

    // The surrounding white space is trimmed before the word is stored.
    dictionary.addWord(QStringLiteral(" Kubernetes\n"));
    QTRY_COMPARE_WITH_TIMEOUT(dictionary.words, QStringList{"Kubernetes"}, wait);
    dictionary.addWord(QStringLiteral("Anna Lindqvist"));
    QTRY_COMPARE_WITH_TIMEOUT(dictionary.words, (QStringList{"Kubernetes", "Anna Lindqvist"}), wait);
    QCOMPARE(storedWords(user.uid), (QStringList{"Kubernetes", "Anna Lindqvist"}));
    dictionary.removeWord(QStringLiteral("Kubernetes"));
    QTRY_COMPARE_WITH_TIMEOUT(dictionary.words, QStringList{"Anna Lindqvist"}, wait);

    statistics.recordSession(QStringLiteral("please send the quarterly report to Anna"), 4.5);
    statistics.recordSession(QStringLiteral("thanks"), 20.0);  // one word: at most six seconds
    // Seven words in 4.5 s plus one word capped to 6 s: 2 sessions, 8 words, 10.5 s, and a longest
    // of 6 s.
    QTRY_COMPARE_WITH_TIMEOUT(storedStatistic(user.uid, QStringLiteral("totalSessions")), 2.0, wait);
    QTRY_COMPARE_WITH_TIMEOUT(storedStatistic(user.uid, QStringLiteral("longestSession")), 6.0, wait);
    QCOMPARE(storedStatistic(user.uid, QStringLiteral("totalWords")), 8.0);
    QCOMPARE(storedStatistic(user.uid, QStringLiteral("totalRecordingTime")), 10.5);
    // The listener brings the same figures into the local statistics.
    QTRY_COMPARE_WITH_TIMEOUT(statistics.analytics().totalWords, qint64(8), wait);

    dictionary.clearAll();
    QTRY_VERIFY_WITH_TIMEOUT(dictionary.words.isEmpty(), wait);
    QVERIFY(storedWords(user.uid).isEmpty());
    // Any log line containing "rror" (Error or error) fails the test.
    for (const QString& line : logs.lines())
        QVERIFY2(!line.contains(QLatin1String("rror")), qPrintable(line));
}

void VoiceDataEmulatorTest::twoMachinesAddingWordsAtOnceLoseNeither()
{
    EmulatorEnvironment environment;
    LogCapture logs;
    const SignedUp user = signUpThroughTheApp();
    QVERIFY(!user.uid.isEmpty());

    // The second machine: its own session with the same account, its own database client and mirror.
    SecondDevice machine(environment, user.email, QStringLiteral("secret-pass"));
    QVERIFY(machine.waitForSignIn());
    VoiceDictionaryManager second(&machine.database);
    // Services built on the second machine's database client and owned by this test, independent
    // of the shared instances.
    VoiceAnalyticsService secondStatistics(&machine.database);
    second.startListening(user.uid);
    secondStatistics.startListening(user.uid);
    VoiceDictionaryManager& first = VoiceDictionaryManager::shared();
    QTRY_COMPARE_WITH_TIMEOUT(first.currentUserId, std::optional<QString>(user.uid), wait);

    // Both send all their words without waiting for each other.
    QStringList expected;
    // Each round sends one word and one dictation from each machine, without waiting for any
    // earlier write.
    for (int i = 0; i < 8; ++i) {
        first.addWord(QStringLiteral("first%1").arg(i));
        second.addWord(QStringLiteral("second%1").arg(i));
        VoiceAnalyticsService::shared().recordSession(QStringLiteral("one two"), 3.0);
        secondStatistics.recordSession(QStringLiteral("three four five"), 2.0);
        expected << QStringLiteral("first%1").arg(i) << QStringLiteral("second%1").arg(i);
    }
    expected.sort();
    auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    // A longer wait here, since sixteen word additions from two clients must all land.
    QTRY_COMPARE_WITH_TIMEOUT(sorted(storedWords(user.uid)), expected, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(sorted(first.words), expected, wait);
    QTRY_COMPARE_WITH_TIMEOUT(sorted(second.words), expected, wait);
    QTRY_COMPARE_WITH_TIMEOUT(storedStatistic(user.uid, QStringLiteral("totalSessions")), 16.0, wait);
    // Eight dictations of two words and eight of three make 40 words; 3 s and 2 s are within their
    // caps, so the time totals 40 s and the longest is 3 s.
    QCOMPARE(storedStatistic(user.uid, QStringLiteral("totalWords")), 8 * 2.0 + 8 * 3.0);
    QCOMPARE(storedStatistic(user.uid, QStringLiteral("totalRecordingTime")), 8 * 3.0 + 8 * 2.0);
    QCOMPARE(storedStatistic(user.uid, QStringLiteral("longestSession")), 3.0);
    // Stops the second machine's listeners before its services go out of scope.
    second.stopListening();
    secondStatistics.stopListening();
}

TEVU_TEST(VoiceDataEmulatorTest)
#include "VoiceDataEmulatorTest.moc"
