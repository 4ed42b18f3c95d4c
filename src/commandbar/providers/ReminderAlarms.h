#pragma once

#include <QObject>
#include <QString>

namespace tevu {

// Reminders' alarms go off as tevu's notifications: at their time while tevu runs, and at the next start
// for one whose time passed while it did not. Each goes off once. Main thread.
class ReminderAlarms : public QObject {
    Q_OBJECT

public:
    static ReminderAlarms& shared();

    // Arms every alarm of the reminders store that has not gone off yet (again, after a new reminder).
    void armPending();

    static const QString title;  // "Reminder"
    // The notification's identifier for an alarm of the store.
    static QString notificationIdentifier(const QString& alarmIdentifier);
};

}  // namespace tevu
