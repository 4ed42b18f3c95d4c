/*
 * Measures a buffer's level and runs it through each take's state to decide what reaches the
 * recogniser.
 */
#include "VoiceActivity.h"

#include <cmath>

namespace tevu {

float voice::levelDBFS(const float* samples, int frames)
{
    if (!samples || frames <= 0)
        return emptyLevelDB;
    float sum = 0;
    for (int i = 0; i < frames; ++i)
        sum += samples[i] * samples[i];
    const float rms = std::sqrt(sum / float(frames));
    // All zeros give 20 log10(0.000001) = -120 dBFS.
    return 20.0f * std::log10(rms + rmsOffset);
}

VADState::Step VADState::update(float level, double duration)
{
    Step step;
    if (level > voice::voiceThresholdDB) {
        step.voiced = true;
        step.firstVoice = !hasVoice;
        step.toRecognizer = true;
        hasVoice = true;
        voiceSeconds += duration;
        silenceRunSeconds = 0;
        return step;
    }
    if (!hasVoice)
        return step;
    silenceRunSeconds += duration;
    // Example: with 0.25 s buffers, the first unvoiced buffer after voice (run 0.25 s) still goes
    // to the recogniser and the second (0.5 s) does not; silence before any voice never does.
    step.toRecognizer = silenceRunSeconds < voice::speechTailSeconds;
    return step;
}

}  // namespace tevu
