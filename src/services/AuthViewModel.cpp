/*
 * Holds the sign-in form's fields, error line and button state for the view, and sends submissions
 * to the shared AuthService. signInClicked checks the e-mail, the password and its length,
 * disables the button and calls signUp or signIn; googleSignInClicked starts the Google flow with
 * the window AuthWindow set. Every result goes through handleAuthResult, which on failure
 * re-enables the button and shows the error, and on success hides the window and calls
 * onAuthSuccess one turn later.
 */
#include "AuthViewModel.h"
#include "services/TextWords.h"

#include "core/Environment.h"


namespace tevu {

// buttonLabel is built from signUpMode, which is declared, and so initialised, before it.
AuthViewModel::AuthViewModel(QObject* parent)
    : QObject(parent), signUpMode(AuthService::shared().expectsFirstAccount()), buttonLabel(idleButtonLabel())
{
    // Sent here because the sign-in service ended the session: the error line says so until the next try.
    if (AuthService::shared().hasSessionEnded()) {
        // No changed() is sent, since nothing is bound to the model yet.
        error = AuthError::sessionEndedText;
        errorShown = true;
    }
}

bool AuthViewModel::googleSignInAvailable() const
{
    return !env().services.googleClientId.isEmpty();
}

void AuthViewModel::setEmail(const QString& text)
{
    // Unchanged text emits nothing, so a binding writing back the same value does not loop.
    if (emailText == text)
        return;
    emailText = text;
    Q_EMIT changed();
}

void AuthViewModel::setPassword(const QString& text)
{
    if (passwordText == text)
        return;
    passwordText = text;
    Q_EMIT changed();
}

QString AuthViewModel::toggleLabel() const
{
    return signUpMode ? QStringLiteral("Already have an account? Sign in") : QStringLiteral("Don't have an account? Sign up");
}

QString AuthViewModel::idleButtonLabel() const
{
    return signUpMode ? QStringLiteral("Sign Up") : QStringLiteral("Sign In");
}

int AuthViewModel::perceivedLength(const QString& text)
{
    return textWords::characterCount(text);
}

void AuthViewModel::showError(const QString& text)
{
    error = text;
    errorShown = true;
    Q_EMIT changed();
}

void AuthViewModel::hideError()
{
    errorShown = false;
    Q_EMIT changed();
}

void AuthViewModel::toggleAuthMode()
{
    signUpMode = !signUpMode;
    errorShown = false;
    buttonLabel = idleButtonLabel();
    Q_EMIT changed();
}

void AuthViewModel::signInClicked()
{
    if (!buttonEnabled)
        return;  // a submission is under way
    // Only the e-mail is trimmed; the password is sent exactly as typed.
    const QString trimmedEmail = emailText.trimmed();
    if (trimmedEmail.isEmpty()) {
        showError(QStringLiteral("Please enter your email"));
        return;
    }
    if (passwordText.isEmpty()) {
        showError(QStringLiteral("Please enter your password"));
        return;
    }
    // Counted in user-perceived characters, where the QString length would count some emoji as
    // two.
    if (perceivedLength(passwordText) < 6) {
        showError(QStringLiteral("Password must be at least 6 characters"));
        return;
    }
    errorShown = false;
    // The button stays disabled until handleAuthResult reports a failure; a success leaves it
    // disabled as the window hides.
    buttonEnabled = false;
    buttonLabel = signUpMode ? QStringLiteral("Signing up...") : QStringLiteral("Signing in...");
    Q_EMIT changed();

    QPointer<AuthViewModel> self(this);
    auto completion = [self](const AuthResult& result) {
        if (self)
            self->handleAuthResult(result);
    };
    if (signUpMode)
        AuthService::shared().signUp(trimmedEmail, passwordText, std::nullopt, completion);
    else
        AuthService::shared().signIn(trimmedEmail, passwordText, completion);
}

void AuthViewModel::googleSignInClicked()
{
    // Clears a shown error; the button's state is left as it is.
    hideError();
    QPointer<AuthViewModel> self(this);
    AuthService::shared().signInWithGoogle(window, [self](const AuthResult& result) {
        if (self)
            self->handleAuthResult(result);
    });
}

void AuthViewModel::handleAuthResult(const AuthResult& result)
{
    // Both outcomes run on a later turn, with this as the scheduler's context object.
    env().scheduler->after(Duration(0), this, [this, result] {
        if (!result.user) {
            buttonEnabled = true;
            buttonLabel = idleButtonLabel();
            // A failure without an error shows "No user found".
            showError(result.error ? result.error->description() : AuthError::noUser().description());
            return;
        }
        if (hideWindow)
            hideWindow();
        // onAuthSuccess waits one more turn, after the window has been hidden.
        env().scheduler->after(Duration(0), this, [this] {
            if (onAuthSuccess)
                onAuthSuccess();
        });
    });
}

}  // namespace tevu
