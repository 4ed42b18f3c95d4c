#pragma once

#include "Scheduler.h"

#include <QObject>

#include <functional>
#include <initializer_list>

class QSocketNotifier;

namespace tevu {

// Turns POSIX signals (SIGTERM, SIGINT) into a Qt signal on the main loop, so that the app can quit
// through its normal shutdown instead of dying inside a signal handler.
//
// With a deadline, the first signal also starts a clock on a thread of the watcher's own: a process still
// there `deadline` later (its main thread is stuck and never got to quit) runs `lastResort` on that thread
// and ends at once with status 1. The deadline holds until the process ends, also after the watcher is
// gone; `lastResort` only while the watcher lives (the watcher's destructor waits for one that runs).
class UnixSignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, Duration deadline = Duration::zero(),
                               std::function<void()> lastResort = {}, QObject* parent = nullptr);
    ~UnixSignalWatcher() override;

    static inline const char* const deadlineLine = "⚠️ tevu did not finish quitting in time: it ends now\n";

Q_SIGNALS:
    void received(int signalNumber);

private:
    QSocketNotifier* notifier = nullptr;
};

}  // namespace tevu
