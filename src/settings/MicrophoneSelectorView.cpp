/*
 * Keeps a copy of the capture engine's inputs and its current device for the input card, and sends
 * the user's choices back to VoiceInputService. At construction it subscribes to the platform's
 * audio-device events and re-reads the list on every event except a change of default input; the
 * destructor unsubscribes. The always-ready flag starts from the stored preference, and each
 * change is passed to setKeepMicReady.
 */
#include "MicrophoneSelectorView.h"

#include "core/DictationKey.h"
#include "core/Environment.h"
#include "platform/Platform.h"

#include <QPointer>

#include <algorithm>

namespace tevu {

MicrophoneSelectorView::MicrophoneSelectorView(QObject* parent)
    : QObject(parent), alwaysReady(env().preferences->boolValue(QLatin1String(VoiceInputService::alwaysReadyKey)))
{
    const QPointer<MicrophoneSelectorView> weak(this);
    subscription = env().platform->audioDevices->subscribe([weak](AudioDevices::Event event) {
        // The weak pointer keeps the callback from calling into a deleted view; an event that only
        // changes the default input is ignored.
        if (weak && event != AudioDevices::Event::DefaultInputChanged)
            weak->refreshDevices();
    });
}

MicrophoneSelectorView::~MicrophoneSelectorView()
{
    // At shutdown the environment, the platform or the device source may already be gone, so each
    // one is checked before unsubscribing.
    if (Environment::isInstalled() && env().platform && env().platform->audioDevices)
        env().platform->audioDevices->unsubscribe(subscription);
}

void MicrophoneSelectorView::refreshDevices()
{
    VoiceInputService& capture = VoiceInputService::shared();
    // The list is stored already sorted, so deviceRows shows built-in inputs first.
    availableDevices = sortedDevices(capture.availableDevices());
    currentDevice = capture.currentDevice();
    Q_EMIT devicesChanged();
}

void MicrophoneSelectorView::selectDevice(const QString& id)
{
    const auto device = std::find_if(availableDevices.cbegin(), availableDevices.cend(),
                                     [&](const AudioDevice& d) { return d.id == id; });
    // An id that is not in the current list, such as a device unplugged since the last refresh,
    // changes nothing.
    if (device == availableDevices.cend())
        return;
    VoiceInputService& capture = VoiceInputService::shared();
    // A built-in device is pinned as "the built-in microphone" rather than by its id.
    if (device->isBuiltIn)
        capture.pinBuiltInMicrophone();
    else
        capture.pinMicrophone(device->id);
    // The marked row changes at once, without reading the capture engine again.
    currentDevice = *device;
    Q_EMIT devicesChanged();
}

void MicrophoneSelectorView::setAlwaysReady(bool ready)
{
    if (alwaysReady == ready)
        return;
    alwaysReady = ready;
    VoiceInputService::shared().setKeepMicReady(ready);
    Q_EMIT alwaysReadyChanged();
}

QVariantList MicrophoneSelectorView::deviceRows() const
{
    // The key's label is looked up once per call, not once for each row.
    const QString key = dictationkey::displayName(*env().preferences);
    QVariantList rows;
    for (const AudioDevice& device : availableDevices) {
        rows << QVariantMap{{QStringLiteral("id"), device.id},
                            {QStringLiteral("name"), device.name},
                            {QStringLiteral("isBuiltIn"), device.isBuiltIn},
                            {QStringLiteral("isBluetooth"), device.isBluetooth},
                            {QStringLiteral("isSelected"), currentDevice && currentDevice->id == device.id},
                            {QStringLiteral("hint"), hint(device, key)}};
    }
    return rows;
}

QString MicrophoneSelectorView::alwaysReadySubtitle() const
{
    return QStringLiteral("Holds the mic open so every recording starts instantly — no wake-up wait, even on "
                          "Bluetooth. The desktop's mic indicator, where it has one, stays on; audio is discarded "
                          "until you press %1, and other apps can use the mic normally.")
        .arg(dictationkey::displayName(*env().preferences));
}

QList<MicrophoneSelectorView::AudioDevice> MicrophoneSelectorView::sortedDevices(QList<AudioDevice> devices)
{
    std::stable_sort(devices.begin(), devices.end(),
                     [](const AudioDevice& a, const AudioDevice& b) { return a.isBuiltIn && !b.isBuiltIn; });
    return devices;
}

QString MicrophoneSelectorView::hint(const AudioDevice& device, const QString& dictationKey)
{
    if (device.isBuiltIn)
        return {};
    // Bluetooth is tested before the general external case, so a Bluetooth device gets only its
    // own note.
    if (device.isBluetooth)
        return QStringLiteral("Bluetooth mics take a few moments to wake up and can make more errors in dictation. "
                              "Hold %1 while the bars pulse amber — speak once they turn white. The built-in mic "
                              "is recommended.")
            .arg(dictationKey);
    return QStringLiteral("External mics can take a moment to wake up. Hold %1 while the bars pulse amber — speak "
                          "once they turn white.")
        .arg(dictationKey);
}

}  // namespace tevu
