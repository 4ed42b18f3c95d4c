#pragma once

#include "platform/AudioDevices.h"

#include <map>
#include <optional>

namespace tevu {

// Which microphone a take uses, as the user chose it. Stored as its raw value.
enum class MicrophonePreference { builtIn, systemDefault, specific };

namespace devicechoice {

QString rawValue(MicrophonePreference preference);
// An absent or unknown stored value means the built-in microphone.
MicrophonePreference preferenceFrom(const std::optional<QString>& stored);

// The inputs and the system's defaults, read once for one decision.
struct InputDevices {
    QList<AudioSource> inputs;
    std::optional<QString> defaultInputUID;
    std::optional<AudioSource> defaultCaptureDevice;

    static InputDevices read(AudioDevices& devices);
    std::optional<AudioSource> find(const QString& uid) const;
};

bool isBuiltIn(const AudioSource& device);
bool isBluetooth(const AudioSource& device);

std::optional<AudioSource> builtInInputDevice(const InputDevices& devices);
std::optional<AudioSource> systemDefaultInputDevice(const InputDevices& devices);
std::optional<AudioSource> preferredInputDevice(const InputDevices& devices, MicrophonePreference preference,
                                                const std::optional<QString>& pinnedID);

// Devices found to deliver pure digital silence, by unique ID, with the host time (seconds) of the finding.
using SilentMarks = std::map<QString, double>;
// A mark counts for two minutes; older ones stay but are ignored.
bool isMarkedSilent(const SilentMarks& marks, const QString& uid, double now);
// The device, or the first unmarked alternative (system default first, then the list) while it is marked.
AudioSource routeAroundSilentDevice(const AudioSource& device, const InputDevices& devices,
                                    const SilentMarks& marks, double now);

}  // namespace devicechoice
}  // namespace tevu
