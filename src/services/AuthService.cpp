/*
 * Signs users in with e-mail and password, creates e-mail accounts, runs Google's browser sign-in,
 * and keeps one current user for the app. Every successful path ends in takeUp, which records the
 * user, saves the record (except at start-up), has the credit ledger check the user's document and
 * starts the three listeners; forgetUser undoes this on sign-out or when the hosted client reports
 * an ended session. The Google path goes signInWithGoogle, the loopback listener's callback,
 * handleGoogleCallback, exchangeCodeForTokens, then the hosted Google sign-in, and each failure on
 * the way ends in finishGoogle with the stored completion. Asynchronous callbacks hold a QPointer
 * to the service and do nothing once it is gone.
 */
#include "AuthService.h"

#include "CreditsService.h"
#include "OpenAIError.h"
#include "OpenAIService.h"

#include "cloud/FirebaseAuth.h"
#include "cloud/GoogleOAuth.h"
#include "cloud/HttpClient.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/StoredRecords.h"
#include "voice/VoiceDictionaryManager.h"

#include <QGuiApplication>
#include <QUrlQuery>

namespace tevu {

namespace AuthError {
// The one domain of every error below; the codes 0 to 4 tell them apart.
const QString domain = QStringLiteral("AuthError");

Error googleSignInFailed(const QString& detail)
{
    return {domain, 0, QStringLiteral("Google Sign In failed: ") + detail};
}

Error noUser()
{
    return {domain, 1, QStringLiteral("No user found")};
}

Error googleSignInCancelled()
{
    return {domain, 2, QStringLiteral("Sign in was cancelled")};
}

Error googleNotConfigured()
{
    return {domain, 3, QStringLiteral("Google sign-in needs hosted services (googleClientId)")};
}

// Kept as plain text as well, so the sign-in form can show the same line at construction without
// building an Error.
const QString sessionEndedText = QStringLiteral("Your session ended. Sign in again.");

Error sessionEnded()
{
    return {domain, 4, sessionEndedText};
}
}  // namespace AuthError

const QString AuthService::webAuthenticationDomain = QStringLiteral("WebAuthenticationSession");

namespace {
// The code, in webAuthenticationDomain, of a cancelled browser step; handleGoogleCallback turns an
// error carrying it into googleSignInCancelled.
constexpr qint64 cancelledLogin = 1;
// The limit handed to the HTTP client for the one token exchange request.
constexpr Duration tokenRequestTimeout{60000};

// Only the id, e-mail and display name of the hosted user are carried over.
AppUser appUserOf(const FirebaseUser& user)
{
    return {user.uid, user.email, user.displayName};
}

// The hosted client called back without a user: its error, or "No user found" when it gave none.
AuthResult failureOf(const std::optional<Error>& error)
{
    // The user is always empty here, so a caller's completion sees only the error.
    return {std::nullopt, error ? *error : AuthError::noUser()};
}

}  // namespace

AuthService& AuthService::shared()
{
    return sharedInstance<AuthService>();
}

AuthService::AuthService()
{
    // Read once; signInWithGoogle opens nothing while it is empty.
    googleClientID = env().services.googleClientId;

    // The cloud listeners that sign-in starts look often while the app is in use, less often otherwise.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The current state is set at once, since the signal below reports only later changes.
        Firestore::shared().setAppActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
        connect(app, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
            Firestore::shared().setAppActive(state == Qt::ApplicationActive);
        });
    }

    // The hosted client's session is the sign-in; the saved record is neither read nor rewritten then.
    // Without a session (its file was unreadable, or the services now name another project) the saved
    // record alone would leave an app that looks signed in while every cloud call fails: signed out.
    if (const auto hosted = FirebaseAuth::shared().currentUser())
        currentUser = appUserOf(*hosted);
    else if (env().preferences->contains(userDefaultsKey))
        log(noSessionLine);
    // At start-up takeUp neither rewrites the saved record nor calls a completion; the document
    // check and the listeners still start.
    if (currentUser)
        takeUp(*currentUser, {}, true);
    // A session the service refuses later never comes back: keeping its user would make every cloud call
    // fail as if tevu were offline.
    connect(&FirebaseAuth::shared(), &FirebaseAuth::sessionEnded, this, &AuthService::hostedSessionEnded);
}

