#pragma once

#include "Scheduler.h"

#include <map>
#include <optional>

namespace tevu {

// Time that only moves when a test says so. Timers run on the thread that advances the clock, in order
// of their due time (ties in the order they were scheduled).
class VirtualScheduler final : public Scheduler {
    Q_OBJECT

public:
    explicit VirtualScheduler(QDateTime wallStart = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));

    Duration now() const override;
    QDateTime wallClock() const override;

    // Moves the wall clock (the user changed the time) without moving monotonic time.
    void setWallClock(const QDateTime& wall);

    // Moves time forward by `by`, running every timer that falls due on the way, including timers that
    // those calls schedule inside the window.
    void advance(Duration by);
    // Runs what is due now (zero-delay calls) without moving time.
    void runDue() { advance(Duration(0)); }
    // Jumps to the next pending timer and runs it; false when nothing is pending.
    bool advanceToNext();

    int pendingCount() const;
    std::optional<Duration> nextDue() const;

protected:
    void schedule(Duration delay, const std::shared_ptr<detail::TimerState>& state) override;

private:
    struct Key {
        Duration due;
        quint64 sequence;
        bool operator<(const Key& other) const
        {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };
    void runUntil(Duration target);
    void dropCancelledLocked() const;

    mutable std::recursive_mutex mutex;
    Duration current{0};
    qint64 wallOffsetMs = 0;
    QDateTime wallStart;
    quint64 nextSequence = 0;
    mutable std::map<Key, std::shared_ptr<detail::TimerState>> pending;
};

}  // namespace tevu
