#pragma once

#include "AuthService.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace tevu {

// The sign-in window's state and actions: the form's validation, the sign-in/sign-up switch, the Google
// button and what a sign-in's result does to the window. The view (AuthWindow.qml) only shows it.
class AuthViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString subheading READ subheading CONSTANT)
    Q_PROPERTY(QString googleButtonCaption READ googleButtonCaption CONSTANT)
    // Without a Google client configured the button looks disabled; a click says why and opens nothing.
    Q_PROPERTY(bool googleSignInAvailable READ googleSignInAvailable CONSTANT)
    Q_PROPERTY(QString dividerCaption READ dividerCaption CONSTANT)
    Q_PROPERTY(QString emailPlaceholder READ emailPlaceholder CONSTANT)
    Q_PROPERTY(QString passwordPlaceholder READ passwordPlaceholder CONSTANT)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool isSignUp READ isSignUp NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool errorVisible READ errorVisible NOTIFY changed)
    Q_PROPERTY(QString signInButtonLabel READ signInButtonLabel NOTIFY changed)
    Q_PROPERTY(bool signInButtonEnabled READ signInButtonEnabled NOTIFY changed)
    Q_PROPERTY(QString toggleLabel READ toggleLabel NOTIFY changed)

public:
    // Opens on the sign-up form when tevu runs on local accounts that have none yet, and with the line that
    // the session ended when the sign-in service ended it.
    explicit AuthViewModel(QObject* parent = nullptr);

    QString heading() const { return QStringLiteral("Sign in"); }
    QString subheading() const { return QStringLiteral("Sign in with your tevu account"); }
    QString googleButtonCaption() const { return QStringLiteral("Sign in with Google"); }
    bool googleSignInAvailable() const;
    QString dividerCaption() const { return QStringLiteral("Or continue with email address"); }
    QString emailPlaceholder() const { return QStringLiteral("Email address"); }
    QString passwordPlaceholder() const { return QStringLiteral("Password"); }

    QString email() const { return emailText; }
    void setEmail(const QString& text);
    QString password() const { return passwordText; }
    void setPassword(const QString& text);
    bool isSignUp() const { return signUpMode; }
    QString errorText() const { return error; }
    bool errorVisible() const { return errorShown; }
    QString signInButtonLabel() const { return buttonLabel; }
    bool signInButtonEnabled() const { return buttonEnabled; }
    QString toggleLabel() const;

    Q_INVOKABLE void signInClicked();
    Q_INVOKABLE void googleSignInClicked();
    Q_INVOKABLE void toggleAuthMode();

    // Any sign-in's result; it is handled on a later turn of the main loop.
    void handleAuthResult(const AuthResult& result);

    // Set by the window: hides it (success) and gives the Google sign-in its presenting window.
    std::function<void()> hideWindow;
    QPointer<QWindow> window;
    // Set by the owner: called on a later turn after a successful sign-in hid the window.
    std::function<void()> onAuthSuccess;

    // The number of user-perceived characters (a password of six emoji is six characters).
    static int perceivedLength(const QString& text);

Q_SIGNALS:
    void changed();

private:
    void showError(const QString& text);
    void hideError();
    QString idleButtonLabel() const;

    QString emailText;
    QString passwordText;
    bool signUpMode = false;
    QString error;
    bool errorShown = false;
    QString buttonLabel;
    bool buttonEnabled = true;
};

}  // namespace tevu