AuthService::~AuthService() = default;

void AuthService::loadUser()
{
    // A missing key leaves currentUser as it was.
    const auto data = env().preferences->dataValue(userDefaultsKey);
    if (!data)
        return;
    // A record that does not parse also leaves currentUser untouched.
    if (auto user = AppUser::fromSavedForm(*data))
        currentUser = *user;
}

void AuthService::saveUser(const AppUser& user)
{
    // The check passed along accepts stored data only when it parses back as an AppUser.
    storedRecords::replace(*env().preferences, userDefaultsKey, user.toSavedForm(),
                           [](const QByteArray& data) { return AppUser::fromSavedForm(data).has_value(); });
}

void AuthService::takeUp(const AppUser& user, const Completion& completion, bool atStartup)
{
    currentUser = user;
    // From here on expectsFirstAccount is false for the rest of the run; clearing the ended flag
    // removes the session line from the form.
    hasSignedIn = true;
    setSessionEnded(false);
    if (!atStartup)
        saveUser(user);
    // ensureUserDocument also starts the ledger's own balance listener for this uid.
    CreditsService::shared().ensureUserDocument(user.uid, user.email);
    VoiceDictionaryManager::shared().startListening(user.uid);
    VoiceAnalyticsService::shared().startListening(user.uid);
    // Only sign-ins started by a caller report back, and only when a completion was given.
    if (!atStartup && completion)
        completion({user, std::nullopt});
}

void AuthService::signIn(const QString& email, const QString& password, Completion completion)
{
    // The hosted client may answer after the service is gone; the guard then drops the answer.
    QPointer<AuthService> self(this);
    FirebaseAuth::shared().signIn(email, password, [self, completion](const std::optional<FirebaseUser>& user,
                                                                      const std::optional<Error>& error) {
        if (!self)
            return;
        if (!user) {
            completion(failureOf(error));
            return;
        }
        self->takeUp(appUserOf(*user), completion, false);
    });
}

void AuthService::signUp(const QString& email, const QString& password, const std::optional<QString>& displayName,
                         Completion completion)
{
    QPointer<AuthService> self(this);
    FirebaseAuth::shared().createUser(email, password, [self, displayName, completion](
                                                           const std::optional<FirebaseUser>& user,
                                                           const std::optional<Error>& error) {
        if (!self)
            return;
        if (!user) {
            completion(failureOf(error));
            return;
        }
        // The name is sent to the hosted account only when one was given; its result is ignored,
        // so a failure there still signs the user in.
        if (!error && displayName)
            FirebaseAuth::shared().updateDisplayName(*displayName, [](const std::optional<Error>&) {});
        AppUser appUser{user->uid, user->email, displayName};
        // Without a given name, the text before the first '@' of the e-mail stands in; an e-mail
        // with no '@' gives the whole e-mail, and no e-mail gives no name.
        if (!displayName)
            appUser.displayName = user->email ? std::optional<QString>(user->email->section(QLatin1Char('@'), 0, 0))
                                              : std::nullopt;
        self->takeUp(appUser, completion, false);
    });
}

QString AuthService::generateCodeVerifier()
{
    return googleOAuth::generateCodeVerifier();
}

QString AuthService::generateCodeChallenge(const QString& verifier)
{
    return googleOAuth::generateCodeChallenge(verifier);
}

bool AuthService::expectsFirstAccount() const
{
    // True only before any sign-in in this run and when the variable is exactly "0"; unset or any
    // other value gives false.
    return !hasSignedIn && qEnvironmentVariable(localAccountsVariable) == QLatin1String("0");
}

