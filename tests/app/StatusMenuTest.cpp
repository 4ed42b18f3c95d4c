/*
 * Drives the tray menu through a fake environment with a virtual clock, a notification centre and
 * a local fake backend. Each test starts from a menu built in init with actions that only record
 * their names, so triggering an entry shows which action ran. The tests cover the balance line's
 * number format, the entry list and shortcuts, download progress notifications with the icon's
 * pulse and the delayed clearing of the title, the half-hourly icon pulse, and the update entry's
 * check and download against the fake backend. Waits on the virtual clock are exact, while update
 * checks go over the network and are polled.
 */
#include "app/ShortcutManager.h"
#include "app/StatusMenu.h"
#include "services/CreditsService.h"
#include "support/FakeBackend.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/VisibleAlert.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(tevu::test::PeerReply)

namespace {

constexpr int networkWait = 30000;  // ends only a failing wait: room for a loaded machine

// "title — informative text" of the alert on screen, or nothing.
QString alertText()
{
    // Empty when no alert is showing, so a QTRY comparison keeps retrying until the expected alert
    // appears.
    QMessageBox* box = visibleAlert();
    return box ? box->text() + QStringLiteral(" — ") + box->informativeText() : QString();
}

}  // namespace

// The tray menu as the user reads and uses it: entries, the live balance, the download indicator, the
// pulse and the update entry, on the virtual clock.
class StatusMenuTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void creditsTitle_data();
    void creditsTitle();
    void entriesRunTheirActions();
    void creditLineFollowsTheBalanceBesideOtherObservers();
    void downloadIndicator_data();
    void downloadIndicator();
    void finishedTitleClearsAfterThreeSeconds();
    void iconPulsesEveryHalfHour();
    void shortcutChangesReachTheEntries();
    void keyEquivalents_data();
    void keyEquivalents();
    void updateFoundByTheMenuDownloadsAtOnce();
    void failedDownloadIsRetriedWithoutANewCheck();
    void updateFoundAtStartUp();
    void updateCheckOutcomes_data();
    void updateCheckOutcomes();
    void withoutATrayTevuSaysSoOnce();

private:
    // The menu's entries: titles, "---" for separators, "(off)" after a disabled one.
    QStringList entries() const;
    QAction* entry(const QString& title) const;

    // Supplies the virtual clock, the notification centre and the services settings that the menu
    // is built against.
    std::unique_ptr<FakeEnvironment> fake;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<StatusMenu> statusMenu;
    // Names of the recorded actions in the order their entries were triggered; cleared in init.
    QStringList ran;
};

void StatusMenuTest::init()
{
    fake = std::make_unique<FakeEnvironment>();
    backend = std::make_unique<FakeBackend>();
    fake->services().backendBaseURL = backend->baseUrl();
    ran.clear();
    // Each call makes a closure that appends its own name to ran, so one helper builds all six
    // actions.
    auto record = [this](const QString& name) { return [this, name] { ran << name; }; };
    statusMenu = std::make_unique<StatusMenu>(StatusMenu::Actions{
        record("openSpotlightFromMenu"), record("openTranslateFromMenu"), record("openDownload"),
        record("openHowToUse"), record("openSettings"), record("quit")});
    statusMenu->setupStatusBar();
}

void StatusMenuTest::cleanup()
{
    // Teardown runs in reverse of init: open alerts are closed first, then the menu, the backend
    // and the fake environment.
    closeAlerts();
    statusMenu.reset();
    backend.reset();
    fake.reset();
}

QStringList StatusMenuTest::entries() const
{
    QStringList titles;
    for (QAction* action : statusMenu->menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("---") : action->text() + (action->isEnabled() ? "" : " (off)"));
    return titles;
}

QAction* StatusMenuTest::entry(const QString& title) const
{
    for (QAction* action : statusMenu->menu->actions()) {
        if (action->text() == title)
            return action;
    }
    // Callers dereference the result without checking it.
    return nullptr;
}

