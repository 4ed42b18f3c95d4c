/*
 * Checks the notification engagement schedule against a fake desktop: each case gets a fresh
 * FakeEnvironment in init, with its virtual clock, its preferences and its fake notification
 * centre, and drops it in cleanup. The cases reach the service through
 * NotificationService::shared() only after init has built the fake, and expect it to act on that
 * fake. startOnDay places the clock and the install date; the three readers turn the centre's
 * delivered and pending requests into strings to compare. Time moves only when a case advances the
 * clock or runs what is due, so every delivery time is exact.
 */
#include "app/KeyboardShortcut.h"
#include "app/NotificationService.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>

using namespace tevu;

namespace {
// A row of a message table as the desktop shows it: its chords written as this desktop names them.
bool inTable(const QList<NotificationService::Message>& table, const NotificationRequest& request)
{
    // True when some row has the request's title and a body that equals the request's once its
    // chords are rewritten by withLinuxChords; comparing the raw row body would miss any row that
    // holds a chord. An empty table never matches.
    return std::any_of(table.cbegin(), table.cend(), [&](const NotificationService::Message& row) {
        return row.first == request.title && withLinuxChords(row.second) == request.body;
    });
}
}  // namespace
using namespace std::chrono_literals;

using Frequency = NotificationService::NotificationFrequency;

// The engagement schedule on the virtual clock (local time is UTC in unit tests): what the user would see
// in the desktop's notifications, and when.
class NotificationServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before each case and cleanup after it, so no preference, clock time or
    // delivery carries over between cases.
    void init();
    void cleanup();
    void creationStoresTheDefaultsOnce();
    void storedSettingsAreNeverOverwritten();
    // Each _data slot fills a table; QtTest runs the slot of the same name once per row, with
    // QFETCH reading that row's columns.
    void permissionAnswersAreLogged_data();
    void permissionAnswersAreLogged();
    void freshInstallWelcomesOnceAtTen();
    void laterOnboardingDayWaitsForTheNextMorning();
    void dailySlotsFollowTheFrequency_data();
    void dailySlotsFollowTheFrequency();
    void dailySlotsHonourKindsAndQuietHoursOnTheDay();
    void lowerFrequencyWithdrawsUnusedSlots();
    void installDateInTheFutureSchedulesNothingButChecks();
    void quietHours_data();
    void quietHours();
    void wholeDaysSinceInstall_data();
    void wholeDaysSinceInstall();
    void hourlyCheck_data();
    void hourlyCheck();
    void featureTipsCycleThroughTheTable_data();
    void featureTipsCycleThroughTheTable();
    void storedFrequencyIsReadLeniently_data();
    void storedFrequencyIsReadLeniently();
    void firstWeekThenRemindersOnTheRealTimer();
    void refusedDeliveryIsLoggedAndStillCounts();
    void recordUsageStampsTodayAndCounts();
    void stoppingTheTimerEndsTheChecks();

private:
    // Sets the clock to 2026-01-20 at hh:mm and the install date `days` whole days before it.
    void startOnDay(int days, int hour, int minute = 30);
    // Both readers keep the order of centre->delivered, so a comparison also checks the order in
    // which the user saw the notices.
    QStringList deliveredIdentifiers() const;
    QStringList deliveredTitles() const;
    // "identifier 10:00 daily" for every pending request, sorted.
    QStringList pendingSchedule() const;

    // Owns the whole fake desktop; recreated by init and destroyed by cleanup.
    std::unique_ptr<test::FakeEnvironment> fake;
    // Points into the fake's platform and is not owned here: it dangles once cleanup resets fake,
    // until the next init sets it again.
    FakeNotifications* centre = nullptr;
};

void NotificationServiceTest::init()
{
    fake = std::make_unique<test::FakeEnvironment>();
    centre = fake->platform().notifications.get();
}

void NotificationServiceTest::cleanup()
{
    fake.reset();
}

void NotificationServiceTest::startOnDay(int days, int hour, int minute)
{
    // Qt::UTC matches local time being UTC in unit tests, so hours written here are the hours the
    // service sees.
    const QDateTime now(QDate(2026, 1, 20), QTime(hour, minute), Qt::UTC);
    fake->clock().setWallClock(now);
    // A negative count puts the install date in the future: startOnDay(-2, 9) sets the install
    // moment to 2026-01-22 09:30.
    fake->preferences().setDate(QStringLiteral("tevu_install_date"), now.addDays(-days));
}

