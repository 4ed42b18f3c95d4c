#pragma once

#include "Scheduler.h"

#include <QElapsedTimer>

namespace tevu {

// The app's scheduler: Qt timers on the thread that created it (the main thread).
class RealScheduler final : public Scheduler {
    Q_OBJECT

public:
    RealScheduler();

    Duration now() const override;
    QDateTime wallClock() const override;

protected:
    void schedule(Duration delay, const std::shared_ptr<detail::TimerState>& state) override;

private:
    void start(Duration delay, const std::shared_ptr<detail::TimerState>& state);

    QElapsedTimer monotonic;
};

}  // namespace tevu
