#pragma once

#include "core/Scheduler.h"

#include <QObject>

#include <atomic>
#include <optional>

namespace tevu {

// The level of the take being recorded, as one number from 0 to 1 for the pill's bars and the notch. No
// smoothing: each view smooths in its own way.
class AudioMeter : public QObject {
    Q_OBJECT
    Q_PROPERTY(double averagePower READ averagePower NOTIFY averagePowerChanged)

public:
    AudioMeter(Scheduler& scheduler, float minDecibels = -60.0f, float maxDecibels = 0.0f);

    // The last level; read and changed on the main thread only.
    double averagePower() const { return power; }
    const float minDecibels;
    const float maxDecibels;

    bool isActive() const { return active.load(); }
    // Main thread. While active, the newest level reaches averagePower on the main thread about sixty
    // times a second: a buffer's level is handed over without any allocation or a call per buffer.
    void setActive(bool value);

    // One converted buffer of the take (capture queue). A newer level replaces one not yet published.
    void process(const float* samples, int frames);
    // Main thread: stops measuring at once and returns the level to 0.
    void reset();

    // The 0-to-1 level of a buffer's first channel; none without samples.
    static std::optional<double> level(const float* samples, int frames, float minDecibels, float maxDecibels);

Q_SIGNALS:
    void averagePowerChanged();

private:
    void publish(double value);

    Scheduler& scheduler;
    double power = 0;
    std::atomic<bool> active{false};
    std::atomic<double> latest{0};
    std::atomic<bool> fresh{false};  // a level waits in `latest`
    TimerHandle publisher;  // main
};

}  // namespace tevu
