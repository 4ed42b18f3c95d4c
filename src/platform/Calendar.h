#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tevu {

// A new to-do in the default reminders list.
struct CalendarReminder {
    QString title;
    // Shown to the minute; none for a to-do without a date.
    std::optional<QDateTime> due;
    // One alarm at this moment; none for no alarm.
    std::optional<QDateTime> alarm;
};

// A new event in the default calendar.
struct CalendarEvent {
    QString title;
    QDateTime start;
    QDateTime end;
};

// A reminder's alarm that has not gone off yet.
struct PendingAlarm {
    QString identifier;
    QString title;
    QDateTime date;

    bool operator==(const PendingAlarm& other) const = default;
};

// The user's reminders and calendar events.
class Calendar : public QObject {
    Q_OBJECT

public:
    // Granted, or refused (no error), or the request failed (error).
    using AccessAnswer = std::function<void(bool granted, const std::optional<QString>& error)>;

    // Whether tevu may write reminders (events). The answer comes later, on the main thread.
    virtual void requestFullAccessToReminders(AccessAnswer answer) = 0;
    virtual void requestFullAccessToEvents(AccessAnswer answer) = 0;

    // Saves a new item and returns where it can be opened; an empty URL with `error` set when it could
    // not be saved.
    virtual QUrl saveReminder(const CalendarReminder& reminder, QString* error) = 0;
    virtual QUrl saveEvent(const CalendarEvent& event, QString* error) = 0;

    // The alarms of saved reminders that have not gone off, earliest first.
    virtual QList<PendingAlarm> pendingAlarms() = 0;
    // Whether the alarm is still to go off: its reminder is there, it has not gone off, and it can be
    // recorded as gone off (an alarm that could not be recorded would come back at every start).
    virtual bool isAlarmPending(const QString& identifier) = 0;
    // Records that the alarm went off, once the user was shown it. False when it is gone or went off
    // already: it must not go off again.
    virtual bool acknowledgeAlarm(const QString& identifier) = 0;
    // Where the user may be sent to allow access (the settings, or the store's folder).
    virtual QUrl accessSettingsURL() const = 0;
};

}  // namespace tevu
