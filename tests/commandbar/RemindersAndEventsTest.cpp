/*
 * Runs the quick actions service end to end on a fake platform and a virtual clock. Each test sets
 * the wall clock, asks the shared service for the actions a query yields and executes the first.
 * It then runs whatever the clock has due and checks the fake calendar, the opened URLs, the
 * delivered notifications, the captured log lines and any visible alert. Each data-driven slot
 * pairs a _data method that adds rows with a body that fetches them, and each row runs on a fresh
 * FakeEnvironment. The alarm tests arm the shared ReminderAlarms directly and advance the clock to
 * see when notifications fire, are refused and retried, and stop being pending in the calendar.
 */
#include "commandbar/providers/QuickActionsService.h"
#include "commandbar/providers/ReminderAlarms.h"
#include "core/Shared.h"
#include "platform/fake/FakeCalendar.h"
#include "platform/fake/FakeNotifications.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/VisibleAlert.h"

#include <QTest>

using namespace tevu;
using namespace std::chrono_literals;

namespace {

// Builds a local-time moment on one fixed day, so every row's now and its expected result share a
// calendar day and the today/tomorrow split compares exactly; seconds default to zero so most
// moments fall on the minute.
QDateTime today(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 10), QTime(hour, minute, second), Qt::LocalTime);
}

// The same time of day on the following day, for phrases whose time has already passed at now.
QDateTime tomorrow(int hour, int minute)
{
    return QDateTime(QDate(2026, 3, 11), QTime(hour, minute), Qt::LocalTime);
}

}  // namespace

// The reminders and calendar events that "remind …", "event …" and "cal …" write, on the virtual clock.
class RemindersAndEventsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Closes any alert a test left open, so the next test's visibleAlert finds only its own.
    void cleanup() { test::closeAlerts(); }
    void parseTime_data();
    void parseTime();
    void reminderDueTimes_data();
    void reminderDueTimes();
    void eventTimes_data();
    void eventTimes();
    void aTimeNoFormatReadsIsReportedNotGuessed_data();
    void aTimeNoFormatReadsIsReportedNotGuessed();
    void accessAnswers_data();
    void accessAnswers();
    void aFailedSaveOpensNothingAndConfirmsNothing_data();
    void aFailedSaveOpensNothingAndConfirmsNothing();
    void theAlarmGoesOffOnceAtItsTime();
    void anAlarmMissedWhileNotRunningGoesOffAtStart();
    void anAlarmNobodySawStaysDueAndIsTriedAgainSparingly();
};

void RemindersAndEventsTest::parseTime_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QDateTime>("expected");  // invalid: none
    const QDateTime fourPm = today(16, 0);
    // A time still ahead of now is today, so 5pm at 16:00 gives 17:00 the same day; once it has
    // passed, as at 18:00, it moves to 17:00 the next day.
    QTest::newRow("5pm at 16:00 is today") << fourPm << "5pm" << today(17, 0);
    QTest::newRow("5pm at 18:00 is tomorrow") << today(18, 0) << "5pm" << tomorrow(17, 0);
    QTest::newRow("5:30pm") << fourPm << "5:30pm" << today(17, 30);
    QTest::newRow("5:30 pm") << fourPm << "5:30 pm" << today(17, 30);
    QTest::newRow("5 pm") << fourPm << "5 pm" << today(17, 0);
    QTest::newRow("17:30") << fourPm << "17:30" << today(17, 30);
    QTest::newRow("capitals and spaces around") << fourPm << " 5PM " << today(17, 0);
    // 12am is 00:00, which is always before 16:00, so it lands at the start of the next day; 12pm
    // is noon and, asked at 11:00, stays today.
    QTest::newRow("12am is midnight") << fourPm << "12am" << tomorrow(0, 0);
    QTest::newRow("12pm is noon") << today(11, 0) << "12pm" << today(12, 0);
    // A time equal to now's minute does not count as passed, so it stays today instead of moving a
    // day ahead.
    QTest::newRow("the current minute is not earlier") << fourPm << "16:00" << today(16, 0);
    QTest::newRow("empty") << fourPm << "" << QDateTime();
    // An hour outside 1 to 12 with am or pm, an hour of 24 or a minute above 59 gives no time at
    // all rather than a wrapped one.
    QTest::newRow("13pm is no time") << fourPm << "13pm" << QDateTime();
    QTest::newRow("0am is no time") << fourPm << "0am" << QDateTime();
    QTest::newRow("24:00 is no time") << fourPm << "24:00" << QDateTime();
    QTest::newRow("9:75 is no time") << fourPm << "9:75" << QDateTime();
    // A digit from another script is rejected even though the hour it writes would be valid.
    QTest::newRow("other digits are no time") << fourPm << "٥pm" << QDateTime();
}

