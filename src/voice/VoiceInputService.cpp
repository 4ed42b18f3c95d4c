/*
 * Runs a dictation take. startRecording checks the device and permission, creates a uniquely named
 * WAV file and a speech request, sets the recording flag, and hands the rest to the capture queue,
 * where beginCapture opens the microphone. Each tap buffer then goes through processBuffer on that
 * queue: it is converted, written to the file, metered, and passed to the recognition request when
 * updateVoiceActivity allows. State is split by guard: capture fields on `capture`, the recording
 * flag on `recording`, and the request and task under speechMutex. User-facing callbacks go
 * through onMain.
 */
#include "VoiceInputService.h"

#include "AudioConverter.h"
#include "WavFileWriter.h"
#include "core/Log.h"
#include "core/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace tevu {

namespace {
const QString localeIdentifier = QStringLiteral("en-US");
// Recogniser errors that only say the request ended without speech or was cancelled.
constexpr int silentRecognitionErrors[] = {216, 203};

// Seconds since 1970 with their fraction, as the shortest text that reads back as the same number ("….0"
// for a whole second).
QString secondsText(const QDateTime& time)
{
    // FloatingPointShortest gives the fewest digits that read back to the same number, and a whole
    // second gains ".0". For example, 12345 ms gives "12.345", and 12000 ms gives "12", then
    // "12.0".
    QString text = QString::number(double(time.toMSecsSinceEpoch()) / 1000.0, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}
}  // namespace

QString VoiceInputError::description() const
{
    switch (which) {
    case captureSilent:
        return deviceName + QStringLiteral(" isn't sending any audio — pick a different microphone in tevu Settings");
    case requestCreationFailed:
        return QStringLiteral("Failed to create speech recognition request");
    case notAuthorized:
        return QStringLiteral("Speech recognition not authorized");
    case recognitionFailed:
        return QStringLiteral("Speech recognition failed");
    case noAudioDevice:
        return QStringLiteral("No audio input device available");
    case microphoneDenied:
        return QStringLiteral("Microphone access is off for tevu — enable it in System Settings › Privacy & Security › Microphone");
    }
    // Reached only if `which` holds a value outside the listed cases.
    return {};
}

VoiceInputService::VoiceInputService(Setup setup)
    : scheduler(setup.scheduler), preferences(setup.preferences), paths(setup.paths), devices(setup.devices),
      platformRecognizer(setup.recognizer), playStartCue(std::move(setup.playStartCue)),
      capture(std::make_unique<SerialQueue>(QStringLiteral("com.tevu.voiceinput.capture"), scheduler,
                                            setup.captureMode)),
      recording(std::make_unique<SerialQueue>(QStringLiteral("com.tevu.voiceinput.recording"), scheduler,
                                              SerialQueue::Mode::Caller)),
      meter(scheduler, -60.0f, 0.0f)
{
    // Lets secondsSinceLastVoice measure from construction until a take resets it.
    lastVoiceAt = scheduler.wallClock();
    tap = std::make_unique<MicrophoneTap>(devices, *capture, scheduler, [this](AudioBuffer&& buffer) {
        processBuffer(buffer);
    });
    loadChoice();
    // Picks up changes to any of the three choice keys made elsewhere.
    connect(&preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(micPreferenceKey) || key == QLatin1String(micDeviceIDKey)
            || key == QLatin1String(alwaysReadyKey))
            loadChoice();
    });

    // The recogniser is used only if it supports the locale. Otherwise speechRecognizer stays
    // null, and startRecording keeps a request with no task.
    if (platformRecognizer && platformRecognizer->supportsLocale(localeIdentifier)) {
        speechRecognizer = platformRecognizer;
        speechRecognizer->setAvailabilityHandler([this](bool available) {
            if (!available)
                onMain([this] {
                    if (onError)
                        onError(QStringLiteral("Speech recognition not available"));
                });
        });
    }

    // At start-up, either the mic is opened now or the device is only prepared.
    if (choice().keepReady)
        prewarmMicrophone();
    else
        prepareIdleDevice();
    observeDeviceChanges();
}