QStringList NotificationServiceTest::deliveredIdentifiers() const
{
    QStringList result;
    for (const auto& delivery : centre->delivered)
        result << delivery.request.identifier;
    return result;
}

QStringList NotificationServiceTest::deliveredTitles() const
{
    QStringList result;
    for (const auto& delivery : centre->delivered)
        result << delivery.request.title;
    return result;
}

QStringList NotificationServiceTest::pendingSchedule() const
{
    QStringList result;
    for (const NotificationRequest& request : centre->pendingRequests()) {
        // Dereferences trigger, so every pending request must carry one; "hh:mm" pads the hours,
        // giving e.g. "tip_10 10:00 daily".
        result << QStringLiteral("%1 %2 %3")
                      .arg(request.identifier, QTime(request.trigger->hour, request.trigger->minute).toString("hh:mm"),
                           request.trigger->repeats ? "daily" : "once");
    }
    // Sorting makes the result independent of the order of scheduling; it is lexicographic, so
    // "reminder_14" comes before "tip_10".
    result.sort();
    return result;
}

void NotificationServiceTest::creationStoresTheDefaultsOnce()
{
    NotificationService& service = NotificationService::shared();
    Preferences& prefs = fake->preferences();
    QCOMPARE(prefs.dateValue("tevu_install_date"), fake->clock().wallClock());
    QCOMPARE(prefs.stringValue("tevu_notification_frequency"), QStringLiteral("Normal (2/day)"));
    // The hourlyCheck rows read this mask bit by bit: 13 clears 2 in the row with reminders off,
    // 14 clears 1 with tips off, and 7 clears 8 with onboarding off.
    QCOMPARE(prefs.intValue("tevu_notification_types"), 15);
    QCOMPARE(prefs.intValue("tevu_quiet_hours_start"), 22);
    QCOMPARE(prefs.intValue("tevu_quiet_hours_end"), 8);
    QVERIFY(!prefs.contains("tevu_last_usage_date"));
    QVERIFY(!prefs.contains("tevu_feature_tip_index"));
    QCOMPARE(service.frequency(), Frequency::normal);
    // A fresh fake sees exactly one permission request from creating the service.
    QCOMPARE(centre->authorizationRequests, 1);
}

// Zero is a real stored value here, not an unset one: registerDefaults must leave every key as
// written, even quiet hours of 0 to 0.
void NotificationServiceTest::storedSettingsAreNeverOverwritten()
{
    Preferences& prefs = fake->preferences();
    const QDateTime installed(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);
    prefs.setDate("tevu_install_date", installed);
    prefs.setString("tevu_notification_frequency", "Light (1/day)");
    prefs.setInt("tevu_notification_types", 0);
    prefs.setInt("tevu_quiet_hours_start", 0);
    prefs.setInt("tevu_quiet_hours_end", 0);
    NotificationService::shared().registerDefaults();
    QCOMPARE(prefs.dateValue("tevu_install_date"), installed);
    QCOMPARE(prefs.stringValue("tevu_notification_frequency"), QStringLiteral("Light (1/day)"));
    QCOMPARE(prefs.intValue("tevu_notification_types"), 0);
    QCOMPARE(prefs.intValue("tevu_quiet_hours_start"), 0);
    QCOMPARE(prefs.intValue("tevu_quiet_hours_end"), 0);
}

void NotificationServiceTest::permissionAnswersAreLogged_data()
{
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("granted") << true << QString() << QStringList{"Notification permission granted"};
    QTest::newRow("refused with an error") << false << "No notification server"
                                           << QStringList{"Notification permission error: No notification server"};
    QTest::newRow("plain refusal prints nothing") << false << QString() << QStringList{};
}

void NotificationServiceTest::permissionAnswersAreLogged()
{
    QFETCH(bool, granted);
    QFETCH(QString, error);
    QFETCH(QStringList, expected);
    centre->granted = granted;
    // Left unset for an empty error, so the plain refusal row has no error text to print.
    if (!error.isEmpty())
        centre->authorizationError = error;
    test::LogCapture logs;
    // The desktop's answer to the permission request waits on the virtual clock; it arrives only
    // at runDue, which is why the log is still empty just below.
    NotificationService::shared();
    // The defaults are stored before the desktop answers.
    QVERIFY(fake->preferences().contains("tevu_install_date"));
    QVERIFY(logs.lines().isEmpty());
    fake->clock().runDue();
    QCOMPARE(logs.lines(), expected);
}

