#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tevu {

using Duration = std::chrono::milliseconds;

namespace detail {
struct TimerState {
    std::function<void()> fn;
    QPointer<QObject> context;
    bool hasContext = false;
    bool repeating = false;
    Duration interval{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    // Set by the scheduler that owns the timer: stops its underlying timer when the handle is cancelled.
    std::mutex stopMutex;
    std::function<void()> stop;

    bool contextGone() const { return hasContext && context.isNull(); }
};
}  // namespace detail

// A scheduled call. Copies refer to the same timer; dropping a handle does not cancel it.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::TimerState> state) : state(std::move(state)) {}

    void cancel();
    // True while the call may still run: not cancelled, not yet fired (single shot), context alive.
    bool isActive() const;

private:
    std::shared_ptr<detail::TimerState> state;
};

// Every delay, timer, debounce and timestamp of the app goes through this, so that tests can drive time.
class Scheduler : public QObject {
    Q_OBJECT

public:
    ~Scheduler() override;

    // Runs fn once after delay on the scheduler's thread. With a context, the call is dropped once the
    // context is destroyed (like QTimer::singleShot with a receiver). May be called from any thread.
    TimerHandle after(Duration delay, QObject* context, std::function<void()> fn);
    TimerHandle after(Duration delay, std::function<void()> fn) { return after(delay, nullptr, std::move(fn)); }
    // Runs fn every interval until cancelled or the context is gone.
    TimerHandle every(Duration interval, QObject* context, std::function<void()> fn);

    // Monotonic time since the scheduler started: ages and time-outs are measured with this.
    virtual Duration now() const = 0;
    // Wall-clock time: dates shown to or stored for the user. It may jump (the user sets the clock).
    virtual QDateTime wallClock() const = 0;

protected:
    Scheduler() = default;
    virtual void schedule(Duration delay, const std::shared_ptr<detail::TimerState>& state) = 0;
};

}  // namespace tevu
