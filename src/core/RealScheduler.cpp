/*
 * Runs timers for handles on the scheduler's own thread: schedule() hops there when called
 * elsewhere, and start() makes one QTimer per handle and gives the handle a stop function that
 * reaches that timer. now() counts the milliseconds since the scheduler was made.
 */
#include "RealScheduler.h"

#include <QThread>
#include <QTimer>

namespace tevu {

RealScheduler::RealScheduler()
{
    monotonic.start();
}

Duration RealScheduler::now() const
{
    return Duration(monotonic.elapsed());
}

QDateTime RealScheduler::wallClock() const
{
    return QDateTime::currentDateTime();
}

void RealScheduler::schedule(Duration delay, const std::shared_ptr<detail::TimerState>& state)
{
    // A QTimer must be started on its owner's thread, so calls from other threads are queued onto
    // this object's thread.
    if (QThread::currentThread() == thread()) {
        start(delay, state);
        return;
    }
    QMetaObject::invokeMethod(this, [this, delay, state] { start(delay, state); }, Qt::QueuedConnection);
}

void RealScheduler::start(Duration delay, const std::shared_ptr<detail::TimerState>& state)
{
    // A handle cancelled before the queued start ran gets no timer.
    if (state->cancelled)
        return;
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!state->repeating);
    timer->setInterval(int(delay.count()));
    QPointer<QTimer> guard(timer);
    // A handle may outlive its scheduler (a view model's timer cancelled while the app shuts down): the
    // scheduler's timers went with it, so there is nothing left to stop.
    QPointer<RealScheduler> self(this);
    {
        std::lock_guard lock(state->stopMutex);
        // Set under the handle's mutex; it forwards the stop to this thread, where the timer
        // lives.
        state->stop = [self, guard] {
            if (!self)
                return;
            QMetaObject::invokeMethod(self, [guard] {
                if (guard) {
                    guard->stop();
                    guard->deleteLater();
                }
            }, Qt::AutoConnection);
        };
    }
    if (state->repeating)
        timer->setInterval(int(state->interval.count()));
    connect(timer, &QTimer::timeout, this, [state, timer] {
        if (state->cancelled || state->contextGone()) {
            state->cancelled = true;
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (!state->repeating) {
            state->finished = true;
            timer->deleteLater();
            // fn is moved out before it runs, so a single-shot handle cannot run it twice.
            auto fn = std::move(state->fn);
            fn();
            return;
        }
        state->fn();
    });
    timer->start();
}

}  // namespace tevu