void StatusMenuTest::creditsTitle_data()
{
    QTest::addColumn<double>("credits");
    QTest::addColumn<QString>("title");
    // The rows show the format rule: whole numbers have no decimals, other values of 1 or more
    // have two, and anything below 1, debts included, has three. For example 12.5 becomes "12.50",
    // 0.99 becomes "0.990" and -1.25 becomes "-1.250".
    QTest::newRow("50.0 is written 50") << 50.0 << "    Remaining: 50";
    QTest::newRow("12.5 has two decimals") << 12.5 << "    Remaining: 12.50";
    QTest::newRow("1.0 is written 1") << 1.0 << "    Remaining: 1";
    QTest::newRow("0.5 has three decimals") << 0.5 << "    Remaining: 0.500";
    QTest::newRow("0 is written 0") << 0.0 << "    Remaining: 0";
    QTest::newRow("0.99 is written 0.990") << 0.99 << "    Remaining: 0.990";
    QTest::newRow("a debt has three decimals") << -1.25 << "    Remaining: -1.250";
    // 1e20 is past the 64-bit integer range, yet it is still written as a whole number with every
    // digit and no exponent.
    QTest::newRow("past the 64-bit range: every digit") << 1e20 << "    Remaining: 100000000000000000000";
}

void StatusMenuTest::creditsTitle()
{
    QFETCH(double, credits);
    QFETCH(QString, title);
    QCOMPARE(StatusMenu::creditsMenuTitle(credits), title);
}

void StatusMenuTest::entriesRunTheirActions()
{
    // Before any balance arrives, the balance line shows 0 and is disabled.
    QCOMPARE(entries(), (QStringList{"    Remaining: 0 (off)", "---", "Spotlight Settings", "---", "Translate",
                                     "Download Video", "---", "How to Use", "Check for Updates...", "Settings...",
                                     "---", "Quit tevu"}));
    QCOMPARE(entry("Translate")->shortcut(), QKeySequence("Alt+Shift+T"));
    QCOMPARE(entry("Download Video")->shortcut(), QKeySequence("Alt+Shift+D"));
    QCOMPARE(entry("Settings...")->shortcut(), QKeySequence("Ctrl+,"));
    QCOMPARE(entry("Quit tevu")->shortcut(), QKeySequence("Ctrl+Q"));
    // "Check for Updates..." is left out of the loop because it has no recorded action; it starts
    // a check against the backend.
    for (const QString title : {"Spotlight Settings", "Translate", "Download Video", "How to Use", "Settings...", "Quit tevu"})
        entry(title)->trigger();
    QCOMPARE(ran, (QStringList{"openSpotlightFromMenu", "openTranslateFromMenu", "openDownload", "openHowToUse",
                               "openSettings", "quit"}));
    // The menu built by setupStatusBar is the one attached to the tray icon as its context menu.
    QCOMPARE(statusMenu->statusItem->contextMenu(), statusMenu->menu.get());
    QCOMPARE(statusMenu->statusItem->toolTip(), QStringLiteral("tevu"));
}

void StatusMenuTest::creditLineFollowsTheBalanceBesideOtherObservers()
{
    CreditsService& credits = CreditsService::shared();
    credits.isListening = true;  // as after a sign-in
    credits.setCredits(12.5);
    // Runs whatever is due on the virtual clock before the line's text is read.
    fake->clock().runDue();
    QCOMPARE(statusMenu->requestCountMenuItem->text(), QStringLiteral("    Remaining: 12.50"));
    // The settings window watches the balance too: the menu keeps following it.
    QObject settingsWindow;
    double seen = -1;
    credits.onCreditsChanged(&settingsWindow, [&seen](double value) { seen = value; });
    credits.setCredits(0.75);
    fake->clock().runDue();
    QCOMPARE(seen, 0.75);
    QCOMPARE(statusMenu->requestCountMenuItem->text(), QStringLiteral("    Remaining: 0.750"));
    // A rebuilt menu starts from the current balance.
    statusMenu->setupStatusBar();
    // A menu rebuilt with setupStatusBar takes its first line from the current balance, not from
    // 0.
    QCOMPARE(entries().first(), QStringLiteral("    Remaining: 0.750 (off)"));
}

