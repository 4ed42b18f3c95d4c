/*
 * Tests the settings window by opening it through SettingsFixture, or through HubFixture's
 * delegate, and reading its QML items by object name with `item`, comparing their text, visibility
 * and selection. The shared AuthService and CreditsService are set before each `open()`, because
 * the greeting and the balance are read from them when the window is built. The update tests point
 * the backend URL at a FakeBackend and wait on `settle` or `f.turn()` for replies to land. `init`
 * chooses software rendering before every test, and `cleanup` closes any alert a test left open.
 */
#include "SettingsFixture.h"

#include "HubFixture.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "settings/SettingsView.h"
#include "settings/VoiceSettingsView.h"
#include "support/CloudTestSupport.h"
#include "support/FakeBackend.h"
#include "support/TestRegistry.h"
#include "support/VisibleAlert.h"
#include "support/WindowControls.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// Which sidebar items are drawn as selected.
QList<int> highlighted(SettingsWindow& window)
{
    // Walks the six sidebar items tab0..tab5 and collects the index of each one whose `selected`
    // property is true. A missing item is skipped, so a window without a sidebar yields an empty
    // list rather than a crash.
    QList<int> selected;
    // Six is the number of tabs: the data rows below use indices 0 to 5, and `fromIndex(6)` has no
    // tab.
    for (int i = 0; i < 6; ++i) {
        QQuickItem* tab = item(window.window(), QStringLiteral("tab%1").arg(i));
        if (tab && tab->property("selected").toBool())
            selected << i;
    }
    return selected;
}

QString text(SettingsWindow& window, const QString& name)
{
    QQuickItem* found = item(window.window(), name);
    // A missing item yields the placeholder "<no name>", so a failing QCOMPARE prints which item
    // was absent instead of dereferencing null.
    return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

}  // namespace

// The settings window and its navigation: the tab it opens on, the sidebar, the top bar and the pages, the
// balance and the update row.
class SettingsWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so each window is drawn by the software
    // scene graph.
    void init() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    // Closes any alert still up, so the next test's `visibleAlert()` starts from none.
    void cleanup() { closeAlerts(); }
    void opensOnEachTab_data();
    void opensOnEachTab();
    void tabsByTitleAndIndex();
    void aSidebarItemSwitchesThePage();
    void greeting_data();
    void greeting();
    void sidebarBalanceAndBadge_data();
    void sidebarBalanceAndBadge();
    void sidebarFollowsTheBalance();
    void knownUpdateOpensItsAlertWithoutAsking();
    void failedManualCheckShowsItsAlertAndKeepsTheUpdate();
    void fitsTheWorkArea_data();
    void fitsTheWorkArea();
    void closingTellsTheOwner();
    void openingAgainWhileVisibleKeepsTheWindow();
};

void SettingsWindowTest::opensOnEachTab_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("pageView");
    // Each row pairs a tab index with its top-bar title and the name of the page view it shows.
    // Index 0 is the Home tab, whose enum case is `general`.
    QTest::newRow("0 Home") << 0 << "Home" << "HomeDashboardView";
    QTest::newRow("1 Spotlight") << 1 << "Spotlight" << "SpotlightSettingsView";
    QTest::newRow("2 Voice") << 2 << "Voice" << "VoiceSettingsView";
    QTest::newRow("3 Shortcuts") << 3 << "Shortcuts" << "ShortcutsSettingsView";
    QTest::newRow("4 Notifications") << 4 << "Notifications" << "NotificationsSettingsView";
    QTest::newRow("5 Account") << 5 << "Account" << "AccountSettingsView";
}

void SettingsWindowTest::opensOnEachTab()
{
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QString, pageView);
    SettingsFixture f;
    // `fromIndex` returns an optional that is dereferenced here; only indices 0..5 are used, and
    // each of them has a tab.
    auto window = f.open(*settingstab::fromIndex(index));
    QVERIFY(window->window());
    QVERIFY(window->isVisible());
    QCOMPARE(window->window()->size(), QSize(SettingsWindow::width, SettingsWindow::height));  // the screen holds it
    QCOMPARE(window->window()->minimumSize(), SettingsWindow::minimumSize);  // and it can be resized
    // A maximum width above the default width proves the window can grow as well as shrink to its
    // minimum.
    QVERIFY(window->window()->maximumSize().width() > SettingsWindow::width);
    QCOMPARE(window->window()->title(), QStringLiteral("Settings"));

    QCOMPARE(window->settingsViewModel->selectedTabIndex(), index);
    QCOMPARE(window->content().pageViewName(), pageView);
    QVERIFY(pageItem(*window));
    QCOMPARE(highlighted(*window), QList<int>{index});
    QQuickItem* greeting = item(window->window(), QStringLiteral("greeting"));
    QQuickItem* topTitle = item(window->window(), QStringLiteral("topBarTitle"));
    // Only Home shows the greeting in place of a title. Every other tab shows the title from its
    // row, e.g. "Voice" for index 2.
    QCOMPARE(greeting->isVisible(), index == 0);
    QCOMPARE(topTitle->isVisible(), index != 0);
    if (index != 0)
        QCOMPARE(topTitle->property("text").toString(), title);
}

