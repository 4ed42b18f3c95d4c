/*
 * Exercises AuthService, CreditsService and the other shared services against the emulators, each
 * test inside its own EmulatorEnvironment. A few helpers carry the tests. await turns a
 * callback-style auth call into a returned result, and storedDocument and storedFields read
 * users/<uid> straight from the emulator. restartApp drops every shared instance to mimic a
 * relaunch, and signUpThroughTheApp creates a fresh account through the app. The tests go in the
 * order of a session's life: creating the user document, Google sign-in through the loopback
 * redirect, balance observers, concurrent charges from two devices, resuming a saved session, a
 * session the service refuses at restart, and two data folders sharing one keyring.
 */
#include "cloud/FirebaseAuth.h"
#include "core/Shared.h"
#include "platform/fake/FakeSecretStore.h"
#include "platform/fake/FakeWorkspace.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/OpenAIService.h"
#include "support/AnswerRecorder.h"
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
// Timeout in milliseconds for each emulator round trip.
constexpr int wait = 30000;

// The completion only records the result; the caller's event loop keeps running inside the QTRY
// wait until it arrives.
AuthResult await(const std::function<void(AuthService::Completion)>& start)
{
    std::optional<AuthResult> result;
    start([&](const AuthResult& r) { result = r; });
    // QTRY macros return from the enclosing function on failure, so they run in a void lambda; on
    // timeout the failure is recorded and the fallback below is returned.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), wait); }();
    // The fallback carries an error and no user, so callers' own checks fail as well.
    return result.value_or(AuthResult{std::nullopt, Error{QStringLiteral("test"), 0, QStringLiteral("no completion")}});
}

QJsonObject storedFields(const QString& uid)
{
    // Firestore REST returns values wrapped by type, e.g. credits as fields.credits.doubleValue.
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
    // Runs pending deferred deletions now, so instances scheduled for deletion are gone before the
    // next shared() call creates fresh ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct SignedUp {
    QString uid;
    QString email;
};

// A unique email per call keeps runs and rows from colliding in the emulator; the uid is empty if
// sign-up failed.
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
    void refusedSessionAtRestartSignsOut_data();
    void refusedSessionAtRestartSignsOut();
    void twoDataFoldersKeepTheirSessions();
};

