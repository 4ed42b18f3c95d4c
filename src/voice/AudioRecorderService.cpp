/*
 * Records one take at a time to a WAV file in the private temporary folder through
 * WavFileRecorder, and while recording polls the recorder's average power on a scheduler timer,
 * turns it into a 0-to-1 level and publishes it by signal and by callback. startRecording deletes
 * the previous take's file before it makes a new one, so at most one take's file is left behind,
 * and the destructor deletes that one too. stopRecording cancels the timer before it stops the
 * recorder, so no level tick reads a stopped recorder.
 */
#include "AudioRecorderService.h"

#include "WavFileRecorder.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Shared.h"
#include "platform/Platform.h"

#include <QFile>
#include <QUuid>

#include <cmath>

namespace tevu {

namespace {
// Fifty milliseconds between level readings is where the twenty updates a second come from.
constexpr Duration levelInterval{50};
}

AudioRecorderService& AudioRecorderService::shared()
{
    return sharedInstance<AudioRecorderService>();
}

AudioRecorderService::AudioRecorderService()
    : AudioRecorderService(Setup{*env().scheduler, *env().paths, *env().platform->audioDevices})
{
}

AudioRecorderService::AudioRecorderService(Setup setup)
    : scheduler(setup.scheduler), paths(setup.paths), devices(setup.devices), recorderQueueMode(setup.recorderQueueMode)
{
}

AudioRecorderService::~AudioRecorderService()
{
    // The timer goes first so that no tick runs against a recorder that is being torn down.
    timer.cancel();
    if (recording && audioRecorder)
        audioRecorder->stop();
    audioRecorder.reset();
    removeLastFile();
}

float AudioRecorderService::levelFromPower(float averagePowerDB)
{
    // Example: -20 dBFS gives an amplitude of 0.1, shown as 0.4; about -12 dBFS or louder reaches
    // the cap of 1, and the -160 used when there is no recorder shows as practically 0.
    return std::min(1.0f, std::max(0.0f, 4.0f * std::pow(10.0f, averagePowerDB / 20.0f)));
}

void AudioRecorderService::requestPermission(std::function<void(bool)> completion)
{
    devices.requestMicrophoneAccess([this, completion = std::move(completion)](bool granted) {
        // A zero-delay post hands the answer to the scheduler, so the completion runs from the
        // scheduler rather than inside the device callback.
        scheduler.after(Duration(0), this, [completion, granted] {
            if (completion)
                completion(granted);
        });
    });
}

void AudioRecorderService::startRecording()
{
    // A second start while recording is ignored: it neither restarts the take nor makes another
    // file.
    if (recording)
        return;
    // The earlier follow-up was transcribed when it stopped; its file is of no more use to anyone.
    removeLastFile();
    const QString folder = paths.privateTempDir();
    if (folder.isEmpty()) {
        log(QStringLiteral("Failed to start recording: there is no private temporary folder to record into"));
        return;
    }
    // An uppercase UUID without braces gives each take a name of its own, as in
    // lecture_<UUID>.wav.
    const QString path = folder + QStringLiteral("/lecture_")
                         + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".wav");
    recordingFile = QUrl::fromLocalFile(path);

    auto created = WavFileRecorder::create(path, {devices, scheduler, recorderQueueMode});
    // create yields either an error text or the recorder; on error, recording stays false and no
    // level timer starts.
    if (auto* error = std::get_if<QString>(&created)) {
        log(QStringLiteral("Failed to start recording: ") + *error);
        return;
    }
    audioRecorder = std::move(std::get<std::unique_ptr<WavFileRecorder>>(created));
    audioRecorder->onFinish = [](bool successfully) {
        if (!successfully)
            log(QStringLiteral("Recording finished unsuccessfully"));
    };
    audioRecorder->onEncodeError = [](const QString& error) { log(QStringLiteral("Recording encode error: ") + error); };
    audioRecorder->record();  // a microphone that cannot be opened leaves an empty recording, as on any recorder

    // recording is set only after record(), so the first level tick finds it true.
    recording = true;
    Q_EMIT isRecordingChanged();
    startLevelTimer();
    log(QStringLiteral("Recording started: ") + path);
}

void AudioRecorderService::stopRecording()
{
    if (!recording)
        return;
    timer.cancel();
    if (audioRecorder)
        audioRecorder->stop();
    recording = false;
    Q_EMIT isRecordingChanged();
    if (!recordingFile.isEmpty())
        log(QStringLiteral("Recording stopped: ") + recordingFile.toLocalFile());
}

void AudioRecorderService::startLevelTimer()
{
    // Cancelling any earlier timer first keeps two level timers from ever running at once.
    timer.cancel();
    timer = scheduler.every(levelInterval, this, [this] {
        if (!recording)
            return;
        // Without a recorder, the level falls to practically 0.
        float power = -160.0f;
        if (audioRecorder) {
            audioRecorder->updateMeters();
            power = audioRecorder->averagePower();
        }
        level = levelFromPower(power);
        Q_EMIT audioLevelChanged();
        if (onAudioLevelUpdate)
            onAudioLevelUpdate(level);
    });
}

void AudioRecorderService::removeLastFile()
{
    // An empty URL means no take has been made yet; the URL is kept after the file goes, for
    // recordingURL.
    if (!recordingFile.isEmpty())
        QFile::remove(recordingFile.toLocalFile());
}

}  // namespace tevu
