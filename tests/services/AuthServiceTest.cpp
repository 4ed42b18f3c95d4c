/*
 * Drives AuthService::shared() against a ServicesFixture that scripts the hosted identity and
 * database services: route maps a method and path to a canned PeerReply, and settle and await pump
 * events until a condition holds or a completion fires. Every test builds its own fixture, then
 * checks the signed-in user, the record saved under "tevu_current_user" and which of the three
 * listeners started by sign-in are running. The Google tests read the authorisation address that
 * the fake workspace was asked to open. They then use Browser to send the redirect to the app's
 * loopback listener, so the callback path runs over real local HTTP.
 */
#include "ServicesFixture.h"

#include "cloud/FirebaseAuth.h"
#include "platform/fake/FakeSecretStore.h"
#include "platform/fake/FakeWorkspace.h"
#include "services/OpenAIService.h"
#include "support/TestRegistry.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/VoiceDictionaryManager.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

using namespace tevu;
using namespace tevu::test;

namespace {
// The same key the saved form from AppUser::toSavedForm is stored under in the preferences.
const QString savedKey = QStringLiteral("tevu_current_user");

// The three listeners that sign-in starts, as one line per listener.
QStringList listeners()
{
    // The order is fixed as credits, dictionary, statistics, so tests can compare the whole list.
    // A listener running without a user id shows up as its name followed by a bare space, which a
    // comparison against "dictionary uid-1" would catch.
    QStringList running;
    if (CreditsService::shared().isListening)
        running << QStringLiteral("credits");
    if (VoiceDictionaryManager::shared().isListening)
        running << QStringLiteral("dictionary ") + VoiceDictionaryManager::shared().currentUserId.value_or(QString());
    if (VoiceAnalyticsService::shared().isListening)
        running << QStringLiteral("statistics ") + VoiceAnalyticsService::shared().currentUserId.value_or(QString());
    return running;
}

// Plays the browser: follows Google's redirect back to the app's loopback address.
struct Browser {
    QNetworkAccessManager network;
    QNetworkReply* reply = nullptr;

    // Reads redirect_uri and state from the address the app opened, then requests the loopback
    // address with the scripted query followed by the echoed state. The app therefore sees the
    // state it sent.
    void redirect(const QUrl& authorization, const QString& query)
    {
        const QUrlQuery asked(authorization);
        // The loopback address sits percent-encoded inside the authorisation query, so it must be
        // fully decoded before it can be used as a URL.
        QUrl target(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        target.setQuery(query + QStringLiteral("&state=") + asked.queryItemValue(QStringLiteral("state")));
        // The reply is kept only so the destructor can delete it; the test waits on the service's
        // completion, not on this reply.
        reply = network.get(QNetworkRequest(target));
    }
    ~Browser() { delete reply; }
};
}  // namespace

// The sign-in service: start-up, e-mail sign-in and sign-up, the Google flow and sign-out, against
// scripted hosted services.
class AuthServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startupPrefersTheHostedSession();
    void startupWithOnlyASavedRecordIsSignedOut();
    void startupWithNothingStartsNothing();
    void signInTakesUpTheUser();
    void signInErrorsReachTheCompletion();
    void signUpNamesTheUser_data();
    void signUpNamesTheUser();
    void signOutUndoesTheSignIn();
    void failingHostedSignOutStillSignsOut();
    void googleSignInCompletesThroughTheLoopback();
    void googleFailures_data();
    void googleFailures();
    void secondExchangeLacksTheVerifier();
    void noBrowserIsAnError();
    void withoutAGoogleClientNothingOpens();
};