void AccountEmulatorTest::signUpCreatesTheDocumentOnce()
{
    EmulatorEnvironment environment;
    LogCapture logs;
    const SignedUp user = signUpThroughTheApp();
    QVERIFY(!user.uid.isEmpty());
    // A new account starts with 50 credits, and the ledger learns that from the stored document.
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);
    const emulator::Answer created = storedDocument(user.uid);
    QCOMPARE(created.status, 200);
    const QJsonObject fields = created.json.object().value(QStringLiteral("fields")).toObject();
    // QJsonObject keys come out sorted, so this pins the exact set of fields written at sign-up.
    QCOMPARE(fields.keys(), (QStringList{QStringLiteral("createdAt"), QStringLiteral("credits"), QStringLiteral("dictionaryWords"),
                                         QStringLiteral("email"), QStringLiteral("subscriptionStatus"),
                                         QStringLiteral("totalRequests"), QStringLiteral("voiceAnalytics")}));
    QCOMPARE(fields[QStringLiteral("credits")][QStringLiteral("doubleValue")].toDouble(), 50.0);
    QCOMPARE(fields[QStringLiteral("email")][QStringLiteral("stringValue")].toString(), user.email);
    QCOMPARE(fields[QStringLiteral("subscriptionStatus")][QStringLiteral("stringValue")].toString(), QStringLiteral("free"));
    // Firestore's REST JSON carries integers as strings.
    QCOMPARE(fields[QStringLiteral("totalRequests")][QStringLiteral("integerValue")].toString(), QStringLiteral("0"));
    QVERIFY(fields[QStringLiteral("createdAt")].toObject().contains(QStringLiteral("timestampValue")));
    QCOMPARE(fields[QStringLiteral("voiceAnalytics")][QStringLiteral("mapValue")][QStringLiteral("fields")].toObject().keys(),
             (QStringList{QStringLiteral("longestSession"), QStringLiteral("totalRecordingTime"), QStringLiteral("totalSessions"),
                          QStringLiteral("totalWords")}));
    // Kept to show later that the document was not created again.
    const QString createTime = created.json.object().value(QStringLiteral("createTime")).toString();

    // The user spends some credits, signs out and in again: the document is neither recreated nor reset.
    QCOMPARE(emulator::setCreditsElsewhere(user.uid, 42.0), 200);
    AuthService::shared().signOut();
    const AuthResult again = await([&](auto done) { AuthService::shared().signIn(user.email, QStringLiteral("secret-pass"), done); });
    QVERIFY(again.user);
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 42.0, wait);
    // Gives any late write from sign-in a second to land before the document is read.
    QTest::qWait(1000);
    const emulator::Answer after = storedDocument(user.uid);
    QCOMPARE(after.json.object().value(QStringLiteral("createTime")).toString(), createTime);
    QCOMPARE(after.json.object()[QStringLiteral("fields")][QStringLiteral("credits")][QStringLiteral("doubleValue")].toDouble(), 42.0);
    QCOMPARE(CreditsService::shared().credits(), 42.0);
    // No log line may mention an error anywhere in the flow.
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
    // The token response carries the claims as a compact JSON string in id_token.
    google.route("POST", "/token", PeerReply::json(QJsonDocument(QJsonObject{
        {QStringLiteral("id_token"), QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact))},
        {QStringLiteral("access_token"), QStringLiteral("ya29.test-access")}}).toJson()));
    // This URL is never fetched: the fake workspace only records it as opened.
    environment.services().googleAuthURL = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
    environment.services().googleTokenURL = google.baseUrl() + QStringLiteral("/token");
    environment.services().googleClientId = QStringLiteral("123456789012-test.apps.googleusercontent.com");

    std::optional<AuthResult> outcome;
    AuthService::shared().signInWithGoogle(nullptr, [&](const AuthResult& r) { outcome = r; });
    // The scripted browser: the user picks an account, Google redirects to the app's loopback address.
    QCOMPARE(environment.platform().workspace->openedURLs.size(), 1);
    // The query of the URL the app opened supplies redirect_uri and state.
    const QUrlQuery asked(environment.platform().workspace->openedURLs.first());
    QUrl redirect(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    // The state is echoed back unchanged; the code is percent-encoded as a browser would send it
    // and must reach the token endpoint decoded as 4/0Ab-code.
    redirect.setQuery(QStringLiteral("state=%1&code=4%2F0Ab-code&scope=email%20profile").arg(asked.queryItemValue(QStringLiteral("state"))));
    QNetworkAccessManager browser;
    // The reply is kept to check that the loopback page answers with 200.
    std::unique_ptr<QNetworkReply> page(browser.get(QNetworkRequest(redirect)));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), wait);
    const AuthResult result = *outcome;
    QVERIFY2(!result.error, qPrintable(result.error ? result.error->debugDescription() : QString()));
    QCOMPARE(result.user->email, googleEmail);
    QCOMPARE(result.user->displayName, QStringLiteral("Gee"));
    QTRY_VERIFY_WITH_TIMEOUT(page->isFinished(), wait);
    QCOMPARE(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // The body must begin with the decoded code followed by the client id.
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
    // Each observer is tied to its own context object, and both must hear every change.
    ledger.onCreditsChanged(&statusMenu, [&](double credits) { menu.append(credits); });
    ledger.onCreditsChanged(&settingsWindow, [&](double credits) { settings.append(credits); });

    // The ledger learns of remote changes by polling, so the time limits are built from the poll
    // interval.
    const int interval = int(Firestore::shared().pollInterval().count());
    QElapsedTimer sinceChange;
    QCOMPARE(emulator::setCreditsElsewhere(user.uid, 33.0), 200);
    sinceChange.start();
    // With an interval of 2000 ms, both must hear 33 within a 4000 ms wait, and the next check
    // limits the actual delay to 3000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(menu.contains(33.0) && settings.contains(33.0), interval + 2000);
    QVERIFY2(sinceChange.elapsed() <= interval + 1000, qPrintable(QString::number(sinceChange.elapsed())));

    AuthService::shared().signOut();
    // Number of notifications heard before sign-out; no more may arrive after it.
    const qsizetype heard = menu.size();
    QCOMPARE(emulator::setCreditsElsewhere(user.uid, 20.0), 200);
    // Two full poll intervals and a margin, so a listener still running would have fetched the
    // change to 20.
    QTest::qWait(interval * 2 + 500);
    QCOMPARE(menu.size(), heard);
    // The ledger keeps the last balance it saw rather than the remote 20, and sign-out empties the
    // dictionary words.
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
    // Built on the second device's database client, so its charges go through a separate session.
    CreditsService secondLedger(&second.database);

    QElapsedTimer clock;
    clock.start();
    int succeeded = 0, finished = 0;
    // Each completion starts that ledger's next charge, so each device has at most one charge in
    // flight while the two chains run side by side.
    std::function<void(CreditsService&, int)> chargeFrom = [&](CreditsService& ledger, int left) {
        if (left == 0)
            return;
        // left is captured by value because the enclosing call has returned by the time the
        // completion runs.
        ledger.deductCredits(user.uid, 0.01, [&, left](bool success, const std::optional<Error>&) {
            succeeded += success ? 1 : 0;
            ++finished;
            chargeFrom(ledger, left - 1);
        });
    };
    chargeFrom(CreditsService::shared(), 10);
    chargeFrom(secondLedger, 10);
    // Every charge must finish, whether it succeeded or failed.
    QTRY_VERIFY_WITH_TIMEOUT(finished == 20, 60000);
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    // Failed charges are allowed; only succeeded ones are counted into the expected balance.
    QVERIFY(succeeded > 0);

    // Compared exactly below: a lost update would leave the stored balance 0.01 too high.
    double expected = 50.0;
    for (int i = 0; i < succeeded; ++i)
        expected -= 0.01;  // the same sequence of subtractions the transactions made
    const QJsonObject fields = storedFields(user.uid);
    QCOMPARE(fields[QStringLiteral("credits")][QStringLiteral("doubleValue")].toDouble(), expected);
    // totalRequests counts only the charges that went through.
    QCOMPARE(fields[QStringLiteral("totalRequests")][QStringLiteral("integerValue")].toString(), QString::number(succeeded));
    qInfo("%d of 20 charges went through in %lld ms", succeeded, clock.elapsed());

    // A charge above the balance is refused and changes nothing.
    std::optional<Error> refused;
    bool done = false;
    // 60 is more than the balance, which is at most 50.
    CreditsService::shared().deductCredits(user.uid, 60.0, [&](bool, const std::optional<Error>& error) {
        refused = error;
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, wait);
    // Dereferenced without a check: the refusal must come with an error.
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
    // The restart only finds a session once the refresh token is in the keyring, so this waits for
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(!environment.platform().secretStore->entries.isEmpty(), wait);

    restartApp();
    AuthService& auth = AuthService::shared();
    // The user is restored from the saved record without any sign-in call.
    QCOMPARE(auth.currentUser->uid, user.uid);
    QCOMPARE(auth.currentUser->email, user.email);
    // The ledger reads the document with a token refreshed from the keyring's refresh token.
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 44.0, wait);
    QVERIFY(FirebaseAuth::shared().currentUser());
}

