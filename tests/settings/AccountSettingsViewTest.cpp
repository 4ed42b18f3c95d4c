/*
 * Tests the Account settings tab. Qt data rows check the static helpers userDisplay and
 * balanceText, and the view object itself is driven against the shared AuthService and
 * CreditsService inside a SettingsFixture. Sign-out always goes requestSignOut first and
 * confirmSignOut second, because a confirmation that is not showing does nothing. One test runs
 * under a HubFixture to watch the settings window close and the sign-in window take its place. The
 * ended-session test renders the real window and finds its items by objectName, and every test
 * sets singleton state only after building its fixture.
 */
#include "SettingsFixture.h"

#include "HubFixture.h"
#include "cloud/FirebaseAuth.h"
#include "platform/fake/FakeWorkspace.h"
#include "services/AuthService.h"
#include "services/AuthWindow.h"
#include "services/CreditsService.h"
#include "settings/AccountSettingsView.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

using UserDisplay = AccountSettingsView::UserDisplay;

// The Account tab: who is shown, the balance, the links, and signing out.
class AccountSettingsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and selects Qt Quick's software renderer, so the windows
    // opened here render without a hardware graphics backend.
    void init() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void userDisplay_data();
    void userDisplay();
    void balance_data();
    void balance();
    void balanceFollowsTheLedgerWhileShown();
    void cancellingSignsNothingOut();
    void confirmingSignsOutThenHandsOver();
    void signOutReturnsToTheSignInWindow();
    void anEndedSessionShowsNoBalanceAndSignsInAgain();
    void linksNeedAWebsite();
};

