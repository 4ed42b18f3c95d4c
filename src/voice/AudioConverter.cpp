#include "AudioConverter.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

namespace tevu {

namespace {
// The fastest band-limited converter keeps speech clean (97 dB signal-to-noise, 80 % of the band) at a
// fraction of a percent of one core; the better ones cost several times more for nothing a transcriber hears.
constexpr int converterType = SRC_SINC_FASTEST;
}  // namespace

std::unique_ptr<AudioConverter> AudioConverter::make(double inputRate, double outputRate)
{
    if (!(inputRate > 0) || !(outputRate > 0) || !std::isfinite(inputRate) || !std::isfinite(outputRate))
        return nullptr;
    const double ratio = outputRate / inputRate;
    if (inputRate == outputRate)
        return std::unique_ptr<AudioConverter>(new AudioConverter(inputRate, outputRate, nullptr));
    if (!src_is_valid_ratio(ratio))
        return nullptr;
    int error = 0;
    SRC_STATE* state = src_new(converterType, 1, &error);
    if (!state)
        return nullptr;
    return std::unique_ptr<AudioConverter>(new AudioConverter(inputRate, outputRate, state));
}

AudioConverter::AudioConverter(double inputRate, double outputRate, SRC_STATE* state)
    : fromRate(inputRate), toRate(outputRate), state(state)
{
}

AudioConverter::~AudioConverter()
{
    if (state)
        src_delete(state);
}

bool AudioConverter::convert(const float* input, int frames, AudioBuffer& out)
{
    out.sampleRate = toRate;
    if (frames <= 0 || !input) {
        out.samples.clear();
        return true;
    }
    if (!state) {
        out.samples.assign(input, input + frames);
        return true;
    }
    const double ratio = toRate / fromRate;
    // Room for every frame this input can produce, plus what the filter still held from the last call.
    const auto capacity = size_t(std::uint32_t(double(frames) * ratio)) + 16;
    out.samples.resize(capacity);  // keeps the allocation once it is large enough

    SRC_DATA data{};
    data.src_ratio = ratio;
    data.end_of_input = 0;
    long produced = 0;
    long consumed = 0;
    while (consumed < frames) {
        if (size_t(produced) == out.samples.size())
            out.samples.resize(out.samples.size() * 2);
        data.data_in = input + consumed;
        data.input_frames = frames - consumed;
        data.data_out = out.samples.data() + produced;
        data.output_frames = long(out.samples.size()) - produced;
        if (src_process(state, &data) != 0)
            return false;
        consumed += data.input_frames_used;
        produced += data.output_frames_gen;
        if (data.input_frames_used == 0 && data.output_frames_gen == 0)
            break;  // nothing moves: never spin
    }
    out.samples.resize(size_t(produced));
    return true;
}

}  // namespace tevu
