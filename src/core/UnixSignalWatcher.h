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
// With a deadline, the first signal also starts a clock on a thread of the watcher's own. A main thread that
// has not taken the signal `deadline` later (it is stuck and never gets to quit), or that took it and has
// not ended the process `deadline` after that, is stuck: `lastResort` runs on that thread and the process
// ends at once with status 1. The quit's own time counts from the moment the main thread took the signal,
// so that what it was busy with when the signal came (on a loaded machine, for a while) is not counted as
// the quit's. The deadline holds until the process ends, also after the watcher is gone; `lastResort` only
// while the watcher lives (the watcher's destructor waits for one that runs).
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
