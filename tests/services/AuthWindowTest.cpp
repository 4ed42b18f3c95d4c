/*
 * Drives the sign-in window through real mouse and key events on a desktop display. Each test
 * builds a ServicesFixture with its scripted identity service, constructs an AuthWindow, shows it
 * and waits for it to be exposed. Only then does it look up QML items by objectName. The helpers
 * find a named item, type text one key at a time and click an item's centre, so the form is
 * exercised as a user would use it. init guards every test with TEVU_REQUIRE_HARNESS.
 */
#include "ServicesFixture.h"

#include "services/AuthWindow.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QQuickItem>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// Searches the window's children for the given objectName. Callers use the result directly, so
// each name must match the QML objectName exactly.
QQuickItem* item(AuthWindow& window, const char* name)
{
    return window.window()->findChild<QQuickItem*>(QString::fromLatin1(name));
}

void type(AuthWindow& window, const QString& text)
{
    // Sends one key click per character, converted to Latin-1, to the window. The target field
    // must already hold focus, which is why the tests click a field before typing.
    for (const QChar character : text)
        QTest::keyClick(window.window(), character.toLatin1());
}

void click(AuthWindow& window, QQuickItem* target)
{
    // Maps the item's local centre to scene coordinates. For example, a 200×40 item placed at
    // scene (20,100) is clicked at (120,120), wherever the layout puts it.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}
}  // namespace

// The sign-in window on a real X server: the form as the user sees and types into it.
class AuthWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test slot.
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void windowShowsTheForm();
    void typingAndReturnSubmit();
    void successHidesTheWindow();
};

void AuthWindowTest::windowShowsTheForm()
{
    ServicesFixture f;
    AuthWindow window;
    QVERIFY(window.window());
    window.show();
    // Sizes and item properties are read only after the window is exposed, waiting up to 10 s.
    QVERIFY(QTest::qWaitForWindowExposed(window.window(), 10000));
    QCOMPARE(window.window()->size(), QSize(AuthWindow::width, AuthWindow::height));
    QCOMPARE(item(window, "heading")->property("text").toString(), QStringLiteral("Sign in"));
    QCOMPARE(item(window, "emailField")->property("placeholderText").toString(), QStringLiteral("Email address"));
    QCOMPARE(item(window, "passwordField")->property("echoMode").toInt(), 2);  // TextInput.Password
    QCOMPARE(item(window, "signInButtonLabel")->property("text").toString(), QStringLiteral("Sign In"));
    QVERIFY(!item(window, "errorLabel")->isVisible());

    // The toggle switches the form to sign-up mode, and both the button label and the toggle text
    // change with it.
    click(window, item(window, "toggleLabel"));
    QCOMPARE(item(window, "signInButtonLabel")->property("text").toString(), QStringLiteral("Sign Up"));
    QCOMPARE(item(window, "toggleLabel")->property("text").toString(), QStringLiteral("Already have an account? Sign in"));
}

void AuthWindowTest::typingAndReturnSubmit()
{
    ServicesFixture f;
    // The identity endpoint is scripted to reject the password with HTTP 400 INVALID_PASSWORD, so
    // the message the form turns it into can be checked.
    f.identity.route("POST", "/v1/accounts:signInWithPassword",
                     PeerReply::json(R"({"error":{"code":400,"message":"INVALID_PASSWORD"}})", 400));
    AuthWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window(), 10000));
    // Key clicks reach the focused item only once the window is active.
    QTRY_VERIFY_WITH_TIMEOUT(window.window()->isActive(), 10000);

    click(window, item(window, "emailField"));
    type(window, QStringLiteral("ada@example.com"));
    // Return with no password is refused locally, and the error label asks for the password.
    QTest::keyClick(window.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(item(window, "errorLabel")->isVisible(), 5000);
    QCOMPARE(item(window, "errorLabel")->property("text").toString(), QStringLiteral("Please enter your password"));

    click(window, item(window, "passwordField"));
    type(window, QStringLiteral("wrong-password"));
    // Typed characters reach the view model's password.
    QCOMPARE(window.viewModel().password(), QStringLiteral("wrong-password"));
    click(window, item(window, "signInButton"));
    // Polls until the server's rejection appears as readable text. The button label is then
    // checked to still read Sign In.
    QVERIFY(f.settle([&] { return item(window, "errorLabel")->property("text").toString() == QLatin1String("The password is incorrect."); }, 10000));
    QVERIFY(item(window, "errorLabel")->isVisible());
    QCOMPARE(item(window, "signInButtonLabel")->property("text").toString(), QStringLiteral("Sign In"));
}

void AuthWindowTest::successHidesTheWindow()
{
    ServicesFixture f;
    f.identity.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(ServicesFixture::signedIn()));
    AuthWindow window;
    // Starts as true, so only a hidden state actually observed inside the callback lets the test
    // pass.
    bool visibleAtSuccess = true;
    bool succeeded = false;
    // Records visibility at the moment of success, so the window must already be hidden before
    // onAuthSuccess runs.
    window.onAuthSuccess = [&] {
        visibleAtSuccess = window.isVisible();
        succeeded = true;
    };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(window.window(), 10000));
    // Fills the form through the view model rather than the keyboard. The next check shows that
    // the binding carries the value into the QML field.
    window.viewModel().setEmail(QStringLiteral("ada@example.com"));
    window.viewModel().setPassword(QStringLiteral("secret1"));
    QCOMPARE(item(window, "emailField")->property("text").toString(), QStringLiteral("ada@example.com"));
    click(window, item(window, "signInButton"));
    QVERIFY(f.settle([&] { return succeeded; }, 10000));
    QVERIFY(!visibleAtSuccess);
    QVERIFY(!window.isVisible());
}

TEVU_TEST(AuthWindowTest)
#include "AuthWindowTest.moc"
