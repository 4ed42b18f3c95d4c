#pragma once

#include "core/Scheduler.h"
#include "core/Shared.h"
#include "core/SerialQueue.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace tevu {

class AudioDevices;
class Paths;
class WavFileRecorder;

// Records one spoken follow-up question at a time for the answer panel, separate from the dictation
// engine, and publishes its level twenty times a second for the panel's waveform. Main thread only.
class AudioRecorderService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)

public:
    struct Setup {
        Scheduler& scheduler;
        const Paths& paths;
        AudioDevices& devices;
        SerialQueue::Mode recorderQueueMode = SerialQueue::Mode::Thread;
    };

    static AudioRecorderService& shared();
    explicit AudioRecorderService(Setup setup);
    ~AudioRecorderService() override;

    // Asks for microphone access; the answer comes on the main thread.
    void requestPermission(std::function<void(bool granted)> completion);
    void startRecording();
    void stopRecording();

    // The latest take's file; kept after it stops, for the caller to transcribe.
    QUrl recordingURL() const { return recordingFile; }
    bool isRecording() const { return recording; }
    // The last level, 0 to 1; it keeps its value when recording stops.
    float audioLevel() const { return level; }
    // Set by the answer panel to feed its waveform.
    std::function<void(float level)> onAudioLevelUpdate;

    // The level shown for an average power in dBFS: the amplitude, four times louder, within 0 and 1.
    static float levelFromPower(float averagePowerDB);

Q_SIGNALS:
    void isRecordingChanged();
    void audioLevelChanged();

private:
    AudioRecorderService();  // the shared instance, from the current Environment
    friend AudioRecorderService& sharedInstance<AudioRecorderService>();

    void startLevelTimer();
    void removeLastFile();

    Scheduler& scheduler;
    const Paths& paths;
    AudioDevices& devices;
    SerialQueue::Mode recorderQueueMode;
    std::unique_ptr<WavFileRecorder> audioRecorder;
    QUrl recordingFile;
    TimerHandle timer;
    bool recording = false;
    float level = 0;
};

}  // namespace tevu