void NotificationServiceTest::freshInstallWelcomesOnceAtTen()
{
    NotificationService& service = NotificationService::shared();  // 09:00 on the day of installation
    service.scheduleNotifications();
    // On the day of installation only the day-0 onboarding message is scheduled, once, and no
    // daily slot yet.
    QCOMPARE(pendingSchedule(), QStringList{"onboarding_0 10:00 once"});
    QCOMPARE(centre->pendingRequests().first().title, QStringLiteral("Welcome to tevu!"));
    QVERIFY(service.notificationTimer && service.notificationTimer->isActive());

    // The hourly check and the 10:00 request both fall at 10:00: the user sees one welcome.
    fake->clock().advance(1h);
    QCOMPARE(deliveredTitles(), QStringList{"Welcome to tevu!"});
    // The remaining hourly checks of that day must add no second notice.
    fake->clock().advance(14h - 1min);  // until 23:59
    QCOMPARE(deliveredTitles(), QStringList{"Welcome to tevu!"});
}

void NotificationServiceTest::laterOnboardingDayWaitsForTheNextMorning()
{
    // Day 2 at 11:00, after that day's 10:00, so the request is due the next morning.
    startOnDay(2, 11, 0);
    NotificationService::shared().scheduleNotifications();
    QCOMPARE(pendingSchedule(), QStringList{"onboarding_2 10:00 once"});
    // onboarding_2 carries the "Day 3" title because days count from 0.
    QCOMPARE(centre->pendingRequests().first().title, QStringLiteral("Day 3: Voice Input"));
    QCOMPARE(centre->nextDeliveryDate("onboarding_2"), QDateTime(QDate(2026, 1, 21), QTime(10, 0), Qt::UTC));
}

void NotificationServiceTest::dailySlotsFollowTheFrequency_data()
{
    QTest::addColumn<QString>("frequency");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("checks");
    QTest::newRow("none") << "None" << QStringList{} << false;
    QTest::newRow("light") << "Light (1/day)" << QStringList{"tip_10 10:00 daily"} << true;
    QTest::newRow("normal") << "Normal (2/day)" << QStringList{"reminder_14 14:00 daily", "tip_10 10:00 daily"} << true;
    QTest::newRow("frequent") << "Frequent (3/day)"
                              << QStringList{"reminder_14 14:00 daily", "tip_10 10:00 daily", "tip_18 18:00 daily"} << true;
}

void NotificationServiceTest::dailySlotsFollowTheFrequency()
{
    QFETCH(QString, frequency);
    QFETCH(QStringList, expected);
    QFETCH(bool, checks);
    // Day 9 is past the onboarding days (day 6 is the last, per hourlyCheck), so the daily slots
    // are scheduled instead.
    startOnDay(9, 8);
    fake->preferences().setString("tevu_notification_frequency", frequency);
    NotificationService& service = NotificationService::shared();
    service.scheduleNotifications();
    QCOMPARE(pendingSchedule(), expected);
    // The hourly timer exists only when the frequency sends something; with "None" it is not
    // created at all.
    QCOMPARE(bool(service.notificationTimer), checks);
    for (const NotificationRequest& request : centre->pendingRequests()) {
        const bool tip = request.identifier.startsWith("tip");
        // Identifiers starting with "tip" are looked up among the feature tips, all others among
        // the usage reminders.
        const auto& table = tip ? NotificationService::featureTips : NotificationService::usageReminders;
        QVERIFY2(inTable(table, request), qPrintable(request.title));
    }
}