VoiceInputService::~VoiceInputService()
{
    if (deviceSubscription)
        devices.unsubscribe(deviceSubscription);
    // Cancels a pending debounced device change so it cannot run against a service being torn
    // down.
    deviceChangeWorkItem.cancel();
    if (speechRecognizer)
        speechRecognizer->setAvailabilityHandler(nullptr);
    cancelRecognition();
    // The microphone stops on its own queue; whatever is queued after that finds the service closing.
    capture->sync([this] {
        closing = true;
        cancelWatchdogs();
        tap.reset();
        audioFile.reset();
    });
    // The capture queue is destroyed last, after its final synchronous block.
    capture.reset();
}

// --- a take ---

std::optional<CaptureFailure> VoiceInputService::startRecording()
{
    // A duplicate start reports no failure, so the caller treats it like a success.
    if (isRecording()) {
        log(QStringLiteral("Already recording, ignoring duplicate start request"));
        return std::nullopt;
    }
    const auto device = preferredInputDevice();
    if (!device) {
        log(QStringLiteral("❌ No audio input devices available"));
        return VoiceInputError{VoiceInputError::noAudioDevice};
    }
    // When access is undetermined, it is requested without waiting, and the take goes on.
    switch (devices.microphoneAuthorization()) {
    case MicrophoneAuthorization::Restricted:
    case MicrophoneAuthorization::Denied:
        return VoiceInputError{VoiceInputError::microphoneDenied};
    case MicrophoneAuthorization::NotDetermined:
        devices.requestMicrophoneAccess([](bool) {});
        break;
    case MicrophoneAuthorization::Authorized:
        break;
    }
    if (playStartCue)
        playStartCue();

    const QString folder = paths.privateTempDir();
    if (folder.isEmpty())
        return CaptureFailure{QStringLiteral("There is no private temporary folder to record into")};
    const QString stem = folder + QStringLiteral("/voice_recording_") + secondsText(scheduler.wallClock());
    QString path = stem + QStringLiteral(".wav");
    // Two takes in the same millisecond must not share a file: the first one's clean-up would delete it.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1.wav").arg(n);
    // The file is written at the processing rate, because processBuffer writes converted samples.
    auto created = WavFileWriter::create(path, int(AudioConverter::processingRate));
    if (auto* error = std::get_if<QString>(&created))
        return CaptureFailure{*error};
    // Moved into a shared_ptr so the capture-queue block can take it.
    std::shared_ptr<WavFileWriter> file = std::move(std::get<std::unique_ptr<WavFileWriter>>(created));
    recordingFile = QUrl::fromLocalFile(path);

    if (platformRecognizer) {
        auto request = platformRecognizer->makeAudioRequest(SpeechRecognizer::RequestOptions{});  // partial results, punctuation
        std::shared_ptr<SpeechRecognitionTask> task;
        if (speechRecognizer && request) {
            task = speechRecognizer->startTask(
                localeIdentifier, request,
                [this, own = std::weak_ptr<SpeechAudioRequest>(request)](const auto& result, const auto& error) {
                    handleRecognitionResult(own, result, error);
                });
        }
        // Stored under speechMutex, because currentRequest, cancelRecognition and
        // handleRecognitionResult read and reset these fields.
        std::lock_guard lock(speechMutex);
        recognitionRequest = std::move(request);
        recognitionTask = std::move(task);
    }

    setMainHasVoice(false);
    setMainCaptureReady(false);
    // Resetting this on the capture queue makes the take's first buffer fire onCaptureReady
    // exactly once.
    capture->sync([this] { firstBufferDelivered = false; });
    // The flag is set only after the file and request exist, so processBuffer never sees a take
    // without them.
    recording->sync([this] { recordingFlag = true; });
    meter.setActive(true);
    capture->async([this, file = std::move(file), device = *device]() mutable {
        if (!closing)
            beginCapture(std::move(file), device);
    });
    return std::nullopt;
}

