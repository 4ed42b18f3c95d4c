#pragma once

namespace tevu {

// How the capture engine judges a take's audio. Levels are in dBFS of a converted (16 kHz mono) buffer.
namespace voice {
inline constexpr float voiceThresholdDB = -65.0f;      // a buffer above it is voiced
inline constexpr float notSilentThresholdDB = -119.0f;  // at or below it a buffer is digital silence
inline constexpr float emptyLevelDB = -160.0f;          // a buffer without samples; the peaks' reset value
inline constexpr float rmsOffset = 0.000001f;           // so that all zeros measure -120 dBFS
inline constexpr double speechTailSeconds = 0.4;        // unvoiced audio after voice still sent to the recogniser
inline constexpr double speechMinimumSeconds = 0.12;    // voiced time that makes a take count as speech
inline constexpr double bufferFreshnessSeconds = 0.6;   // a capture is alive while its last buffer is younger
inline constexpr double openGraceSeconds = 2.5;         // a capture with no buffer yet is alive this long
inline constexpr double noAudioCheckSeconds = 0.6;
inline constexpr double noAudioCheckBluetoothSeconds = 2.5;
inline constexpr double stallTickSeconds = 0.5;
inline constexpr int digitalSilenceBuffers = 8;         // buffers since the open that prove digital silence
inline constexpr double silentMarkSeconds = 120.0;

// The level of the first (only) channel: 20 log10(rms + offset); emptyLevelDB without samples.
float levelDBFS(const float* samples, int frames);
}  // namespace voice

// The voice-activity state of one take.
struct VADState {
    bool hasVoice = false;
    double voiceSeconds = 0;       // total duration of voiced buffers
    double silenceRunSeconds = 0;  // duration of unvoiced buffers since the last voiced one

    struct Step {
        bool voiced = false;
        bool firstVoice = false;    // the take's first voiced buffer
        bool toRecognizer = false;  // the buffer goes to the speech recogniser
    };
    // Takes in one buffer of the given level and duration (seconds).
    Step update(float level, double duration);
    // The take heard enough voice to be worth transcribing.
    bool hadSpeech() const { return hasVoice && voiceSeconds >= voice::speechMinimumSeconds; }
};

}  // namespace tevu
