/*
 * Tests a FirebaseAuth client against an HttpPeer that scripts the password, IDP, sign-up, update
 * and token endpoints, with a FakeEnvironment supplying the clock, preferences, files and a
 * FakeSecretStore keyring. Each test builds a Fixture, which points both service URLs at the peer
 * and keeps the session file under the environment root. Fixture::signIn and idToken make the
 * callback API synchronous by running the event loop until the callback has fired. restart
 * destroys and rebuilds the client, so tests can check what survives in the session file and the
 * keyring. Keyring writes land on later event-loop turns, so tests wait for them with settle
 * before reading entries.
 */
#include "cloud/FirebaseAuth.h"
#include "platform/fake/FakeSecretStore.h"
#include "support/CloudTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace tevu;
using namespace tevu::test;

namespace {
// Builds a sign-in answer in the Identity Toolkit's shape: camelCase keys and expiresIn as a
// string of seconds. The 3600 s lifetime is what idTokenIsReusedUntilCloseToExpiry counts down
// from. The defaults uid-1, refresh-1 and id-1 are the values later tests look for.
QByteArray signedIn(const QString& uid = QStringLiteral("uid-1"), const QString& refresh = QStringLiteral("refresh-1"),
                    const QString& idToken = QStringLiteral("id-1"))
{
    return QJsonDocument(QJsonObject{{QStringLiteral("localId"), uid},
                                     {QStringLiteral("email"), QStringLiteral("ada@example.com")},
                                     {QStringLiteral("displayName"), QStringLiteral("Ada")},
                                     {QStringLiteral("idToken"), idToken},
                                     {QStringLiteral("refreshToken"), refresh},
                                     {QStringLiteral("expiresIn"), QStringLiteral("3600")}})
        .toJson();
}

// Mimics the Secure Token service's snake_case answer. user_id is fixed to uid-1, matching
// signedIn's default, because an answer naming another user is rejected (see the "an answer for
// another user" row).
QByteArray refreshed(const QString& idToken, const QString& refresh = QStringLiteral("refresh-1"))
{
    return QJsonDocument(QJsonObject{{QStringLiteral("id_token"), idToken},
                                     {QStringLiteral("refresh_token"), refresh},
                                     {QStringLiteral("expires_in"), QStringLiteral("3600")},
                                     {QStringLiteral("user_id"), QStringLiteral("uid-1")}})
        .toJson();
}

// Wraps a service error code in the service's error envelope; the code may carry a detail after "
// : ", as the weak-password row shows.
QByteArray serverError(const QByteArray& code)
{
    return QByteArray(R"({"error":{"code":400,"message":")") + code + R"(","errors":[]}})";
}

// A keyring entry name passed as the last Options field, which the client consults when its own
// entry is missing; the profile() keys share this prefix followed by a '/'.
const QString sharedEntry = QStringLiteral("firebase-refresh-token/demo-tevu");

// A Secure Token service that knows every "refresh-<uid>" token as that user's and refuses any other.
PeerReply tokenService(const PeerRequest& request)
{
    // The refresh token is read from the form-encoded body, which is the shape the token request
    // is checked to have in restartFindsTheSessionAndRefreshesFromTheKeyring.
    const QString refresh = QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(QStringLiteral("refresh_token"));
    if (!refresh.startsWith(QLatin1String("refresh-uid-")))
        return PeerReply::json(serverError("INVALID_REFRESH_TOKEN"), 400);
    // mid(8) drops "refresh-", so "refresh-uid-7" yields the uid "uid-7" and the ID token
    // "id-uid-7", and the answer always names the user the token belongs to.
    const QString uid = refresh.mid(8);
    return PeerReply::json(QJsonDocument(QJsonObject{{QStringLiteral("id_token"), QStringLiteral("id-") + uid},
                                                     {QStringLiteral("refresh_token"), refresh},
                                                     {QStringLiteral("expires_in"), QStringLiteral("3600")},
                                                     {QStringLiteral("user_id"), uid}})
                               .toJson());
}

// One client over a fake environment and a scripted peer; the client is held by unique_ptr so
// restart can drop it and build a new one over the same files and keyring.
struct Fixture {
    FakeEnvironment environment;
    HttpPeer peer;
    std::unique_ptr<FirebaseAuth> auth;

    Fixture() { start(); }

    FirebaseAuth::Options options() const
    {
        // Both the Identity Toolkit and the Secure Token base URLs go to the one peer, which tells
        // the two services apart by path. The session file is root/data/session.json and the
        // client's own keyring entry is refresh/demo-tevu.
        return {peer.baseUrl(), peer.baseUrl(), QStringLiteral("test-api-key"), QStringLiteral("demo-tevu"),
                environment.root() + QStringLiteral("/data/session.json"), QStringLiteral("refresh/demo-tevu"),
                sharedEntry};
    }
    // The app's client of one profile: its session and keyring entry under its own data folder.
    FirebaseAuth::Options profile(const QString& name) const
    {
        // Starts from options() so the URLs, the key and the shared entry stay the same, and
        // replaces only the session file and the keyring entry name.
        FirebaseAuth::Options result = options();
        const QString data = environment.root() + QLatin1Char('/') + name;
        // The folder is created before the client is built over it.
        QDir().mkpath(data);
        result.sessionFile = data + QStringLiteral("/firebase-session.json");
        result.secretKey = FirebaseAuth::secretKeyFor(result.projectId, data);
        return result;
    }
    void start() { auth = std::make_unique<FirebaseAuth>(options()); }
    // The app starting again: a new client over the same files and keyring.
    void restart()
    {
        // The old client is destroyed before the new one is built, so only one client uses the
        // session file and the keyring at a time.
        auth.reset();
        start();
    }
    // Tests read and edit this store's entries map directly to stage or inspect keyring contents.
    FakeSecretStore& keyring() { return *environment.platform().secretStore; }
    // Its bool result is wrapped in QVERIFY wherever the wait has to succeed.
    bool settle(const std::function<bool()>& done) { return test::settle(environment, done); }

    std::optional<Error> signIn() { return signIn(*auth); }
    std::optional<Error> signIn(FirebaseAuth& client)
    {
        // The callback writes into these locals by reference, so settle must not return before the
        // callback has fired. A nullopt result means the sign-in succeeded.
        bool finished = false;
        std::optional<Error> result;
        client.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), [&](auto, auto e) {
            result = e;
            finished = true;
        });
        settle([&] { return finished; });
        return result;
    }

