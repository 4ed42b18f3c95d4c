/*
 * Keeps saved reminders and events in lists and answers access requests through the scheduler, so
 * an answer never arrives inside the request call. A reminder counts as pending in pendingAlarms,
 * isAlarmPending and acknowledgeAlarm while it has an alarm and is not yet acknowledged.
 */
#include "FakeCalendar.h"

#include "core/Environment.h"

#include <algorithm>

namespace tevu {

void FakeCalendar::answerLater(const AccessAnswer& answer)
{
    // granted and accessError are read when the deferred call runs, not when access was asked for,
    // so a test may change them in between.
    env().scheduler->after(Duration(0), this, [this, answer] { answer(granted, accessError); });
}

void FakeCalendar::requestFullAccessToReminders(AccessAnswer answer)
{
    ++reminderAccessRequests;
    answerLater(answer);
}

void FakeCalendar::requestFullAccessToEvents(AccessAnswer answer)
{
    ++eventAccessRequests;
    answerLater(answer);
}

QUrl FakeCalendar::saveReminder(const CalendarReminder& reminder, QString* error)
{
    if (saveFailure) {
        *error = *saveFailure;
        return {};
    }
    const QString identifier = QStringLiteral("reminder-%1").arg(reminders.size() + 1);
    reminders << Saved{identifier, reminder};
    return QUrl(QStringLiteral("file:///calendar/") + identifier + QStringLiteral(".ics"));
}

QUrl FakeCalendar::saveEvent(const CalendarEvent& event, QString* error)
{
    if (saveFailure) {
        *error = *saveFailure;
        return {};
    }
    // Appended first, so the first event saved gets event-1.ics.
    events << event;
    return QUrl(QStringLiteral("file:///calendar/event-%1.ics").arg(events.size()));
}

QList<PendingAlarm> FakeCalendar::pendingAlarms()
{
    QList<PendingAlarm> alarms;
    for (const Saved& saved : reminders) {
        if (saved.reminder.alarm && !saved.acknowledged)
            alarms << PendingAlarm{saved.identifier, saved.reminder.title, *saved.reminder.alarm};
    }
    // Stable, so alarms at the same date keep their save order.
    std::stable_sort(alarms.begin(), alarms.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    return alarms;
}

bool FakeCalendar::isAlarmPending(const QString& identifier)
{
    return std::any_of(reminders.begin(), reminders.end(), [&](const Saved& saved) {
        return saved.identifier == identifier && saved.reminder.alarm && !saved.acknowledged;
    });
}

bool FakeCalendar::acknowledgeAlarm(const QString& identifier)
{
    for (Saved& saved : reminders) {
        if (saved.identifier == identifier && saved.reminder.alarm && !saved.acknowledged) {
            saved.acknowledged = true;
            return true;
        }
    }
    return false;
}

}  // namespace tevu