void SettingsWindowTest::tabsByTitleAndIndex()
{
    // Raw values are the displayed titles, so "Home" maps to `general`. `caseName` gives the enum
    // case's name instead.
    QVERIFY(settingstab::fromRawValue(QStringLiteral("Voice")) == SettingsTab::voice);
    QVERIFY(!settingstab::fromRawValue(QStringLiteral("voice")));  // case-sensitive
    QVERIFY(settingstab::fromRawValue(QStringLiteral("Home")) == SettingsTab::general);
    QVERIFY(!settingstab::fromIndex(6));
    QCOMPARE(settingstab::caseName(SettingsTab::general), QStringLiteral("general"));
    SettingsViewModel model;
    // An index past the last tab is ignored, so the model keeps its default `general` selection.
    model.setSelectedTabIndex(9);  // no such tab: nothing changes
    QCOMPARE(model.selectedTab(), SettingsTab::general);
}

void SettingsWindowTest::aSidebarItemSwitchesThePage()
{
    SettingsFixture f;
    auto window = f.open();
    QQuickItem* voice = item(window->window(), QStringLiteral("tab2"));
    QVERIFY(voice);
    // The click needs the sidebar laid out, so the test waits for exposure and then clicks tab2's
    // centre, mapped into scene coordinates.
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    QTest::mouseClick(window->window(), Qt::LeftButton, {},
                      voice->mapToScene(QPointF(voice->width() / 2, voice->height() / 2)).toPoint());
    QCOMPARE(window->settingsViewModel->selectedTab(), SettingsTab::voice);
    QCOMPARE(window->content().pageViewName(), QStringLiteral("VoiceSettingsView"));
    QCOMPARE(highlighted(*window), QList<int>{2});
    QCOMPARE(text(*window, QStringLiteral("topBarTitle")), QStringLiteral("Voice"));
}

void SettingsWindowTest::greeting_data()
{
    QTest::addColumn<std::optional<AppUser>>("user");
    QTest::addColumn<QString>("firstName");
    // Every user gets the same id and email; only the display name varies between rows.
    const auto named = [](std::optional<QString> name) {
        return std::optional<AppUser>(AppUser{QStringLiteral("u1"), QStringLiteral("a@example.com"), name});
    };
    QTest::newRow("two words: the first") << named(QStringLiteral("Ada Lovelace")) << "Ada";
    QTest::newRow("one word: the whole name") << named(QStringLiteral("Zoë")) << "Zoë";
    // The first name runs up to the first space, so "Renée 🌻 Dubois" gives "Renée". A name with no
    // space, like "Zoë", is kept whole.
    QTest::newRow("accents and an emoji stay whole") << named(QStringLiteral("Renée 🌻 Dubois")) << "Renée";
    QTest::newRow("no display name: there") << named(std::nullopt) << "there";
    QTest::newRow("nobody signed in: there") << std::optional<AppUser>() << "there";
    // An empty name gives an empty first word rather than the fallback "there", which appears only
    // when there is no name or no user.
    QTest::newRow("empty name: empty") << named(QString()) << "";
    // Cutting at the first space gives an empty first word for " Ada".
    QTest::newRow("leading space: empty") << named(QStringLiteral(" Ada")) << "";
}

void SettingsWindowTest::greeting()
{
    QFETCH(std::optional<AppUser>, user);
    QFETCH(QString, firstName);
    SettingsFixture f;
    // Set before `open()`, since the greeting is read when the window is built.
    AuthService::shared().currentUser = user;
    auto window = f.open();
    QCOMPARE(text(*window, QStringLiteral("userName")), firstName);
}

void SettingsWindowTest::sidebarBalanceAndBadge_data()
{
    QTest::addColumn<double>("credits");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<bool>("pro");
    QTest::newRow("50 free") << 50.0 << "free" << "50.00" << "v1.0" << false;
    // The balance is shown with two decimals, so 0.004 is shown as "0.00".
    QTest::newRow("0.004 rounds to 0.00") << 0.004 << "free" << "0.00" << "v1.0" << false;
    QTest::newRow("pro") << 12.5 << "pro" << "12.50" << "PRO" << true;
    // The status is matched to "pro" ignoring case, so "PrO" counts and "team" does not.
    QTest::newRow("PrO in any case") << 1.0 << "PrO" << "1.00" << "PRO" << true;
    QTest::newRow("another plan is not pro") << 1.0 << "team" << "1.00" << "v1.0" << false;
}