void StatusMenuTest::downloadIndicator_data()
{
    QTest::addColumn<QList<QVariantMap>>("events");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("top");  // the first entries of the menu
    QTest::addColumn<bool>("pulsing");
    // The first three entries when no download line is shown.
    const QStringList idle{"    Remaining: 0 (off)", "---", "Spotlight Settings"};
    // 0.999 gives 99%, not 100%: the fraction is cut down to a whole percent. Likewise 0.423 gives
    // 42% in the row below.
    QTest::newRow("fraction 0.999 shows 99%") << QList<QVariantMap>{{{"fraction", 0.999}}} << "↓ 99%"
                                              << QStringList{"Downloading video… 99% (off)", "---", "    Remaining: 0 (off)"} << true;
    QTest::newRow("no user information shows …") << QList<QVariantMap>{{}} << "↓ …"
                                                  << QStringList{"Downloading video… … (off)", "---", "    Remaining: 0 (off)"} << true;
    QTest::newRow("a fraction that is no number counts as unknown")
        << QList<QVariantMap>{{{"fraction", "half"}}} << "↓ …"
        << QStringList{"Downloading video… … (off)", "---", "    Remaining: 0 (off)"} << true;
    // A second progress event updates the one download line and separator rather than adding
    // another pair.
    QTest::newRow("two progress events: one line, one separator")
        << QList<QVariantMap>{{{"fraction", 0.1}}, {{"fraction", 0.423}}} << "↓ 42%"
        << QStringList{"Downloading video… 42% (off)", "---", "    Remaining: 0 (off)"} << true;
    QTest::newRow("success removes the line and ticks")
        << QList<QVariantMap>{{{"fraction", 0.5}}, {{"success", true}}} << "✓" << idle << false;
    QTest::newRow("failure removes the line and crosses")
        << QList<QVariantMap>{{{"fraction", 0.5}}, {{"success", false}}} << "✕" << idle << false;
    QTest::newRow("a finish without a line still shows its mark") << QList<QVariantMap>{{{"success", true}}} << "✓" << idle << false;
    // A "success" value that is not a Bool does not finish the download; the event counts as
    // progress with an unknown fraction.
    QTest::newRow("a success that is no Bool is progress")
        << QList<QVariantMap>{{{"success", "yes"}}} << "↓ …"
        << QStringList{"Downloading video… … (off)", "---", "    Remaining: 0 (off)"} << true;
}

void StatusMenuTest::downloadIndicator()
{
    QFETCH(QList<QVariantMap>, events);
    QFETCH(QString, title);
    QFETCH(QStringList, top);
    QFETCH(bool, pulsing);
    for (const QVariantMap& userInfo : events)
        fake->notifications().post(StatusMenu::downloadActivityNotification, userInfo);
    QCOMPARE(statusMenu->statusTitle, std::optional<QString>(title));
    // The tooltip is "tevu" followed by two spaces and the title.
    QCOMPARE(statusMenu->statusItem->toolTip(), QStringLiteral("tevu  ") + title);
    QCOMPARE(entries().mid(0, top.size()), top);
    // A running download adds its line and a separator to the 12 idle entries, giving 14.
    QCOMPARE(entries().size(), pulsing ? 14 : 12);
    QCOMPARE(statusMenu->isDownloadPulsing(), pulsing);
    if (pulsing) {
        // The icon fades to 0.35 and back every 1.8 s.
        fake->clock().advance(900ms);
        QVERIFY(qAbs(statusMenu->iconAlpha() - 0.35) < 0.01);
        fake->clock().advance(900ms);
        QVERIFY(qAbs(statusMenu->iconAlpha() - 1.0) < 0.01);
    }
}

void StatusMenuTest::finishedTitleClearsAfterThreeSeconds()
{
    NotificationCenter& centre = fake->notifications();
    centre.post(StatusMenu::downloadActivityNotification, {{"fraction", 0.3}});
    centre.post(StatusMenu::downloadActivityNotification, {{"success", true}});
    // At 2999 ms the finish mark is still shown; one more millisecond reaches 3 s and clears it.
    fake->clock().advance(2999ms);
    QCOMPARE(statusMenu->statusTitle, std::optional<QString>("✓"));
    fake->clock().advance(1ms);
    QCOMPARE(statusMenu->statusTitle, std::nullopt);
    QCOMPARE(statusMenu->statusItem->toolTip(), QStringLiteral("tevu"));

    // A new download within the 3 s keeps its progress: the old clear does nothing.
    centre.post(StatusMenu::downloadActivityNotification, {{"success", false}});
    fake->clock().advance(1s);
    centre.post(StatusMenu::downloadActivityNotification, {{"fraction", 0.05}});
    // The failure's clear falls due 2 s into this advance, yet the progress title stays: the clear
    // scheduled by a finish does not remove a title set by a later download.
    fake->clock().advance(5s);
    QCOMPARE(statusMenu->statusTitle, std::optional<QString>("↓ 5%"));
}