    // A token and no error means success, an error means failure, and neither means there is no
    // signed-in user (see the end of revokedRefreshTokenEndsTheSession).
    struct Token {
        std::optional<QString> token;
        std::optional<Error> error;
    };
    Token idToken(bool force = false) { return idToken(*auth, force); }
    // force is passed through unchanged; a forced call contacts the token service even when the
    // cached token is still fresh.
    Token idToken(FirebaseAuth& client, bool force = false)
    {
        bool finished = false;
        Token result;
        client.getIDToken(force, [&](auto t, auto e) {
            result = {t, e};
            finished = true;
        });
        settle([&] { return finished; });
        return result;
    }
};
}  // namespace

// The Firebase Authentication client against a scripted Identity Toolkit and Secure Token service.
class FirebaseAuthTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signInKeepsTheSessionOutsidePreferences();
    void serviceErrorsReachTheCaller_data();
    void serviceErrorsReachTheCaller();
    void restartFindsTheSessionAndRefreshesFromTheKeyring();
    void idTokenIsReusedUntilCloseToExpiry();
    void concurrentRequestsShareOneRefresh();
    void revokedRefreshTokenEndsTheSession_data();
    void revokedRefreshTokenEndsTheSession();
    void failingRefreshKeepsTheSession_data();
    void failingRefreshKeepsTheSession();
    void eachDataFolderKeepsItsOwnSession();
    void aSessionUnderTheSharedEntryIsTakenOverOnce_data();
    void aSessionUnderTheSharedEntryIsTakenOverOnce();
    void lockedKeyringKeepsTheSession();
    void corruptSessionFileIsMovedAside_data();
    void corruptSessionFileIsMovedAside();
    void signOutRemovesTheSession();
    void googleCredentialIsSentAsIdpPostBody();
    void displayNameUpdateCommitsTheProfile();
};

