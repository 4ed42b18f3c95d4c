/*
 * Turns each pending alarm of the platform calendar into a desktop notification request with two
 * callbacks: one decides just before showing whether the alarm is still due, and one decides after
 * delivery whether to acknowledge it. Between those two moments an alarm sits in `showing`, so a
 * repeated armPending call skips it. A refused delivery schedules one shared retry whose wait
 * doubles with each failure, and that retry simply calls armPending again.
 */
#include "ReminderAlarms.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "platform/Calendar.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"

#include <QPointer>

#include <algorithm>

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
    // The callbacks outlive this call, so they hold a QPointer and a weak pointer and do nothing
    // once the manager or the calendar is gone.
    const QPointer<ReminderAlarms> self(this);
    for (const PendingAlarm& alarm : calendar->pendingAlarms()) {
        if (showing.contains(alarm.identifier))
            continue;
        NotificationRequest request{notificationIdentifier(alarm.identifier), title, alarm.title};
        request.date = alarm.date;
        // Still due just before it is shown: an alarm deleted meanwhile, or one shown already, is not.
        request.stillWanted = [self, store, identifier = alarm.identifier] {
            const std::shared_ptr<Calendar> calendar = store.lock();
            if (!self || !calendar || !calendar->isAlarmPending(identifier))
                return false;
            self->showing.insert(identifier);
            return true;
        };
        // Marked as gone off once the desktop took the notification; otherwise it stays due.
        request.delivered = [self, store, identifier = alarm.identifier](const std::optional<QString>& error) {
            if (!self)
                return;
            self->showing.remove(identifier);
            if (error) {
                self->retryLater(*error);
                return;
            }
            self->failedTries = 0;
            if (const std::shared_ptr<Calendar> calendar = store.lock())
                calendar->acknowledgeAlarm(identifier);
        };
        env().platform->notifications->add(request);
    }
}

void ReminderAlarms::retryLater(const QString& why)
{
    // Alarms refused together are tried again together.
    if (retry.isActive())
        return;
    // The wait is firstRetry doubled once per earlier failure and capped at longestRetry:
    // failedTries 0 gives 1 min, 3 gives 8 min, and 6 would give 64 but is held to 60. The shift
    // stops at 16 so the product cannot overflow.
    const Duration wait = std::min<Duration>(longestRetry, firstRetry * (qint64(1) << std::min(failedTries, 16)));
    ++failedTries;
    log(QStringLiteral("[QuickAction] A reminder could not be shown (") + excerpt(why) + QStringLiteral("); it is tried again in ")
        + QString::number(std::chrono::duration_cast<std::chrono::minutes>(wait).count()) + QStringLiteral(" min"));
    retry = env().scheduler->after(wait, this, [this] { armPending(); });
}

}  // namespace tevu