// Signs in through FirebaseAuth directly, so a hosted session exists before AuthService is asked
// for. A saved record naming another user is planted afterwards, and the service must take its
// user from the session.
void AuthServiceTest::startupPrefersTheHostedSession()
{
    ServicesFixture f;
    f.identity.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(ServicesFixture::signedIn()));
    bool signedIn = false;
    FirebaseAuth::shared().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), [&](auto u, auto) { signedIn = u.has_value(); });
    // settle returns false if the condition never holds in time, which fails the test here instead
    // of hanging it.
    QVERIFY(f.settle([&] { return signedIn; }));
    const QByteArray other = R"({"uid":"someone-else"})";
    f.environment.preferences().setData(savedKey, other);

    AuthService& auth = AuthService::shared();
    // These are the default uid, e-mail and name that ServicesFixture::signedIn() scripts.
    QCOMPARE(auth.currentUser, (AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), QStringLiteral("Ada")}));
    QCOMPARE(*f.environment.preferences().dataValue(savedKey), other);  // neither read nor rewritten
    QCOMPARE(listeners(), (QStringList{QStringLiteral("credits"), QStringLiteral("dictionary uid-1"), QStringLiteral("statistics uid-1")}));
}

void AuthServiceTest::startupWithOnlyASavedRecordIsSignedOut()
{
    // The session file went (moved aside unreadable, or it belongs to another project): the saved record
    // alone would look signed in while every cloud call fails.
    ServicesFixture f;
    // A well-formed record with no hosted session behind it.
    f.environment.preferences().setData(savedKey, R"({"uid":"saved-1"})");
    QVERIFY(!AuthService::shared().currentUser);
    QVERIFY(listeners().isEmpty());
    // The service logs that there is no session instead of silently falling back to the record.
    QVERIFY(f.logs.contains(AuthService::noSessionLine));
    // The condition never holds, so this simply waits 200 ms to give any stray database call time
    // to appear.
    f.settle([] { return false; }, 200);
    // No database reads were sent for the saved uid.
    QCOMPARE(f.firestore.count(QStringLiteral("batchGet")), 0);
    QCOMPARE(*f.environment.preferences().dataValue(savedKey), QByteArray(R"({"uid":"saved-1"})"));  // kept
}

void AuthServiceTest::startupWithNothingStartsNothing()
{
    ServicesFixture f;
    // A numeric uid is refused by fromSavedForm, as AppUserTest shows, so there is no user to
    // start from.
    f.environment.preferences().setData(savedKey, R"({"uid":12})");
    QVERIFY(!AuthService::shared().currentUser);
    QVERIFY(listeners().isEmpty());
    // An unreadable record is not deleted either.
    QCOMPARE(*f.environment.preferences().dataValue(savedKey), QByteArray(R"({"uid":12})"));  // left as it was
}

void AuthServiceTest::signInTakesUpTheUser()
{
    ServicesFixture f;
    f.identity.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(ServicesFixture::signedIn()));
    AuthService& auth = AuthService::shared();
    // await hands the test a completion to pass to signIn and returns what that completion
    // received.
    const AuthResult result = f.await([&](auto done) { auth.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), done); });
    QVERIFY(!result.error);
    QCOMPARE(*result.user, (AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), QStringLiteral("Ada")}));
    QCOMPARE(auth.currentUser, result.user);
    // The saved bytes follow AppUser's member order: uid, email, displayName.
    QCOMPARE(*f.environment.preferences().dataValue(savedKey),
             QByteArray(R"({"uid":"uid-1","email":"ada@example.com","displayName":"Ada"})"));
    QCOMPARE(listeners(), (QStringList{QStringLiteral("credits"), QStringLiteral("dictionary uid-1"), QStringLiteral("statistics uid-1")}));
    // The balance only arrives after asynchronous database traffic, so the test settles for it
    // instead of reading it at once.
    QVERIFY(f.settle([&] { return CreditsService::shared().credits() == 50.0; }));
    // The sign-in also leaves a user document under the new uid in the scripted database.
    QVERIFY(f.firestore.fields(QStringLiteral("users/uid-1")));
    // The database is asked with the new user's token.
    QCOMPARE(f.firestore.http().requests().last().header("authorization"), QByteArray("Bearer id-uid-1"));
}