// After a password sign-in, the refresh token goes only to the keyring, and the session file holds
// identity but no tokens.
void FirebaseAuthTest::signInKeepsTheSessionOutsidePreferences()
{
    Fixture f;
    LogCapture logs;
    f.peer.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn()));
    QVERIFY(!f.signIn());
    // The user is built from the answer's localId, email and displayName.
    QCOMPARE(f.auth->currentUser(), (FirebaseUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"),
                                                   QStringLiteral("Ada"), false}));
    const PeerRequest request = f.peer.requests().first();
    // The API key travels as the key query parameter, not in the JSON body.
    QCOMPARE(request.query.queryItemValue(QStringLiteral("key")), QStringLiteral("test-api-key"));
    QCOMPARE(request.json().object().value(QStringLiteral("password")).toString(), QStringLiteral("secret1"));
    QCOMPARE(request.json().object().value(QStringLiteral("returnSecureToken")).toBool(), true);

    // The keyring write is asynchronous, so the test waits for the entry before comparing its
    // value.
    QVERIFY(f.settle([&] { return f.keyring().entries.contains(QStringLiteral("refresh/demo-tevu")); }));
    QCOMPARE(f.keyring().entries.value(QStringLiteral("refresh/demo-tevu")), QByteArray("refresh-1"));
    QFile session(f.options().sessionFile);
    QVERIFY(session.open(QIODevice::ReadOnly));
    const QByteArray saved = session.readAll();
    QVERIFY(saved.contains("uid-1"));
    // The test looks for "\"id-1\"" with its quotes because a bare id-1 already occurs inside
    // "uid-1", which the file is expected to contain.
    QVERIFY(!saved.contains("refresh-1") && !saved.contains("\"id-1\""));
    // Masking the group and other read bits must leave an empty set, so only the owner can read
    // the session.
    QCOMPARE(session.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QVERIFY(f.environment.preferences().keys().isEmpty());
    // The refresh token must not reach any log line.
    for (const QString& line : logs.lines())
        QVERIFY(!line.contains(QLatin1String("refresh-1")));
}

// Each row pairs a scripted sign-in reply with the domain code and the user-facing message the
// caller must receive.
void FirebaseAuthTest::serviceErrorsReachTheCaller_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << PeerReply::json(serverError("INVALID_PASSWORD"), 400) << authCode::wrongPassword
                                    << QStringLiteral("The password is incorrect.");
    // This combined answer maps to the same wrongPassword code but gets a message that names both
    // the email address and the password.
    QTest::newRow("e-mail privacy's combined answer")
        << PeerReply::json(serverError("INVALID_LOGIN_CREDENTIALS"), 400) << authCode::wrongPassword
        << QStringLiteral("The email address or password is incorrect.");
    // The detail after " : " does not stop the code from being recognised; the message shown is
    // the client's own text, not the server's detail.
    QTest::newRow("a code with a detail")
        << PeerReply::json(serverError("WEAK_PASSWORD : Password should be at least 6 characters"), 400)
        << authCode::weakPassword << QStringLiteral("The password must be at least 6 characters long.");
    // An unrecognised code becomes internalError, and the raw code appears in the message.
    QTest::newRow("an unknown code") << PeerReply::json(serverError("SOMETHING_NEW"), 400) << authCode::internalError
                                     << QStringLiteral("Sign-in failed (SOMETHING_NEW).");
    // A non-JSON body with status 500 is reported as a server failure that includes the HTTP
    // status.
    QTest::newRow("HTTP 500") << PeerReply::text("<html>busy</html>", 500) << authCode::serverError
                              << QStringLiteral("The sign-in service failed (HTTP 500). Try again later.");
    QTest::newRow("malformed JSON on success") << PeerReply::malformedJson() << authCode::malformedAnswer
                                               << QStringLiteral("The sign-in service's answer could not be read (no user id or tokens).");
    // The padding with 4000 spaces makes sure the cut after 50 bytes falls inside the body, so a
    // valid answer arrives incomplete and counts as a network error rather than a malformed
    // answer.
    PeerReply cut = PeerReply::json(signedIn() + QByteArray(4000, ' '));
    cut.cutAfterBytes = 50;
    QTest::newRow("a cut connection") << cut << authCode::networkError
                                      << QStringLiteral("A network error occurred. Check the connection and try again.");
}

void FirebaseAuthTest::serviceErrorsReachTheCaller()
{
    QFETCH(PeerReply, reply);
    QFETCH(qint64, code);
    QFETCH(QString, message);
    Fixture f;
    f.peer.route("POST", "/v1/accounts:signInWithPassword", reply);
    const auto error = f.signIn();
    QVERIFY(error);
    QCOMPARE(error->domain, QStringLiteral("FirebaseAuth"));
    QCOMPARE(error->code, code);
    QCOMPARE(error->message, message);
    // A failed sign-in leaves no current user.
    QVERIFY(!f.auth->currentUser());
}