void SettingsWindowTest::sidebarBalanceAndBadge()
{
    QFETCH(double, credits);
    QFETCH(QString, status);
    QFETCH(QString, balance);
    QFETCH(QString, badge);
    QFETCH(bool, pro);
    SettingsFixture f;
    // With no application version set, non-pro rows show the badge "v1.0"; pro rows show "PRO"
    // instead.
    QCoreApplication::setApplicationVersion(QString());  // no version: "1.0"
    CreditsService::shared().setCredits(credits);
    CreditsService::shared().subscriptionStatus = status;
    auto window = f.open();
    QCOMPARE(text(*window, QStringLiteral("balance")), balance);
    QCOMPARE(text(*window, QStringLiteral("badge")), badge);
    // The pro-plan row and the get-more-credits button are shown one at a time, never both.
    QCOMPARE(item(window->window(), QStringLiteral("proPlan"))->isVisible(), pro);
    QCOMPARE(item(window->window(), QStringLiteral("getMoreCredits"))->isVisible(), !pro);
}

void SettingsWindowTest::sidebarFollowsTheBalance()
{
    SettingsFixture f;
    CreditsService& ledger = CreditsService::shared();
    ledger.isListening = true;  // as while the cloud document is watched
    ledger.setCredits(5);
    auto window = f.open();
    QCOMPARE(text(*window, QStringLiteral("balance")), QStringLiteral("5.00"));
    ledger.setCredits(4.5);
    // Lets the queued balance change reach the sidebar before its text is read.
    f.turn();
    QCOMPARE(text(*window, QStringLiteral("balance")), QStringLiteral("4.50"));
    // The Account page watches the balance too; the sidebar goes on following it.
    window->settingsViewModel->setSelectedTab(SettingsTab::account);
    ledger.setCredits(3.25);
    f.turn();
    QCOMPARE(text(*window, QStringLiteral("balance")), QStringLiteral("3.25"));
}

void SettingsWindowTest::knownUpdateOpensItsAlertWithoutAsking()
{
    SettingsFixture f;
    FakeBackend backend;
    // Sends every backend request of this environment to the fake server, which counts the version
    // requests.
    f.env.services().backendBaseURL = backend.baseUrl();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // The announced 9.9.9 is newer than the app's 1.0.0, so the silent check made on opening
    // reports an update.
    backend.announceVersion(QStringLiteral("9.9.9"), QStringLiteral("https://example.com/tevu.deb"));
    auto window = f.open();
    // The silent check on opening finds the update.
    QVERIFY(settle(f.env, [&] { return window->content().hasUpdate(); }));
    QCOMPARE(text(*window, QStringLiteral("updateText")), QStringLiteral("Update available"));
    QCOMPARE(backend.versionRequests().size(), 1);
    QVERIFY(!visibleAlert());

    // With an update already known, the manual check shows the alert from the stored info. The
    // request count staying at 1 proves no new request is made.
    window->content().handleCheckForUpdate();
    QVERIFY(settle(f.env, [&] { return visibleAlert() != nullptr; }));
    QCOMPARE(visibleAlert()->text(), QStringLiteral("Update Available"));
    QCOMPARE(backend.versionRequests().size(), 1);  // no second request
    QVERIFY(!window->content().checkingUpdate);
}

