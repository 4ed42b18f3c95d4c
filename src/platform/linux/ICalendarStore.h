#pragma once

#include "platform/Calendar.h"
#include "platform/linux/ICalendar.h"

namespace tevu {

// Reminders and events as iCalendar files of tevu's own, one item per file, in
// $XDG_DATA_HOME/tevu/calendar: any calendar program opens them. Access is granted when that folder can be
// written; a folder the user may not write into is a refusal.
class ICalendarStore final : public Calendar {
    Q_OBJECT

public:
    // `folder` overrides the folder under the data directory (tests).
    explicit ICalendarStore(QString folder = {});

    void requestFullAccessToReminders(AccessAnswer answer) override;
    void requestFullAccessToEvents(AccessAnswer answer) override;
    QUrl saveReminder(const CalendarReminder& reminder, QString* error) override;
    QUrl saveEvent(const CalendarEvent& event, QString* error) override;
    QList<PendingAlarm> pendingAlarms() override;
    bool isAlarmPending(const QString& identifier) override;
    bool acknowledgeAlarm(const QString& identifier) override;
    QUrl accessSettingsURL() const override;

    QString folder() const;

private:
    void answerAccess(AccessAnswer answer);
    // A new item with a fresh identifier, stamped now.
    static icalendar::Item newItem(icalendar::Item::Kind kind, const QString& summary);
    QUrl save(const icalendar::Item& item, QString* error);
    // The file of a pending alarm (at `path`) with the alarm marked as gone off; none when the alarm is gone,
    // went off already, or its file cannot be marked.
    std::optional<QByteArray> markedAlarm(const QString& identifier, QString* path) const;

    QString folderOverride;
};

}  // namespace tevu