void FirebaseAuthTest::restartFindsTheSessionAndRefreshesFromTheKeyring()
{
    Fixture f;
    f.peer.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn()));
    f.peer.route("POST", "/v1/token", PeerReply::json(refreshed(QStringLiteral("id-2"), QStringLiteral("refresh-2"))));
    QVERIFY(!f.signIn());
    // The restarted client can only find the refresh token if the keyring write has already
    // landed.
    QVERIFY(f.settle([&] { return f.keyring().entries.contains(QStringLiteral("refresh/demo-tevu")); }));

    f.restart();
    // The user comes back from the session file alone, before any network request is made.
    QCOMPARE(f.auth->currentUser()->uid, QStringLiteral("uid-1"));
    QCOMPARE(f.auth->currentUser()->displayName, QStringLiteral("Ada"));
    // No ID token is saved across a restart, so the first request has to go to the token service.
    const auto token = f.idToken();
    QCOMPARE(token.token, QStringLiteral("id-2"));
    const PeerRequest refresh = f.peer.requests("POST", "/v1/token").first();
    QCOMPARE(refresh.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // The form body is grant_type followed by the refresh token read from the keyring, refresh-1.
    QCOMPARE(refresh.body, QByteArray("grant_type=refresh_token&refresh_token=refresh-1"));
    // A new refresh token from the service replaces the kept one.
    QVERIFY(f.settle([&] { return f.keyring().entries.value(QStringLiteral("refresh/demo-tevu")) == "refresh-2"; }));
}

// An ID token is reused while more than five minutes of its 3600 s life remain.
void FirebaseAuthTest::idTokenIsReusedUntilCloseToExpiry()
{
    Fixture f;
    f.peer.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn()));
    f.peer.route("POST", "/v1/token", PeerReply::json(refreshed(QStringLiteral("id-2"))));
    QVERIFY(!f.signIn());
    QCOMPARE(f.idToken().token, QStringLiteral("id-1"));
    // 3600 - 301 = 3299 s have passed, leaving 301 s, which is still above the 300 s margin, so
    // the token is reused without a request.
    f.environment.clock().advance(Duration((3600 - 301) * 1000));
    QCOMPARE(f.idToken().token, QStringLiteral("id-1"));
    QCOMPARE(f.peer.requests("POST", "/v1/token").size(), 0);
    // Now 3301 s have passed and 299 s are left, which is under the margin, so the client
    // refreshes and gets id-2.
    f.environment.clock().advance(Duration(2000));  // less than five minutes left
    QCOMPARE(f.idToken().token, QStringLiteral("id-2"));
    // The cached id-2 is fresh, yet the forced call still sends a second token request.
    QCOMPARE(f.idToken(true).token, QStringLiteral("id-2"));
    QCOMPARE(f.peer.requests("POST", "/v1/token").size(), 2);  // a forced refresh always asks
}

// Three forced calls made before any answer arrives share a single token request and all receive
// its token.
void FirebaseAuthTest::concurrentRequestsShareOneRefresh()
{
    Fixture f;
    f.peer.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn()));
    f.peer.route("POST", "/v1/token", PeerReply::json(refreshed(QStringLiteral("id-2"))));
    QVERIFY(!f.signIn());
    QStringList tokens;
    for (int i = 0; i < 3; ++i)
        f.auth->getIDToken(true, [&](auto t, auto) { tokens.append(t.value_or(QString())); });
    QVERIFY(f.settle([&] { return tokens.size() == 3; }));
    QCOMPARE(tokens, (QStringList{QStringLiteral("id-2"), QStringLiteral("id-2"), QStringLiteral("id-2")}));
    QCOMPARE(f.peer.requests("POST", "/v1/token").size(), 1);
}

// Refresh answers that mean the service no longer accepts the saved sign-in.
void FirebaseAuthTest::revokedRefreshTokenEndsTheSession_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("token revoked") << QByteArray("TOKEN_EXPIRED");
    QTest::newRow("token unknown") << QByteArray("INVALID_REFRESH_TOKEN");
    QTest::newRow("account disabled") << QByteArray("USER_DISABLED");
    QTest::newRow("account deleted") << QByteArray("USER_NOT_FOUND");
}