void AuthServiceTest::signInErrorsReachTheCompletion()
{
    ServicesFixture f;
    // A 400 carrying the hosted service's error code, which the service must turn into readable
    // text.
    f.identity.route("POST", "/v1/accounts:signInWithPassword",
                     PeerReply::json(R"({"error":{"code":400,"message":"EMAIL_NOT_FOUND"}})", 400));
    AuthService& auth = AuthService::shared();
    const AuthResult result = f.await([&](auto done) { auth.signIn(QStringLiteral("nobody@example.com"), QStringLiteral("secret1"), done); });
    QVERIFY(!result.user);
    QCOMPARE(result.error->message, QStringLiteral("There is no account with this email address."));
    QVERIFY(!auth.currentUser);
    // A failed sign-in writes no record, and the completion still receives the error.
    QVERIFY(!f.environment.preferences().contains(savedKey));
    QVERIFY(listeners().isEmpty());
}

void AuthServiceTest::signUpNamesTheUser_data()
{
    QTest::addColumn<std::optional<QString>>("given");
    QTest::addColumn<QString>("email");
    QTest::addColumn<std::optional<QString>>("displayName");
    QTest::addColumn<int>("profileUpdates");
    QTest::newRow("no name: the part before the @")
        << std::optional<QString>() << QStringLiteral("grace.hopper@example.com") << std::optional<QString>(QStringLiteral("grace.hopper")) << 0;
    // A given name is sent in exactly one accounts:update request.
    QTest::newRow("a given name is committed to the profile")
        << std::optional<QString>(QStringLiteral("Grace")) << QStringLiteral("grace@example.com") << std::optional<QString>(QStringLiteral("Grace")) << 1;
}

void AuthServiceTest::signUpNamesTheUser()
{
    QFETCH(std::optional<QString>, given);
    QFETCH(QString, email);
    QFETCH(std::optional<QString>, displayName);
    QFETCH(int, profileUpdates);
    ServicesFixture f;
    // The sign-up reply carries no display name, so any name on the result comes from the service
    // itself.
    f.identity.route("POST", "/v1/accounts:signUp", PeerReply::json(ServicesFixture::signedIn(QStringLiteral("new-1"), email, std::nullopt)));
    f.identity.route("POST", "/v1/accounts:update", PeerReply::json(R"({"localId":"new-1"})"));
    AuthService& auth = AuthService::shared();
    const AuthResult result = f.await([&](auto done) { auth.signUp(email, QStringLiteral("secret1"), given, done); });
    QCOMPARE(result.user->displayName, displayName);
    // For the row that expects 0 updates this holds at once, so the 20 ms wait and the second
    // count below are what would catch a late or repeated update.
    QVERIFY(f.settle([&] { return int(f.identity.requests("POST", "/v1/accounts:update").size()) == profileUpdates; }));
    QTest::qWait(20);
    QCOMPARE(int(f.identity.requests("POST", "/v1/accounts:update").size()), profileUpdates);
}

void AuthServiceTest::signOutUndoesTheSignIn()
{
    ServicesFixture f;
    f.identity.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(ServicesFixture::signedIn()));
    AuthService& auth = AuthService::shared();
    QVERIFY(!f.await([&](auto done) { auth.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), done); }).error);
    QVERIFY(f.settle([&] { return CreditsService::shared().credits() == 50.0; }));
    // Seeds the OpenAI caches as a signed-in session would leave them, so sign-out can be seen to
    // clear them.
    OpenAIService::shared().cachedToken = QStringLiteral("id-uid-1");
    OpenAIService::shared().tokenTimestamp = f.environment.clock().now();
    OpenAIService::shared().cachedGroqKey = QStringLiteral("gsk_kept");
    auth.signOut();
    QVERIFY(!auth.currentUser);
    QVERIFY(!f.environment.preferences().contains(savedKey));
    QVERIFY(listeners().isEmpty());
    // The hosted client's session is gone as well as the service's own user.
    QVERIFY(!FirebaseAuth::shared().currentUser());
    // Sign-out drops the cached token and its timestamp but keeps the Groq key, as the next check
    // shows.
    QVERIFY(!OpenAIService::shared().cachedToken && !OpenAIService::shared().tokenTimestamp);
    QCOMPARE(OpenAIService::shared().cachedGroqKey, std::optional<QString>(QStringLiteral("gsk_kept")));
    // The last balance stays readable.
    QCOMPARE(CreditsService::shared().credits(), 50.0);
    // The dictionary's words are emptied on sign-out, while the credit balance above is left
    // alone.
    QVERIFY(VoiceDictionaryManager::shared().words.isEmpty());
}

