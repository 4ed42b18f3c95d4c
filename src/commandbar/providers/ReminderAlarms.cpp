#include "ReminderAlarms.h"

#include "core/Environment.h"
#include "core/Shared.h"
#include "platform/Calendar.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"

namespace tevu {

const QString ReminderAlarms::title = QStringLiteral("Reminder");

ReminderAlarms& ReminderAlarms::shared()
{
    return sharedInstance<ReminderAlarms>();
}

QString ReminderAlarms::notificationIdentifier(const QString& alarmIdentifier)
{
    return QStringLiteral("reminder-alarm-") + alarmIdentifier;
}

void ReminderAlarms::armPending()
{
    const std::shared_ptr<Calendar> calendar = env().platform->calendar;
    const std::weak_ptr<Calendar> store = calendar;
    for (const PendingAlarm& alarm : calendar->pendingAlarms()) {
        NotificationRequest request{notificationIdentifier(alarm.identifier), title, alarm.title};
        request.date = alarm.date;
        // Marked as gone off just before it is shown: an alarm deleted meanwhile, or one shown already, is not.
        request.stillWanted = [store, identifier = alarm.identifier] {
            const std::shared_ptr<Calendar> calendar = store.lock();
            return calendar && calendar->acknowledgeAlarm(identifier);
        };
        env().platform->notifications->add(request);
    }
}

}  // namespace tevu
