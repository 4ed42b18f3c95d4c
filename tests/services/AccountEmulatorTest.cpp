#include "cloud/FirebaseAuth.h"
#include "core/Shared.h"
#include "platform/fake/FakeSecretStore.h"
#include "platform/fake/FakeWorkspace.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "support/CloudTestSupport.h"
#include "support/LogCapture.h"
#include "support/SecondDevice.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/VoiceDictionaryManager.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

using namespace tevu;
using namespace tevu::test;

namespace {
constexpr int wait = 30000;

AuthResult await(const std::function<void(AuthService::Completion)>& start)
{
    std::optional<AuthResult> result;
    start([&](const AuthResult& r) { result = r; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), wait); }();
    return result.value_or(AuthResult{std::nullopt, Error{QStringLiteral("test"), 0, QStringLiteral("no completion")}});
}

QJsonObject storedFields(const QString& uid)
{
    return emulator::firestore("GET", QStringLiteral("users/") + uid).json.object().value(QStringLiteral("fields")).toObject();
}

emulator::Answer storedDocument(const QString& uid)
{
    return emulator::firestore("GET", QStringLiteral("users/") + uid);
}

// The app starting again: every shared instance goes, the files, preferences and keyring stay.
void restartApp()
{
    resetSharedInstances();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct SignedUp {
    QString uid;
    QString email;
};

SignedUp signUpThroughTheApp()
{
    const QString email = emulator::uniqueEmail(QStringLiteral("ada"));
    const AuthResult result = await([&](auto done) { AuthService::shared().signUp(email, QStringLiteral("secret-pass"), std::nullopt, done); });
    return {result.user ? result.user->uid : QString(), email};
}
}  // namespace

// Sign-in, the ledger and its listeners against the real Firebase Authentication and Cloud Firestore
// emulators, with the project's security rules in force.
class AccountEmulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TEVU_REQUIRE_HARNESS("FIRESTORE_EMULATOR_HOST", "the Firestore emulator");
        TEVU_REQUIRE_HARNESS("FIREBASE_AUTH_EMULATOR_HOST", "the Authentication emulator");
    }
    void signUpCreatesTheDocumentOnce();
    void googleSignInCompletesThroughTheLoopback();
    void balanceChangesReachEveryObserverUntilSignOut();
    void chargesFromTwoDevicesLoseNoUpdate();
    void restartWithASavedSessionNeedsNoPassword();
    void revokedSessionAtRestart_data();
    void revokedSessionAtRestart();
};

void AccountEmulatorTest::signUpCreatesTheDocumentOnce()
{
    EmulatorEnvironment environment;
    LogCapture logs;
    const SignedUp user = signUpThroughTheApp();
    QVERIFY(!user.uid.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);
    const emulator::Answer created = storedDocument(user.uid);
    QCOMPARE(created.status, 200);
    const QJsonObject fields = created.json.object().value(QStringLiteral("fields")).toObject();
    QCOMPARE(fields.keys(), (QStringList{QStringLiteral("createdAt"), QStringLiteral("credits"), QStringLiteral("dictionaryWords"),
                                         QStringLiteral("email"), QStringLiteral("subscriptionStatus"),
                                         QStringLiteral("totalRequests"), QStringLiteral("voiceAnalytics")}));
    QCOMPARE(fields[QStringLiteral("credits")][QStringLiteral("doubleValue")].toDouble(), 50.0);
    QCOMPARE(fields[QStringLiteral("email")][QStringLiteral("stringValue")].toString(), user.email);
    QCOMPARE(fields[QStringLiteral("subscriptionStatus")][QStringLiteral("stringValue")].toString(), QStringLiteral("free"));
    QCOMPARE(fields[QStringLiteral("totalRequests")][QStringLiteral("integerValue")].toString(), QStringLiteral("0"));
    QVERIFY(fields[QStringLiteral("createdAt")].toObject().contains(QStringLiteral("timestampValue")));
    QCOMPARE(fields[QStringLiteral("voiceAnalytics")][QStringLiteral("mapValue")][QStringLiteral("fields")].toObject().keys(),
             (QStringList{QStringLiteral("longestSession"), QStringLiteral("totalRecordingTime"), QStringLiteral("totalSessions"),
                          QStringLiteral("totalWords")}));
    const QString createTime = created.json.object().value(QStringLiteral("createTime")).toString();

    // The user spends some credits, signs out and in again: the document is neither recreated nor reset.
    QCOMPARE(emulator::setCreditsElsewhere(user.uid, 42.0), 200);
    AuthService::shared().signOut();
    const AuthResult again = await([&](auto done) { AuthService::shared().signIn(user.email, QStringLiteral("secret-pass"), done); });
    QVERIFY(again.user);
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 42.0, wait);
    QTest::qWait(1000);
    const emulator::Answer after = storedDocument(user.uid);
    QCOMPARE(after.json.object().value(QStringLiteral("createTime")).toString(), createTime);
    QCOMPARE(after.json.object()[QStringLiteral("fields")][QStringLiteral("credits")][QStringLiteral("doubleValue")].toDouble(), 42.0);
    QCOMPARE(CreditsService::shared().credits(), 42.0);
    for (const QString& line : logs.lines())
        QVERIFY2(!line.contains(QLatin1String("Error")), qPrintable(line));
}

