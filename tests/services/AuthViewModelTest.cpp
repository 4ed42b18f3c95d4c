/*
 * Exercises AuthViewModel, the state behind the sign-in window, by calling its setters and click
 * handlers and then reading back its error, button and label getters. It works over
 * AuthService::shared(), with the fixture's scripted identity service. Submissions finish
 * asynchronously, so tests settle before checking the outcome, while what changes on the click
 * itself is checked at once.
 */
#include "ServicesFixture.h"

#include "platform/fake/FakeWorkspace.h"
#include "services/AuthViewModel.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

// The sign-in window's logic: validation, the mode switch, the button while waiting and the result.
class AuthViewModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void validation_data();
    void validation();
    void switchingModeHidesTheErrorAndKeepsTheHeading();
    void failedSignUpRestoresTheButtonAndKeepsTheFields();
    void successHidesTheWindowBeforeCallingBack();
    void googleCancelShowsItsMessage();
    void withoutAGoogleClientTheButtonSaysWhyAndOpensNothing();
    void opensOnTheSignUpFormForTheFirstLocalAccount_data();
    void opensOnTheSignUpFormForTheFirstLocalAccount();
    void passwordLengthCountsWhatTheUserSees_data();
    void passwordLengthCountsWhatTheUserSees();
};

void AuthViewModelTest::validation_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");  // empty: submitted
    // Spaces and a line break alone count as no e-mail, so the e-mail is trimmed before it is
    // checked.
    QTest::newRow("an e-mail of spaces") << QStringLiteral("   \n") << QStringLiteral("secret1") << QStringLiteral("Please enter your email");
    QTest::newRow("no password") << QStringLiteral("ada@example.com") << QString() << QStringLiteral("Please enter your password");
    // Six characters is the minimum; five is refused and six is submitted.
    QTest::newRow("five characters") << QStringLiteral("ada@example.com") << QStringLiteral("12345")
                                     << QStringLiteral("Password must be at least 6 characters");
    QTest::newRow("six characters") << QStringLiteral("ada@example.com") << QStringLiteral("123456") << QString();
    // The trimmed address, not the typed one, is what reaches the identity service, as the request
    // check below shows.
    QTest::newRow("spaces and a line break around the e-mail") << QStringLiteral(" ada@example.com\n") << QStringLiteral("123456") << QString();
    // The e-mail is checked before the password, so only its message shows when both are empty.
    QTest::newRow("the first failure wins") << QString() << QString() << QStringLiteral("Please enter your email");
}

void AuthViewModelTest::validation()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, error);
    ServicesFixture f;
    // Submitted rows are refused by the scripted service; the test only looks at the request that
    // went out.
    f.identity.route("POST", "/v1/accounts:signInWithPassword",
                     PeerReply::json(R"({"error":{"code":400,"message":"INVALID_PASSWORD"}})", 400));
    AuthViewModel model;
    model.setEmail(email);
    model.setPassword(password);
    model.signInClicked();
    if (!error.isEmpty()) {
        QVERIFY(model.errorVisible());
        QCOMPARE(model.errorText(), error);
        QVERIFY(model.signInButtonEnabled());
        // A failed validation sends nothing and leaves the button usable.
        QCOMPARE(f.identity.requests().size(), 0);
        return;
    }
    QVERIFY(!model.errorVisible());
    // The button is disabled and relabelled as soon as the click is handled, before any reply
    // arrives.
    QVERIFY(!model.signInButtonEnabled());
    QCOMPARE(model.signInButtonLabel(), QStringLiteral("Signing in..."));
    QVERIFY(f.settle([&] { return f.identity.requests().size() == 1; }));
    QCOMPARE(f.identity.requests().first().json().object().value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.com"));
    // The password is sent exactly as typed, without trimming.
    QCOMPARE(f.identity.requests().first().json().object().value(QStringLiteral("password")).toString(), password);
}

void AuthViewModelTest::switchingModeHidesTheErrorAndKeepsTheHeading()
{
    ServicesFixture f;
    AuthViewModel model;
    QCOMPARE(model.signInButtonLabel(), QStringLiteral("Sign In"));
    QCOMPARE(model.toggleLabel(), QStringLiteral("Don't have an account? Sign up"));
    // With empty fields the click only produces a validation error, which gives the mode switch
    // something to hide.
    model.signInClicked();
    QVERIFY(model.errorVisible());
    model.toggleAuthMode();
    QVERIFY(!model.errorVisible());
    QVERIFY(model.isSignUp());
    QCOMPARE(model.signInButtonLabel(), QStringLiteral("Sign Up"));
    QCOMPARE(model.toggleLabel(), QStringLiteral("Already have an account? Sign in"));
    // The heading stays "Sign in" in both modes; only the button and toggle labels follow the
    // mode.
    QCOMPARE(model.heading(), QStringLiteral("Sign in"));
    model.toggleAuthMode();
    QCOMPARE(model.signInButtonLabel(), QStringLiteral("Sign In"));
}

