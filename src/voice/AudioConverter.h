#pragma once

#include "AudioBuffer.h"

#include <memory>

typedef struct SRC_STATE_tag SRC_STATE;

namespace tevu {

// Resamples one continuous mono stream (libsamplerate). The filter state runs on from buffer to buffer,
// so consecutive buffers join without a click; a new stream (another device or rate) needs a new converter.
class AudioConverter {
public:
    static constexpr double processingRate = 16000;

    // None when the input rate is not one that can be converted.
    static std::unique_ptr<AudioConverter> make(double inputRate, double outputRate = processingRate);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    double inputRate() const { return fromRate; }
    double outputRate() const { return toRate; }

    // Converts the next frames of the stream into `out`, whose storage is reused from call to call. Some
    // output may lag behind its input inside the filter. False when the conversion failed.
    bool convert(const float* input, int frames, AudioBuffer& out);

private:
    AudioConverter(double inputRate, double outputRate, SRC_STATE* state);

    double fromRate;
    double toRate;
    SRC_STATE* state;  // none when the rates are equal: the samples are copied as they are
};

}  // namespace tevu