void AccountEmulatorTest::refusedSessionAtRestartSignsOut_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the account was disabled") << QStringLiteral("disable");
    QTest::newRow("the account was deleted") << QStringLiteral("delete");
    QTest::newRow("the refresh token is no longer valid (revoked, or the password changed elsewhere)")
        << QStringLiteral("forget");
}

void AccountEmulatorTest::refusedSessionAtRestartSignsOut()
{
    QFETCH(QString, how);
    EmulatorEnvironment environment;
    LogCapture logs;
    const SignedUp user = signUpThroughTheApp();
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);
    QTRY_VERIFY_WITH_TIMEOUT(!environment.platform().secretStore->entries.isEmpty(), wait);
    // The emulator's account admin endpoints for this project, used to disable or delete the
    // account behind the app's back.
    const QString accounts = QStringLiteral("identitytoolkit.googleapis.com/v1/projects/%1/accounts:").arg(EmulatorEnvironment::projectId());
    if (how == QLatin1String("disable")) {
        const auto disabled = emulator::auth("POST", accounts + QStringLiteral("update"),
                                             {{QStringLiteral("localId"), user.uid}, {QStringLiteral("disableUser"), true}},
                                             QStringLiteral("owner"));
        QCOMPARE(disabled.status, 200);
    } else if (how == QLatin1String("delete")) {
        const auto deleted = emulator::auth("POST", accounts + QStringLiteral("delete"), {{QStringLiteral("localId"), user.uid}},
                                            QStringLiteral("owner"));
        QCOMPARE(deleted.status, 200);
    } else {
        // Every keyring entry now holds a token the emulator never issued, while the account
        // itself is left unchanged.
        for (auto it = environment.platform().secretStore->entries.begin(); it != environment.platform().secretStore->entries.end(); ++it)
            it.value() = "a-refresh-token-the-service-no-longer-knows";
    }

    restartApp();
    // Cleared so the log check below sees only what happened after the restart.
    logs.clear();
    // Signed in at start, as any saved user, until the first token request meets the service's refusal.
    AuthService& auth = AuthService::shared();
    QCOMPARE(auth.currentUser->uid, user.uid);
    CreditsService& ledger = CreditsService::shared();
    bool everUnreachable = false;
    QObject watcher;
    // Records whether the ledger was ever unreachable while the session was being refused; the
    // connection ends with watcher.
    QObject::connect(&ledger, &CreditsService::accountReachabilityChanged, &watcher,
                     [&] { everUnreachable = everUnreachable || ledger.isAccountUnreachable(); });
    QTRY_VERIFY_WITH_TIMEOUT(auth.hasSessionEnded(), wait);
    // Signed out as by the settings: the user, the saved record, the listeners and the keyring entry go.
    QVERIFY(!auth.currentUser);
    QVERIFY(!FirebaseAuth::shared().currentUser());
    QVERIFY(!environment.preferences().contains(auth.userDefaultsKey));
    QVERIFY(!ledger.isListening);
    QVERIFY(!VoiceDictionaryManager::shared().isListening);
    QVERIFY(logs.contains(QStringLiteral("🔐 The saved sign-in ended: the service no longer accepts it")));
    QTRY_VERIFY_WITH_TIMEOUT(environment.platform().secretStore->entries.isEmpty(), wait);
    // Never taken for a connection problem: a request says that the session ended.
    QVERIFY(!everUnreachable);
    QVERIFY(!ledger.isAccountUnreachable());
    // A request after the session has ended must fail with exactly one error event and never reach
    // the model.
    AnswerRecorder answer;
    OpenAIService::shared().processText(AIAction::ask, QStringLiteral("Grüße aus Köln 🌍"), QStringLiteral("was heißt das?"), {},
                                        answer.chunk(), answer.complete(), answer.error());
    QVERIFY(answer.waitForEnd(wait));
    QCOMPARE(answer.events, QStringList{QStringLiteral("error:Your session ended. Sign in again.")});
    // Nothing in the cloud changed.
    QCOMPARE(storedFields(user.uid)[QStringLiteral("credits")][QStringLiteral("doubleValue")].toDouble(), 50.0);

    // Signing in again ends that state.
    if (how == QLatin1String("forget")) {
        // Only the forget row signs in again, because only there does the account still exist as
        // it was.
        const AuthResult again = await([&](auto done) { auth.signIn(user.email, QStringLiteral("secret-pass"), done); });
        QVERIFY(again.user);
        QVERIFY(!auth.hasSessionEnded());
        QTRY_COMPARE_WITH_TIMEOUT(ledger.credits(), 50.0, wait);
    }
}