void AuthService::signInWithGoogle(QWindow* window, Completion completion)
{
    // Stored before any check, so each early failure below reaches this completion through
    // finishGoogle.
    presentingWindow = window;
    googleSignInCompletion = std::move(completion);
    // Without a client of ours Google would only show its own error page: nothing is opened.
    if (googleClientID.isEmpty()) {
        finishGoogle({std::nullopt, AuthError::googleNotConfigured()});
        return;
    }
    const QString verifier = generateCodeVerifier();
    // Kept for exchangeCodeForTokens, which clears it after its one use.
    currentCodeVerifier = verifier;
    const QString challenge = generateCodeChallenge(verifier);

    // The browser comes back to a one-shot listener on this machine's loopback address; a sign-in started
    // earlier is dropped with its listener.
    dropWebAuthSession();
    auto session = std::make_unique<LoopbackRedirect>();
    // The same state goes to the listener and into the authorization URL.
    const QString state = googleOAuth::generateState();
    QPointer<AuthService> self(this);
    QString why;
    const bool listening = session->listen(
        QString::fromLatin1(redirectPath), state, LoopbackRedirect::defaultTimeout,
        [self](const std::optional<QUrl>& callbackURL) {
            if (!self)
                return;
            // No redirect before the time-out, or Google reporting that the user declined: a cancelled sign-in.
            const bool declined = callbackURL && QUrlQuery(*callbackURL).hasQueryItem(QStringLiteral("error"))
                && !QUrlQuery(*callbackURL).hasQueryItem(QStringLiteral("code"));
            // Only "access_denied" without a code counts as cancelled; another error without a
            // code, such as "invalid_scope", goes on as a URL and fails in handleGoogleCallback as
            // "No authorization code received".
            if (!callbackURL || (declined && QUrlQuery(*callbackURL).queryItemValue(QStringLiteral("error"))
                                                 == QLatin1String("access_denied")))
                self->handleGoogleCallback(std::nullopt,
                                           Error{webAuthenticationDomain, cancelledLogin,
                                                 QStringLiteral("The sign-in was cancelled.")});
            else
                self->handleGoogleCallback(callbackURL, std::nullopt);
        },
        &why);
    // The listener could not start: code 3, with its reason in why.
    if (!listening) {
        finishGoogle({std::nullopt, Error{webAuthenticationDomain, 3,
                                          QStringLiteral("The sign-in could not wait for Google's answer (%1).").arg(why)}});
        return;
    }
    // The token request later sends this same address, so it must come from the listener that is
    // actually waiting.
    redirectURI = session->redirectURI();
    const QString authURL = googleOAuth::authorizationURL(env().services.googleAuthURL, googleClientID, redirectURI,
                                                          challenge, state);
    const QUrl url(authURL, QUrl::StrictMode);
    // Parsed strictly; an address without a scheme or host is refused before any browser is
    // opened.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        finishGoogle({std::nullopt, AuthError::googleSignInFailed(QStringLiteral("Invalid auth URL"))});
        return;
    }
    // The service owns the listener only once the checks pass; on the earlier returns the local
    // pointer destroys it.
    webAuthSession = std::move(session);
    Workspace* workspace = env().platform ? env().platform->workspace.get() : nullptr;
    // No platform, no workspace, or a browser that would not open: the listener is dropped and the
    // error has code 2.
    if (!workspace || !workspace->openURL(url)) {
        dropWebAuthSession();
        finishGoogle({std::nullopt, Error{webAuthenticationDomain, 2,
                                          QStringLiteral("No web browser could be opened for the Google sign-in.")}});
    }
}

// The session may be the one whose callback is running: it goes on a later turn.
void AuthService::dropWebAuthSession()
{
    if (webAuthSession) {
        webAuthSession->cancelSilently();
        // release() leaves webAuthSession empty at once while the object itself waits for
        // deleteLater.
        webAuthSession.release()->deleteLater();
    }
}

void AuthService::handleGoogleCallback(const std::optional<QUrl>& callbackURL, const std::optional<Error>& error)
{
    if (error) {
        // A cancelled browser step becomes AuthError code 2; any other error is passed on
        // unchanged.
        finishGoogle({std::nullopt, error->is(webAuthenticationDomain, cancelledLogin)
                                        ? AuthError::googleSignInCancelled()
                                        : *error});
        return;
    }
    const QString code =
        callbackURL ? QUrlQuery(*callbackURL).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded) : QString();
    if (code.isEmpty()) {
        finishGoogle({std::nullopt, AuthError::googleSignInFailed(QStringLiteral("No authorization code received"))});
        return;
    }
    exchangeCodeForTokens(code);
}

