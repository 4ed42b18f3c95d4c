/*
 * Keeps dated and triggered notification requests in a map keyed by identifier until they are due,
 * then hands them to the subclass's deliver. add replaces any pending request with the same
 * identifier. A request with neither trigger nor date is delivered at once; otherwise its due
 * moment is stored and a Scheduler timer is armed. Each timer waits at most longestWait, then
 * re-arms until the wall clock reaches the due moment, and fire delivers the request, rescheduling
 * a repeating trigger first.
 */
#include "Notifications.h"

#include "core/Environment.h"

#include <algorithm>

namespace tevu {

namespace {

// Timers run on monotonic time, which stands still while the machine sleeps and ignores changes of the
// clock: a pending request looks at the wall clock at least this often.
constexpr Duration longestWait = std::chrono::minutes(15);
constexpr qint64 dayMs = 24LL * 3600 * 1000;

}  // namespace

Notifications::~Notifications() = default;

QDateTime Notifications::nextTriggerDate(const CalendarTrigger& trigger, const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    const QTime time(trigger.hour, trigger.minute);
    QDateTime candidate(local.date(), time, Qt::LocalTime);
    // Equal counts as past, so a repeating trigger that fires exactly at its minute schedules
    // tomorrow, not itself again. At 09:30 with a 09:00 trigger, the result is tomorrow's 09:00.
    if (candidate <= local)
        candidate = QDateTime(local.date().addDays(1), time, Qt::LocalTime);
    return candidate;
}

void Notifications::add(const NotificationRequest& request, Completion completion)
{
    // Dropping the old entry and its timer first makes a new request replace a pending one instead
    // of leaving two timers.
    removePendingRequests({request.identifier});
    if (!request.trigger && !request.date) {
        deliver(request, completion ? std::move(completion) : [](const std::optional<QString>&) {});
        return;
    }
    // When both a trigger and a date are set, the trigger wins.
    const QDateTime due = request.trigger ? nextTriggerDate(*request.trigger, env().scheduler->wallClock()) : *request.date;
    pending[request.identifier] = {request, due, {}};
    arm(request.identifier);
}

void Notifications::removePendingRequests(const QStringList& identifiers)
{
    for (const QString& identifier : identifiers) {
        const auto found = pending.find(identifier);
        if (found == pending.end())
            continue;
        found->second.timer.cancel();
        pending.erase(found);
    }
}

QList<NotificationRequest> Notifications::pendingRequests() const
{
    QList<NotificationRequest> requests;
    for (const auto& [identifier, entry] : pending)
        requests << entry.request;
    return requests;
}

std::optional<QDateTime> Notifications::nextDeliveryDate(const QString& identifier) const
{
    const auto found = pending.find(identifier);
    if (found == pending.end())
        return std::nullopt;
    return found->second.due;
}

void Notifications::arm(const QString& identifier)
{
    Pending& entry = pending.at(identifier);
    const QDateTime now = env().scheduler->wallClock();
    // The clock was set back by more than a day: the trigger's next time is nearer again.
    if (entry.request.trigger && now.msecsTo(entry.due) > dayMs)
        entry.due = nextTriggerDate(*entry.request.trigger, now);
    // An overdue moment waits zero. A far one is cut to 15 minutes and re-checked: a request due
    // in 2 hours re-arms 8 times.
    const qint64 wait = std::clamp<qint64>(now.msecsTo(entry.due), 0, longestWait.count());
    entry.timer = env().scheduler->after(Duration(wait), this, [this, identifier] {
        const auto found = pending.find(identifier);
        if (found == pending.end())
            return;
        // The monotonic timer can end before the wall clock reaches the due moment, for example
        // after sleep or a clock change, so it re-arms instead of firing early.
        if (env().scheduler->wallClock() < found->second.due)
            arm(identifier);
        else
            fire(identifier);
    });
}

void Notifications::fire(const QString& identifier)
{
    Pending& entry = pending.at(identifier);
    // A copy is needed because erase below destroys entry.
    const NotificationRequest request = entry.request;
    if (request.trigger && request.trigger->repeats) {
        entry.due = nextTriggerDate(*request.trigger, env().scheduler->wallClock());
        arm(identifier);
    } else {
        pending.erase(identifier);
    }
    // Asked only after rescheduling, so a skipped repeating request stays armed.
    if (request.stillWanted && !request.stillWanted())
        return;
    deliver(request, request.delivered ? request.delivered : [](const std::optional<QString>&) {});
}

}  // namespace tevu