void AccountSettingsViewTest::userDisplay_data()
{
    QTest::addColumn<std::optional<AppUser>>("user");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("sessionEnded");  // the sign-in service ended the session
    // Every user built here has the id "u1", and only the e-mail and display name vary between
    // rows.
    const auto user = [](std::optional<QString> email, std::optional<QString> name) {
        return std::optional<AppUser>(AppUser{QStringLiteral("u1"), email, name});
    };
    QTest::newRow("name and e-mail") << user(QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"))
                                     << "Ada Lovelace" << "ada@example.com" << "A" << false;
    // With both optionals absent, the name falls back to "User", the subtitle to "Signed in", and
    // the initial is taken from the fallback name.
    QTest::newRow("neither name nor e-mail") << user(std::nullopt, std::nullopt) << "User" << "Signed in" << "U" << false;
    // The initial is upper-cased, so "é" becomes "É".
    QTest::newRow("a lower-case name: upper-case initial") << user(std::nullopt, QStringLiteral("émile"))
                                                           << "émile" << "Signed in" << "É" << false;
    // The initial must be the whole first character; this emoji is a UTF-16 surrogate pair, and
    // taking one code unit would split it.
    QTest::newRow("an emoji first stays whole") << user(std::nullopt, QStringLiteral("🌻 Sunny")) << "🌻 Sunny"
                                                << "Signed in" << "🌻" << false;
    QTest::newRow("CJK name") << user(QStringLiteral("li@example.cn"), QStringLiteral("李娜")) << "李娜"
                              << "li@example.cn" << "李" << false;
    // An empty but present name gets no fallback, unlike an absent one, so both the name and the
    // initial stay empty.
    QTest::newRow("an empty name stays empty") << user(std::nullopt, QString()) << "" << "Signed in" << "" << false;
    // With no user, only the sessionEnded flag chooses between the two subtitles.
    QTest::newRow("nobody signed in") << std::optional<AppUser>() << "User" << "Not signed in" << "U" << false;
    QTest::newRow("nobody signed in: the service ended the session")
        << std::optional<AppUser>() << "User" << "Your session ended. Sign in again." << "U" << true;
}

void AccountSettingsViewTest::userDisplay()
{
    QFETCH(std::optional<AppUser>, user);
    QFETCH(QString, name);
    QFETCH(QString, subtitle);
    QFETCH(QString, initial);
    QFETCH(bool, sessionEnded);
    // The extra parentheses keep the braced initializer's commas from splitting the macro
    // arguments, and the whole UserDisplay is compared at once.
    QCOMPARE(AccountSettingsView::userDisplay(user, sessionEnded), (UserDisplay{name, subtitle, initial}));
}

void AccountSettingsViewTest::balance_data()
{
    QTest::addColumn<double>("credits");
    QTest::addColumn<QString>("shown");
    // Always three decimals with no grouping: 0.0004 rounds to "0.000" and 1234.5678 to
    // "1234.568".
    QTest::newRow("49.99") << 49.99 << "49.990";
    QTest::newRow("0") << 0.0 << "0.000";
    QTest::newRow("0.0004") << 0.0004 << "0.000";
    QTest::newRow("1234.5678") << 1234.5678 << "1234.568";
}

void AccountSettingsViewTest::balance()
{
    QFETCH(double, credits);
    QFETCH(QString, shown);
    QCOMPARE(AccountSettingsView::balanceText(credits), shown);
}

void AccountSettingsViewTest::balanceFollowsTheLedgerWhileShown()
{
    SettingsFixture f;
    CreditsService& ledger = CreditsService::shared();
    ledger.isListening = true;
    ledger.setCredits(7.25);
    // An empty hand-over callback, since this test never signs out.
    AccountSettingsView page({});
    QCOMPARE(page.creditsText(), QStringLiteral("0.000"));  // until it comes on screen
    // Appearing reads the ledger's current 7.25 straight away.
    page.appear();
    QCOMPARE(page.creditsText(), QStringLiteral("7.250"));
    // A later change is checked only after f.turn(), which gives the update its chance to reach
    // the page.
    ledger.setCredits(7.2);
    f.turn();
    QCOMPARE(page.creditsText(), QStringLiteral("7.200"));
}

void AccountSettingsViewTest::cancellingSignsNothingOut()
{
    SettingsFixture f;
    // A signed-in user has to exist, so the checks below can prove cancelling left that user in
    // place.
    AuthService::shared().currentUser = AppUser{QStringLiteral("u1"), QStringLiteral("ada@example.com"), {}};
    int handedOver = 0;
    AccountSettingsView page([&] { ++handedOver; });
    // Requesting only raises the confirmation; nothing is signed out yet.
    page.requestSignOut();
    QVERIFY(page.showSignOutConfirmation);
    page.cancelSignOut();
    QVERIFY(!page.showSignOutConfirmation);
    QVERIFY(AuthService::shared().currentUser);
    QCOMPARE(handedOver, 0);
    page.confirmSignOut();  // no confirmation on screen: nothing happens
    QVERIFY(AuthService::shared().currentUser);
    QCOMPARE(handedOver, 0);
}

void AccountSettingsViewTest::confirmingSignsOutThenHandsOver()
{
    SettingsFixture f;
    AuthService::shared().currentUser = AppUser{QStringLiteral("u1"), QStringLiteral("ada@example.com"), {}};
    // Stores the user's saved form under the preferences key so the test can check that sign-out
    // removes it.
    f.env.preferences().setData(QStringLiteral("tevu_current_user"), AuthService::shared().currentUser->toSavedForm());
    QStringList order;
    // The callback records whether a user was still present when it ran, which shows that sign-out
    // finishes before the hand-over.
    AccountSettingsView page([&] {
        order << (AuthService::shared().currentUser ? QStringLiteral("handed over while signed in")
                                                    : QStringLiteral("handed over after sign-out"));
    });
    page.requestSignOut();
    page.confirmSignOut();
    QCOMPARE(order, QStringList{"handed over after sign-out"});
    QVERIFY(!f.env.preferences().contains(QStringLiteral("tevu_current_user")));
    QVERIFY(!page.showSignOutConfirmation);
}

void AccountSettingsViewTest::signOutReturnsToTheSignInWindow()
{
    // Uses the hub rather than a settings fixture, so the delegate's settings window, selection
    // engine and sign-in window can all be observed.
    HubFixture hub;
    hub.delegate->openSettingsWithTab(SettingsTab::general);
    hub.advance(Duration(10));
    QPointer<SettingsWindow> window = hub.delegate->settingsWindow;
    QVERIFY(window && window->isVisible());
    // After switching to the Account tab, the page object must cast to AccountSettingsView;
    // qobject_cast gives null otherwise.
    window->settingsViewModel->setSelectedTab(SettingsTab::account);
    auto* account = qobject_cast<AccountSettingsView*>(window->content().pageObject());
    QVERIFY(account);
    int closes = 0;
    // The hub's own close handler is copied first and captured by value, because onClose is
    // overwritten on the next line and the wrapper must still call it.
    const auto hubClose = window->onClose;
    window->onClose = [&, hubClose] {
        ++closes;
        hubClose();
    };
    account->requestSignOut();
    account->confirmSignOut();

    // Right after confirming, the user is gone, the delegate has dropped the window and the
    // selection engine, and the window was closed exactly once.
    QVERIFY(!AuthService::shared().currentUser);
    QVERIFY(!hub.delegate->settingsWindow);
    QCOMPARE(closes, 1);
    QVERIFY(!hub.delegate->selectionEngine);
    // The sign-in window is only checked after the hub's time advances further.
    hub.advance(Duration(100));
    QVERIFY(hub.delegate->authWindow);
    QVERIFY(hub.delegate->authWindow->isVisible());
    // Objects released with deleteLater are destroyed only when DeferredDelete events are sent;
    // only then does the QPointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);  // the settings window is gone
}

void AccountSettingsViewTest::anEndedSessionShowsNoBalanceAndSignsInAgain()
{
    SettingsFixture f;
    AuthService& auth = AuthService::shared();
    auth.currentUser = AppUser{QStringLiteral("u1"), QStringLiteral("ada@example.com"), {}};
    CreditsService& ledger = CreditsService::shared();
    ledger.isListening = true;
    ledger.setCredits(49.99);  // the last balance read
    auto window = f.open(SettingsTab::account);
    QQuickWindow* view = window->window();
    // Waits until the window is exposed, so items are laid out and the mouse click later lands on
    // the button.
    QVERIFY(QTest::qWaitForWindowExposed(view));
    auto* account = qobject_cast<AccountSettingsView*>(window->content().pageObject());
    QVERIFY(account);
    int signIns = 0;
    // Replaces the window's sign-in action with a counter.
    window->onSignIn = [&] { ++signIns; };
    // Gathers the text of every item with the given objectName, sorted so the order of items in
    // the scene does not matter.
    const auto texts = [view](const QString& name) {
        QStringList shown;
        for (QQuickItem* found : items(view, name))
            shown << found->property("text").toString();
        shown.sort();
        return shown;
    };
    f.turn();
    QCOMPARE(texts(QStringLiteral("balance")), (QStringList{"49.99", "49.990"}));  // the sidebar's, the tab's
    QVERIFY(item(view, QStringLiteral("signOutButton")));
    QVERIFY(!item(view, QStringLiteral("signInButton")));
    QCOMPARE(texts(QStringLiteral("accountButtonText")), QStringList{"Sign out"});

    // The sign-in service ends the session while the tab is shown.
    Q_EMIT FirebaseAuth::shared().sessionEnded();
    // One turn lets the session-ended signal reach the service and the views.
    f.turn();
    QVERIFY(auth.hasSessionEnded());
    QCOMPARE(texts(QStringLiteral("subtitle")), QStringList{AuthError::sessionEndedText});
    // No balance is shown as if it held: neither the tab's nor the sidebar's.
    QCOMPARE(texts(QStringLiteral("balance")), (QStringList{"—", "—"}));
    // The button does what the line asks: it signs in, with no confirmation on the way.
    QVERIFY(!item(view, QStringLiteral("signOutButton")));
    QQuickItem* signIn = item(view, QStringLiteral("signInButton"));
    QVERIFY(signIn);
    QCOMPARE(texts(QStringLiteral("accountButtonText")), QStringList{"Sign in"});
    // Clicks the centre of the sign-in button, mapped into scene coordinates.
    QTest::mouseClick(view, Qt::LeftButton, {}, signIn->mapToScene(QPointF(signIn->width() / 2, signIn->height() / 2)).toPoint());
    QCOMPARE(signIns, 1);
    // Signing in hides the settings window and leaves no confirmation raised.
    QVERIFY(!window->isVisible());
    QVERIFY(!account->showSignOutConfirmation);
    QVERIFY(auth.hasSessionEnded());  // the sign-in window still says why
}

void AccountSettingsViewTest::linksNeedAWebsite()
{
    SettingsFixture f;
    // With no website base URL, neither link may open anything.
    f.env.services().websiteBaseURL.clear();
    AccountSettingsView page({});
    page.openCreditsPage();
    page.contactSupport();
    QVERIFY(f.env.platform().workspace->openedURLs.isEmpty());
    // The base URL carries a path: the credits page opens the site root without "/app", and
    // support becomes a mailto address at the same host.
    f.env.services().websiteBaseURL = QStringLiteral("https://tevu.example/app");
    page.openCreditsPage();
    page.contactSupport();
    QCOMPARE(f.env.platform().workspace->openedURLs,
             (QList<QUrl>{QUrl(QStringLiteral("https://tevu.example/")), QUrl(QStringLiteral("mailto:support@tevu.example"))}));
}

TEVU_TEST(AccountSettingsViewTest)
#include "AccountSettingsViewTest.moc"