void NotificationServiceTest::dailySlotsHonourKindsAndQuietHoursOnTheDay()
{
    startOnDay(9, 8, 0);
    fake->preferences().setString("tevu_notification_frequency", "Frequent (3/day)");
    NotificationService& service = NotificationService::shared();
    service.scheduleNotifications();
    // With the timer stopped, every delivery below comes from the three scheduled slots.
    service.stopTimer();  // only the slots speak
    // Tips switched off and 17–19 made quiet after the scheduling: only the 14:00 reminder is shown that day.
    fake->preferences().setInt("tevu_notification_types", 2 | 8);
    fake->preferences().setInt("tevu_quiet_hours_start", 17);
    fake->preferences().setInt("tevu_quiet_hours_end", 19);
    // From 08:00 to 22:00 the 10:00 and 18:00 tips are withheld and the 14:00 reminder is shown.
    fake->clock().advance(14h);  // until 22:00
    QCOMPARE(deliveredIdentifiers(), QStringList{"reminder_14"});
    // Tips back on: the slots stayed scheduled and show the next day.
    fake->preferences().setInt("tevu_notification_types", 15);
    fake->preferences().setInt("tevu_quiet_hours_start", 22);
    fake->preferences().setInt("tevu_quiet_hours_end", 8);
    // From 22:00, twelve hours and a minute reach 10:01 the next day; the repeating tip_10 request
    // is still pending and now shows.
    fake->clock().advance(12h + 1min);  // until 10:01
    QCOMPARE(deliveredIdentifiers(), (QStringList{"reminder_14", "tip_10"}));
}

void NotificationServiceTest::lowerFrequencyWithdrawsUnusedSlots()
{
    startOnDay(9, 8);
    NotificationService& service = NotificationService::shared();
    // setFrequency reschedules by itself, with no call to scheduleNotifications, and stores the
    // frequency's text.
    service.setFrequency(Frequency::frequent);
    QCOMPARE(pendingSchedule().size(), 3);
    service.setFrequency(Frequency::light);
    QCOMPARE(pendingSchedule(), QStringList{"tip_10 10:00 daily"});
    QCOMPARE(fake->preferences().stringValue("tevu_notification_frequency"), QStringLiteral("Light (1/day)"));
    service.setFrequency(Frequency::none);
    QVERIFY(pendingSchedule().isEmpty());
    QVERIFY(!service.notificationTimer);
    fake->clock().advance(72h);
    QVERIFY(centre->delivered.isEmpty());
}

void NotificationServiceTest::installDateInTheFutureSchedulesNothingButChecks()
{
    // Install moment two days ahead, at 09:30 on 2026-01-22.
    startOnDay(-2, 9);
    NotificationService& service = NotificationService::shared();
    service.scheduleNotifications();
    QVERIFY(pendingSchedule().isEmpty());
    QVERIFY(service.notificationTimer && service.notificationTimer->isActive());
    // 36 hours reach 2026-01-21 21:30, still before the install moment.
    fake->clock().advance(36h);  // still before the install date
    QCOMPARE(deliveredIdentifiers(), QStringList{});
    // Once the install date is reached, the checks welcome the user.
    fake->clock().advance(13h);
    QCOMPARE(deliveredTitles(), QStringList{"Welcome to tevu!"});
}

void NotificationServiceTest::quietHours_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QList<int>>("quiet");
    // Start is quiet and end is not; a start above the end wraps past midnight, and an equal start
    // and end make every hour quiet.
    QTest::newRow("22 to 8 wraps midnight") << 22 << 8 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 22, 23};
    QTest::newRow("9 to 17 within the day") << 9 << 17 << QList<int>{9, 10, 11, 12, 13, 14, 15, 16};
    QTest::newRow("12 to 12: every hour") << 12 << 12 << [] { QList<int> all; for (int h = 0; h < 24; ++h) all << h; return all; }();
    QTest::newRow("23 to 0: one hour") << 23 << 0 << QList<int>{23};
    QTest::newRow("0 to 1: one hour") << 0 << 1 << QList<int>{0};
}

void NotificationServiceTest::quietHours()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QList<int>, quiet);
    QList<int> found;
    for (int hour = 0; hour < 24; ++hour) {
        if (NotificationService::isQuietHour(hour, start, end))
            found << hour;
    }
    QCOMPARE(found, quiet);

    // The service reads the stored hours and the local clock.
    fake->preferences().setInt("tevu_quiet_hours_start", start);
    fake->preferences().setInt("tevu_quiet_hours_end", end);
    NotificationService& service = NotificationService::shared();
    // Uses minute 59 of the first quiet hour, e.g. 00:59 for 22 to 8, so quietness must go by the
    // hour alone; every row lists at least one quiet hour.
    fake->clock().setWallClock(QDateTime(QDate(2026, 1, 20), QTime(quiet.first(), 59), Qt::UTC));
    QVERIFY(service.isInQuietHours());
}