void SettingsWindowTest::failedManualCheckShowsItsAlertAndKeepsTheUpdate()
{
    SettingsFixture f;
    FakeBackend backend;
    f.env.services().backendBaseURL = backend.baseUrl();
    // Every version request gets an HTTP 500, so both the silent check and the manual check fail.
    backend.answerVersion(PeerReply::error(500));
    auto window = f.open();
    QVERIFY(settle(f.env, [&] { return backend.versionRequests().size() == 1; }));
    // One more turn lets the failed silent reply be handled before the state is read.
    f.turn();
    QVERIFY(!window->content().hasUpdate());  // the failed silent check changed nothing
    QVERIFY(!visibleAlert());

    window->content().handleCheckForUpdate();
    // `checkingUpdate` is set at once, before any reply, and the row reads "Checking for updates…"
    // until the reply comes.
    QVERIFY(window->content().checkingUpdate);
    QCOMPARE(text(*window, QStringLiteral("updateText")), QStringLiteral("Checking for updates\u2026"));
    QVERIFY(settle(f.env, [&] { return visibleAlert() != nullptr; }));
    QCOMPARE(visibleAlert()->text(), QStringLiteral("Update Check Failed"));
    QVERIFY(visibleAlert()->informativeText().startsWith(QStringLiteral("Could not check for updates: ")));
    QVERIFY(!window->content().checkingUpdate);
    // Once the failure is handled the flag is cleared, and with no update known the row falls back
    // to "Up to date".
    QCOMPARE(text(*window, QStringLiteral("updateText")), QStringLiteral("Up to date"));

    // A failure leaves an update found before as it was.
    closeAlerts();
    // Plants a known update and feeds a failure straight into the result handler; `hasUpdate()`
    // stays true afterwards.
    window->content().updateAvailable = UpdateService::UpdateInfo{QStringLiteral("2.0"), QString(), std::nullopt};
    window->content().handleManualCheckResult(std::nullopt, Error{QStringLiteral("Net"), 1, QStringLiteral("offline")});
    QVERIFY(window->content().hasUpdate());
}

void SettingsWindowTest::closingTellsTheOwner()
{
    SettingsFixture f;
    auto window = f.open();
    int closes = 0;
    // `onClose` is called synchronously on close, so the count is already 1 on the next line.
    window->onClose = [&] { ++closes; };
    window->window()->close();  // the close button
    QCOMPARE(closes, 1);
    QVERIFY(!window->isVisible());
}

void SettingsWindowTest::openingAgainWhileVisibleKeepsTheWindow()
{
    HubFixture hub;
    // `currentUser` is dereferenced, so the hub must already have a user signed in.
    AuthService::shared().currentUser->displayName = QStringLiteral("Ada Lovelace");
    hub.delegate->openSettingsWithTab(SettingsTab::general);
    // Ten units of the hub's clock let the delegate finish building and showing the window.
    hub.advance(Duration(10));
    // A QPointer turns null once the window is deleted, which the end of the test checks.
    QPointer<SettingsWindow> first = hub.delegate->settingsWindow;
    QVERIFY(first && first->isVisible());
    QCOMPARE(text(*first, QStringLiteral("userName")), QStringLiteral("Ada"));

    AuthService::shared().currentUser->displayName = QStringLiteral("Grace Hopper");
    hub.delegate->openSettingsWithTab(SettingsTab::voice);
    hub.advance(Duration(10));
    // The second open only switches the tab. The greeting is not rebuilt, so it keeps "Ada"
    // although the name is now "Grace Hopper".
    QCOMPARE(hub.delegate->settingsWindow.data(), first.data());  // not rebuilt
    QCOMPARE(first->settingsViewModel->selectedTab(), SettingsTab::voice);
    QCOMPARE(first->content().pageViewName(), QStringLiteral("VoiceSettingsView"));
    QCOMPARE(text(*first, QStringLiteral("userName")), QStringLiteral("Ada"));  // the top bar's state stayed

    // Closed, it is replaced by a fresh window the next time.
    first->window()->close();
    // With the settings closed the app goes back to the accessory policy; opening them again makes
    // it regular.
    QCOMPARE(hub.delegate->activationPolicy, ActivationPolicy::accessory);
    hub.delegate->openSettingsWithTab(SettingsTab::general);
    hub.advance(Duration(10));
    // Runs the pending deferred deletions so the closed window is destroyed and `first` becomes
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QVERIFY(hub.delegate->settingsWindow && hub.delegate->settingsWindow->isVisible());
    QCOMPARE(hub.delegate->activationPolicy, ActivationPolicy::regular);
    QCOMPARE(text(*hub.delegate->settingsWindow, QStringLiteral("userName")), QStringLiteral("Grace"));
}