void VoiceInputService::beginCapture(std::shared_ptr<WavFileWriter> file, const AudioSource& device)
{
    // All per-take state is reset on the capture queue before the mic is reused or reopened.
    vad = VADState{};
    lastVoiceAt = scheduler.wallClock();
    tally = CaptureTally{};
    silenceReopens = 0;
    converter.reset();
    converterInputFormat.reset();
    audioFile = std::move(file);

    const AudioSource target = routeAroundSilentDevice(device);
    // A mic prewarmed to the same target and still alive is reused without reopening.
    const bool keepOpen = tap->openedDeviceUID() == target.uid && isCaptureAlive();
    if (!keepOpen) {
        // failRecording reports the error and stops the take on the main thread.
        if (auto failure = openMic(target)) {
            failRecording(*failure);
            return;
        }
    }
    scheduleStallCheck();
    onMain([this] {
        if (onStart)
            onStart();
    });
}

std::optional<CaptureFailure> VoiceInputService::openMic(const AudioSource& device)
{
    const auto id = audioDeviceID(device.uid);
    if (!id)
        return VoiceInputError{VoiceInputError::noAudioDevice};
    const double t0 = hostSeconds();
    if (auto failure = tap->start(*id, device.uid))
        return failure;
    // These values restart with each open, so finishCapture's silence test judges only the device
    // currently open.
    lastOpenAt = hostSeconds();
    buffersSinceOpen = 0;
    peakSinceOpen = voice::emptyLevelDB;
    log(QString::asprintf("⏱️ openMic(%s) took %.0f ms", qUtf8Printable(device.name), (hostSeconds() - t0) * 1000.0));
    armCaptureWatchdog(*id, device);
    return std::nullopt;
}

void VoiceInputService::processBuffer(const AudioBuffer& buffer)
{
    // Buffers from a prewarmed mic between takes are dropped.
    if (closing || !isRecording())
        return;
    // The post-increment makes this true only for the take's first buffer, so its native format is
    // the one recorded.
    if (tally.received++ == 0)
        tally.nativeFormat = buffer.format().description();
    const AudioBuffer* output = convertToProcessingFormat(buffer);
    if (!output)
        return;

    ++tally.converted;
    const float level = voice::levelDBFS(output->samples.data(), output->frameLength());
    tally.peakDB = std::max(tally.peakDB, level);
    ++buffersSinceOpen;
    peakSinceOpen = std::max(peakSinceOpen, level);

    // Any buffer above the threshold clears the opened device's silent mark.
    if (level > voice::notSilentThresholdDB) {
        if (const auto& opened = tap->openedDeviceUID())
            silentDevices.erase(*opened);
    }
    if (!firstBufferDelivered) {
        firstBufferDelivered = true;
        onMain([this] {
            setMainCaptureReady(true);
            if (onCaptureReady)
                onCaptureReady();
        });
    }
    if (audioFile) {
        // A write error is logged, and capture continues.
        if (auto error = audioFile->write(output->samples.data(), output->frameLength()))
            log(QStringLiteral("⚠️ Audio file write failed: ") + *error);
    }
    if (meter.isActive())
        meter.process(output->samples.data(), output->frameLength());
    // The file and meter get every buffer, but the recogniser gets one only when
    // updateVoiceActivity returns true.
    if (updateVoiceActivity(level, output->duration())) {
        if (auto request = currentRequest())
            request->append(output->samples.data(), output->frameLength(), output->sampleRate);
    }
}