void RemindersAndEventsTest::parseTime()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, phrase);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> parsed = QuickActionsService::parseTime(phrase, now);
    // Presence is compared first, so a phrase that yields nothing passes against an invalid
    // expectation without comparing values.
    QCOMPARE(parsed.has_value(), expected.isValid());
    if (parsed)
        QCOMPARE(*parsed, expected);
}

void RemindersAndEventsTest::reminderDueTimes_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QDateTime>("alarm");
    QTest::addColumn<QString>("body");
    QTest::newRow("5pm asked at 16:00") << today(16, 0) << "remind call mom at 5pm" << today(17, 0) << today(17, 0)
                                        << "call mom — at 5pm";
    // When the time moves to the next day, the confirmation adds "tomorrow" after the phrase.
    QTest::newRow("5pm asked at 18:00 says tomorrow")
        << today(18, 0) << "remind call mom at 5pm" << tomorrow(17, 0) << tomorrow(17, 0) << "call mom — at 5pm tomorrow";
    // Without a time the reminder is due five minutes after now, and the body says so instead of
    // repeating a phrase.
    QTest::newRow("no time is in five minutes") << today(9, 0) << "remind stretch" << today(9, 5) << today(9, 5)
                                                << "stretch — in 5 minutes";
    // At 9:00:30 the due time is cut to the minute, 9:05, while the alarm keeps the seconds,
    // 9:05:30, a full five minutes after now.
    QTest::newRow("due to the minute, the alarm to the second")
        << today(9, 0, 30) << "remind stretch" << today(9, 5) << today(9, 5, 30) << "stretch — in 5 minutes";
    // Accented, CJK and emoji text passes unchanged into the title and body; only the trailing
    // time phrase is split off.
    QTest::newRow("accents, CJK and an emoji") << today(8, 0) << "remind Zoë 会议 🎉 at 9:15am" << today(9, 15)
                                                << today(9, 15) << "Zoë 会议 🎉 — at 9:15am";
}

void RemindersAndEventsTest::reminderDueTimes()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, query);
    test::FakeEnvironment env;
    test::LogCapture logs;
    // The clock is set before executing, because the due time is worked out from the wall clock at
    // that moment.
    env.clock().setWallClock(now);
    QuickActionsService& service = QuickActionsService::shared();
    service.execute(service.actions(query).first());
    // Executing only schedules the work; runDue lets the access request, the save, the URL opening
    // and the notification complete before the checks.
    env.clock().runDue();

    FakeCalendar& calendar = *env.platform().calendar;
    QCOMPARE(calendar.reminderAccessRequests, 1);
    QCOMPARE(calendar.reminders.size(), 1);
    QTEST(calendar.reminders.first().reminder.due.value_or(QDateTime()), "due");
    QTEST(calendar.reminders.first().reminder.alarm.value_or(QDateTime()), "alarm");
    // After the save, the service opens the URL the fake calendar gives the stored reminder.
    QCOMPARE(env.platform().workspace->openedURLs, QList<QUrl>{QUrl(QStringLiteral("file:///calendar/reminder-1.ics"))});
    QCOMPARE(env.platform().notifications->delivered.size(), 1);
    QCOMPARE(env.platform().notifications->delivered.first().request.title, QStringLiteral("Reminder Set"));
    QTEST(env.platform().notifications->delivered.first().request.body, "body");
    // The log line ends with the title of the stored reminder, so it is compared against the saved
    // record rather than the query.
    QVERIFY(logs.contains(QStringLiteral("[QuickAction] Reminder saved via EventKit: ")
                          + calendar.reminders.first().reminder.title));
}

void RemindersAndEventsTest::eventTimes_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QString>("body");
    // Without a time, the event starts one hour after now rounded up to the hour: 14:37 rounds up
    // to 15:00, so the event runs from 16:00 to 17:00.
    QTest::newRow("no time at 14:37 is 16:00 to 17:00") << today(14, 37) << "event standup" << today(16, 0)
                                                        << today(17, 0) << "standup — added to Calendar";
    // At 14:00 nothing is rounded, so the event starts at 15:00; every event in these rows lasts
    // one hour.
    QTest::newRow("no time on the hour keeps it") << today(14, 0) << "cal standup" << today(15, 0) << today(16, 0)
                                                  << "standup — added to Calendar";
    // A named time that has already passed moves to the next day and keeps its one-hour length;
    // the body then repeats the text after the keyword instead of "added to Calendar".
    QTest::newRow("17:30 asked at 18:00 is tomorrow") << today(18, 0) << "event review at 17:30" << tomorrow(17, 30)
                                                      << tomorrow(18, 30) << "review at 17:30";
    QTest::newRow("1pm asked at 9:00") << today(9, 0) << "cal lunch at 1pm" << today(13, 0) << today(14, 0)
                                       << "lunch at 1pm";
}

