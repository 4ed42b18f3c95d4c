#pragma once

#include "AudioBuffer.h"
#include "AudioMeter.h"
#include "DeviceChoice.h"
#include "MicrophoneTap.h"
#include "VoiceActivity.h"
#include "core/Preferences.h"
#include "core/Scheduler.h"
#include "core/Shared.h"
#include "core/SerialQueue.h"
#include "platform/SpeechRecognizer.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tevu {

class AudioConverter;
class Paths;
class WavFileWriter;

// Errors of the capture engine, with the text the user reads.
struct VoiceInputError {
    enum Case { captureSilent, requestCreationFailed, notAuthorized, recognitionFailed, noAudioDevice, microphoneDenied };
    Case which;
    QString deviceName;  // captureSilent: the microphone that sends nothing

    VoiceInputError(Case which, QString deviceName = {}) : which(which), deviceName(std::move(deviceName)) {}

    QString description() const;
    operator CaptureFailure() const { return {description()}; }
};

// The dictation capture engine: records the chosen microphone for every spoken gesture into a 16 kHz mono
// 16-bit WAV file, meters it, detects voice, streams the voiced part to the speech recogniser and keeps
// the capture alive when devices die, fall silent or change.
//
// Threads: callers use it from the main thread. All capture state lives on the serial queue
// "com.tevu.voiceinput.capture", where the microphone's buffers arrive too; the recording flag alone lives
// on "com.tevu.voiceinput.recording". The main thread may wait for the recording queue and then for the
// capture queue, the capture queue for the recording queue; the recording queue waits for nothing and
// nothing waits for the main thread.
class VoiceInputService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool mainHasVoice READ mainHasVoice NOTIFY mainHasVoiceChanged)
    Q_PROPERTY(bool mainCaptureReady READ mainCaptureReady NOTIFY mainCaptureReadyChanged)

public:
    // An input as the settings window and the no-audio notice offer it.
    struct AudioDevice {
        QString id;
        QString name;
        bool isBuiltIn = false;
        bool isBluetooth = false;

        static AudioDevice from(const AudioSource& source);
        bool operator==(const AudioDevice&) const = default;
    };
    using MicrophonePreference = tevu::MicrophonePreference;
    using VADState = tevu::VADState;

    // Per-take counters for the capture summary line.
    struct CaptureTally {
        qint64 received = 0;
        qint64 converted = 0;
        float peakDB = voice::emptyLevelDB;
        QString nativeFormat = QStringLiteral("none");
    };

    // What the engine is built on. The shared instance takes them from the current Environment.
    struct Setup {
        Scheduler& scheduler;
        Preferences& preferences;
        const Paths& paths;
        AudioDevices& devices;
        SpeechRecognizer* recognizer = nullptr;
        std::function<void()> playStartCue;
        SerialQueue::Mode captureMode = SerialQueue::Mode::Thread;
    };

    static VoiceInputService& shared();
    explicit VoiceInputService(Setup setup);
    ~VoiceInputService() override;

    // --- a take (main thread) ---
    // Starts a take; the device opens asynchronously. The failure the user should read, if it did not start.
    [[nodiscard]] std::optional<CaptureFailure> startRecording();
    // Ends the take; its WAV file is complete when this returns. Nothing happens without a take.
    void stopRecording();
    // Abandons the take: no summary, no onStop, the file is deleted.
    void resetState();
    // Deletes the take's file 1.0 s later and forgets it at once.
    void cleanupRecordingFile();
    // Deletes one take's file 1.0 s later, whichever take the engine holds now: a result that comes after
    // the next take began cleans up its own file, never the new one's.
    void cleanupRecordingFile(const QUrl& file);
    bool isRecording();
    QUrl recordingURL() const { return recordingFile; }
    // Whether the last take heard at least 0.12 s of voice; it answers for that take until the next begins.
    bool hadSpeech();
    double secondsSinceLastVoice();
    // Asks for speech-recognition authorisation, then for microphone access; completion on the main thread.
    void requestMicrophoneAccess(std::function<void(bool granted)> completion);
    AudioMeter& audioMeter() { return meter; }
    bool mainHasVoice() const { return hasVoiceOnMain; }
    bool mainCaptureReady() const { return captureReadyOnMain; }

    // --- callbacks, set once at start-up; all but onTranscription are called on the main thread ---
    std::function<void(const QString& text)> onTranscription;  // the recogniser's thread
    std::function<void(const QString& message)> onError;
    std::function<void()> onStart;
    std::function<void()> onStop;
    std::function<void()> onDeviceMigrated;
    std::function<void(const QString& deviceName)> onDeviceChanged;
    std::function<void()> onCaptureReady;

    // --- device choice (main thread) ---
    QList<AudioDevice> availableDevices();
    std::optional<AudioDevice> currentDevice();
    void pinMicrophone(const QString& uid);
    void pinBuiltInMicrophone();
    bool keepMicReady() const;
    void setKeepMicReady(bool ready);
    MicrophonePreference microphonePreference() const;

    // --- device choice, also on the capture queue ---
    std::optional<AudioSource> preferredInputDevice();
    QList<AudioSource> allInputDevices();
    std::optional<quint32> audioDeviceID(const QString& uid);
    std::optional<AudioTransport> transportType(const QString& uid);

    // --- the capture queue's side, public for the microphone and the benchmarks ---
    // One buffer from the microphone (capture queue).
    void processBuffer(const AudioBuffer& buffer);
    SerialQueue& captureQueue() { return *capture; }
    // Reads of capture state for tests and diagnostics (they wait for the capture queue).
    CaptureTally captureTally();
    VADState vadState();

    static constexpr const char* micPreferenceKey = "tevu_microphone_preference";
    static constexpr const char* micDeviceIDKey = "tevu_selected_device_id";
    static constexpr const char* alwaysReadyKey = "tevu_keep_mic_ready";

