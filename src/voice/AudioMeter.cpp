/*
 * Samples only store the latest level and a fresh flag in atomics, and a timer started by
 * setActive publishes at most one level per 16 ms tick, and only after a new one came in. publish
 * emits only on a change; reset stops the timer and publishes zero on a later scheduler turn.
 */
#include "AudioMeter.h"

#include <cmath>

namespace tevu {

AudioMeter::AudioMeter(Scheduler& scheduler, float minDecibels, float maxDecibels)
    : minDecibels(minDecibels), maxDecibels(maxDecibels), scheduler(scheduler)
{
}

std::optional<double> AudioMeter::level(const float* samples, int frames, float minDecibels, float maxDecibels)
{
    if (!samples || frames <= 0)
        return std::nullopt;
    float sum = 0;
    for (int i = 0; i < frames; ++i)
        sum += samples[i] * samples[i];
    const float mean = sum / float(frames);
    float value = 0;
    if (mean > 0) {
        // Root mean square in decibels mapped linearly onto the range: with -60 to 0 dB, an RMS of
        // 0.1 is -20 dB and gives 40 / 60 ≈ 0.67. Values below the range become 0, and values
        // above it are not capped.
        const float db = 20.0f * std::log10(std::sqrt(mean));
        value = (db - minDecibels) / (maxDecibels - minDecibels);
    }
    return double(std::max(value, 0.0f));
}

namespace {
constexpr Duration publishInterval{16};  // a display frame
}

void AudioMeter::setActive(bool value)
{
    active.store(value);
    // A timer that is already running is kept, so repeated calls never start a second one.
    if (!value || publisher.isActive())
        return;
    publisher = scheduler.every(publishInterval, this, [this] {
        // A level measured just before a reset must not light the bars up again after it.
        if (fresh.exchange(false) && active.load())
            publish(latest.load());
    });
}

void AudioMeter::process(const float* samples, int frames)
{
    const auto value = level(samples, frames, minDecibels, maxDecibels);
    if (!value)
        return;
    latest.store(*value);
    fresh.store(true);
}

void AudioMeter::reset()
{
    active.store(false);
    publisher.cancel();
    fresh.store(false);
    scheduler.after(Duration(0), this, [this] { publish(0); });
}

void AudioMeter::publish(double value)
{
    if (power == value)
        return;
    power = value;
    Q_EMIT averagePowerChanged();
}

}  // namespace tevu
