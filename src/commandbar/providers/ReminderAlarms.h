#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace tevu {

// Reminders' alarms go off as tevu's notifications: at their time while tevu runs, and at the next start
// for one whose time passed while it did not. Each goes off once, and counts as gone off only once the
// desktop took its notification: without a notification server, or when it refuses, the alarm stays due
// and is tried again after a while that grows with each failed try (and at the next start). Main thread.
class ReminderAlarms : public QObject {
    Q_OBJECT

public:
    static ReminderAlarms& shared();

    // Arms every alarm of the reminders store that has not gone off yet (again, after a new reminder).
    void armPending();

    static const QString title;  // "Reminder"
    // The notification's identifier for an alarm of the store.
    static QString notificationIdentifier(const QString& alarmIdentifier);

    // The wait before the first new try after a refused notification; it doubles with each further
    // refusal, up to the longest.
    static constexpr Duration firstRetry = std::chrono::minutes(1);
    static constexpr Duration longestRetry = std::chrono::hours(1);

private:
    void retryLater(const QString& why);

    // Alarms whose notification is on its way to the desktop: not armed again meanwhile.
    QSet<QString> showing;
    int failedTries = 0;
    TimerHandle retry;
};

}  // namespace tevu
