#pragma once

#include "platform/AudioDevices.h"

#include <vector>

namespace tevu {

// Mono float samples at one rate: what the microphone tap hands over, and what the engine converts to.
struct AudioBuffer {
    double sampleRate = 0;
    std::vector<float> samples;

    int frameLength() const { return int(samples.size()); }
    AudioFormat format() const { return {sampleRate, 1}; }
    double duration() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0.0; }
};

// What went wrong, in the words the user reads.
struct CaptureFailure {
    QString description;
};

}  // namespace tevu