void FirebaseAuthTest::revokedRefreshTokenEndsTheSession()
{
    QFETCH(QByteArray, code);
    Fixture f;
    LogCapture logs;
    f.peer.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn()));
    f.peer.route("POST", "/v1/token", PeerReply::json(serverError(code), 400));
    QVERIFY(!f.signIn());
    // After the restart there is a user but no ID token in memory, so the next call must refresh
    // and meet the refusal.
    f.restart();
    QVERIFY(f.auth->currentUser());
    QSignalSpy ended(f.auth.get(), &FirebaseAuth::sessionEnded);
    // The waiting request hears the refusal once the user is gone: nobody takes it for a passing failure.
    std::optional<bool> signedInWhenRefused;
    // This first request is queued before the one made by idToken; its callback records whether
    // the user had already been cleared when the refusal was delivered.
    f.auth->getIDToken(false, [&](auto, auto) { signedInWhenRefused = f.auth->currentUser().has_value(); });
    const auto token = f.idToken();
    QCOMPARE(signedInWhenRefused, std::optional<bool>(false));
    QCOMPARE(ended.count(), 1);
    QVERIFY(!token.token);
    QVERIFY(token.error);
    // USER_DISABLED gets a message of its own; every other refusal is reported as an expired
    // sign-in.
    QCOMPARE(token.error->message, code == "USER_DISABLED" ? QStringLiteral("This account has been disabled.")
                                                           : QStringLiteral("Your sign-in has expired. Please sign in again."));
    QVERIFY(!f.auth->currentUser());
    // Ending the session deletes the session file, and the keyring entry is removed on a later
    // turn.
    QVERIFY(!QFile::exists(f.options().sessionFile));
    QVERIFY(f.settle([&] { return f.keyring().entries.isEmpty(); }));
    QVERIFY(logs.contains(QStringLiteral("🔐 The saved sign-in ended: the service no longer accepts it")));
    // Asking again is harmless: no user, no token, no error.
    const auto again = f.idToken();
    QVERIFY(!again.token && !again.error);
}

// Refresh failures that leave the session in place, each paired with the error code the caller
// receives.
void FirebaseAuthTest::failingRefreshKeepsTheSession_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<qint64>("code");
    QTest::newRow("HTTP 500") << PeerReply::text("oops", 500) << authCode::serverError;
    // The HTTP status decides here: a 503 is a server failure even though its body carries a
    // refusal code.
    QTest::newRow("HTTP 503 with a refusal's words: the server failed, it refused nothing")
        << PeerReply::json(serverError("INVALID_REFRESH_TOKEN"), 503) << authCode::serverError;
    QTest::newRow("malformed JSON") << PeerReply::malformedJson() << authCode::malformedAnswer;
    // The padding makes sure the cut after 20 bytes falls inside the body.
    PeerReply cut = PeerReply::json(refreshed(QStringLiteral("id-2")) + QByteArray(4000, ' '));
    cut.cutAfterBytes = 20;
    QTest::newRow("a connection cut in the answer") << cut << authCode::networkError;
    QTest::newRow("an answer for another user")
        << PeerReply::json(R"({"id_token":"x","refresh_token":"r","expires_in":"3600","user_id":"someone-else"})")
        << authCode::malformedAnswer;
    // stall makes the peer hold the request unanswered, so only the client's time-out can end it.
    PeerReply slow = PeerReply::json(refreshed(QStringLiteral("late")));
    slow.stall = true;
    QTest::newRow("a server that does not answer in time") << slow << authCode::timeout;
}

void FirebaseAuthTest::failingRefreshKeepsTheSession()
{
    QFETCH(PeerReply, reply);
    QFETCH(qint64, code);
    Fixture f;
    f.peer.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn()));
    f.peer.route("POST", "/v1/token", reply);
    QVERIFY(!f.signIn());
    QVERIFY(f.settle([&] { return !f.keyring().entries.isEmpty(); }));
    f.restart();
    QSignalSpy ended(f.auth.get(), &FirebaseAuth::sessionEnded);
    bool finished = false;
    Fixture::Token result;
    f.auth->getIDToken(false, [&](auto t, auto e) {
        result = {t, e};
        finished = true;
    });
    // While the peer holds a request, the clock is moved on by the default time-out so the client
    // gives up; rows that do not stall leave the clock untouched.
    QVERIFY(f.settle([&] {
        if (f.peer.stalledCount() > 0)
            f.environment.clock().advance(HttpClient::defaultTimeout);
        return finished;
    }));
    // The held request is let go once the client has already given up on it.
    f.peer.releaseStalled();
    QVERIFY(result.error);
    QCOMPARE(result.error->code, code);
    // Nothing is lost: the user, the saved session and the keyring entry stay for the next try.
    QCOMPARE(ended.count(), 0);
    QVERIFY(f.auth->currentUser());
    QVERIFY(QFile::exists(f.options().sessionFile));
    // The kept refresh token is still the original one, because no refresh succeeded.
    QCOMPARE(f.keyring().entries.value(QStringLiteral("refresh/demo-tevu")), QByteArray("refresh-1"));
}

