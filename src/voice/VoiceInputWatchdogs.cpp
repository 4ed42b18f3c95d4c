// The part of the capture engine that judges a take's audio and keeps the capture alive: voice activity,
// the no-audio check after every open, the stall tick during a take, and devices that send digital silence.
#include "VoiceInputService.h"

#include "core/Log.h"

namespace tevu {

namespace {
Duration seconds(double value)
{
    return Duration(qint64(value * 1000.0 + 0.5));
}
}  // namespace

bool VoiceInputService::updateVoiceActivity(float level, double duration)
{
    const VADState::Step step = vad.update(level, duration);
    if (step.voiced)
        lastVoiceAt = scheduler.wallClock();
    if (step.firstVoice)
        onMain([this] { setMainHasVoice(true); });
    return step.toRecognizer;
}

bool VoiceInputService::isCaptureAlive() const
{
    const double now = hostSeconds();
    if (const auto last = tap->lastBufferAt())
        return tap->openedDeviceUID().has_value() && now - *last < voice::bufferFreshnessSeconds;
    return lastOpenAt && now - *lastOpenAt < voice::openGraceSeconds;
}

void VoiceInputService::armCaptureWatchdog(quint32 deviceID, const AudioSource& device)
{
    captureWatchdog.cancel();
    const quint64 generation = ++captureWatchdogGeneration;
    // The source was listed moments ago with its transport: no need to ask the sound server again.
    const double delay =
        devicechoice::isBluetooth(device) ? voice::noAudioCheckBluetoothSeconds : voice::noAudioCheckSeconds;
    captureWatchdog = capture->asyncAfter(seconds(delay), [this, generation, deviceID, device] {
        if (closing || generation != captureWatchdogGeneration)
            return;
        const auto& opened = tap->openedDeviceUID();
        if (!opened || *opened != device.uid)
            return;
        if (const auto last = tap->lastBufferAt(); last && hostSeconds() - *last < voice::bufferFreshnessSeconds)
            return;
        log(QStringLiteral("⚠️ ") + device.name + QStringLiteral(" opened but delivered no audio — reopening"));
        if (auto failure = tap->start(deviceID, device.uid)) {
            handleReopenFailure(*failure);
            return;
        }
        // This reopen arms no further check: the stall tick takes over during a take.
        lastOpenAt = hostSeconds();
        buffersSinceOpen = 0;
        peakSinceOpen = voice::emptyLevelDB;
    });
}

void VoiceInputService::scheduleStallCheck()
{
    stallCheck.cancel();
    const quint64 generation = ++stallCheckGeneration;
    stallCheck = capture->asyncAfter(seconds(voice::stallTickSeconds), [this, generation] {
        if (closing || generation != stallCheckGeneration)
            return;
        if (!isRecording())
            return;  // the ticking ends with the take
        checkCaptureHealth();
        scheduleStallCheck();
    });
}

void VoiceInputService::cancelWatchdogs()
{
    // A check the queue already holds sees the newer generation and does nothing.
    captureWatchdog.cancel();
    ++captureWatchdogGeneration;
    stallCheck.cancel();
    ++stallCheckGeneration;
}

void VoiceInputService::checkCaptureHealth()
{
    // This runs on the capture queue between audio buffers: ask the sound server for the preferred device
    // only when there is something to mend.
    const bool alive = isCaptureAlive();
    const bool silent =
        buffersSinceOpen >= voice::digitalSilenceBuffers && peakSinceOpen <= voice::notSilentThresholdDB;
    if (alive && !silent)
        return;
    const auto device = preferredInputDevice();
    if (!device)
        return;
    if (alive) {
        handleDigitalSilence(*device);
        return;
    }
    const AudioSource target = routeAroundSilentDevice(*device);
    log(QStringLiteral("⚠️ Capture stalled mid-recording — reopening ") + target.name);
    if (auto failure = openMic(target))
        handleReopenFailure(*failure);
}

void VoiceInputService::handleDigitalSilence(const AudioSource& preferred)
{
    const auto opened = tap->openedDeviceUID();
    std::optional<AudioSource> current;
    if (opened) {
        for (const auto& input : allInputDevices()) {
            if (input.uid == *opened) {
                current = input;
                break;
            }
        }
    }
    if (current && silenceReopens == 0) {
        ++silenceReopens;
        log(QStringLiteral("⚠️ ") + current->name + QStringLiteral(" is delivering digital silence — reopening"));
        if (auto failure = openMic(*current))
            handleReopenFailure(*failure);
        return;
    }
    if (opened)
        markSilent(*opened);
    const AudioSource target = routeAroundSilentDevice(preferred);
    if (opened && target.uid == *opened) {
        failRecording(VoiceInputError{VoiceInputError::captureSilent, current ? current->name : preferred.name});
        return;
    }
    log(QStringLiteral("⚠️ Routing around silent mic — switching to ") + target.name);
    if (auto failure = openMic(target)) {
        handleReopenFailure(*failure);
        return;
    }
    silenceReopens = 0;
    announceDeviceSwitch(target);
}

void VoiceInputService::handleReopenFailure(const CaptureFailure& error)
{
    if (isRecording())
        failRecording(error);
    else
        log(QStringLiteral("⚠️ Mic reopen failed while idle: ") + error.description);
}

}  // namespace tevu