void SettingsWindowTest::fitsTheWorkArea_data()
{
    QTest::addColumn<ScreenInfo>("screen");
    // Each expected frame is the window plus 2 points on every side, hence the +4 in the last row.
    QTest::addColumn<QRect>("expected");  // the frame in Qt's coordinates (offscreen windows have one of 2 points)
    // Frames are y up: a panel along the bottom edge lifts the visible frame's bottom.
    QTest::newRow("1440×900: its own size, centred")
        << ScreenInfo{QStringLiteral("big"), QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 860), 1.0}
        << QRect(178, 108, 1084, 724);
    // The panel takes the bottom 40 in y-up terms, leaving a 600-high work area from the top. A
    // 724-high frame does not fit, so the window takes the whole work area.
    QTest::newRow("1024×640 with a panel below: the work area")
        << ScreenInfo{QStringLiteral("small"), QRectF(0, 0, 1024, 640), QRectF(0, 40, 1024, 600), 1.0}
        << QRect(0, 0, 1024, 600);
    // The 20 missing from the top of the visible frame become y = 20 in Qt's coordinates.
    QTest::newRow("1600×1000 at scale 2, a panel above")
        << ScreenInfo{QStringLiteral("scaled"), QRectF(0, 0, 800, 500), QRectF(0, 0, 800, 480), 2.0}
        << QRect(0, 20, 800, 480);
    QTest::newRow("smaller than its minimum: the minimum, at the work area's corner")
        << ScreenInfo{QStringLiteral("tiny"), QRectF(0, 0, 600, 380), QRectF(0, 0, 600, 380), 1.0}
        << QRect(QPoint(0, 0), SettingsWindow::minimumSize + QSize(4, 4));
}

void SettingsWindowTest::fitsTheWorkArea()
{
    QFETCH(ScreenInfo, screen);
    QFETCH(QRect, expected);
    SettingsFixture f;
    f.env.platform().screens->setScreens({screen});
    f.env.platform().screens->setMouseLocation(screen.frame.center());
    auto window = f.open();
    QQuickWindow* view = window->window();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // The frame settles only after the window manager places the window, hence the retrying
    // compare.
    QTRY_COMPARE(view->frameGeometry(), expected);

    // On every tab, the page's controls lie within the page (a page narrower than its content would
    // hide the ends of its rows), and the sidebar's are within the sidebar, scrolling where it is short.
    QQuickItem* page = item(view, QStringLiteral("page"));
    QQuickItem* sidebar = item(view, QStringLiteral("sidebarScroller"));
    for (int tab = 0; tab < 6; ++tab) {
        window->settingsViewModel->setSelectedTabIndex(tab);
        f.turn();
        // The short wait lets the new page lay out before its controls are measured.
        QTest::qWait(50);
        for (QQuickItem* control : controlsOf(view)) {
            // A control ending within the sidebar's width is checked against the sidebar's
            // scrolling content; any other is checked against the page. The 0.5 allows for
            // rounding.
            const bool inSidebar = contentRect(control).right() <= sidebar->width();
            const QRectF within = inSidebar ? contentRect(sidebar->property("contentItem").value<QQuickItem*>())
                                            : contentRect(page);
            const QRectF rect = contentRect(control);
            QVERIFY2(rect.left() >= within.left() - 0.5 && rect.right() <= within.right() + 0.5,
                     qPrintable(QStringLiteral("tab %1: %2 beyond %3..%4").arg(tab).arg(describe(control))
                                    .arg(within.left()).arg(within.right())));
        }
    }
    const double sidebarContent = sidebar->property("contentHeight").toDouble();
    // Of the four rows only the tiny one has a frame under 450 high (384, against 480, 600 and
    // 724), so only there is the sidebar's content taller than the sidebar.
    QCOMPARE(sidebarContent > sidebar->height(), expected.height() < 450);  // it scrolls where it is short

    // A sheet (470 × 520 where there is room) stays inside the window; its form scrolls.
    window->settingsViewModel->setSelectedTab(SettingsTab::voice);
    f.turn();
    auto* voice = qobject_cast<VoiceSettingsView*>(window->content().pageObject());
    QVERIFY(voice);
    voice->newMode();
    f.turn();
    // The sheet's presenter is found by object name. Its `contentItem` is the sheet's form, and
    // that item's parent is the card that gets measured.
    QObject* presenter = view->findChild<QObject*>(QStringLiteral("createModePresenter"));
    QVERIFY(presenter);
    QQuickItem* sheet = presenter->property("contentItem").value<QQuickItem*>();
    QTRY_VERIFY(sheet && sheet->parentItem() && sheet->parentItem()->isVisible());
    const QRectF card = sceneRect(sheet->parentItem());
    QVERIFY2(QRectF(QPointF(0, 0), QSizeF(view->size())).contains(card),
             qPrintable(QStringLiteral("the sheet at %1,%2 %3×%4").arg(card.x()).arg(card.y()).arg(card.width())
                            .arg(card.height())));
    // The card is at least 520 high, or the window's height less 24 when that is smaller. In the
    // 800 × 480 row the window is 476 high, so the card must be at least 452.
    QVERIFY(card.height() >= std::min(520.0, view->height() - 24.0));
    // Closes the sheet and turns the loop, so no sheet outlives the test.
    voice->closeSheet();
    f.turn();
}

TEVU_TEST(SettingsWindowTest)
#include "SettingsWindowTest.moc"
