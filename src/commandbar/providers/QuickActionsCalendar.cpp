// The reminder and calendar-event requests of the quick actions.
#include "QuickActionsService.h"

#include "ProviderText.h"
#include "ReminderAlarms.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Calendar.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "services/Alerts.h"

#include <QPointer>
#include <QRegularExpression>

namespace tevu {

namespace {

using namespace std::chrono_literals;

// Said when a time phrase that the bar offered reads as no time of day ("13pm", "9:75").
QString timeNotUnderstood(const QString& timeString)
{
    return QStringLiteral("The time \"") + timeString + QStringLiteral("\" was not understood.");
}

// " tomorrow" when the date falls on the day after today's: the confirmation says when it really is.
QString dayNote(const QDateTime& date, const QDateTime& now)
{
    // parseTime moves a time at most one day ahead, so a local date that differs from today's can
    // only be tomorrow.
    return date.toLocalTime().date() == now.toLocalTime().date() ? QString() : QStringLiteral(" tomorrow");
}

// The time of day of the phrase, or an invalid time.
QTime timeOfDay(const QString& phrase)
{
    // Both patterns expect a trimmed, lower-case phrase; parseTime lowers and trims it before it
    // calls this.
    static const QRegularExpression twelveHour(QStringLiteral(R"(^([0-9]{1,2})(?::([0-9]{2}))?[ \t]*(am|pm)$)"));
    static const QRegularExpression twentyFourHour(QStringLiteral(R"(^([0-9]{1,2}):([0-9]{2})$)"));
    // "h:mma", "ha", "h:mm a" and "h a": hours 1 to 12 with a marker.
    if (const QRegularExpressionMatch match = twelveHour.match(phrase); match.hasMatch()) {
        const int hour = match.captured(1).toInt();
        const int minute = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
        if (hour < 1 || hour > 12 || minute > 59)
            return {};
        // Hour 12 becomes 0 before the marker is added: "12am" gives 00:00, "12pm" gives 12:00 and
        // "9:30 pm" gives 21:30.
        return QTime(hour % 12 + (match.captured(3) == QLatin1String("pm") ? 12 : 0), minute);
    }
    // "HH:mm".
    if (const QRegularExpressionMatch match = twentyFourHour.match(phrase); match.hasMatch()) {
        const int hour = match.captured(1).toInt();
        const int minute = match.captured(2).toInt();
        // The pattern allows up to two digits, so hours 24 to 99 and minutes 60 to 99 are refused
        // here; "9:75" gives an invalid time.
        if (hour > 23 || minute > 59)
            return {};
        return QTime(hour, minute);
    }
    return {};
}

}  // namespace

// Turns a typed time into its next occurrence in local time: today's date with that time, or
// tomorrow's if that moment has already passed.
std::optional<QDateTime> QuickActionsService::parseTime(const QString& timeString, const QDateTime& now)
{
    const QString phrase = timeString.trimmed().toLower();
    if (phrase.isEmpty())
        return std::nullopt;
    const QTime time = timeOfDay(phrase);
    if (!time.isValid())
        return std::nullopt;
    const QDateTime local = now.toLocalTime();
    QDateTime date(local.date(), time, Qt::LocalTime);
    // A date-time that Qt rejects gives nothing, the same as a phrase that was not understood.
    if (!date.isValid())
        return std::nullopt;
    // With the local time at 18:00, "5pm" gives 17:00 today, which has passed, so the result is
    // 17:00 tomorrow; a time equal to now stays today.
    if (date < local)
        date = date.addDays(1);
    return date;
}

QDateTime QuickActionsService::defaultEventStart(const QDateTime& now)
{
    // At 14:20 an hour ahead is 15:20, so the start becomes 16:00; at 14:00 it is 15:00 and is
    // returned as it is, seconds included.
    const QDateTime inAnHour = now.toLocalTime().addSecs(3600);
    if (inAnHour.time().minute() == 0)
        return inAnHour;
    // The next moment whose minute is 0.
    return QDateTime(inAnHour.date(), QTime(inAnHour.time().hour(), 0), Qt::LocalTime).addSecs(3600);
}

std::function<void(bool, const std::optional<QString>&)> QuickActionsService::accessAnswer(
    const QString& store, std::function<void()> save, std::function<void()> denied)
{
    // The answer can arrive after the service is gone; the guarded pointer makes a late answer do
    // nothing.
    QPointer<QuickActionsService> weak(this);
    return [weak, store, save = std::move(save), denied = std::move(denied)](bool granted,
                                                                            const std::optional<QString>& error) {
        if (!weak)
            return;
        // An error wins over the granted flag, and it only shows an alert: nothing is saved and
        // the denied path does not run.
        if (error) {
            log(logPrefix + store + QStringLiteral(" access error: ") + excerpt(*error));
            weak->showAlert(store + QStringLiteral(" Access"), QStringLiteral("Could not access ") + store + QStringLiteral(": ") + *error);
        } else if (granted) {
            // The save runs later through the scheduler, with the service as its context, rather
            // than inside the platform's answer callback.
            env().scheduler->after(0ms, weak, save);
        } else {
            log(logPrefix + store + QStringLiteral(" access denied"));
            env().scheduler->after(0ms, weak, denied);
        }
    };
}

void QuickActionsService::addReminder(const QString& text, const QString& timeString)
{
    // Nothing is written until access is answered; the lambdas capture this but run only after
    // accessAnswer has checked that the service still exists.
    eventStore->requestFullAccessToReminders(accessAnswer(
        QStringLiteral("Reminders"), [this, text, timeString] { saveReminder(text, timeString); },
        [this] { showRemindersAccessDenied(); }));
}

void QuickActionsService::addCalendarEvent(const QString& title, const QString& timeString)
{
    eventStore->requestFullAccessToEvents(accessAnswer(
        QStringLiteral("Calendar"), [this, title, timeString] { saveCalendarEvent(title, timeString); },
        [this] { showCalendarAccessDenied(); }));
}

void QuickActionsService::saveReminder(const QString& text, const QString& timeString)
{
    const QDateTime now = env().scheduler->wallClock();
    // With no time given, the reminder is due five minutes from now.
    QDateTime due = now.addSecs(300);
    if (!timeString.isEmpty()) {
        // A phrase no format reads is said, not quietly turned into "in 5 minutes".
        const std::optional<QDateTime> parsed = parseTime(timeString, now);
        if (!parsed) {
            log(logPrefix + QStringLiteral("Failed to save reminder: ") + excerpt(timeNotUnderstood(timeString)));
            showAlert(QStringLiteral("Reminder Failed"), timeNotUnderstood(timeString));
            return;
        }
        due = *parsed;
    }
    // The reminder shows its due time to the minute; the alarm goes off at the moment itself.
    const QDateTime local = due.toLocalTime();
    // Seconds are dropped from the displayed due time only; the third field keeps the exact
    // moment, so a due time of 14:05:42 shows 14:05 and rings at 14:05:42.
    const QDateTime dueToTheMinute(local.date(), QTime(local.time().hour(), local.time().minute()), Qt::LocalTime);
    QString error;
    const QUrl saved = eventStore->saveReminder({text, dueToTheMinute, due}, &error);
    if (saved.isEmpty()) {
        log(logPrefix + QStringLiteral("Failed to save reminder: ") + excerpt(error));
        showAlert(QStringLiteral("Reminder Failed"), error);
        return;
    }
    log(logPrefix + QStringLiteral("Reminder saved to tevu's calendar: ") + excerpt(text));
    // The alarms are armed after the save, so the new reminder is among the pending ones.
    ReminderAlarms::shared().armPending();
    env().platform->workspace->openURL(saved);
    // The confirmation repeats the time as typed and adds " tomorrow" when parseTime moved it to
    // the next day.
    notify(QStringLiteral("Reminder Set"), timeString.isEmpty()
                                               ? text + QStringLiteral(" — in 5 minutes")
                                               : text + QStringLiteral(" — at ") + timeString + dayNote(due, now));
}

void QuickActionsService::saveCalendarEvent(const QString& title, const QString& timeString)
{
    const QDateTime now = env().scheduler->wallClock();
    // Without a time the event starts at the next full hour after an hour from now; every event
    // lasts one hour.
    QDateTime start = defaultEventStart(now);
    if (!timeString.isEmpty()) {
        const std::optional<QDateTime> parsed = parseTime(timeString, now);
        if (!parsed) {
            log(logPrefix + QStringLiteral("Failed to save event: ") + excerpt(timeNotUnderstood(timeString)));
            showAlert(QStringLiteral("Calendar Event Failed"), timeNotUnderstood(timeString));
            return;
        }
        start = *parsed;
    }
    QString error;
    const QUrl saved = eventStore->saveEvent({title, start, start.addSecs(3600)}, &error);
    if (saved.isEmpty()) {
        log(logPrefix + QStringLiteral("Failed to save event: ") + excerpt(error));
        showAlert(QStringLiteral("Calendar Event Failed"), error);
        return;
    }
    log(logPrefix + QStringLiteral("Calendar event saved to tevu's calendar: ") + excerpt(title));
    env().platform->workspace->openURL(saved);
    notify(QStringLiteral("Event Added"), timeString.isEmpty()
                                              ? title + QStringLiteral(" — added to Calendar")
                                              : title + QStringLiteral(" at ") + timeString);
}

void QuickActionsService::showAlert(const QString& title, const QString& message)
{
    // The alert is deferred with the service as context and shown later, outside the calling code;
    // title and message are copied into the task.
    env().scheduler->after(0ms, this, [title, message] { showOkAlert(QMessageBox::Warning, title, message); });
}

void QuickActionsService::showRemindersAccessDenied()
{
    showAlert(QStringLiteral("Reminders Access Denied"),
              providerText::calendarWriteRefused(QStringLiteral("reminders"), eventStore->accessSettingsURL()));
    // The alert and the access settings location open together; the URL is read once for each.
    env().platform->workspace->openURL(eventStore->accessSettingsURL());
}

void QuickActionsService::showCalendarAccessDenied()
{
    showAlert(QStringLiteral("Calendar Access Denied"),
              providerText::calendarWriteRefused(QStringLiteral("events"), eventStore->accessSettingsURL()));
    env().platform->workspace->openURL(eventStore->accessSettingsURL());
}

}  // namespace tevu
