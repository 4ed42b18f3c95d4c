/*
 * Tests the shared scheduling of FakeNotifications on the virtual clock of a FakeEnvironment.
 * Requests carry a daily time, a fixed date or no trigger at all. They are shown as the clock
 * advances or is set, replace each other by identifier, and can be withdrawn. The delivered list
 * is turned into "identifier@time" strings, so that each test compares the whole history of
 * deliveries at once.
 */
#include "platform/fake/FakeNotifications.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace std::chrono_literals;

// The notification centre's own part: requests that wait for a time of day on the app's clock, replace one
// another by identifier, and can be withdrawn. The virtual clock starts on Monday 2026-01-05 at 09:00 (UTC).
class NotificationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void nextTriggerDate_data();
    void nextTriggerDate();
    void immediateRequestsAreShownAtOnce();
    void repeatingRequestIsShownEveryDay();
    void singleRequestIsShownOnceAndForgotten();
    void laterRequestReplacesTheEarlierOne();
    void withdrawnRequestIsNeverShown();
    void unwantedDeliveryIsSkippedButTheRequestStays();
    void clockSetBackByDaysFindsTheNearerTime();
    void refusedImmediateDeliveryReachesTheCompletion();
    void datedRequestIsShownOnceAtItsMoment();

private:
    // "identifier@yyyy-MM-dd hh:mm" for every delivery so far.
    QStringList deliveries() const;

    // Rebuilt in init for each test, so every test starts at the same moment with nothing pending.
    std::unique_ptr<test::FakeEnvironment> fake;
    // Points into fake's platform, so it is invalid once cleanup resets fake.
    FakeNotifications* centre = nullptr;
};

void NotificationsTest::init()
{
    fake = std::make_unique<test::FakeEnvironment>();
    centre = fake->platform().notifications.get();
}

void NotificationsTest::cleanup()
{
    fake.reset();
}

QStringList NotificationsTest::deliveries() const
{
    QStringList result;
    for (const auto& delivery : centre->delivered)
        result << delivery.request.identifier + u'@' + delivery.at.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    return result;
}

void NotificationsTest::nextTriggerDate_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("hour");
    QTest::addColumn<QDateTime>("expected");
    const QDate day(2026, 1, 5);
    QTest::newRow("earlier the same day") << QDateTime(day, QTime(9, 0)) << 10 << QDateTime(day, QTime(10, 0));
    // A trigger equal to now is not taken, so the next one is a day later, and the row after shows
    // the same a second past.
    QTest::newRow("exactly then: the next day") << QDateTime(day, QTime(10, 0)) << 10 << QDateTime(day.addDays(1), QTime(10, 0));
    QTest::newRow("a second later: the next day") << QDateTime(day, QTime(10, 0, 1)) << 10 << QDateTime(day.addDays(1), QTime(10, 0));
    QTest::newRow("late evening: tomorrow morning") << QDateTime(day, QTime(23, 59)) << 10 << QDateTime(day.addDays(1), QTime(10, 0));
    // Crossing the year end still lands at 18:00 on the next day.
    QTest::newRow("year end") << QDateTime(QDate(2026, 12, 31), QTime(19, 0)) << 18 << QDateTime(QDate(2027, 1, 1), QTime(18, 0));
}

void NotificationsTest::nextTriggerDate()
{
    QFETCH(QDateTime, now);
    QFETCH(int, hour);
    QFETCH(QDateTime, expected);
    // The trigger has hour, minute 0 and no repetition, and the answer is always strictly after
    // now.
    QCOMPARE(Notifications::nextTriggerDate({hour, 0, false}, now), expected);
}

void NotificationsTest::immediateRequestsAreShownAtOnce()
{
    // Starts as an error, so the check below also proves that the completion ran and reported
    // none.
    std::optional<QString> error = QStringLiteral("not called");
    // No trigger means it is delivered at the current 09:00 without advancing the clock, and
    // nothing stays pending.
    centre->add({"now", "Title", "Body", std::nullopt, {}}, [&error](const std::optional<QString>& e) { error = e; });
    QCOMPARE(deliveries(), QStringList{"now@2026-01-05 09:00"});
    QCOMPARE(error, std::nullopt);
    QCOMPARE(centre->delivered.first().request.title, QStringLiteral("Title"));
    QVERIFY(centre->pendingRequests().isEmpty());
}