void AuthViewModelTest::failedSignUpRestoresTheButtonAndKeepsTheFields()
{
    ServicesFixture f;
    f.identity.route("POST", "/v1/accounts:signUp", PeerReply::json(R"({"error":{"code":400,"message":"EMAIL_EXISTS"}})", 400));
    AuthViewModel model;
    model.toggleAuthMode();
    model.setEmail(QStringLiteral("ada@example.com"));
    model.setPassword(QStringLiteral("secret1"));
    model.signInClicked();
    QCOMPARE(model.signInButtonLabel(), QStringLiteral("Signing up..."));
    QVERIFY(f.settle([&] { return model.errorVisible(); }));
    // The hosted EMAIL_EXISTS code is shown as readable text.
    QCOMPARE(model.errorText(), QStringLiteral("The email address is already in use by another account."));
    QCOMPARE(model.signInButtonLabel(), QStringLiteral("Sign Up"));
    QVERIFY(model.signInButtonEnabled());
    // The typed e-mail and password survive the failure, so the user can retry without typing them
    // again.
    QCOMPARE(model.email(), QStringLiteral("ada@example.com"));
    QCOMPARE(model.password(), QStringLiteral("secret1"));
}

void AuthViewModelTest::successHidesTheWindowBeforeCallingBack()
{
    ServicesFixture f;
    f.identity.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(ServicesFixture::signedIn()));
    AuthViewModel model;
    QStringList steps;
    model.hideWindow = [&] { steps << QStringLiteral("hidden"); };
    model.onAuthSuccess = [&] { steps << QStringLiteral("success"); };
    model.setEmail(QStringLiteral("ada@example.com"));
    model.setPassword(QStringLiteral("secret1"));
    model.signInClicked();
    QVERIFY(f.settle([&] { return steps.size() == 2; }));
    // The window must be hidden before onAuthSuccess runs, and each callback runs once.
    QCOMPARE(steps, (QStringList{QStringLiteral("hidden"), QStringLiteral("success")}));
}

void AuthViewModelTest::googleCancelShowsItsMessage()
{
    ServicesFixture f;
    AuthViewModel model;
    model.setEmail(QStringLiteral("ada@example.com"));
    // With no password, validation fails and an error is shown, which the Google click must then
    // clear.
    model.signInClicked();  // an error is showing
    model.googleSignInClicked();
    QVERIFY(!model.errorVisible());
    QVERIFY(model.signInButtonEnabled());  // the Google sign-in does not wait on the main button
    QCOMPARE(model.signInButtonLabel(), QStringLiteral("Sign In"));
    // Simulates the web session ending in cancellation, using the service's web-authentication
    // error domain and code 1.
    AuthService::shared().handleGoogleCallback(
        std::nullopt, Error{AuthService::webAuthenticationDomain, 1, QStringLiteral("The sign-in was cancelled.")});
    // The view model shows the result on a later event-loop turn, not inside the callback.
    QVERIFY(!model.errorVisible());  // the result is shown on a later turn
    QVERIFY(f.settle([&] { return model.errorVisible(); }));
    // The cancellation is shown with the view model's own wording, not the callback's text.
    QCOMPARE(model.errorText(), QStringLiteral("Sign in was cancelled"));
    QVERIFY(model.signInButtonEnabled());
}

void AuthViewModelTest::withoutAGoogleClientTheButtonSaysWhyAndOpensNothing()
{
    ServicesFixture f;
    {
        // The fixture's default configuration includes a Google client.
        AuthViewModel configured;
        QVERIFY(configured.googleSignInAvailable());
    }
    // The service takes the client it finds when it is made.
    resetSharedInstances();
    f.environment.services().googleClientId.clear();
    AuthViewModel model;
    QVERIFY(!model.googleSignInAvailable());
    model.googleSignInClicked();
    // The refusal is shown asynchronously, so the test settles for it.
    QVERIFY(f.settle([&] { return model.errorVisible(); }));
    QCOMPARE(model.errorText(), QStringLiteral("Google sign-in needs hosted services (googleClientId)"));
    QVERIFY(f.environment.platform().workspace->openedURLs.isEmpty());
    QVERIFY(model.signInButtonEnabled());
}