void NotificationServiceTest::wholeDaysSinceInstall_data()
{
    QTest::addColumn<QDateTime>("installed");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("days");
    const QDate day(2026, 1, 10);
    auto at = [](QDate d, int h, int m = 0) { return QDateTime(d, QTime(h, m), Qt::UTC); };
    // In the past, only complete 24-hour spans count: 08:59 the next morning is still 0. Ahead of
    // the install date the count is negative, and the rows fix -1 for both half a day and a day
    // and a half ahead.
    QTest::newRow("same moment") << at(day, 9) << at(day, 9) << 0;
    QTest::newRow("late the same day") << at(day, 9) << at(day, 23, 59) << 0;
    QTest::newRow("next morning, before the install time") << at(day, 9) << at(day.addDays(1), 8, 59) << 0;
    QTest::newRow("next morning at the install time") << at(day, 9) << at(day.addDays(1), 9) << 1;
    QTest::newRow("nine days") << at(day, 9) << at(day.addDays(9), 12) << 9;
    QTest::newRow("two days in the future") << at(day.addDays(2), 9) << at(day, 9) << -2;
    QTest::newRow("a day and a half in the future") << at(day.addDays(2), 9) << at(day, 21) << -1;
    QTest::newRow("half a day in the future") << at(day.addDays(1), 9) << at(day, 21) << -1;
}

void NotificationServiceTest::wholeDaysSinceInstall()
{
    QFETCH(QDateTime, installed);
    QFETCH(QDateTime, now);
    QFETCH(int, days);
    QCOMPARE(NotificationService::wholeDaysBetween(installed, now), days);
}

void NotificationServiceTest::hourlyCheck_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("lastUse");  // "", "today", "yesterday"
    QTest::addColumn<double>("hoursSinceNotification");  // negative: never notified
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("expected");  // the identifier shown, or nothing

    // Not used today and notified 5 hours ago gives a reminder, while 3 hours ago gives nothing;
    // after a use today 5 hours are too few for a tip and 7 are enough.
    QTest::newRow("day 10, used yesterday, notified 5 h ago: a reminder") << 10 << 15 << "yesterday" << 5.0 << 15 << "usage_reminder";
    QTest::newRow("day 10, used today, notified 5 h ago: nothing") << 10 << 15 << "today" << 5.0 << 15 << "";
    QTest::newRow("day 10, used today, notified 7 h ago: a tip") << 10 << 15 << "today" << 7.0 << 15 << "feature_tip_0";
    QTest::newRow("day 8, used today, never notified: a tip") << 8 << 15 << "today" << -1.0 << 15 << "feature_tip_0";
    QTest::newRow("day 10, never used nor notified: a reminder") << 10 << 15 << "" << -1.0 << 15 << "usage_reminder";
    QTest::newRow("not used today, notified 3 h ago: nothing yet") << 10 << 15 << "yesterday" << 3.0 << 15 << "";
    // A day without use never falls back to a tip when reminders are off.
    QTest::newRow("reminders off: the reminder branch sends nothing, not even a tip")
        << 10 << 15 << "yesterday" << 7.0 << 13 << "";
    QTest::newRow("tips off: nothing after a use") << 10 << 15 << "today" << 7.0 << 14 << "";
    // These rows use the default quiet span, 22 to 8.
    QTest::newRow("quiet at 23") << 10 << 23 << "" << -1.0 << 15 << "";
    QTest::newRow("quiet at 7, the last quiet hour") << 10 << 7 << "" << -1.0 << 15 << "";
    QTest::newRow("8 is the first hour after the quiet span") << 10 << 8 << "" << -1.0 << 15 << "usage_reminder";
    // From day 0 to day 6 the day's onboarding message wins over tips and reminders, even right
    // after a use.
    QTest::newRow("day 3: the onboarding message of day 3") << 3 << 15 << "today" << 20.0 << 15 << "onboarding_day_3";
    QTest::newRow("day 6 is the last onboarding day") << 6 << 15 << "" << -1.0 << 15 << "onboarding_day_6";
    QTest::newRow("day 7: a reminder instead") << 7 << 15 << "" << -1.0 << 15 << "usage_reminder";
    // With onboarding off on day 0, nothing is sent in its place.
    QTest::newRow("onboarding switched off") << 0 << 15 << "" << -1.0 << 7 << "";
    QTest::newRow("the day's onboarding message just went out") << 2 << 15 << "" << 0.0 << 15 << "";
    // At 08:00, 23 hours after the last message, day 2's message is due; the row above with 0
    // hours sends nothing.
    QTest::newRow("yesterday's message 23 h ago: today's") << 2 << 8 << "" << 23.0 << 15 << "onboarding_day_2";
    QTest::newRow("install date two days ahead") << -2 << 15 << "" << -1.0 << 15 << "";
}

