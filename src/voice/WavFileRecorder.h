#pragma once

#include "AudioBuffer.h"
#include "core/Scheduler.h"
#include "core/SerialQueue.h"

#include <QObject>

#include <functional>
#include <memory>
#include <variant>

namespace tevu {

class AudioConverter;
class MicrophoneTap;
class WavFileWriter;

// A plain file recorder: the system's default input into a 16 kHz mono 16-bit WAV file, with a meter of
// what it heard. No device choice and no watchdogs. Used from the main thread; the audio itself is handled
// on the recorder's own queue.
class WavFileRecorder : public QObject {
    Q_OBJECT

public:
    struct Setup {
        AudioDevices& devices;
        Scheduler& scheduler;
        SerialQueue::Mode queueMode = SerialQueue::Mode::Thread;
    };

    // Creates the file (never replacing one); the error text when it cannot.
    static std::variant<std::unique_ptr<WavFileRecorder>, QString> create(const QString& path, Setup setup);
    ~WavFileRecorder() override;

    // Starts recording the default input; false when there is none or it cannot be opened.
    bool record();
    // Stops and completes the file.
    void stop();
    // Takes the level of what was heard since the last update, for averagePower.
    void updateMeters();
    // The RMS level in dBFS at the last update; -160 before anything was heard.
    float averagePower() const { return power; }

    std::function<void(bool successfully)> onFinish;      // after stop(), when recording had started
    std::function<void(const QString& error)> onEncodeError;  // the first failed write of a take

private:
    WavFileRecorder(std::unique_ptr<WavFileWriter> file, Setup setup);
    void process(AudioBuffer&& buffer);

    AudioDevices& devices;
    Scheduler& scheduler;
    SerialQueue queue;  // "com.tevu.audiorecorder": everything below but `power` lives here
    std::unique_ptr<MicrophoneTap> tap;
    std::unique_ptr<AudioConverter> converter;
    AudioBuffer converted;
    std::unique_ptr<WavFileWriter> file;
    double sumOfSquares = 0;
    qint64 samplesHeard = 0;
    bool writeFailed = false;
    bool started = false;  // main
    float power = -160.0f;  // main
};

}  // namespace tevu
