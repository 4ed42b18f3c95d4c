/*
 * A scheduler for tests whose clock moves only when advance() or advanceToNext() move it. Timers
 * wait in pending under a key of due time and sequence number. runUntil() takes them from the
 * front under the mutex and runs each callback with the mutex released, so callbacks may schedule
 * more.
 */
#include "VirtualScheduler.h"

namespace tevu {

VirtualScheduler::VirtualScheduler(QDateTime wallStart) : wallStart(std::move(wallStart)) {}

Duration VirtualScheduler::now() const
{
    std::lock_guard lock(mutex);
    return current;
}

QDateTime VirtualScheduler::wallClock() const
{
    std::lock_guard lock(mutex);
    return wallStart.addMSecs(current.count() + wallOffsetMs);
}

void VirtualScheduler::setWallClock(const QDateTime& wall)
{
    std::lock_guard lock(mutex);
    // The offset makes wallClock() return wall now and then advance with current. Example: current
    // 5000 ms and wall equal to wallStart plus 60000 ms give an offset of 55000.
    wallOffsetMs = wallStart.msecsTo(wall) - current.count();
}

void VirtualScheduler::schedule(Duration delay, const std::shared_ptr<detail::TimerState>& state)
{
    std::lock_guard lock(mutex);
    pending.emplace(Key{current + delay, nextSequence++}, state);
}

void VirtualScheduler::advance(Duration by)
{
    Duration target;
    {
        std::lock_guard lock(mutex);
        target = current + std::max(by, Duration(0));
    }
    runUntil(target);
}

bool VirtualScheduler::advanceToNext()
{
    const auto due = nextDue();
    if (!due)
        return false;
    // The max keeps the clock from moving backwards.
    runUntil(std::max(*due, now()));
    return true;
}

void VirtualScheduler::runUntil(Duration target)
{
    for (;;) {
        std::shared_ptr<detail::TimerState> state;
        {
            std::lock_guard lock(mutex);
            if (pending.empty() || pending.begin()->first.due > target)
                break;
            auto first = pending.begin();
            const Duration due = first->first.due;
            state = first->second;
            pending.erase(first);
            // Cancelled entries are dropped here, including the rescheduled copy of a repeating
            // timer that its own callback cancelled.
            if (state->cancelled)
                continue;
            // Set before the call, so now() inside a callback gives that callback's due time.
            current = std::max(current, due);
            if (state->repeating)
                pending.emplace(Key{current + state->interval, nextSequence++}, state);
        }
        if (state->contextGone()) {
            state->cancelled = true;
            continue;
        }
        // finished is set and fn is moved out before the call, so isActive() is already false
        // inside it.
        if (!state->repeating) {
            state->finished = true;
            auto fn = std::move(state->fn);
            fn();
        } else {
            state->fn();
        }
    }
    std::lock_guard lock(mutex);
    // Example: every(100) with advance(250) fires at 100 and 200, leaves the next run at 300 and
    // ends with the clock at 250.
    current = std::max(current, target);
}

void VirtualScheduler::dropCancelledLocked() const
{
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->second->cancelled || it->second->contextGone())
            it = pending.erase(it);
        else
            ++it;
    }
}

int VirtualScheduler::pendingCount() const
{
    std::lock_guard lock(mutex);
    dropCancelledLocked();
    return int(pending.size());
}

std::optional<Duration> VirtualScheduler::nextDue() const
{
    std::lock_guard lock(mutex);
    dropCancelledLocked();
    if (pending.empty())
        return std::nullopt;
    return pending.begin()->first.due;
}

}  // namespace tevu
