/*
 * Builds the shared TimerState behind each scheduled call and passes it to the concrete
 * scheduler's schedule(). The returned handle and the scheduler share that state, so cancel() and
 * the firing code see the same flags.
 */
#include "Scheduler.h"

namespace tevu {

void TimerHandle::cancel()
{
    if (!state)
        return;
    state->cancelled = true;
    std::function<void()> stop;
    {
        std::lock_guard lock(state->stopMutex);
        // The stop function is taken out under the lock and called only after the lock is
        // released. A second cancel finds it empty.
        stop = std::move(state->stop);
        state->stop = nullptr;
    }
    if (stop)
        stop();
}

bool TimerHandle::isActive() const
{
    return state && !state->cancelled && !state->finished && !state->contextGone();
}

Scheduler::~Scheduler() = default;

TimerHandle Scheduler::after(Duration delay, QObject* context, std::function<void()> fn)
{
    auto state = std::make_shared<detail::TimerState>();
    state->fn = std::move(fn);
    state->context = context;
    state->hasContext = context != nullptr;
    // Negative delays become 0, so the call is due at once.
    schedule(std::max(delay, Duration(0)), state);
    return TimerHandle(state);
}

TimerHandle Scheduler::every(Duration interval, QObject* context, std::function<void()> fn)
{
    auto state = std::make_shared<detail::TimerState>();
    state->fn = std::move(fn);
    state->context = context;
    state->hasContext = context != nullptr;
    state->repeating = true;
    // A zero interval would spin; one millisecond is the finest period anything here needs.
    state->interval = std::max(interval, Duration(1));
    schedule(state->interval, state);
    return TimerHandle(state);
}

}  // namespace tevu