Q_SIGNALS:
    void mainHasVoiceChanged();
    void mainCaptureReadyChanged();

private:
    VoiceInputService();  // the shared instance, from the current Environment
    friend VoiceInputService& sharedInstance<VoiceInputService>();

    struct Choice {
        MicrophonePreference preference = MicrophonePreference::builtIn;
        std::optional<QString> pinnedID;
        bool keepReady = false;
    };
    Choice choice() const;
    void loadChoice();

    // Capture queue.
    void beginCapture(std::shared_ptr<WavFileWriter> file, const AudioSource& device);
    std::optional<CaptureFailure> openMic(const AudioSource& device);
    void finishCapture();
    void closeAudioFile();
    const AudioBuffer* convertToProcessingFormat(const AudioBuffer& buffer);
    void failRecording(const CaptureFailure& error);
    bool updateVoiceActivity(float level, double duration);
    bool isCaptureAlive() const;
    void armCaptureWatchdog(quint32 deviceID, const AudioSource& device);
    void scheduleStallCheck();
    void cancelWatchdogs();
    void checkCaptureHealth();
    void handleDigitalSilence(const AudioSource& preferred);
    void handleReopenFailure(const CaptureFailure& error);
    void announceDeviceSwitch(const AudioSource& device);
    AudioSource routeAroundSilentDevice(const AudioSource& device);
    void markSilent(const QString& uid);
    double hostSeconds() const;

    // Main thread.
    void closeMicIfIdle();
    void prewarmMicrophone();
    void prepareIdleDevice();
    void observeDeviceChanges();
    void scheduleDeviceChange();
    void handleDeviceChange();
    void onMain(std::function<void()> work);
    void setMainHasVoice(bool value);
    void setMainCaptureReady(bool value);

    // Any thread.
    void handleRecognitionResult(const std::weak_ptr<SpeechAudioRequest>& own,
                                 const std::optional<SpeechRecognitionResult>& result,
                                 const std::optional<SpeechRecognitionError>& error);
    std::shared_ptr<SpeechAudioRequest> currentRequest();
    void cancelRecognition();

    Scheduler& scheduler;
    Preferences& preferences;
    const Paths& paths;
    AudioDevices& devices;
    SpeechRecognizer* platformRecognizer;
    std::function<void()> playStartCue;

    std::unique_ptr<SerialQueue> capture;  // "com.tevu.voiceinput.capture"
    std::unique_ptr<MicrophoneTap> tap;    // capture
    std::unique_ptr<AudioConverter> converter;  // capture
    std::optional<AudioFormat> converterInputFormat;  // capture
    AudioBuffer converted;  // capture: the converter's output, reused from buffer to buffer
    std::shared_ptr<WavFileWriter> audioFile;  // capture
    VADState vad;  // capture
    QDateTime lastVoiceAt;  // capture
    bool firstBufferDelivered = false;  // capture
    CaptureTally tally;  // capture
    SpeechRecognizer* speechRecognizer = nullptr;  // none when en-US is not supported
    std::mutex speechMutex;  // guards the two references below: set, appended to and cleared on three threads
    std::shared_ptr<SpeechAudioRequest> recognitionRequest;
    std::shared_ptr<SpeechRecognitionTask> recognitionTask;
    QUrl recordingFile;  // main
    std::unique_ptr<SerialQueue> recording;  // "com.tevu.voiceinput.recording"
    bool recordingFlag = false;  // recording: `_isRecording`
    TimerHandle deviceChangeWorkItem;  // main
    TimerHandle captureWatchdog;  // capture
    quint64 captureWatchdogGeneration = 0;  // capture: a queued check that was cancelled sees a newer one
    TimerHandle stallCheck;  // capture
    quint64 stallCheckGeneration = 0;  // capture
    std::optional<double> lastOpenAt;  // capture, host seconds
    qint64 buffersSinceOpen = 0;  // capture
    float peakSinceOpen = voice::emptyLevelDB;  // capture
    qint64 silenceReopens = 0;  // capture
    devicechoice::SilentMarks silentDevices;  // capture
    AudioMeter meter;
    bool hasVoiceOnMain = false;  // main: `mainHasVoice`
    bool captureReadyOnMain = false;  // main: `mainCaptureReady`

    mutable std::mutex choiceMutex;  // the stored choice is read on the capture queue as well
    Choice storedChoice;
    int deviceSubscription = 0;
    bool closing = false;  // capture: the service is going away; late work does nothing
};

}  // namespace tevu
