#pragma once

#include "voice/VoiceInputService.h"

#include <QObject>
#include <QVariantList>

#include <optional>

namespace tevu {

// The "Input device" card: the capture engine's inputs (built-in ones first), the one dictation records
// with marked, a click pins another, and the always-ready switch. It follows inputs being plugged in and
// out while it exists. MicrophoneSelectorView.qml shows it. Main thread only.
class MicrophoneSelectorView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList devices READ deviceRows NOTIFY devicesChanged)
    Q_PROPERTY(bool alwaysReady READ isAlwaysReady WRITE setAlwaysReady NOTIFY alwaysReadyChanged)
    Q_PROPERTY(QString alwaysReadySubtitle READ alwaysReadySubtitle CONSTANT)

public:
    using AudioDevice = VoiceInputService::AudioDevice;

    explicit MicrophoneSelectorView(QObject* parent = nullptr);
    ~MicrophoneSelectorView() override;

    QList<AudioDevice> availableDevices;
    std::optional<AudioDevice> currentDevice;
    bool alwaysReady;

    // The inputs and the preferred one, read again.
    Q_INVOKABLE void refreshDevices();
    // A device row: the built-in microphone, or this one in particular, from the next take on.
    Q_INVOKABLE void selectDevice(const QString& id);

    QVariantList deviceRows() const;
    bool isAlwaysReady() const { return alwaysReady; }
    // The switch: a user's change reaches the capture engine at once.
    void setAlwaysReady(bool ready);
    QString alwaysReadySubtitle() const;

    // Built-in devices first, every other order kept.
    static QList<AudioDevice> sortedDevices(QList<AudioDevice> devices);
    // The note under a device that is not built in; none for a built-in one.
    static QString hint(const AudioDevice& device, const QString& dictationKey);

Q_SIGNALS:
    void devicesChanged();
    void alwaysReadyChanged();

private:
    int subscription = 0;
};

}  // namespace tevu
