#pragma once

#include "AppUser.h"

#include "core/Error.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

class LoopbackRedirect;

// The sign-in service's own errors.
namespace AuthError {
extern const QString domain;  // "AuthError"
Error googleSignInFailed(const QString& detail);  // "Google Sign In failed: " + detail
Error noUser();                                   // "No user found"
Error googleSignInCancelled();                    // "Sign in was cancelled"
Error googleNotConfigured();                      // no Google client: nothing can be opened
extern const QString sessionEndedText;            // "Your session ended. Sign in again."
Error sessionEnded();                             // the sign-in service refused the saved session
}  // namespace AuthError

// The outcome of a sign-in: the user, or the error.
struct AuthResult {
    std::optional<AppUser> user;
    std::optional<Error> error;
};

// Holds the signed-in user of the whole app, keeps a copy in the preferences, signs users in (e-mail and
// password, or Google) and out, and creates e-mail accounts. Every sign-in, and a start-up that finds a
// user, has the credit ledger make sure the user's document exists and starts the credit, dictionary and
// statistics listeners; sign-out stops them. Main thread only.
class AuthService : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(const AuthResult&)>;

    static AuthService& shared();
    AuthService();
    ~AuthService() override;

    const QString userDefaultsKey = QStringLiteral("tevu_current_user");
    static inline const QString noSessionLine =
        QStringLiteral("⚠️ A user is saved but the hosted service has no session for them: signed out until the next sign-in");
    std::optional<AppUser> currentUser;
    Completion googleSignInCompletion;
    // The loopback listener waiting for the browser's redirect of the Google sign-in started last.
    std::unique_ptr<LoopbackRedirect> webAuthSession;
    QPointer<QWindow> presentingWindow;
    std::optional<QString> currentCodeVerifier;
    QString googleClientID;

    void signIn(const QString& email, const QString& password, Completion completion);
    void signUp(const QString& email, const QString& password, const std::optional<QString>& displayName,
                Completion completion);
    // Opens Google's sign-in page in the user's browser; the completion runs once per started sign-in.
    void signInWithGoogle(QWindow* window, Completion completion);
    void signOut();
    // The sign-in service refused the session (revoked, password changed elsewhere, account deleted or
    // disabled): the user was signed out as by signOut and has to sign in again. Cleared by the next
    // sign-in or sign-out.
    bool hasSessionEnded() const { return sessionRefused; }
    // Why an action that needs a signed-in user is refused: the session the service ended, or nobody signed in.
    Error signInNeeded() const;

    // Whether the sign-in window should open on its sign-up form: tevu runs on local accounts that had none
    // when it started (scripts/local-services says how many there were), and nobody has signed in since.
    bool expectsFirstAccount() const;
    static constexpr const char* localAccountsVariable = "TEVU_LOCAL_ACCOUNTS";

    // Internal steps, open to tests.
    void loadUser();
    void saveUser(const AppUser& user);
    static QString generateCodeVerifier();
    static QString generateCodeChallenge(const QString& verifier);
    // The browser's redirect (its full address) or the error that ended the wait.
    void handleGoogleCallback(const std::optional<QUrl>& callbackURL, const std::optional<Error>& error);
    void exchangeCodeForTokens(const QString& code);

    // The redirect address of the pending Google sign-in (the loopback listener's).
    QString redirectURI;

    static constexpr const char* redirectPath = "/oauth2callback";
    static const QString webAuthenticationDomain;  // the browser step's errors: 1 cancelled, 2 no browser, 3 no listener

Q_SIGNALS:
    void sessionEndedChanged();

private:
    void takeUp(const AppUser& user, const Completion& completion, bool atStartup);
    void finishGoogle(const AuthResult& result);
    void dropWebAuthSession();
    // What signing out undoes here: the user, the saved record, the listeners, the cached ID token.
    void forgetUser();
    void hostedSessionEnded();
    void setSessionEnded(bool ended);

    bool hasSignedIn = false;
    bool sessionRefused = false;
};

}  // namespace tevu