void RemindersAndEventsTest::eventTimes()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, query);
    test::FakeEnvironment env;
    env.clock().setWallClock(now);
    QuickActionsService& service = QuickActionsService::shared();
    service.execute(service.actions(query).first());
    env.clock().runDue();

    FakeCalendar& calendar = *env.platform().calendar;
    QCOMPARE(calendar.eventAccessRequests, 1);
    QCOMPARE(calendar.events.size(), 1);
    QTEST(calendar.events.first().start, "start");
    QTEST(calendar.events.first().end, "end");
    // Only the number of opened URLs is checked, since the event URL is whatever the fake calendar
    // assigns.
    QCOMPARE(env.platform().workspace->openedURLs.size(), 1);
    QCOMPARE(env.platform().notifications->delivered.size(), 1);
    QCOMPARE(env.platform().notifications->delivered.first().request.title, QStringLiteral("Event Added"));
    QTEST(env.platform().notifications->delivered.first().request.body, "body");
}

void RemindersAndEventsTest::aTimeNoFormatReadsIsReportedNotGuessed_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("alertTitle");
    // 13pm and 25:00 have the "at" form but read as no time, yet a single action is still offered
    // for each.
    QTest::newRow("reminder at 13pm") << "remind call mom at 13pm" << "Reminder Failed";
    QTest::newRow("event at 25:00") << "event review at 25:00" << "Calendar Event Failed";
}

void RemindersAndEventsTest::aTimeNoFormatReadsIsReportedNotGuessed()
{
    QFETCH(QString, query);
    test::FakeEnvironment env;
    QuickActionsService& service = QuickActionsService::shared();
    const QList<QuickAction> actions = service.actions(query);
    // Exactly one action shows that the unreadable time was neither dropped nor read some other
    // way.
    QCOMPARE(actions.size(), 1);
    service.execute(actions.first());
    env.clock().runDue();
    // Nothing is saved, no event is stored and no confirmation goes out; the failure shows only as
    // an alert.
    QVERIFY(env.platform().calendar->reminders.isEmpty());
    QVERIFY(env.platform().calendar->events.isEmpty());
    QVERIFY(env.platform().notifications->delivered.isEmpty());
    QMessageBox* alert = test::visibleAlert();
    QVERIFY(alert);
    QTEST(alert->text(), "alertTitle");
    // The alert quotes the time string the action carries, so the user sees exactly which text
    // failed to read.
    QCOMPARE(alert->informativeText(),
             QStringLiteral("The time \"%1\" was not understood.").arg(actions.first().type.timeString));
}

void RemindersAndEventsTest::accessAnswers_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("alertTitle");
    QTest::addColumn<QString>("alertText");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("settingsOpened");

    // A plain refusal with no error opens the fake calendar's settings URL, where access can be
    // granted, and shows a Denied alert.
    QTest::newRow("reminders refused")
        << "remind call mom at 5pm" << false << "" << "Reminders Access Denied"
        << "Please allow Reminders access in System Settings → Privacy & Security → Reminders."
        << "[QuickAction] Reminders access denied" << true;
    QTest::newRow("calendar refused")
        << "event lunch" << false << "" << "Calendar Access Denied"
        << "Please allow Calendar access in System Settings → Privacy & Security → Calendars."
        << "[QuickAction] Calendar access denied" << true;
    // An access error takes precedence even when access is granted: the alert and the log carry
    // the error text, and no settings page opens.
    QTest::newRow("reminders error") << "remind x" << false << "folder is a file" << "Reminders Access"
                                     << "Could not access Reminders: folder is a file"
                                     << "[QuickAction] Reminders access error: folder is a file" << false;
    QTest::newRow("calendar error even when granted")
        << "cal x" << true << "disk gone" << "Calendar Access" << "Could not access Calendar: disk gone"
        << "[QuickAction] Calendar access error: disk gone" << false;
}