const AudioBuffer* VoiceInputService::convertToProcessingFormat(const AudioBuffer& buffer)
{
    // The converter is rebuilt when first needed and whenever the incoming format differs from the
    // one it was made for.
    if (!converter || converterInputFormat != buffer.format()) {
        converter = AudioConverter::make(buffer.sampleRate);
        converterInputFormat = buffer.format();
        // Clearing the format makes the next buffer try again to build a converter.
        if (!converter) {
            converterInputFormat.reset();
            return nullptr;
        }
    }
    if (!converter->convert(buffer.samples.data(), buffer.frameLength(), converted))
        return nullptr;
    // A conversion that yields no frames is ignored rather than written.
    if (converted.frameLength() == 0)
        return nullptr;
    // Points at the member buffer, which stays valid until the next conversion.
    return &converted;
}

void VoiceInputService::stopRecording()
{
    bool wasRecording = false;
    // Testing and clearing the flag in one block means that when two stop calls race, only one of
    // them does the finishing work.
    recording->sync([&] {
        wasRecording = recordingFlag;
        recordingFlag = false;
    });
    if (!wasRecording)
        return;
    // endAudio tells the recogniser that no more audio is coming. The request is kept, so a final
    // result can still arrive.
    if (auto request = currentRequest())
        request->endAudio();
    meter.reset();
    // Runs synchronously, so the file is closed before onStop is called.
    capture->sync([this] { finishCapture(); });
    closeMicIfIdle();
    onMain([this] {
        if (onStop)
            onStop();
    });
}

void VoiceInputService::finishCapture()
{
    cancelWatchdogs();
    closeAudioFile();
    log(QString::asprintf("🎙️ capture: %lld received / %lld converted, peak %.1f dB, native %s",
                          static_cast<long long>(tally.received), static_cast<long long>(tally.converted),
                          double(tally.peakDB), qUtf8Printable(tally.nativeFormat)));
    const auto& opened = tap->openedDeviceUID();
    // At least digitalSilenceBuffers buffers since the last open with none above the threshold
    // marks the device silent for later routing.
    if (buffersSinceOpen >= voice::digitalSilenceBuffers && peakSinceOpen <= voice::notSilentThresholdDB && opened) {
        log(QStringLiteral("⚠️ Recording was pure digital silence — avoiding this mic"));
        markSilent(*opened);
    }
}

void VoiceInputService::resetState()
{
    log(QStringLiteral("VoiceInputService: resetState() called"));
    // Unlike stopRecording, this sends no onStop, cancels recognition and deletes the current
    // file.
    recording->sync([this] { recordingFlag = false; });
    meter.reset();
    capture->sync([this] {
        cancelWatchdogs();
        closeAudioFile();
    });
    closeMicIfIdle();
    cancelRecognition();
    cleanupRecordingFile();
}

void VoiceInputService::closeAudioFile()
{
    if (audioFile) {
        audioFile->close();
        audioFile.reset();
    }
    converter.reset();
    converterInputFormat.reset();
}

void VoiceInputService::cleanupRecordingFile()
{
    // Copied, because the overload clears recordingFile.
    const QUrl current = recordingFile;
    cleanupRecordingFile(current);
}

void VoiceInputService::cleanupRecordingFile(const QUrl& file)
{
    if (file.isEmpty())
        return;
    const QString path = file.toLocalFile();
    // recordingFile is cleared only when the file being deleted is the current one.
    if (file == recordingFile)
        recordingFile.clear();
    // Later, so that an upload that is still reading the file can finish.
    scheduler.after(Duration(1000), [path] { QFile::remove(path); });
}

void VoiceInputService::failRecording(const CaptureFailure& error)
{
    log(QStringLiteral("❌ ") + error.description);
    // Called from the capture queue. The error and the normal stop path both run later, on the
    // main thread.
    onMain([this, message = error.description] {
        if (onError)
            onError(message);
        stopRecording();
    });
}

bool VoiceInputService::isRecording()
{
    bool value = false;
    // Reading through the recording queue gives a consistent value from any thread.
    recording->sync([&] { value = recordingFlag; });
    return value;
}

bool VoiceInputService::hadSpeech()
{
    bool value = false;
    capture->sync([&] { value = vad.hadSpeech(); });
    return value;
}