// Two profiles with separate data folders keep separate users, sessions and keyring entries.
void FirebaseAuthTest::eachDataFolderKeepsItsOwnSession()
{
    Fixture f;
    f.peer.route("POST", "/v1/token", tokenService);
    auto first = std::make_unique<FirebaseAuth>(f.profile(QStringLiteral("first")));
    auto second = std::make_unique<FirebaseAuth>(f.profile(QStringLiteral("second")));
    // The sign-in route is replaced before each profile signs in, so the first gets uid-1 and the
    // second gets uid-2, each with a refresh token that tokenService accepts.
    f.peer.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn(QStringLiteral("uid-1"), QStringLiteral("refresh-uid-1"))));
    QVERIFY(!f.signIn(*first));
    f.peer.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn(QStringLiteral("uid-2"), QStringLiteral("refresh-uid-2"))));
    QVERIFY(!f.signIn(*second));
    // One entry per profile, and none written under the shared name.
    QVERIFY(f.settle([&] { return f.keyring().entries.size() == 2; }));
    QVERIFY(!f.keyring().entries.contains(sharedEntry));

    // Both start again: each finds its own user and renews its own token.
    first = std::make_unique<FirebaseAuth>(f.profile(QStringLiteral("first")));
    second = std::make_unique<FirebaseAuth>(f.profile(QStringLiteral("second")));
    // Forcing the refresh makes each client present its own keyring token, so "id-uid-1" proves
    // that the first client read the first folder's entry.
    QCOMPARE(f.idToken(*first, true).token, QStringLiteral("id-uid-1"));
    QCOMPARE(f.idToken(*second, true).token, QStringLiteral("id-uid-2"));
    QCOMPARE(first->currentUser()->uid, QStringLiteral("uid-1"));
    QCOMPARE(second->currentUser()->uid, QStringLiteral("uid-2"));

    // Signing out of one leaves the other signed in.
    QVERIFY(!second->signOut());
    QVERIFY(f.settle([&] { return f.keyring().entries.size() == 1; }));
    first = std::make_unique<FirebaseAuth>(f.profile(QStringLiteral("first")));
    QCOMPARE(f.idToken(*first, true).token, QStringLiteral("id-uid-1"));

    // The entry's name stays the same whether the folder exists yet or not, and however the path is spelt.
    const QString later = f.environment.root() + QStringLiteral("/not-made-yet");
    const QString named = FirebaseAuth::secretKeyFor(QStringLiteral("demo-tevu"), later);
    QDir().mkpath(later);
    QCOMPARE(FirebaseAuth::secretKeyFor(QStringLiteral("demo-tevu"), later + QStringLiteral("/")), named);
    QCOMPARE(FirebaseAuth::secretKeyFor(QStringLiteral("demo-tevu"), f.environment.root() + QStringLiteral("/./not-made-yet")), named);
    QVERIFY(named.startsWith(QLatin1String("firebase-refresh-token/demo-tevu/")));
}

// Each row stages the shared and own keyring entries, then states the ID token expected and both
// entries afterwards; a missing entry reads back as an empty QByteArray, so empty compares as
// "absent".
void FirebaseAuthTest::aSessionUnderTheSharedEntryIsTakenOverOnce_data()
{
    QTest::addColumn<QByteArray>("shared");   // the entry every data folder shared, as an earlier version left it
    QTest::addColumn<QByteArray>("own");      // this data folder's own entry; empty: none
    QTest::addColumn<QString>("token");       // the ID token this profile gets; empty: its session ended
    QTest::addColumn<QByteArray>("sharedAfter");  // empty: removed
    QTest::addColumn<QByteArray>("ownAfter");
    QTest::newRow("the shared entry is this user's: it moves to this folder's own")
        << QByteArray("refresh-uid-1") << QByteArray() << QStringLiteral("id-uid-1") << QByteArray() << QByteArray("refresh-uid-1");
    QTest::newRow("the shared entry is another folder's sign-in: it stays for that one, this session ended")
        << QByteArray("refresh-uid-2") << QByteArray() << QString() << QByteArray("refresh-uid-2") << QByteArray();
    QTest::newRow("the service refuses the shared entry's token: this session ended")
        << QByteArray("stale") << QByteArray() << QString() << QByteArray("stale") << QByteArray();
    QTest::newRow("this folder has its own entry: the shared one is not looked at")
        << QByteArray("refresh-uid-2") << QByteArray("refresh-uid-1") << QStringLiteral("id-uid-1") << QByteArray("refresh-uid-2")
        << QByteArray("refresh-uid-1");
}