void RemindersAndEventsTest::accessAnswers()
{
    QFETCH(QString, query);
    QFETCH(bool, granted);
    QFETCH(QString, error);
    QFETCH(bool, settingsOpened);
    test::FakeEnvironment env;
    test::LogCapture logs;
    FakeCalendar& calendar = *env.platform().calendar;
    // The fake answers every access request with this flag; an error is set only for rows that
    // name one, so an empty column means no error.
    calendar.granted = granted;
    if (!error.isEmpty())
        calendar.accessError = error;
    QuickActionsService& service = QuickActionsService::shared();
    service.execute(service.actions(query).first());
    env.clock().runDue();

    // Whatever the answer, nothing reaches the calendar and no confirmation is sent.
    QVERIFY(calendar.reminders.isEmpty() && calendar.events.isEmpty());
    QVERIFY(env.platform().notifications->delivered.isEmpty());
    // On a refusal the settings URL is the only URL opened; on an error none is opened.
    QCOMPARE(env.platform().workspace->openedURLs,
             settingsOpened ? QList<QUrl>{calendar.settingsURL} : QList<QUrl>{});
    QMessageBox* alert = test::visibleAlert();
    QVERIFY(alert);
    // Every access failure uses the warning icon.
    QCOMPARE(alert->icon(), QMessageBox::Warning);
    QTEST(alert->text(), "alertTitle");
    QTEST(alert->informativeText(), "alertText");
    QFETCH(QString, logLine);
    QVERIFY(logs.contains(logLine));
}

void RemindersAndEventsTest::aFailedSaveOpensNothingAndConfirmsNothing_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("alertTitle");
    QTest::addColumn<QString>("logLine");
    // An event without a time is saved too, as eventTimes shows, so both rows get as far as the
    // save and fail there.
    QTest::newRow("reminder") << "remind x at 5pm" << "Reminder Failed" << "[QuickAction] Failed to save reminder: No space left";
    QTest::newRow("event") << "event x" << "Calendar Event Failed" << "[QuickAction] Failed to save event: No space left";
}

void RemindersAndEventsTest::aFailedSaveOpensNothingAndConfirmsNothing()
{
    QFETCH(QString, query);
    test::FakeEnvironment env;
    test::LogCapture logs;
    // Access is granted, but every save fails with this message, and the alert then shows the
    // message word for word.
    env.platform().calendar->saveFailure = QStringLiteral("No space left");
    QuickActionsService& service = QuickActionsService::shared();
    service.execute(service.actions(query).first());
    env.clock().runDue();
    // A failed save opens no calendar item and sends no confirmation.
    QVERIFY(env.platform().workspace->openedURLs.isEmpty());
    QVERIFY(env.platform().notifications->delivered.isEmpty());
    QMessageBox* alert = test::visibleAlert();
    QVERIFY(alert);
    QTEST(alert->text(), "alertTitle");
    QCOMPARE(alert->informativeText(), QStringLiteral("No space left"));
    QFETCH(QString, logLine);
    QVERIFY(logs.contains(logLine));
}

void RemindersAndEventsTest::theAlarmGoesOffOnceAtItsTime()
{
    test::FakeEnvironment env;
    // The clock starts two minutes before the 5pm reminder, so the moment the alarm fires can be
    // stepped to the second.
    env.clock().setWallClock(today(16, 58));
    QuickActionsService& service = QuickActionsService::shared();
    service.execute(service.actions(QStringLiteral("remind call mom at 5pm")).first());
    env.clock().runDue();
    FakeNotifications& notifications = *env.platform().notifications;
    QCOMPARE(notifications.delivered.size(), 1);  // the confirmation

    // 16:58 plus 119 s is 16:59:59, one second short, so the confirmation is still the only
    // notification.
    env.clock().advance(119s);
    QCOMPARE(notifications.delivered.size(), 1);
    // The last second reaches 17:00:00 and the alarm fires exactly then, with the alarms' own
    // title and the reminder's title as its body.
    env.clock().advance(1s);
    QCOMPARE(notifications.delivered.size(), 2);
    const FakeNotifications::Delivery alarm = notifications.delivered.last();
    QCOMPARE(alarm.request.title, ReminderAlarms::title);
    QCOMPARE(alarm.request.body, QStringLiteral("call mom"));
    QCOMPARE(alarm.at, today(17, 0));
    // Once delivered, the reminder no longer counts as pending in the calendar, and that is what
    // keeps the later arming from firing it again.
    QVERIFY(env.platform().calendar->pendingAlarms().isEmpty());

    // Arming again (as the next reminder does) brings back nothing that went off.
    ReminderAlarms::shared().armPending();
    // Two days on the clock, far beyond any retry, still bring no second alarm.
    env.clock().advance(std::chrono::hours(48));
    QCOMPARE(notifications.delivered.size(), 2);
}

