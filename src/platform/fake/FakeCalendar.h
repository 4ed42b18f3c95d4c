#pragma once

#include "platform/Calendar.h"

#include <QList>

namespace tevu {

// Reminders and events in memory. The test decides the answer to access requests (granted, refused, or
// an error) and whether saving fails.
class FakeCalendar final : public Calendar {
    Q_OBJECT

public:
    struct Saved {
        QString identifier;
        CalendarReminder reminder;
        bool acknowledged = false;
    };

    void requestFullAccessToReminders(AccessAnswer answer) override;
    void requestFullAccessToEvents(AccessAnswer answer) override;
    QUrl saveReminder(const CalendarReminder& reminder, QString* error) override;
    QUrl saveEvent(const CalendarEvent& event, QString* error) override;
    QList<PendingAlarm> pendingAlarms() override;
    bool isAlarmPending(const QString& identifier) override;
    bool acknowledgeAlarm(const QString& identifier) override;
    QUrl accessSettingsURL() const override { return settingsURL; }

    bool granted = true;
    std::optional<QString> accessError;
    // While set, every save fails with this description.
    std::optional<QString> saveFailure;
    QList<Saved> reminders;
    QList<CalendarEvent> events;
    int reminderAccessRequests = 0;
    int eventAccessRequests = 0;
    QUrl settingsURL = QUrl(QStringLiteral("file:///calendar-settings"));

private:
    void answerLater(const AccessAnswer& answer);
};

}  // namespace tevu
