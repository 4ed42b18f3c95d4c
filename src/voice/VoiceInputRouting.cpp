// The part of the capture engine that decides which microphone a take uses and keeps that decision right
// while devices come and go.
#include "VoiceInputService.h"

#include "core/Log.h"

namespace tevu {

namespace {
// Device events arriving within 300 ms of each other produce a single handleDeviceChange.
constexpr Duration deviceChangeDebounce{300};
// This delay separates the switch notice from the follow-up onDeviceMigrated call during a take.
constexpr Duration migrationNoticeDelay{1600};
}  // namespace

VoiceInputService::AudioDevice VoiceInputService::AudioDevice::from(const AudioSource& source)
{
    return {source.uid, source.name, devicechoice::isBuiltIn(source), devicechoice::isBluetooth(source)};
}

// --- the stored choice: written on the main thread, read on the capture queue too ---

void VoiceInputService::loadChoice()
{
    // The choice is built outside the lock and swapped in under it, so capture-queue readers never
    // wait on preference reads.
    Choice loaded;
    loaded.preference = devicechoice::preferenceFrom(preferences.stringValue(QLatin1String(micPreferenceKey)));
    loaded.pinnedID = preferences.stringValue(QLatin1String(micDeviceIDKey));
    loaded.keepReady = preferences.boolValue(QLatin1String(alwaysReadyKey));
    std::lock_guard lock(choiceMutex);
    storedChoice = std::move(loaded);
}

VoiceInputService::Choice VoiceInputService::choice() const
{
    std::lock_guard lock(choiceMutex);
    // Returns a copy, so a caller works from one consistent set of preference, pinned id and
    // keep-ready flag.
    return storedChoice;
}

MicrophonePreference VoiceInputService::microphonePreference() const
{
    return choice().preference;
}

bool VoiceInputService::keepMicReady() const
{
    return choice().keepReady;
}

void VoiceInputService::setKeepMicReady(bool ready)
{
    preferences.setBool(QLatin1String(alwaysReadyKey), ready);
    // Reloaded at once rather than left to the changed signal, so closeMicIfIdle below already
    // sees the new flag.
    loadChoice();
    // Turning keep-ready on opens the mic now. Turning it off closes the mic only when no take is
    // running.
    if (ready)
        prewarmMicrophone();
    else if (!isRecording())
        closeMicIfIdle();
}

void VoiceInputService::pinMicrophone(const QString& uid)
{
    log(QStringLiteral("🎤 Pinning microphone to device: ") + uid);
    // Pinning writes both keys, then goes through the same debounced path as a plugged-in device.
    preferences.setString(QLatin1String(micPreferenceKey), devicechoice::rawValue(MicrophonePreference::specific));
    preferences.setString(QLatin1String(micDeviceIDKey), uid);
    loadChoice();
    scheduleDeviceChange();
}

void VoiceInputService::pinBuiltInMicrophone()
{
    log(QStringLiteral("🎤 Pinning microphone to built-in"));
    preferences.setString(QLatin1String(micPreferenceKey), devicechoice::rawValue(MicrophonePreference::builtIn));
    // Choosing the built-in mic also drops any pinned device id.
    preferences.remove(QLatin1String(micDeviceIDKey));
    loadChoice();
    scheduleDeviceChange();
}

// --- the device lists, read afresh every time so that a plugged or unplugged device counts at once ---

QList<AudioSource> VoiceInputService::allInputDevices()
{
    return devices.inputs();
}

QList<VoiceInputService::AudioDevice> VoiceInputService::availableDevices()
{
    QList<AudioDevice> list;
    for (const auto& input : allInputDevices())
        list.append(AudioDevice::from(input));
    return list;
}

std::optional<VoiceInputService::AudioDevice> VoiceInputService::currentDevice()
{
    if (auto device = preferredInputDevice())
        return AudioDevice::from(*device);
    return std::nullopt;
}

std::optional<AudioSource> VoiceInputService::preferredInputDevice()
{
    const Choice current = choice();
    // The device list is read afresh on each call, and the choice rules are applied to it.
    return devicechoice::preferredInputDevice(devicechoice::InputDevices::read(devices), current.preference,
                                              current.pinnedID);
}

std::optional<quint32> VoiceInputService::audioDeviceID(const QString& uid)
{
    return devices.sourceID(uid);
}

std::optional<AudioTransport> VoiceInputService::transportType(const QString& uid)
{
    return devices.transport(uid);
}

AudioSource VoiceInputService::routeAroundSilentDevice(const AudioSource& device)
{
    if (!devicechoice::isMarkedSilent(silentDevices, device.uid, hostSeconds()))
        return device;  // the usual case: no need to ask the server for the lists
    return devicechoice::routeAroundSilentDevice(device, devicechoice::InputDevices::read(devices), silentDevices,
                                                 hostSeconds());
}

void VoiceInputService::markSilent(const QString& uid)
{
    // Stores the host time at which the device was marked. processBuffer erases the entry once the
    // device delivers a level above the silence threshold.
    silentDevices[uid] = hostSeconds();
}

// --- opening and closing between takes ---

void VoiceInputService::closeMicIfIdle()
{
    // The queued block checks again for closing and recording, because a take may start between
    // queueing and running.
    if (choice().keepReady)
        return;
    capture->async([this] {
        if (closing || isRecording())
            return;
        // Closes only when a device is actually open.
        if (tap->openedDeviceUID()) {
            tap->close();
            log(QStringLiteral("🎤 Recording stopped — mic closed"));
        }
    });
}

void VoiceInputService::prewarmMicrophone()
{
    // The device is chosen on the calling thread. Routing around a silent device happens on the
    // capture queue.
    const auto device = preferredInputDevice();
    if (!device)
        return;
    capture->async([this, device = *device] {
        if (closing)
            return;
        const AudioSource target = routeAroundSilentDevice(device);
        // Skips reopening when the target is already open and capture is alive.
        if (tap->openedDeviceUID() == target.uid && isCaptureAlive())
            return;
        [[maybe_unused]] const auto failure = openMic(target);  // the next take opens it again and says why
    });
}

void VoiceInputService::prepareIdleDevice()
{
    // Unlike prewarm, this only prepares the preferred device by id and never opens it.
    capture->async([this] {
        if (closing)
            return;
        const auto device = preferredInputDevice();
        if (!device)
            return;
        if (const auto id = audioDeviceID(device->uid))
            [[maybe_unused]] const auto failure = tap->prepare(*id);
    });
}

// --- device changes ---

void VoiceInputService::observeDeviceChanges()
{
    // Every device event, of any kind, goes through the debounce.
    deviceSubscription = devices.subscribe([this](AudioDevices::Event) { scheduleDeviceChange(); });
}

void VoiceInputService::scheduleDeviceChange()
{
    // A burst of server events becomes one decision, 0.3 s after the last of them.
    deviceChangeWorkItem.cancel();
    // The new handle replaces the old one, so the next event can cancel it.
    deviceChangeWorkItem = scheduler.after(deviceChangeDebounce, this, [this] { handleDeviceChange(); });
}

void VoiceInputService::handleDeviceChange()
{
    // The recording state is read first, so a device that vanishes during a take ends the take
    // with an error.
    const bool wasRecording = isRecording();
    const auto device = preferredInputDevice();
    if (!device) {
        log(QStringLiteral("❌ No audio input devices available"));
        if (wasRecording) {
            if (onError)
                onError(VoiceInputError{VoiceInputError::noAudioDevice}.description());
            stopRecording();
        }
        return;
    }
    capture->async([this, device = *device] {
        if (closing)
            return;
        // When idle with keep-ready off, only the new preferred device is prepared; an already
        // open mic is left alone.
        if (!isRecording() && !choice().keepReady) {
            if (const auto id = audioDeviceID(device.uid))
                [[maybe_unused]] const auto failure = tap->prepare(*id);
            return;
        }
        const AudioSource target = routeAroundSilentDevice(device);
        const auto previous = tap->openedDeviceUID();
        // Events that do not change the target, with capture still alive, reopen nothing.
        if (previous == target.uid && isCaptureAlive())
            return;
        // On failure, handleReopenFailure takes over and no switch is announced.
        if (auto failure = openMic(target)) {
            handleReopenFailure(*failure);
            return;
        }
        // Only a real change of device is announced, not a reopen of the same one.
        if (previous != target.uid)
            announceDeviceSwitch(target);
    });
}

void VoiceInputService::announceDeviceSwitch(const AudioSource& device)
{
    log(QStringLiteral("🎤 Input device now: ") + device.name);
    // Outside a take, the log line is the only effect.
    if (!isRecording())
        return;
    // Both callbacks check isRecording again when they run, because the take may have ended in the
    // meantime.
    onMain([this, name = device.name] {
        if (isRecording() && onDeviceChanged)
            onDeviceChanged(name);
    });
    scheduler.after(migrationNoticeDelay, this, [this] {
        if (isRecording() && onDeviceMigrated)
            onDeviceMigrated();
    });
}

}  // namespace tevu