void AuthService::exchangeCodeForTokens(const QString& code)
{
    // Reached, for instance, by a second code arriving after the first exchange cleared the
    // verifier.
    if (!currentCodeVerifier) {
        finishGoogle({std::nullopt, AuthError::googleSignInFailed(QStringLiteral("Missing code verifier"))});
        return;
    }
    const QByteArray body = googleOAuth::tokenRequestBody(code, googleClientID, redirectURI, *currentCodeVerifier,
                                                          env().services.googleClientSecret);
    // Cleared as soon as the body holds it, so each verifier serves one exchange.
    currentCodeVerifier.reset();
    // Parented to the service, and deleted on a later turn from inside its own answer.
    auto* http = new HttpClient(this);
    QPointer<AuthService> self(this);
    http->send("POST", QUrl(env().services.googleTokenURL),
               {{"Content-Type", "application/x-www-form-urlencoded"}}, body, tokenRequestTimeout, this,
               [self, http](const HttpResponse& response) {
                   // Scheduled before the guard, so the client is released whether or not the
                   // service still exists.
                   http->deleteLater();
                   if (!self)
                       return;
                   // A request that got no HTTP answer becomes a network error built from the
                   // response.
                   if (!response.answered()) {
                       self->finishGoogle({std::nullopt, NetworkError::fromResponse(response)});
                       return;
                   }
                   // Whatever the status, only the two tokens count.
                   const auto tokens = googleOAuth::parseTokenAnswer(response.body);
                   if (!tokens) {
                       self->finishGoogle(
                           {std::nullopt, AuthError::googleSignInFailed(QStringLiteral("Failed to get tokens"))});
                       return;
                   }
                   // Google's tokens are handed to the hosted client, which makes the app's own
                   // user from them.
                   FirebaseAuth::shared().signInWithGoogle(
                       tokens->idToken, tokens->accessToken,
                       [self](const std::optional<FirebaseUser>& user, const std::optional<Error>& error) {
                           if (!self)
                               return;
                           if (error || !user)
                               self->finishGoogle(failureOf(error));
                           else
                               self->takeUp(appUserOf(*user), [self](const AuthResult& result) { self->finishGoogle(result); },
                                            false);
                       });
               });
}

void AuthService::finishGoogle(const AuthResult& result)
{
    // The completion stays in place after use: it is replaced by the next sign-in, not cleared.
    if (googleSignInCompletion)
        googleSignInCompletion(result);
}

void AuthService::signOut()
{
    // A failed hosted sign-out is only logged; the local user is forgotten regardless.
    if (const auto error = FirebaseAuth::shared().signOut())
        log(QStringLiteral("Error signing out: ") + excerpt(error->debugDescription()));
    forgetUser();
    // A deliberate sign-out clears the ended flag, so the form then shows no session line.
    setSessionEnded(false);
}

void AuthService::hostedSessionEnded()
{
    if (!currentUser)
        return;  // nobody signed in here (the onboarding's anonymous session)
    forgetUser();
    // Emits sessionEndedChanged once, through setSessionEnded, after the user is already gone.
    setSessionEnded(true);
}

Error AuthService::signInNeeded() const
{
    // With the flag set the text is the session line; otherwise the request layer's
    // not-authenticated error.
    return sessionRefused ? AuthError::sessionEnded() : OpenAIError::notAuthenticated();
}

void AuthService::setSessionEnded(bool ended)
{
    // Only a real change emits the signal.
    if (sessionRefused == ended)
        return;
    sessionRefused = ended;
    Q_EMIT sessionEndedChanged();
}

void AuthService::forgetUser()
{
    currentUser.reset();
    // The saved record goes too, so the next start-up has nothing to log about.
    env().preferences->remove(userDefaultsKey);
    CreditsService::shared().stopListening();
    VoiceDictionaryManager::shared().stopListening();
    VoiceAnalyticsService::shared().stopListening();
    // The request layer's cached ID token belongs to the user who left; the Groq key stays.
    OpenAIService::shared().clearCachedToken();
}

}  // namespace tevu