void NotificationsTest::repeatingRequestIsShownEveryDay()
{
    centre->add({"tip_10", "Tip", "Body", CalendarTrigger{10, 0, true}, {}});
    QCOMPARE(centre->nextDeliveryDate("tip_10"), QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
    // 72 hours from 09:00 on the 5th reach 09:00 on the 8th, passing 10:00 on the 5th, 6th and
    // 7th, hence three deliveries and a next date on the 8th.
    fake->clock().advance(72h);
    QCOMPARE(deliveries(), (QStringList{"tip_10@2026-01-05 10:00", "tip_10@2026-01-06 10:00", "tip_10@2026-01-07 10:00"}));
    QCOMPARE(centre->nextDeliveryDate("tip_10"), QDateTime(QDate(2026, 1, 8), QTime(10, 0)));
}

void NotificationsTest::singleRequestIsShownOnceAndForgotten()
{
    // Not repeating, so after its one delivery it no longer appears among the pending requests.
    centre->add({"onboarding_0", "Welcome", "Body", CalendarTrigger{10, 0, false}, {}});
    fake->clock().advance(72h);
    QCOMPARE(deliveries(), QStringList{"onboarding_0@2026-01-05 10:00"});
    QVERIFY(centre->pendingRequests().isEmpty());
}

void NotificationsTest::laterRequestReplacesTheEarlierOne()
{
    centre->add({"tip_10", "First", "Body", CalendarTrigger{10, 0, true}, {}});
    // Same identifier: the second request replaces the first, leaving one pending that is shown
    // with the second title.
    centre->add({"tip_10", "Second", "Body", CalendarTrigger{10, 0, true}, {}});
    QCOMPARE(centre->pendingRequests().size(), 1);
    fake->clock().advance(2h);
    QCOMPARE(centre->delivered.size(), 1);
    QCOMPARE(centre->delivered.first().request.title, QStringLiteral("Second"));
}

void NotificationsTest::withdrawnRequestIsNeverShown()
{
    centre->add({"tip_10", "Tip", "Body", CalendarTrigger{10, 0, true}, {}});
    centre->add({"reminder_14", "Reminder", "Body", CalendarTrigger{14, 0, true}, {}});
    // tip_18 was never added; withdrawing an unknown identifier passes without effect.
    centre->removePendingRequests({"tip_10", "tip_18"});
    fake->clock().advance(24h);
    QCOMPARE(deliveries(), QStringList{"reminder_14@2026-01-05 14:00"});
}

void NotificationsTest::unwantedDeliveryIsSkippedButTheRequestStays()
{
    bool wanted = false;
    NotificationRequest request{"tip_10", "Tip", "Body", CalendarTrigger{10, 0, true}, {}};
    // Asked when each delivery is due; false skips that day's showing and keeps the request for
    // the next day.
    request.stillWanted = [&wanted] { return wanted; };
    centre->add(request);
    fake->clock().advance(24h);
    QVERIFY(deliveries().isEmpty());
    wanted = true;
    fake->clock().advance(24h);
    QCOMPARE(deliveries(), QStringList{"tip_10@2026-01-06 10:00"});
}

void NotificationsTest::clockSetBackByDaysFindsTheNearerTime()
{
    centre->add({"tip_10", "Tip", "Body", CalendarTrigger{10, 0, true}, {}});
    fake->clock().advance(2h);  // shown on the 5th at 10:00; next on the 6th
    // Setting the wall clock back to 08:00 on the 3rd re-plans the request for 10:00 that day
    // instead of the 6th, and it is shown again three hours later.
    fake->clock().setWallClock(QDateTime(QDate(2026, 1, 3), QTime(8, 0), Qt::UTC));
    fake->clock().advance(3h);
    QCOMPARE(deliveries(), (QStringList{"tip_10@2026-01-05 10:00", "tip_10@2026-01-03 10:00"}));
}

void NotificationsTest::refusedImmediateDeliveryReachesTheCompletion()
{
    centre->refusal = QStringLiteral("No server");
    std::optional<QString> error;
    centre->add({"usage_reminder", "Hey", "Body", std::nullopt, {}}, [&error](const std::optional<QString>& e) { error = e; });
    // Runs whatever is due now, then the refusal text set above must have reached the completion,
    // with nothing recorded as delivered.
    fake->clock().runDue();
    QCOMPARE(error, QStringLiteral("No server"));
    QVERIFY(centre->delivered.isEmpty());
}

void NotificationsTest::datedRequestIsShownOnceAtItsMoment()
{
    // A moment two days ahead (beyond the longest wait of a timer) and one already past, shown at once.
    NotificationRequest later{"reminder-a", "Reminder", "water plants"};
    // 08:30 on the 7th is 47.5 hours after the 09:00 start.
    later.date = QDateTime(QDate(2026, 1, 7), QTime(8, 30), Qt::UTC);
    NotificationRequest missed{"reminder-b", "Reminder", "call mom"};
    // Already past, so it is shown at the current 09:00 on the 5th.
    missed.date = QDateTime(QDate(2026, 1, 4), QTime(17, 0), Qt::UTC);
    centre->add(later);
    centre->add(missed);
    QCOMPARE(centre->nextDeliveryDate("reminder-a"), later.date);
    fake->clock().runDue();
    QCOMPARE(deliveries(), QStringList{"reminder-b@2026-01-05 09:00"});
    // Setting the clock back does not move a dated request the way it moves a daily one.
    fake->clock().setWallClock(QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    // Back to the start; the dated request must still fire once, at 08:30 on the 7th, within the
    // next 72 hours.
    fake->clock().setWallClock(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    fake->clock().advance(72h);
    QCOMPARE(deliveries(), (QStringList{"reminder-b@2026-01-05 09:00", "reminder-a@2026-01-07 08:30"}));
    QVERIFY(centre->pendingRequests().isEmpty());
}

TEVU_TEST(NotificationsTest)
#include "NotificationsTest.moc"