void AccountEmulatorTest::googleSignInCompletesThroughTheLoopback()
{
    EmulatorEnvironment environment;
    // Google's token endpoint. The Authentication emulator takes an unsigned JSON ID token with the claims.
    HttpPeer google;
    const QString googleEmail = emulator::uniqueEmail(QStringLiteral("gee"));
    const QJsonObject claims{{QStringLiteral("sub"), QUuid::createUuid().toString(QUuid::Id128)},
                             {QStringLiteral("email"), googleEmail},
                             {QStringLiteral("email_verified"), true},
                             {QStringLiteral("name"), QStringLiteral("Gee")}};
    google.route("POST", "/token", PeerReply::json(QJsonDocument(QJsonObject{
        {QStringLiteral("id_token"), QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact))},
        {QStringLiteral("access_token"), QStringLiteral("ya29.test-access")}}).toJson()));
    environment.services().googleAuthURL = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    environment.services().googleTokenURL = google.baseUrl() + QStringLiteral("/token");
    environment.services().googleClientId = QStringLiteral("123456789012-test.apps.googleusercontent.com");

    std::optional<AuthResult> outcome;
    AuthService::shared().signInWithGoogle(nullptr, [&](const AuthResult& r) { outcome = r; });
    // The scripted browser: the user picks an account, Google redirects to the app's loopback address.
    QCOMPARE(environment.platform().workspace->openedURLs.size(), 1);
    const QUrlQuery asked(environment.platform().workspace->openedURLs.first());
    QUrl redirect(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    redirect.setQuery(QStringLiteral("state=%1&code=4%2F0Ab-code&scope=email%20profile").arg(asked.queryItemValue(QStringLiteral("state"))));
    QNetworkAccessManager browser;
    std::unique_ptr<QNetworkReply> page(browser.get(QNetworkRequest(redirect)));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), wait);
    const AuthResult result = *outcome;
    QVERIFY2(!result.error, qPrintable(result.error ? result.error->debugDescription() : QString()));
    QCOMPARE(result.user->email, googleEmail);
    QCOMPARE(result.user->displayName, QStringLiteral("Gee"));
    QTRY_VERIFY_WITH_TIMEOUT(page->isFinished(), wait);
    QCOMPARE(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(google.requests().first().body.startsWith("code=4/0Ab-code&client_id=123456789012-test.apps.googleusercontent.com"));
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);
    QCOMPARE(storedFields(result.user->uid)[QStringLiteral("email")][QStringLiteral("stringValue")].toString(), googleEmail);
}

void AccountEmulatorTest::balanceChangesReachEveryObserverUntilSignOut()
{
    EmulatorEnvironment environment;
    const SignedUp user = signUpThroughTheApp();
    CreditsService& ledger = CreditsService::shared();
    QTRY_COMPARE_WITH_TIMEOUT(ledger.credits(), 50.0, wait);
    QList<double> menu, settings;
    QObject statusMenu, settingsWindow;
    ledger.onCreditsChanged(&statusMenu, [&](double credits) { menu.append(credits); });
    ledger.onCreditsChanged(&settingsWindow, [&](double credits) { settings.append(credits); });

    const int interval = int(Firestore::shared().pollInterval().count());
    QElapsedTimer sinceChange;
    QCOMPARE(emulator::setCreditsElsewhere(user.uid, 33.0), 200);
    sinceChange.start();
    QTRY_VERIFY_WITH_TIMEOUT(menu.contains(33.0) && settings.contains(33.0), interval + 2000);
    QVERIFY2(sinceChange.elapsed() <= interval + 1000, qPrintable(QString::number(sinceChange.elapsed())));

    AuthService::shared().signOut();
    const qsizetype heard = menu.size();
    QCOMPARE(emulator::setCreditsElsewhere(user.uid, 20.0), 200);
    QTest::qWait(interval * 2 + 500);
    QCOMPARE(menu.size(), heard);
    QCOMPARE(ledger.credits(), 33.0);
    QVERIFY(VoiceDictionaryManager::shared().words.isEmpty());
}

