#pragma once

#include "platform/AudioDevices.h"

#include <QObject>

#include <map>
#include <memory>

namespace tevu {

class PulseConnection;

// The machine's audio inputs through libpulse (PulseAudio, and PipeWire through pipewire-pulse): one
// threaded main loop and context, connected on first use and again after the server went away. Created on
// the main thread; events reach the subscribers there.
class PulseAudioDevices final : public QObject, public AudioDevices {
    Q_OBJECT

public:
    PulseAudioDevices();
    ~PulseAudioDevices() override;

    QList<AudioSource> inputs() override;
    std::optional<QString> defaultInputUID() override;
    std::optional<AudioSource> defaultCaptureDevice() override;
    std::optional<quint32> sourceID(const QString& uid) override;
    std::optional<AudioTransport> transport(const QString& uid) override;
    std::variant<AudioFormat, AudioStatus> sourceFormat(quint32 id) override;
    std::variant<std::unique_ptr<MicrophoneStream>, AudioStatus> bindStream(quint32 id) override;
    MicrophoneAuthorization microphoneAuthorization() override;
    void requestMicrophoneAccess(std::function<void(bool granted)> completion) override;
    int subscribe(EventHandler handler) override;
    void unsubscribe(int token) override;

private:
    void deliver(Event event);

    std::shared_ptr<PulseConnection> connection;
    std::map<int, EventHandler> handlers;  // main thread
    int nextToken = 1;
};

}  // namespace tevu
