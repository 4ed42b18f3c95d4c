/*
 * Picks the microphone for a take from the user's preference and a snapshot of the inputs and
 * system defaults. InputDevices::read takes the snapshot once, so one decision sees one list.
 * preferredInputDevice tries the preferred device, then the system default, then the first listed
 * input. routeAroundSilentDevice then swaps a device marked silent within the mark's lifetime for
 * the first unmarked alternative.
 */
#include "DeviceChoice.h"

#include "VoiceActivity.h"

namespace tevu::devicechoice {

QString rawValue(MicrophonePreference preference)
{
    switch (preference) {
    case MicrophonePreference::builtIn:
        return QStringLiteral("built_in");
    case MicrophonePreference::systemDefault:
        return QStringLiteral("system_default");
    case MicrophonePreference::specific:
        return QStringLiteral("specific");
    }
    // A value outside the enum maps to built_in, matching preferenceFrom's fallback.
    return QStringLiteral("built_in");
}

MicrophonePreference preferenceFrom(const std::optional<QString>& stored)
{
    // An absent value compares unequal to both strings and so falls through to the built-in
    // microphone.
    if (stored == QStringLiteral("system_default"))
        return MicrophonePreference::systemDefault;
    if (stored == QStringLiteral("specific"))
        return MicrophonePreference::specific;
    return MicrophonePreference::builtIn;
}

InputDevices InputDevices::read(AudioDevices& devices)
{
    InputDevices snapshot;
    snapshot.inputs = devices.inputs();
    snapshot.defaultInputUID = devices.defaultInputUID();
    // The capture device is fetched only when the default UID is absent or not among the inputs;
    // otherwise it stays empty.
    if (!snapshot.defaultInputUID || !snapshot.find(*snapshot.defaultInputUID))
        snapshot.defaultCaptureDevice = devices.defaultCaptureDevice();
    return snapshot;
}

std::optional<AudioSource> InputDevices::find(const QString& uid) const
{
    for (const auto& input : inputs)
        if (input.uid == uid)
            return input;
    return std::nullopt;
}

bool isBuiltIn(const AudioSource& device)
{
    return device.transport == AudioTransport::BuiltIn;
}

bool isBluetooth(const AudioSource& device)
{
    return device.transport == AudioTransport::Bluetooth || device.transport == AudioTransport::BluetoothLE;
}

std::optional<AudioSource> builtInInputDevice(const InputDevices& devices)
{
    for (const auto& input : devices.inputs)
        if (isBuiltIn(input))
            return input;
    return std::nullopt;
}

std::optional<AudioSource> systemDefaultInputDevice(const InputDevices& devices)
{
    if (devices.defaultInputUID)
        if (auto listed = devices.find(*devices.defaultInputUID))
            return listed;
    // This may be empty when neither the default UID nor the capture device is known.
    return devices.defaultCaptureDevice;
}

std::optional<AudioSource> preferredInputDevice(const InputDevices& devices, MicrophonePreference preference,
                                                const std::optional<QString>& pinnedID)
{
    auto firstListed = [&]() -> std::optional<AudioSource> {
        if (devices.inputs.isEmpty())
            return std::nullopt;
        return devices.inputs.first();
    };
    // A missing built-in microphone, a missing or unlisted pin, and the systemDefault choice all
    // fall through to the system default, then to the first listed input; the result is empty only
    // when both are missing.
    switch (preference) {
    case MicrophonePreference::builtIn:
        if (auto builtIn = builtInInputDevice(devices))
            return builtIn;
        break;
    case MicrophonePreference::specific:
        if (pinnedID)
            if (auto pinned = devices.find(*pinnedID))
                return pinned;
        break;
    case MicrophonePreference::systemDefault:
        break;
    }
    if (auto systemDefault = systemDefaultInputDevice(devices))
        return systemDefault;
    return firstListed();
}

bool isMarkedSilent(const SilentMarks& marks, const QString& uid, double now)
{
    const auto mark = marks.find(uid);
    // A mark with a time later than now gives a negative difference and counts as silent.
    return mark != marks.end() && now - mark->second < voice::silentMarkSeconds;
}

AudioSource routeAroundSilentDevice(const AudioSource& device, const InputDevices& devices,
                                    const SilentMarks& marks, double now)
{
    if (!isMarkedSilent(marks, device.uid, now))
        return device;
    QList<AudioSource> candidates;
    if (auto systemDefault = systemDefaultInputDevice(devices))
        candidates.append(*systemDefault);
    // The system default may also be in the list; checking it twice does not change the choice.
    candidates.append(devices.inputs);
    for (const auto& candidate : std::as_const(candidates))
        if (!isMarkedSilent(marks, candidate.uid, now))
            return candidate;
    // When every candidate is marked, the original device is kept.
    return device;
}

}  // namespace tevu::devicechoice