void NotificationServiceTest::hourlyCheck()
{
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(QString, lastUse);
    QFETCH(double, hoursSinceNotification);
    QFETCH(int, mask);
    QFETCH(QString, expected);
    // Minute 30, so each row's hour sits inside that hour.
    startOnDay(day, hour);
    Preferences& prefs = fake->preferences();
    const QDateTime now = fake->clock().wallClock();
    prefs.setInt("tevu_notification_types", mask);
    // "today" is one minute before now, "yesterday" exactly one day before.
    if (lastUse == "today")
        prefs.setDate("tevu_last_usage_date", now.addSecs(-60));
    else if (lastUse == "yesterday")
        prefs.setDate("tevu_last_usage_date", now.addDays(-1));
    if (hoursSinceNotification >= 0)
        prefs.setDate("tevu_last_notification_date", now.addSecs(qint64(-hoursSinceNotification * 3600)));

    NotificationService::shared().checkAndNotify();

    QCOMPARE(deliveredIdentifiers(), expected.isEmpty() ? QStringList{} : QStringList{expected});
    if (expected.isEmpty()) {
        // A check that sent nothing must not stamp a notification date where none was stored.
        if (hoursSinceNotification < 0)
            QVERIFY(!prefs.contains("tevu_last_notification_date"));
        return;
    }
    // A send stamps the last notification date with the current time.
    QCOMPARE(prefs.dateValue("tevu_last_notification_date"), now);
    const NotificationRequest& shown = centre->delivered.first().request;
    // The onboarding title is taken from onboardingMessages at the index of the whole days since
    // install.
    if (expected.startsWith("onboarding"))
        QCOMPARE(shown.title, NotificationService::onboardingMessages.at(day).first);
    else if (expected == "usage_reminder")
        QVERIFY(inTable(NotificationService::usageReminders, shown));
}

void NotificationServiceTest::featureTipsCycleThroughTheTable_data()
{
    // The counter is stored raw and may be anything; the expected rows imply wrapping with a
    // non-negative remainder: 23 gives row 3 and -1 gives row 9.
    QTest::addColumn<qint64>("counter");
    QTest::addColumn<int>("row");
    QTest::newRow("first") << qint64(0) << 0;
    QTest::newRow("23 shows row 3") << qint64(23) << 3;
    QTest::newRow("a counter edited to -1 shows the last row") << qint64(-1) << 9;
}

void NotificationServiceTest::featureTipsCycleThroughTheTable()
{
    QFETCH(qint64, counter);
    QFETCH(int, row);
    startOnDay(10, 12);
    fake->preferences().setInt("tevu_feature_tip_index", counter);
    NotificationService::shared().sendFeatureTip();
    // The identifier carries the raw counter, e.g. "feature_tip_-1", not the row.
    QCOMPARE(deliveredIdentifiers(), QStringList{QStringLiteral("feature_tip_%1").arg(counter)});
    QCOMPARE(centre->delivered.first().request.title, NotificationService::featureTips.at(row).first);
    QCOMPARE(centre->delivered.first().request.body, withLinuxChords(NotificationService::featureTips.at(row).second));
    // Only the counter's increment by one is stored, again without wrapping.
    QCOMPARE(fake->preferences().intValue("tevu_feature_tip_index"), counter + 1);
}