void AccountEmulatorTest::chargesFromTwoDevicesLoseNoUpdate()
{
    EmulatorEnvironment environment;
    LogCapture logs;
    const SignedUp user = signUpThroughTheApp();
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);

    // The second device: its own session with the same account, its own database client and ledger.
    SecondDevice second(environment, user.email, QStringLiteral("secret-pass"));
    QVERIFY(second.waitForSignIn());
    CreditsService secondLedger(&second.database);

    QElapsedTimer clock;
    clock.start();
    int succeeded = 0, finished = 0;
    std::function<void(CreditsService&, int)> chargeFrom = [&](CreditsService& ledger, int left) {
        if (left == 0)
            return;
        ledger.deductCredits(user.uid, 0.01, [&, left](bool success, const std::optional<Error>&) {
            succeeded += success ? 1 : 0;
            ++finished;
            chargeFrom(ledger, left - 1);
        });
    };
    chargeFrom(CreditsService::shared(), 10);
    chargeFrom(secondLedger, 10);
    QTRY_VERIFY_WITH_TIMEOUT(finished == 20, 60000);
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(succeeded > 0);

    double expected = 50.0;
    for (int i = 0; i < succeeded; ++i)
        expected -= 0.01;  // the same sequence of subtractions the transactions made
    const QJsonObject fields = storedFields(user.uid);
    QCOMPARE(fields[QStringLiteral("credits")][QStringLiteral("doubleValue")].toDouble(), expected);
    QCOMPARE(fields[QStringLiteral("totalRequests")][QStringLiteral("integerValue")].toString(), QString::number(succeeded));
    qInfo("%d of 20 charges went through in %lld ms", succeeded, clock.elapsed());

    // A charge above the balance is refused and changes nothing.
    std::optional<Error> refused;
    bool done = false;
    CreditsService::shared().deductCredits(user.uid, 60.0, [&](bool, const std::optional<Error>& error) {
        refused = error;
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, wait);
    QCOMPARE(*refused, CreditsService::notEnoughCredits());
    QVERIFY(logs.contains(QStringLiteral("Transaction failed: Error Domain=CreditsService Code=-2 \"Not enough credits remaining\"")));
    QCOMPARE(storedFields(user.uid)[QStringLiteral("credits")][QStringLiteral("doubleValue")].toDouble(), expected);
}

void AccountEmulatorTest::restartWithASavedSessionNeedsNoPassword()
{
    EmulatorEnvironment environment;
    const SignedUp user = signUpThroughTheApp();
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);
    QCOMPARE(emulator::setCreditsElsewhere(user.uid, 44.0), 200);
    QTRY_VERIFY_WITH_TIMEOUT(!environment.platform().secretStore->entries.isEmpty(), wait);

    restartApp();
    AuthService& auth = AuthService::shared();
    QCOMPARE(auth.currentUser->uid, user.uid);
    QCOMPARE(auth.currentUser->email, user.email);
    // The ledger reads the document with a token refreshed from the keyring's refresh token.
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 44.0, wait);
    QVERIFY(FirebaseAuth::shared().currentUser());
}

void AccountEmulatorTest::revokedSessionAtRestart_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("the account was disabled") << QStringLiteral("disable") << QStringLiteral("This account has been disabled.");
    QTest::newRow("the refresh token is no longer valid")
        << QStringLiteral("forget") << QStringLiteral("Your sign-in has expired. Please sign in again.");
}

void AccountEmulatorTest::revokedSessionAtRestart()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    EmulatorEnvironment environment;
    LogCapture logs;
    const SignedUp user = signUpThroughTheApp();
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);
    QTRY_VERIFY_WITH_TIMEOUT(!environment.platform().secretStore->entries.isEmpty(), wait);
    if (how == QLatin1String("disable")) {
        const auto disabled = emulator::auth("POST", QStringLiteral("identitytoolkit.googleapis.com/v1/projects/%1/accounts:update")
                                                         .arg(EmulatorEnvironment::projectId()),
                                             {{QStringLiteral("localId"), user.uid}, {QStringLiteral("disableUser"), true}},
                                             QStringLiteral("owner"));
        QCOMPARE(disabled.status, 200);
    } else {
        for (auto it = environment.platform().secretStore->entries.begin(); it != environment.platform().secretStore->entries.end(); ++it)
            it.value() = "a-refresh-token-the-service-no-longer-knows";
    }

    restartApp();
    logs.clear();
    // As for any saved user: signed in at start, the listeners started for that user.
    AuthService& auth = AuthService::shared();
    QCOMPARE(auth.currentUser->uid, user.uid);
    QVERIFY(CreditsService::shared().isListening);
    QVERIFY(VoiceDictionaryManager::shared().isListening);
    // The first request that needs an ID token gets the service's error; nothing is created or changed.
    QTRY_VERIFY_WITH_TIMEOUT(logs.lines().join(QLatin1Char('\n')).contains(QStringLiteral("User doc unreadable, not creating: ")), wait);
    QVERIFY(logs.lines().join(QLatin1Char('\n')).contains(message));
    std::optional<Error> tokenError;
    bool answered = false;
    FirebaseAuth::shared().getIDToken(true, [&](auto, auto error) {
        tokenError = error;
        answered = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, wait);
    QVERIFY(!FirebaseAuth::shared().currentUser());  // the hosted session ended
    QCOMPARE(CreditsService::shared().credits(), 0.0);
    QCOMPARE(storedFields(user.uid)[QStringLiteral("credits")][QStringLiteral("doubleValue")].toDouble(), 50.0);
    // Signing out after that works as always.
    auth.signOut();
    QVERIFY(!auth.currentUser);
}

TEVU_TEST(AccountEmulatorTest)
#include "AccountEmulatorTest.moc"
