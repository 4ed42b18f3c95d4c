#pragma once

#include "AudioBuffer.h"
#include "core/Scheduler.h"
#include "core/SerialQueue.h"

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

// Errors of the microphone tap, with the text the user may read.
struct MicrophoneTapError {
    enum Case { coreAudio, unavailable, unsupportedFormat };
    Case which;
    QString step;    // coreAudio: "select device", "pin device", "read device sample rate", "resync input format"
    int status = 0;  // coreAudio: the sound server's status

    MicrophoneTapError(Case which, QString step = {}, int status = 0)
        : which(which), step(std::move(step)), status(status)
    {
    }

    QString description() const;
    operator CaptureFailure() const { return {description()}; }
};

// Records one input at a time and hands every captured block, reduced to its first channel as mono floats at
// the device's own rate, to its owner on the owner's queue. It converts nothing: that is the engine's work.
// Closing only stops the stream; the next start on the same device reuses the binding.
// Every operation runs on the delivery queue.
class MicrophoneTap {
public:
    static constexpr int framesPerBlock = 1024;
    using BufferHandler = std::function<void(AudioBuffer&& buffer)>;

    MicrophoneTap(AudioDevices& devices, SerialQueue& deliveryQueue, Scheduler& clock, BufferHandler onBuffer);
    ~MicrophoneTap();
    MicrophoneTap(const MicrophoneTap&) = delete;
    MicrophoneTap& operator=(const MicrophoneTap&) = delete;

    // Makes sure a stream bound to the device exists, checked and ready, without recording.
    std::optional<CaptureFailure> prepare(quint32 deviceID);
    // Starts recording the device; on success openedDeviceUID is uid and lastBufferAt is none.
    std::optional<CaptureFailure> start(quint32 deviceID, const QString& uid);
    // Stops recording and forgets the open device; the binding stays for the next start.
    void close();
    // Stops and drops the binding. The open device's ID stays as it was.
    void tearDown();

    const std::optional<QString>& openedDeviceUID() const { return openedUID; }
    // Host time (seconds) of the last delivered buffer since the last successful start.
    std::optional<double> lastBufferAt() const { return lastBuffer; }
    std::optional<quint32> preparedDeviceID() const { return preparedID; }
    bool tapInstalled() const { return installed; }

private:
    struct Life;
    std::optional<CaptureFailure> makeEngine(quint32 deviceID, std::unique_ptr<MicrophoneStream>& engine);
    std::optional<CaptureFailure> installTap(MicrophoneStream& engine, quint32 deviceID);
    std::optional<CaptureFailure> startEngine();

    AudioDevices& devices;
    SerialQueue& deliveryQueue;
    Scheduler& clock;
    BufferHandler onBuffer;
    std::optional<QString> openedUID;
    std::unique_ptr<MicrophoneStream> engine;
    std::optional<quint32> preparedID;
    bool installed = false;
    std::optional<double> lastBuffer;
    // The stream's delivery thread and queued deliveries reach the tap only through this, while it lives.
    std::shared_ptr<Life> life;
};

}  // namespace tevu