void AccountEmulatorTest::twoDataFoldersKeepTheirSessions()
{
    EmulatorEnvironment environment;
    // Two profiles of one user: each with its own data folder, both with the one keyring.
    const auto useProfile = [&](const QString& name) {
        // Points the data folder at root/name and restarts; the fake keyring is shared by every
        // profile.
        environment.environment().paths = std::make_unique<Paths>(Paths::under(environment.root() + QLatin1Char('/') + name));
        restartApp();
    };
    useProfile(QStringLiteral("first"));
    const SignedUp first = signUpThroughTheApp();
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);
    QCOMPARE(emulator::setCreditsElsewhere(first.uid, 41.0), 200);
    useProfile(QStringLiteral("second"));
    // The fresh folder has no saved user, even though the keyring already holds the first
    // profile's entry.
    QVERIFY(!AuthService::shared().currentUser);
    const SignedUp second = signUpThroughTheApp();
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);
    QCOMPARE(emulator::setCreditsElsewhere(second.uid, 42.0), 200);
    // One keyring entry per profile.
    QTRY_COMPARE_WITH_TIMEOUT(environment.platform().secretStore->entries.size(), 2, wait);

    // Each starts again signed in to its own account, its token renewed from its own keyring entry.
    for (const auto& [profile, user, credits] : {std::tuple{QStringLiteral("first"), first, 41.0},
                                                 std::tuple{QStringLiteral("second"), second, 42.0},
                                                 std::tuple{QStringLiteral("first"), first, 41.0}}) {
        useProfile(profile);
        // value_or gives an empty user, so a missing sign-in fails the comparison instead of
        // dereferencing nothing.
        QCOMPARE(AuthService::shared().currentUser.value_or(AppUser{}).uid, user.uid);
        QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), credits, wait);
        QVERIFY(!AuthService::shared().hasSessionEnded());
        QVERIFY(FirebaseAuth::shared().currentUser());
    }
}

TEVU_TEST(AccountEmulatorTest)
#include "AccountEmulatorTest.moc"