void NotificationServiceTest::storedFrequencyIsReadLeniently_data()
{
    QTest::addColumn<PreferenceValue>("stored");
    QTest::addColumn<int>("expected");
    // Any stored value that is not one of the known texts, including a number, reads as normal.
    QTest::newRow("empty text") << PreferenceValue(QString()) << int(Frequency::normal);
    QTest::newRow("unknown text") << PreferenceValue(QStringLiteral("Often")) << int(Frequency::normal);
    QTest::newRow("not a text") << PreferenceValue(qint64(3)) << int(Frequency::normal);
    QTest::newRow("light") << PreferenceValue(QStringLiteral("Light (1/day)")) << int(Frequency::light);
    QTest::newRow("none") << PreferenceValue(QStringLiteral("None")) << int(Frequency::none);
}

void NotificationServiceTest::storedFrequencyIsReadLeniently()
{
    QFETCH(PreferenceValue, stored);
    QFETCH(int, expected);
    NotificationService& service = NotificationService::shared();
    fake->preferences().set("tevu_notification_frequency", stored);
    QCOMPARE(int(service.frequency()), expected);
    // A missing key also reads as normal.
    fake->preferences().remove("tevu_notification_frequency");
    QCOMPARE(service.frequency(), Frequency::normal);
}

void NotificationServiceTest::firstWeekThenRemindersOnTheRealTimer()
{
    NotificationService::shared().scheduleNotifications();  // installed now, Monday 09:00
    // Starting at Monday 09:00 on the default fake clock, seven days and 13 hours reach the next
    // Monday at 22:00.
    fake->clock().advance(std::chrono::hours(24 * 7) + 13h);  // Monday a week later, 22:00
    QStringList expected;
    for (const auto& message : NotificationService::onboardingMessages)
        expected << message.first;
    // Day 7 (from 09:00): nothing used, so a reminder every four hours until the quiet hours.
    QCOMPARE(deliveredTitles().mid(0, 7), expected);
    QCOMPARE(deliveredIdentifiers().mid(7), QStringList(4, "usage_reminder"));
    QStringList times;
    for (const auto& delivery : centre->delivered.mid(7))
        times << delivery.at.toString("ddd hh:mm");
    // On day 7, with no use, reminders come four hours apart from 09:00; 22:00 is quiet, so 21:00
    // is the last.
    QCOMPARE(times, (QStringList{"Mon 09:00", "Mon 13:00", "Mon 17:00", "Mon 21:00"}));
}

void NotificationServiceTest::refusedDeliveryIsLoggedAndStillCounts()
{
    startOnDay(10, 12);
    centre->refusal = QStringLiteral("The name is not activatable");
    test::LogCapture logs;
    NotificationService::shared().sendUsageReminder();
    // The stamp is set when sending, before the desktop's refusal arrives, so a refused notice
    // still counts for the spacing.
    QCOMPARE(fake->preferences().dateValue("tevu_last_notification_date"), fake->clock().wallClock());
    fake->clock().runDue();
    // The refusal arrives only after runDue and is then logged with its text.
    QVERIFY(logs.contains("Error sending notification: The name is not activatable"));
}

void NotificationServiceTest::recordUsageStampsTodayAndCounts()
{
    NotificationService& service = NotificationService::shared();
    QVERIFY(!service.hasUsedToday());
    service.recordUsage();
    service.recordUsage();
    // Each call adds one to the total count.
    QCOMPARE(fake->preferences().intValue("tevu_total_usage_count"), 2);
    QCOMPARE(fake->preferences().dateValue("tevu_last_usage_date"), fake->clock().wallClock());
    QVERIFY(service.hasUsedToday());
    // 09:00 plus 15 hours is midnight, the start of a new local day, so the usage no longer counts
    // as today's.
    fake->clock().advance(15h);  // past midnight
    QVERIFY(!service.hasUsedToday());
}

void NotificationServiceTest::stoppingTheTimerEndsTheChecks()
{
    startOnDay(10, 9, 0);
    NotificationService& service = NotificationService::shared();
    service.scheduleNotifications();
    // The scheduled slots are removed first, so that afterwards only the hourly timer could still
    // deliver anything.
    centre->removePendingRequests({"tip_10", "reminder_14"});
    service.stopTimer();
    QVERIFY(!service.notificationTimer);
    // Two days with no timer and no pending request deliver nothing.
    fake->clock().advance(48h);
    QVERIFY(centre->delivered.isEmpty());
}

TEVU_TEST(NotificationServiceTest)
#include "NotificationServiceTest.moc"