void FirebaseAuthTest::aSessionUnderTheSharedEntryIsTakenOverOnce()
{
    QFETCH(QByteArray, shared);
    QFETCH(QByteArray, own);
    QFETCH(QString, token);
    QFETCH(QByteArray, sharedAfter);
    QFETCH(QByteArray, ownAfter);
    Fixture f;
    LogCapture logs;
    f.peer.route("POST", "/v1/token", tokenService);
    // Signing in leaves a uid-1 session file, which the restarted client then reads.
    f.peer.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn(QStringLiteral("uid-1"), QStringLiteral("refresh-uid-1"))));
    QVERIFY(!f.signIn());
    // With options() the own entry is refresh/demo-tevu; the sign-in's own write is removed once
    // it lands, and then either replaced with the row's value or left absent.
    const QString ownEntry = f.options().secretKey;
    QVERIFY(f.settle([&] { return f.keyring().entries.contains(ownEntry); }));
    f.keyring().entries.remove(ownEntry);
    if (!own.isEmpty())
        f.keyring().entries.insert(ownEntry, own);
    f.keyring().entries.insert(sharedEntry, shared);

    f.restart();
    QSignalSpy ended(f.auth.get(), &FirebaseAuth::sessionEnded);
    // The call is forced so the token service judges whichever refresh token the client picked. In
    // the second row it answers for uid-2 while the session is uid-1, and in the third row "stale"
    // lacks the refresh-uid- prefix and is refused.
    const auto result = f.idToken(true);
    QCOMPARE(result.token.value_or(QString()), token);
    QCOMPARE(f.auth->currentUser().has_value(), !token.isEmpty());
    QCOMPARE(ended.count(), token.isEmpty() ? 1 : 0);
    // The keyring's changes come on later turns.
    f.settle([&] {
        return f.keyring().entries.value(sharedEntry) == sharedAfter && f.keyring().entries.value(ownEntry) == ownAfter;
    });
    QCOMPARE(f.keyring().entries.value(sharedEntry), sharedAfter);
    QCOMPARE(f.keyring().entries.value(ownEntry), ownAfter);
    if (token.isEmpty())
        QVERIFY(logs.lines().join(QLatin1Char('\n')).contains(QStringLiteral("🔐 The saved sign-in ended: ")));

    // Taken over once: the next start reads this folder's own entry.
    if (!token.isEmpty()) {
        f.restart();
        QCOMPARE(f.idToken(true).token, token);
    }
}

void FirebaseAuthTest::lockedKeyringKeepsTheSession()
{
    Fixture f;
    f.peer.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn()));
    QVERIFY(!f.signIn());
    QVERIFY(f.settle([&] { return !f.keyring().entries.isEmpty(); }));
    f.restart();
    // While the keyring is unavailable, the call fails with keychainError and the user stays
    // signed in.
    f.keyring().failure = SecretStore::Failure::unavailable;
    const auto token = f.idToken();
    QCOMPARE(token.error->code, authCode::keychainError);
    QVERIFY(f.auth->currentUser());
    f.keyring().failure = SecretStore::Failure::none;
    QVERIFY(!f.keyring().entries.isEmpty());

    // A keyring that no longer holds the entry cannot come back: the session ends.
    f.keyring().entries.clear();
    QCOMPARE(f.idToken().error->code, authCode::userTokenExpired);
    QVERIFY(!f.auth->currentUser());
}

void FirebaseAuthTest::corruptSessionFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<QString>("reported");
    // Invalid JSON is moved aside after a failed parse.
    QTest::newRow("cut short") << QByteArray("{\"uid\": 12, trunc") << QStringLiteral("could not be read; it was moved to");
    // Valid JSON whose email field alone is maxSessionFileSize bytes long, so the file is over the
    // limit and is rejected by its size.
    QTest::newRow("a session far larger than one: not read at all")
        << R"({"uid": "uid-1", "projectId": "demo-tevu", "email": ")" + QByteArray(FirebaseAuth::maxSessionFileSize, 'e')
               + R"("})"
        << QStringLiteral("could not be read (it is too large: ");
}