void RemindersAndEventsTest::anAlarmMissedWhileNotRunningGoesOffAtStart()
{
    test::FakeEnvironment env;
    // Starting at 18:00 makes the 17:00 reminder overdue and leaves the 19:00 one ahead.
    env.clock().setWallClock(today(18, 0));
    FakeCalendar& calendar = *env.platform().calendar;
    QString error;
    // The reminders are written straight into the fake calendar, as if left there before the
    // program started; the third has neither a due time nor an alarm.
    calendar.saveReminder({QStringLiteral("water plants"), today(17, 0), today(17, 0)}, &error);
    calendar.saveReminder({QStringLiteral("later"), today(19, 0), today(19, 0)}, &error);
    calendar.saveReminder({QStringLiteral("a to-do without alarm"), std::nullopt, std::nullopt}, &error);

    // Arming fires the overdue alarm at once and schedules the future one; the to-do without an
    // alarm never produces a notification.
    ReminderAlarms::shared().armPending();
    env.clock().runDue();
    FakeNotifications& notifications = *env.platform().notifications;
    QCOMPARE(notifications.delivered.size(), 1);
    QCOMPARE(notifications.delivered.first().request.body, QStringLiteral("water plants"));
    // One hour later it is 19:00 and the second reminder fires.
    env.clock().advance(std::chrono::hours(1));
    QCOMPARE(notifications.delivered.size(), 2);
    QCOMPARE(notifications.delivered.last().request.body, QStringLiteral("later"));
}

void RemindersAndEventsTest::anAlarmNobodySawStaysDueAndIsTriedAgainSparingly()
{
    test::FakeEnvironment env;
    test::LogCapture logs;
    env.clock().setWallClock(today(18, 0));
    FakeCalendar& calendar = *env.platform().calendar;
    QString error;
    calendar.saveReminder({QStringLiteral("water plants"), today(17, 0), today(17, 0)}, &error);
    FakeNotifications& notifications = *env.platform().notifications;
    // While this reason is set, every notification is refused, so the alarm cannot be shown.
    notifications.refusal = QStringLiteral("No notification server is running");

    ReminderAlarms::shared().armPending();
    env.clock().runDue();
    QCOMPARE(notifications.refused, 1);
    // A refused alarm stays pending in the calendar, so it is not lost, and the log gives the
    // reason and the first retry delay.
    QCOMPARE(calendar.pendingAlarms().size(), 1);
    QVERIFY(logs.contains(QStringLiteral(
        "[QuickAction] A reminder could not be shown (No notification server is running); it is tried again in 1 min")));

    // Tried again after 1, 2, 4, ... minutes, at most hourly: after 1, 3, 7, 15, 31, 63 and 123 minutes in
    // the first three hours, and due all along.
    env.clock().advance(3h);
    // The delay doubles from 1 minute but is capped at 60, so the seventh wait is 60 rather than
    // 64; the first try plus the seven retries listed above make 8 refusals.
    QCOMPARE(notifications.refused, 8);
    QCOMPARE(calendar.pendingAlarms().size(), 1);
    env.clock().advance(1h);
    // The next retry, at 123 + 60 = 183 minutes, is the only one in the fourth hour, which makes
    // 9.
    QCOMPARE(notifications.refused, 9);

    // The next start tries at once; the notification the desktop takes marks the alarm, once.
    notifications.refusal.reset();
    // resetSharedInstances gives fresh shared objects, as at a new start, so the new
    // ReminderAlarms has no retry schedule while the fake calendar still holds the pending alarm.
    resetSharedInstances();
    ReminderAlarms::shared().armPending();
    env.clock().runDue();
    QCOMPARE(notifications.delivered.size(), 1);
    QCOMPARE(notifications.delivered.first().request.body, QStringLiteral("water plants"));
    // A delivery clears the pending state, so no retries follow: over two more days deliveries
    // stay at 1 and refusals at 9.
    QVERIFY(calendar.pendingAlarms().isEmpty());
    env.clock().advance(48h);
    QCOMPARE(notifications.delivered.size(), 1);
    QCOMPARE(notifications.refused, 9);
}

TEVU_TEST(RemindersAndEventsTest)
#include "RemindersAndEventsTest.moc"