double VoiceInputService::secondsSinceLastVoice()
{
    QDateTime last;
    capture->sync([&] { last = lastVoiceAt; });
    // Clamped at 0 in case the wall clock has moved backward.
    return std::max(0.0, double(last.msecsTo(scheduler.wallClock())) / 1000.0);
}

VoiceInputService::CaptureTally VoiceInputService::captureTally()
{
    CaptureTally value;
    capture->sync([&] { value = tally; });
    return value;
}

VoiceInputService::VADState VoiceInputService::vadState()
{
    VADState value;
    capture->sync([&] { value = vad; });
    return value;
}

// --- speech recognition ---

void VoiceInputService::cancelRecognition()
{
    std::shared_ptr<SpeechRecognitionTask> task;
    {
        std::lock_guard lock(speechMutex);
        // The task is cancelled after the lock is released, so a callback into
        // handleRecognitionResult, which takes the same lock, cannot block on it.
        task = std::exchange(recognitionTask, nullptr);
        recognitionRequest.reset();
    }
    if (task)
        task->cancel();
}

std::shared_ptr<SpeechAudioRequest> VoiceInputService::currentRequest()
{
    std::lock_guard lock(speechMutex);
    return recognitionRequest;
}

void VoiceInputService::handleRecognitionResult(const std::weak_ptr<SpeechAudioRequest>& own,
                                                const std::optional<SpeechRecognitionResult>& result,
                                                const std::optional<SpeechRecognitionError>& error)
{
    // Every result, partial or final, is passed on as text.
    if (result && onTranscription)
        onTranscription(result->formattedString);
    // Without an error, only a final result ends the request; partial results return here.
    if (!error) {
        if (!result || !result->isFinal)
            return;
    } else if (std::find(std::begin(silentRecognitionErrors), std::end(silentRecognitionErrors), error->code)
               == std::end(silentRecognitionErrors)) {
        log(QStringLiteral("Recognition error: ") + error->localizedDescription);
        onMain([this, message = error->localizedDescription] {
            if (onError)
                onError(message);
        });
    }
    // A late final result of an earlier take's task must not drop the request of the take now running.
    std::lock_guard lock(speechMutex);
    // `own` is the request that belongs to this callback's task; another request means a newer
    // take owns the fields.
    if (own.lock() != recognitionRequest)
        return;
    recognitionRequest.reset();
    recognitionTask.reset();
}

void VoiceInputService::requestMicrophoneAccess(std::function<void(bool)> completion)
{
    auto answer = [this, completion = std::move(completion)](SpeechAuthorization status) {
        onMain([this, completion, status] {
            // Microphone access is requested but not awaited. The completion reports only the
            // speech authorisation.
            if (status == SpeechAuthorization::Authorized) {
                devices.requestMicrophoneAccess([](bool) {});
                if (completion)
                    completion(true);
            } else if (completion) {
                completion(false);
            }
        });
    };
    if (platformRecognizer)
        platformRecognizer->requestAuthorization(std::move(answer));
    else
        answer(SpeechAuthorization::Authorized);  // nothing to authorise without a recogniser
}

// --- main-thread mirrors ---

void VoiceInputService::onMain(std::function<void()> work)
{
    // Held weakly: once the service is gone, the call is dropped.
    scheduler.after(Duration(0), this, std::move(work));
}

void VoiceInputService::setMainHasVoice(bool value)
{
    // Emits only on an actual change.
    if (hasVoiceOnMain == value)
        return;
    hasVoiceOnMain = value;
    Q_EMIT mainHasVoiceChanged();
}

void VoiceInputService::setMainCaptureReady(bool value)
{
    if (captureReadyOnMain == value)
        return;
    captureReadyOnMain = value;
    Q_EMIT mainCaptureReadyChanged();
}

double VoiceInputService::hostSeconds() const
{
    // now() counts milliseconds here, so dividing by 1000 gives seconds.
    return double(scheduler.now().count()) / 1000.0;
}

}  // namespace tevu
