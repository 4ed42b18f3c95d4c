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
        const float db = 20.0f * std::log10(std::sqrt(mean));
        value = (db - minDecibels) / (maxDecibels - minDecibels);
    }
    return double(std::max(value, 0.0f));
}

void AudioMeter::process(const float* samples, int frames)
{
    const auto value = level(samples, frames, minDecibels, maxDecibels);
    if (!value)
        return;
    latest.store(*value);
    if (publishPending.exchange(true))
        return;  // the queued hop takes the newest level when it runs
    scheduler.after(Duration(0), this, [this] {
        publishPending.store(false);
        // A level measured just before a reset must not light the bars up again after it.
        if (active.load())
            publish(latest.load());
    });
}

void AudioMeter::reset()
{
    active.store(false);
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