void StatusMenuTest::iconPulsesEveryHalfHour()
{
    // No pulse happens before the half hour: at 1799 s the icon is unchanged.
    fake->clock().advance(1799s);
    QCOMPARE(statusMenu->iconAlpha(), 1.0);
    // 1800.15 s is 150 ms into the pulse, half-way to its peak at 300 ms, where alpha is 0.5 and
    // scale is 1.15.
    fake->clock().advance(1s + 150ms);  // half-way out
    QVERIFY(statusMenu->iconAlpha() < 0.9 && statusMenu->iconAlpha() > 0.5);
    QVERIFY(statusMenu->iconScale() > 1.05);
    fake->clock().advance(150ms);  // fully out
    QCOMPARE(statusMenu->iconAlpha(), 0.5);
    QCOMPARE(statusMenu->iconScale(), 1.15);
    fake->clock().advance(300ms);  // back
    QCOMPARE(statusMenu->iconAlpha(), 1.0);
    QCOMPARE(statusMenu->iconScale(), 1.0);
    // Total time is 1800.6 s plus 1799.4 s, which is 3600 s: the start of the second pulse, where
    // alpha is still 1.0.
    fake->clock().advance(1800s - 600ms);
    QCOMPARE(statusMenu->iconAlpha(), 1.0);
    fake->clock().advance(300ms);  // the next pulse
    QCOMPARE(statusMenu->iconAlpha(), 0.5);
}

void StatusMenuTest::shortcutChangesReachTheEntries()
{
    ShortcutManager& shortcuts = ShortcutManager::shared();
    // In these expectations "command" appears as Ctrl and "control" as Meta.
    shortcuts.shortcuts[rawValue(ShortcutAction::download)] = {QStringLiteral("j"), 38, {"command", "shift"}};
    shortcuts.shortcuts[rawValue(ShortcutAction::translate)] = {QStringLiteral("k"), 40, {"control"}};
    // The entries pick up the saved shortcuts without the menu being rebuilt.
    shortcuts.saveShortcuts();
    QCOMPARE(entry("Download Video")->shortcut(), QKeySequence("Ctrl+Shift+J"));
    QCOMPARE(entry("Translate")->shortcut(), QKeySequence("Meta+K"));
    // Resetting restores the default Alt+Shift combinations shown in entriesRunTheirActions.
    shortcuts.resetToDefaults();
    QCOMPARE(entry("Download Video")->shortcut(), QKeySequence("Alt+Shift+D"));
    QCOMPARE(entry("Translate")->shortcut(), QKeySequence("Alt+Shift+T"));
}

void StatusMenuTest::keyEquivalents_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("modifiers");
    QTest::addColumn<QKeySequence>("expected");
    QTest::newRow("every modifier") << "s" << QStringList{"control", "option", "shift", "command"}
                                    << QKeySequence("Ctrl+Alt+Shift+Meta+S");
    // Modifier words other than the four known ones are dropped, so "hyper" adds nothing.
    QTest::newRow("other words are ignored") << "d" << QStringList{"option", "hyper"} << QKeySequence("Alt+D");
    QTest::newRow("no modifiers: a bare key") << "," << QStringList{} << QKeySequence(",");
    // Without a key there is no shortcut, even when modifiers are given.
    QTest::newRow("no key: no hint") << "" << QStringList{"option"} << QKeySequence();
}

void StatusMenuTest::keyEquivalents()
{
    QFETCH(QString, key);
    QFETCH(QStringList, modifiers);
    QFETCH(QKeySequence, expected);
    QCOMPARE(StatusMenu::keyEquivalent({key, 0, modifiers}), expected);
}

void StatusMenuTest::updateFoundByTheMenuDownloadsAtOnce()
{
    // The announced URL points back at the fake backend, and the file it serves is the download.
    backend->announceVersion("9.0.0", backend->baseUrl() + "/releases/tevu-9.dmg");
    backend->serveFile("/releases/tevu-9.dmg", PeerReply::json("package"));
    entry("Check for Updates...")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(alertText(),
                              QStringLiteral("Download Complete — The update has been downloaded and opened. Drag tevu "
                                             "to Applications to install."),
                              networkWait);
    // After a completed download the entry goes back to a plain check with no pending update.
    QCOMPARE(statusMenu->updateMenuItem->text(), QStringLiteral("Check for Updates..."));
    QVERIFY(statusMenu->updateMenuItem->isEnabled());
    QVERIFY(!statusMenu->pendingUpdate);
    // A new click runs a fresh check.
    closeAlerts();
    statusMenu->updateMenuItem->trigger();
    // The second click makes a second version request, so nothing from the first check is reused.
    QTRY_COMPARE_WITH_TIMEOUT(backend->versionRequests().size(), 2, networkWait);
}