void AuthServiceTest::failingHostedSignOutStillSignsOut()
{
    ServicesFixture f;
    f.identity.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(ServicesFixture::signedIn()));
    AuthService& auth = AuthService::shared();
    QVERIFY(!f.await([&](auto done) { auth.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), done); }).error);
    // Something else took the session file's place: the hosted client cannot remove it.
    const QString sessionFile = f.environment.environment().paths->dataDir() + QStringLiteral("/firebase-session.json");
    QVERIFY(QFile::remove(sessionFile));
    // mkpath turns the session path into a non-empty directory, so the hosted client cannot remove
    // it on sign-out.
    QVERIFY(QDir().mkpath(sessionFile + QStringLiteral("/in-the-way")));
    auth.signOut();
    // The hosted error is logged with its domain, and the local sign-out below still goes through
    // in full.
    QVERIFY(f.logs.lines().join(QLatin1Char('\n')).contains(QStringLiteral("Error signing out: Error Domain=FirebaseAuth")));
    QVERIFY(!auth.currentUser);
    QVERIFY(!f.environment.preferences().contains(savedKey));
    QVERIFY(listeners().isEmpty());
}

void AuthServiceTest::googleSignInCompletesThroughTheLoopback()
{
    ServicesFixture f;
    // The Google token endpoint and the hosted credential exchange are both scripted on the
    // identity peer.
    f.identity.route("POST", "/token", PeerReply::json(R"({"id_token":"google-id","access_token":"google-access","expires_in":3599})"));
    f.identity.route("POST", "/v1/accounts:signInWithIdp", PeerReply::json(ServicesFixture::signedIn(QStringLiteral("g-1"), QStringLiteral("g@example.com"), QStringLiteral("Gee"))));
    AuthService& auth = AuthService::shared();
    std::optional<AuthResult> result;
    // Passes no window; the completion only records the result, because it fires after the
    // loopback redirect arrives.
    auth.signInWithGoogle(nullptr, [&](const AuthResult& r) { result = r; });
    // Exactly one address was handed to the workspace to open, which is the authorisation address.
    QCOMPARE(f.environment.platform().workspace->openedURLs.size(), 1);
    const QUrl opened = f.environment.platform().workspace->openedURLs.first();

    // The authorisation address: Google's endpoint and the query in its fixed order, state last.
    QCOMPARE(opened.toString(QUrl::RemoveQuery), QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    const QUrlQuery query(opened);
    QStringList names;
    for (const auto& item : query.queryItems())
        names << item.first;
    QCOMPARE(names, (QStringList{QStringLiteral("client_id"), QStringLiteral("redirect_uri"), QStringLiteral("response_type"),
                                 QStringLiteral("scope"), QStringLiteral("code_challenge"), QStringLiteral("code_challenge_method"),
                                 QStringLiteral("prompt"), QStringLiteral("state")}));
    // The scope must be encoded with %20 rather than +, and the surrounding & marks show it is
    // neither the first nor the last item.
    QVERIFY(opened.toString(QUrl::FullyEncoded).contains(QLatin1String("&scope=openid%20email%20profile&")));
    const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    // The callback is a loopback HTTP address on whatever port the app's listener got, with the
    // fixed path /oauth2callback.
    QVERIFY(redirect.startsWith(QLatin1String("http://127.0.0.1:")) && redirect.endsWith(QLatin1String("/oauth2callback")));
    // The verifier stays on the service while it waits for the redirect, and the challenge sent to
    // Google must be derived from it.
    const QString verifier = *auth.currentCodeVerifier;
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge")), AuthService::generateCodeChallenge(verifier));

    Browser browser;
    // The code arrives percent-encoded, %2F standing for the slash.
    browser.redirect(opened, QStringLiteral("code=4%2F0AbCdE&scope=email"));
    QVERIFY(f.settle([&] { return result.has_value(); }));
    QVERIFY(!result->error);
    QCOMPARE(*result->user, (AppUser{QStringLiteral("g-1"), QStringLiteral("g@example.com"), QStringLiteral("Gee")}));
    QCOMPARE(auth.currentUser, result->user);
    // The verifier is cleared once it has been used, so it cannot serve a second exchange.
    QVERIFY(!auth.currentCodeVerifier);

    const PeerRequest exchange = f.identity.requests("POST", "/token").first();
    QCOMPARE(exchange.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // The exchange body carries the decoded code "4/0AbCdE" and the decoded redirect address as
    // they are, followed by the verifier last.
    QCOMPARE(exchange.body, (QStringLiteral("code=4/0AbCdE&client_id=") + f.environment.services().googleClientId
                             + QStringLiteral("&redirect_uri=") + redirect
                             + QStringLiteral("&grant_type=authorization_code&code_verifier=") + verifier).toUtf8());
    const QJsonObject idp = f.identity.requests("POST", "/v1/accounts:signInWithIdp").first().json().object();
    // The hosted credential exchange gets Google's ID and access tokens, with google.com as the
    // provider.
    QCOMPARE(idp.value(QStringLiteral("postBody")).toString(),
             QStringLiteral("id_token=google-id&access_token=google-access&providerId=google.com"));
    QCOMPARE(listeners(), (QStringList{QStringLiteral("credits"), QStringLiteral("dictionary g-1"), QStringLiteral("statistics g-1")}));
}

void AuthServiceTest::googleFailures_data()
{
    QTest::addColumn<QString>("redirect");
    QTest::addColumn<PeerReply>("tokenAnswer");
    QTest::addColumn<QString>("message");
    // Every row's signInWithIdp step is refused, so only the last row, whose redirect and tokens
    // are both good, reaches that refusal.
    const PeerReply tokens = PeerReply::json(R"({"id_token":"i","access_token":"a"})");
    QTest::newRow("the user declines") << QStringLiteral("error=access_denied") << tokens << QStringLiteral("Sign in was cancelled");
    QTest::newRow("a redirect without a code")
        << QStringLiteral("scope=email") << tokens << QStringLiteral("Google Sign In failed: No authorization code received");
    // A 400 with a JSON error body gives the same generic message as any other failed exchange.
    QTest::newRow("Google refuses the code, whatever the status")
        << QStringLiteral("code=abc") << PeerReply::json(R"({"error":"invalid_grant"})", 400)
        << QStringLiteral("Google Sign In failed: Failed to get tokens");
    // A 200 whose body is not JSON still fails, so the status alone does not make the exchange
    // succeed.
    QTest::newRow("a token answer that is not JSON")
        << QStringLiteral("code=abc") << PeerReply::text("<html>", 200) << QStringLiteral("Google Sign In failed: Failed to get tokens");
    // The hosted service's INVALID_IDP_RESPONSE code is turned into readable text.
    QTest::newRow("the hosted service refuses the credential")
        << QStringLiteral("code=abc") << tokens << QStringLiteral("The Google credential is malformed or has expired.");
}

void AuthServiceTest::googleFailures()
{
    QFETCH(QString, redirect);
    QFETCH(PeerReply, tokenAnswer);
    QFETCH(QString, message);
    ServicesFixture f;
    f.identity.route("POST", "/token", tokenAnswer);
    f.identity.route("POST", "/v1/accounts:signInWithIdp", PeerReply::json(R"({"error":{"code":400,"message":"INVALID_IDP_RESPONSE"}})", 400));
    AuthService& auth = AuthService::shared();
    std::optional<AuthResult> result;
    auth.signInWithGoogle(nullptr, [&](const AuthResult& r) { result = r; });
    Browser browser;
    // Each row replies to the address the app actually opened, so the state check passes and only
    // the scripted query differs.
    browser.redirect(f.environment.platform().workspace->openedURLs.first(), redirect);
    QVERIFY(f.settle([&] { return result.has_value(); }));
    QVERIFY(!result->user);
    QCOMPARE(result->error->message, message);
    QVERIFY(!auth.currentUser);
}

// The first exchange takes the verifier and sends its request, so the second one finds none. The
// second call fails straight away while the first is still waiting on the network, so results[0]
// belongs to the second call and results[1] to the first.
void AuthServiceTest::secondExchangeLacksTheVerifier()
{
    ServicesFixture f;
    f.identity.route("POST", "/token", PeerReply::json(R"({"error":"invalid_grant"})", 400));
    AuthService& auth = AuthService::shared();
    QList<AuthResult> results;
    auth.signInWithGoogle(nullptr, [&](const AuthResult& r) { results.append(r); });
    auth.exchangeCodeForTokens(QStringLiteral("first"));
    auth.exchangeCodeForTokens(QStringLiteral("second"));
    QVERIFY(f.settle([&] { return results.size() == 2; }));
    QCOMPARE(results[0].error->message, QStringLiteral("Google Sign In failed: Missing code verifier"));
    QCOMPARE(results[1].error->message, QStringLiteral("Google Sign In failed: Failed to get tokens"));
    // Only the first exchange ever reaches the token endpoint.
    QCOMPARE(f.identity.requests("POST", "/token").size(), 1);
}

void AuthServiceTest::noBrowserIsAnError()
{
    ServicesFixture f;
    // The fake workspace now refuses to open any address.
    f.environment.platform().workspace->canOpen = false;
    std::optional<AuthResult> result;
    AuthService::shared().signInWithGoogle(nullptr, [&](const AuthResult& r) { result = r; });
    // The error arrives synchronously, with no settling, and no web session is left waiting for a
    // redirect.
    QVERIFY(result);
    QCOMPARE(result->error->message, QStringLiteral("No web browser could be opened for the Google sign-in."));
    QVERIFY(!AuthService::shared().webAuthSession);
    // The open attempt is still recorded, which shows the address was tried before the refusal.
    QCOMPARE(f.environment.platform().workspace->openedURLs.size(), 1);
}

void AuthServiceTest::withoutAGoogleClientNothingOpens()
{
    // The built-in configuration has no Google client: Google would only show its own error page for an empty
    // client_id, so nothing is opened and nothing waits for a redirect.
    ServicesFixture f;
    f.environment.services().googleClientId.clear();
    std::optional<AuthResult> result;
    AuthService::shared().signInWithGoogle(nullptr, [&](const AuthResult& r) { result = r; });
    // Without a client id the completion runs at once, before anything is opened or listened for.
    QVERIFY(result);
    QVERIFY(!result->user);
    QCOMPARE(result->error->message, QStringLiteral("Google sign-in needs hosted services (googleClientId)"));
    QVERIFY(f.environment.platform().workspace->openedURLs.isEmpty());
    QVERIFY(!AuthService::shared().webAuthSession);
    // No verifier is generated either, so nothing is left waiting for a code.
    QVERIFY(!AuthService::shared().currentCodeVerifier);
}

TEVU_TEST(AuthServiceTest)
#include "AuthServiceTest.moc"
