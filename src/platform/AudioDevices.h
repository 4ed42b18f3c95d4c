#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tevu {

// How an input reaches the computer, as the sound server's device properties tell it.
enum class AudioTransport { BuiltIn, Usb, Bluetooth, BluetoothLE, Other };

// Captured samples are 32-bit floats, interleaved, at this rate and channel count.
struct AudioFormat {
    double sampleRate = 0;
    int channels = 0;

    bool operator==(const AudioFormat&) const = default;
    // "2 ch, 48000 Hz, Float32": what logs and summaries show of a format.
    QString description() const
    {
        return QStringLiteral("%1 ch, %2 Hz, Float32").arg(channels).arg(sampleRate);
    }
};

// One audio input as the sound server lists it. Monitors of outputs are not inputs and never listed.
struct AudioSource {
    QString uid;   // the server's stable name for it: survives re-plugging and restarts
    QString name;  // the description the user knows it by
    quint32 id = 0;  // the server's current index for it; a re-created source gets a new one
    AudioFormat nativeFormat;
    std::optional<AudioTransport> transport;  // none when the server does not say

    bool operator==(const AudioSource&) const = default;
};

// A failed call into the sound server: its status code and what it means.
struct AudioStatus {
    int code = 0;
    QString message;
};

enum class MicrophoneAuthorization { NotDetermined, Restricted, Denied, Authorized };

// A record stream bound to one source. Nothing is recorded (and no recording indicator lights up) until
// start(); stop() ends the recording and keeps the binding for the next start.
class MicrophoneStream {
public:
    // Interleaved float frames, at most the block size, in format(). Called on the sound server's delivery
    // thread: copy what you need and return at once.
    using BlockHandler = std::function<void(const float* interleaved, int frames, const AudioFormat& format)>;
    struct StartFailure {
        bool wrongSource = false;  // the server opened another source than the bound one
        AudioStatus status;
    };

    virtual ~MicrophoneStream() = default;

    virtual quint32 sourceID() const = 0;
    // The format start() records in: the source's own rate and channel count when the stream was bound.
    virtual AudioFormat format() const = 0;
    // Records in another format from the next start (the source's format changed since binding).
    virtual std::optional<AudioStatus> setFormat(const AudioFormat& format) = 0;
    virtual void setBlockHandler(int framesPerBlock, BlockHandler handler) = 0;
    virtual std::optional<StartFailure> start() = 0;
    // No block handler call is running or follows once this returns.
    virtual void stop() = 0;
};

// The audio inputs of the machine and their changes. Every call may block briefly on the sound server and
// may be made from any thread except the server's delivery thread.
class AudioDevices {
public:
    enum class Event { DefaultInputChanged, DeviceConnected, DeviceDisconnected };
    using EventHandler = std::function<void(Event)>;

    virtual ~AudioDevices() = default;

    // Fresh on every call, in the server's order.
    virtual QList<AudioSource> inputs() = 0;
    // The input the user made the system default, when there is one.
    virtual std::optional<QString> defaultInputUID() = 0;
    // What the system would record from when asked for "the default" and the default input is not a
    // listed one; none when the system has no such second notion.
    virtual std::optional<AudioSource> defaultCaptureDevice() = 0;
    virtual std::optional<quint32> sourceID(const QString& uid) = 0;
    virtual std::optional<AudioTransport> transport(const QString& uid) = 0;
    // The rate and channel count the source runs at now.
    virtual std::variant<AudioFormat, AudioStatus> sourceFormat(quint32 id) = 0;
    virtual std::variant<std::unique_ptr<MicrophoneStream>, AudioStatus> bindStream(quint32 id) = 0;

    virtual MicrophoneAuthorization microphoneAuthorization() = 0;
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> completion) = 0;

    // Handlers run on the main thread, for as long as they are subscribed.
    virtual int subscribe(EventHandler handler) = 0;
    virtual void unsubscribe(int token) = 0;
};

}  // namespace tevu