void FirebaseAuthTest::corruptSessionFileIsMovedAside()
{
    QFETCH(QByteArray, damaged);
    QFETCH(QString, reported);
    Fixture f;
    LogCapture logs;
    // The data folder is created here because no client has written a session there yet.
    QDir().mkpath(f.environment.root() + QStringLiteral("/data"));
    QFile file(f.options().sessionFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    // The new client reads the damaged file when it starts.
    f.restart();
    QVERIFY(!f.auth->currentUser());
    QVERIFY(!QFile::exists(f.options().sessionFile));
    // Exactly one copy named session.json.corrupt-* is left in the folder, and the next line
    // checks that it holds the bytes as written.
    const QStringList aside = QDir(f.environment.root() + QStringLiteral("/data")).entryList({QStringLiteral("session.json.corrupt-*")});
    QCOMPARE(aside.size(), 1);
    QVERIFY(logs.lines().join(QLatin1Char('\n')).contains(reported));
    QFile moved(f.environment.root() + QStringLiteral("/data/") + aside.first());
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), damaged);
}

void FirebaseAuthTest::signOutRemovesTheSession()
{
    Fixture f;
    f.peer.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(signedIn()));
    QVERIFY(!f.signIn());
    QVERIFY(!f.auth->signOut());
    QVERIFY(!f.auth->currentUser());
    QVERIFY(!QFile::exists(f.options().sessionFile));
    // The keyring's write and removal run in order: the entry is gone, not written back afterwards.
    QVERIFY(f.settle([&] { return f.keyring().calls >= 2; }));
    QVERIFY(f.keyring().entries.isEmpty());
    // With no file and no entry left, a restarted client has no user.
    f.restart();
    QVERIFY(!f.auth->currentUser());
}

void FirebaseAuthTest::googleCredentialIsSentAsIdpPostBody()
{
    Fixture f;
    f.peer.route("POST", "/v1/accounts:signInWithIdp", PeerReply::json(signedIn()));
    bool finished = false;
    std::optional<FirebaseUser> user;
    // Both credentials contain characters that must be percent-encoded: '{' becomes %7B and the
    // '&' in the access token becomes %26, so it cannot split the postBody.
    f.auth->signInWithGoogle(QStringLiteral("{\"sub\":\"1\"}"), QStringLiteral("ya29.a&b"), [&](auto u, auto) {
        user = u;
        finished = true;
    });
    QVERIFY(f.settle([&] { return finished; }));
    QVERIFY(user);
    const QJsonObject body = f.peer.requests().first().json().object();
    QCOMPARE(body.value(QStringLiteral("postBody")).toString(),
             QStringLiteral("id_token=%7B%22sub%22%3A%221%22%7D&access_token=ya29.a%26b&providerId=google.com"));
    QCOMPARE(body.value(QStringLiteral("requestUri")).toString(), QStringLiteral("http://localhost"));

    // A refusal inside a successful answer is still a refusal.
    f.peer.route("POST", "/v1/accounts:signInWithIdp", PeerReply::json(R"({"errorMessage":"INVALID_IDP_RESPONSE"})"));
    finished = false;
    std::optional<Error> error;
    f.auth->signInWithGoogle(QStringLiteral("x"), QStringLiteral("y"), [&](auto, auto e) {
        error = e;
        finished = true;
    });
    QVERIFY(f.settle([&] { return finished; }));
    QCOMPARE(error->code, authCode::invalidCredential);
}

void FirebaseAuthTest::displayNameUpdateCommitsTheProfile()
{
    Fixture f;
    // Creating the account signs the user in with id-1, which the update request then carries.
    f.peer.route("POST", "/v1/accounts:signUp", PeerReply::json(signedIn()));
    f.peer.route("POST", "/v1/accounts:update", PeerReply::json(R"({"localId":"uid-1","displayName":"Grace"})"));
    bool created = false;
    f.auth->createUser(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), [&](auto, auto) { created = true; });
    QVERIFY(f.settle([&] { return created; }));
    bool updated = false;
    f.auth->updateDisplayName(QStringLiteral("Grace"), [&](auto error) { updated = !error; });
    QVERIFY(f.settle([&] { return updated; }));
    const QJsonObject body = f.peer.requests("POST", "/v1/accounts:update").first().json().object();
    // The update reuses the still-fresh ID token from sign-up rather than refreshing it.
    QCOMPARE(body.value(QStringLiteral("idToken")).toString(), QStringLiteral("id-1"));
    QCOMPARE(body.value(QStringLiteral("displayName")).toString(), QStringLiteral("Grace"));
    // The local user shows the new name once the update succeeds.
    QCOMPARE(f.auth->currentUser()->displayName, QStringLiteral("Grace"));
}

TEVU_TEST(FirebaseAuthTest)
#include "FirebaseAuthTest.moc"