void StatusMenuTest::failedDownloadIsRetriedWithoutANewCheck()
{
    backend->announceVersion("9.0.0", backend->baseUrl() + "/releases/tevu-9.dmg");
    backend->serveFile("/releases/tevu-9.dmg", PeerReply::error(500));
    statusMenu->updateMenuItem->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(alertText(), QStringLiteral("Download Failed — Failed to download update"), networkWait);
    // A failed download keeps the found version as pending and offers it on the entry.
    QCOMPARE(statusMenu->updateMenuItem->text(), QStringLiteral("Update Available (1)"));
    QVERIFY(statusMenu->updateMenuItem->isEnabled());
    QCOMPARE(statusMenu->pendingUpdate->version, QStringLiteral("9.0.0"));
    closeAlerts();

    backend->serveFile("/releases/tevu-9.dmg", PeerReply::json("package"));
    statusMenu->updateMenuItem->trigger();
    // The entry changes to the disabled "Downloading..." state at once, while the download is
    // still running.
    QCOMPARE(statusMenu->updateMenuItem->text(), QStringLiteral("Downloading..."));
    QVERIFY(!statusMenu->updateMenuItem->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(alertText().startsWith("Download Complete"), networkWait);
    // Still one version request: the retry downloads the pending update directly.
    QCOMPARE(backend->versionRequests().size(), 1);
}

void StatusMenuTest::updateFoundAtStartUp()
{
    // Stands in for an update found at start-up; no check runs, as the empty list of version
    // requests shows at the end.
    statusMenu->showUpdateAvailable({"9.1.0", backend->baseUrl() + "/releases/tevu-9.1.dmg", std::nullopt});
    QCOMPARE(statusMenu->updateMenuItem->text(), QStringLiteral("Update Available (1)"));
    // A rebuilt menu still offers it.
    statusMenu->setupStatusBar();
    QCOMPARE(statusMenu->updateMenuItem->text(), QStringLiteral("Update Available (1)"));
    backend->serveFile("/releases/tevu-9.1.dmg", PeerReply::json("package"));
    statusMenu->updateMenuItem->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(alertText().startsWith("Download Complete"), networkWait);
    QVERIFY(backend->versionRequests().isEmpty());
}

void StatusMenuTest::updateCheckOutcomes_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<QString>("alert");
    // The announced 0.0.1 is older than the running 1.0.0 named in the alert, so no update is
    // offered.
    QTest::newRow("already the latest")
        << PeerReply::json(R"({"version":"0.0.1","downloadURL":"https://example.com/a.dmg"})")
        << "You're Up to Date — tevu 1.0.0 is the latest version.";
    // An empty body fails the check with the "No data received" message.
    QTest::newRow("the check fails") << PeerReply::json("") << "Update Check Failed — Could not check for updates: No data received from server";
}

void StatusMenuTest::updateCheckOutcomes()
{
    QFETCH(PeerReply, reply);
    QFETCH(QString, alert);
    backend->answerVersion(reply);
    statusMenu->updateMenuItem->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(alertText(), alert, networkWait);
    QCOMPARE(statusMenu->updateMenuItem->text(), QStringLiteral("Check for Updates..."));
    QVERIFY(!statusMenu->pendingUpdate);
}

void StatusMenuTest::withoutATrayTevuSaysSoOnce()
{
    // The no-tray line can only be checked on a display without a tray host.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this display has a tray host");
    LogCapture logs;
    statusMenu->setupStatusBar();
    // Exactly one line is logged for this rebuild, and it is noTrayLine.
    QCOMPARE(logs.lines(), QStringList{StatusMenu::noTrayLine});
    QVERIFY(statusMenu->menu);  // the entries exist for whoever shows them
}

TEVU_TEST(StatusMenuTest)
#include "StatusMenuTest.moc"