void AuthViewModelTest::opensOnTheSignUpFormForTheFirstLocalAccount_data()
{
    // TEVU_LOCAL_ACCOUNTS: how many accounts scripts/local-services found when it started tevu (unset with
    // hosted services).
    QTest::addColumn<QByteArray>("localAccounts");
    QTest::addColumn<bool>("signedUpEarlier");  // in this run, then signed out
    QTest::addColumn<bool>("signUp");
    // "0" opens on sign-up, while a positive count, an empty value or no variable at all opens on
    // sign-in.
    QTest::newRow("local accounts, none yet") << QByteArray("0") << false << true;
    QTest::newRow("local accounts, some") << QByteArray("2") << false << false;
    QTest::newRow("local accounts, not counted") << QByteArray("") << false << false;
    QTest::newRow("hosted services") << QByteArray() << false << false;
    // Even with a count of 0, an account already made and signed out in this run makes the window
    // open on sign-in.
    QTest::newRow("the first local account was made in this run") << QByteArray("0") << true << false;
}

void AuthViewModelTest::opensOnTheSignUpFormForTheFirstLocalAccount()
{
    QFETCH(QByteArray, localAccounts);
    QFETCH(bool, signedUpEarlier);
    QFETCH(bool, signUp);
    // The variable is set before the fixture and the model are built, so the service sees it when
    // it is made.
    const EnvironmentVariable variable(AuthService::localAccountsVariable, localAccounts);
    ServicesFixture f;
    if (signedUpEarlier) {
        f.identity.route("POST", "/v1/accounts:signUp", PeerReply::json(ServicesFixture::signedIn()));
        const AuthResult result = f.await([](auto done) {
            AuthService::shared().signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret1"), std::nullopt, done);
        });
        QVERIFY(result.user);
        AuthService::shared().signOut();
    }

    AuthViewModel model;
    QCOMPARE(model.isSignUp(), signUp);
    QCOMPARE(model.signInButtonLabel(), signUp ? QStringLiteral("Sign Up") : QStringLiteral("Sign In"));
    QCOMPARE(model.toggleLabel(), signUp ? QStringLiteral("Already have an account? Sign in")
                                         : QStringLiteral("Don't have an account? Sign up"));
    QCOMPARE(model.heading(), QStringLiteral("Sign in"));
    if (!signUp)
        return;
    // The first submission creates the account.
    f.identity.route("POST", "/v1/accounts:signUp", PeerReply::json(ServicesFixture::signedIn()));
    // Non-ASCII input goes through validation and reaches the service unchanged, as the request
    // check shows.
    model.setEmail(QStringLiteral("zoë@example.com"));
    model.setPassword(QStringLiteral("café-🎉1"));
    model.signInClicked();
    QCOMPARE(model.signInButtonLabel(), QStringLiteral("Signing up..."));
    QVERIFY(f.settle([&] { return f.identity.requests("POST", "/v1/accounts:signUp").size() == 1; }));
    QCOMPARE(f.identity.requests("POST", "/v1/accounts:signUp").first().json().object().value(QStringLiteral("email")).toString(),
             QStringLiteral("zoë@example.com"));
}

void AuthViewModelTest::passwordLengthCountsWhatTheUserSees_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("length");
    QTest::newRow("plain letters") << QStringLiteral("abcdef") << 6;
    // Each emoji here takes two UTF-16 units, so ten units count as 5.
    QTest::newRow("emoji outside the basic plane") << QStringLiteral("😀😀😀😀😀") << 5;
    // Family emoji joined by zero-width joiners count as one, so "a", the family and "b" give 3.
    QTest::newRow("a family emoji is one character") << QStringLiteral("a👨‍👩‍👧b") << 3;
    // A letter followed by a combining accent counts once, so six code points give 3.
    QTest::newRow("an accent written as two code points") << QStringLiteral("e\u0301e\u0301e\u0301") << 3;
}

void AuthViewModelTest::passwordLengthCountsWhatTheUserSees()
{
    QFETCH(QString, password);
    QFETCH(int, length);
    QCOMPARE(AuthViewModel::perceivedLength(password), length);
}

TEVU_TEST(AuthViewModelTest)
#include "AuthViewModelTest.moc"
