#include "app/NotificationService.h"
#include "platform/Platform.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "support/DesktopEnvironment.h"
#include "support/LogCapture.h"
#include "support/NotificationServerStandIn.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace tevu;
using test::NotificationServerStandIn;

namespace {

// Ten seconds is the limit for every asynchronous wait on the bus.
constexpr int wait = 10000;

}  // namespace

// tevu's notifications reaching a real notification server over the session bus, and the user's click
// coming back.
class DesktopNotificationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void notificationsReachTheServerAndClicksComeBack();
    void engagementTipArrivesAsTheUserSeesIt();
    void withoutAServerNothingIsPretended();

private:
    std::unique_ptr<test::DesktopEnvironment> desktop;
    std::unique_ptr<NotificationServerStandIn> server;
};

void DesktopNotificationsTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    server = std::make_unique<NotificationServerStandIn>();
    desktop = std::make_unique<test::DesktopEnvironment>();
}

void DesktopNotificationsTest::cleanup()
{
    desktop.reset();
    server.reset();
}

void DesktopNotificationsTest::notificationsReachTheServerAndClicksComeBack()
{
    QVERIFY(server->start());
    FreedesktopNotifications notifications;
    std::optional<bool> granted;
    // The callback runs later, on the bus reply, so it only records the answer into an optional
    // that the QTRY loop polls.
    notifications.requestAuthorization([&](bool ok, const std::optional<QString>&) { granted = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(granted.has_value(), wait);
    QVERIFY(*granted);

    std::optional<std::optional<QString>> outcome;
    // The identifier feature_tip_3 is what a later add with the same identifier replaces and what
    // the activated signal reports back.
    notifications.add({QStringLiteral("feature_tip_3"), QStringLiteral("Quick Tip"), QStringLiteral("Use <b> & more"), std::nullopt, {}},
                      [&](const std::optional<QString>& error) { outcome = error; });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), wait);
    // An empty error means the server accepted the notification.
    QCOMPARE(*outcome, std::nullopt);
    QCOMPARE(server->shown.size(), 1);
    const auto first = server->shown.first();
    QCOMPARE(first.appName, QStringLiteral("tevu"));
    // Under the freedesktop notification spec, a replaces_id of 0 asks for a new notification
    // rather than an update.
    QCOMPARE(first.replacesId, 0u);
    QCOMPARE(first.summary, QStringLiteral("Quick Tip"));
    QCOMPARE(first.body, QStringLiteral("Use &lt;b&gt; &amp; more"));  // the server reads markup: shown as typed
    QCOMPARE(first.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    // The default action is the one a click on the notification body invokes.
    QVERIFY(first.actions.contains(QStringLiteral("default")));

    // The same identifier again replaces what is on screen.
    outcome.reset();
    notifications.add({QStringLiteral("feature_tip_3"), QStringLiteral("Pro Tip"), QStringLiteral("again"), std::nullopt, {}},
                      [&](const std::optional<QString>& error) { outcome = error; });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), wait);
    QCOMPARE(server->shown.size(), 2);
    // The second Notify carries the id the server gave the first, so the server updates it in
    // place.
    QCOMPARE(server->shown.at(1).replacesId, first.id);

    // The spy must be connected before the click, or the signal would be missed.
    QSignalSpy activated(&notifications, &Notifications::activated);
    server->click(first.id);
    QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, wait);
    QCOMPARE(activated.first().first().toString(), QStringLiteral("feature_tip_3"));
    // A click on someone else's notification is not tevu's: the bus keeps the order of the signals, so when
    // the next click on tevu's arrives, the foreign one has been passed over.
    server->click(999);
    server->click(first.id);
    QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 2, wait);
    QCOMPARE(activated.at(1).first().toString(), QStringLiteral("feature_tip_3"));
}

void DesktopNotificationsTest::engagementTipArrivesAsTheUserSeesIt()
{
    QVERIFY(server->start());
    test::LogCapture logs;
    NotificationService& service = NotificationService::shared();
    // Waits until the service has logged the grant, so the tip is not sent before authorisation.
    QTRY_VERIFY_WITH_TIMEOUT(logs.contains(NotificationService::permissionGrantedLine), wait);
    // The stored index 23 leads to the tip at position 3 in featureTips, as the summary check
    // below expects.
    desktop->preferences().setInt(service.featureTipIndexKey, 23);
    desktop->preferences().setInt(service.quietHoursStartKey, 0);
    desktop->preferences().setInt(service.quietHoursEndKey, 1);  // quiet only in the hour after midnight
    // Quiet hours would hold the tip back, so the test skips instead of failing when it runs in
    // that hour.
    if (service.isInQuietHours())
        QSKIP("the clock stands in the single quiet hour");
    service.sendFeatureTip();
    QTRY_COMPARE_WITH_TIMEOUT(server->shown.size(), 1, wait);
    QCOMPARE(server->shown.first().summary, NotificationService::featureTips.at(3).first);
    // The tip's chord reads as this desktop names it.
    QCOMPARE(server->shown.first().body, QStringLiteral("Select text and press Alt+Shift+A for instant AI assistance"));
}

void DesktopNotificationsTest::withoutAServerNothingIsPretended()
{
    // No server on the bus: the authorisation is refused with the bus's reason, a delivery reports failure.
    FreedesktopNotifications notifications;
    std::optional<std::pair<bool, std::optional<QString>>> answer;
    notifications.requestAuthorization([&](bool ok, const std::optional<QString>& error) { answer = {ok, error}; });
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), wait);
    QVERIFY(!answer->first);
    // The refusal must carry the bus's error text, never an empty reason.
    QVERIFY(answer->second && !answer->second->isEmpty());
    std::optional<std::optional<QString>> outcome;
    notifications.add({QStringLiteral("usage_reminder"), QStringLiteral("Hey there!"), QStringLiteral("x"), std::nullopt, {}},
                      [&](const std::optional<QString>& error) { outcome = error; });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), wait);
    // An engaged inner optional is an error message, meaning the delivery failed.
    QVERIFY(outcome->has_value());
}

TEVU_TEST(DesktopNotificationsTest)
#include "DesktopNotificationsTest.moc"
