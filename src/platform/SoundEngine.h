#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

namespace tevu {

// Audio decoded completely into memory: interleaved 32-bit float samples.
struct SoundBuffer {
    double sampleRate = 0;
    int channels = 0;
    qint64 frameLength = 0;
    QByteArray samples;

    double duration() const { return sampleRate > 0 ? double(frameLength) / sampleRate : 0.0; }
};

// The audio engine behind the cue sounds. Players are attached and connected in advance, so that a play
// only schedules a buffer that is already in memory. On Linux the engine is a connection to the sound
// server, and the server's restart is the engine's configuration change.
class SoundEngine : public QObject {
    Q_OBJECT

public:
    using PlayerId = int;

    // Decodes a whole audio file (its bytes). Empty, with the reason in error, when it cannot.
    virtual std::optional<SoundBuffer> decode(const QByteArray& file, QString* error) = 0;
    // Creates a player for buffer at volume (0–1) and connects it to the output.
    virtual PlayerId attachPlayer(const SoundBuffer& buffer, double volume) = 0;
    // Disconnects the player's output and connects it again.
    virtual void reconnect(PlayerId player) = 0;
    virtual bool isRunning() const = 0;
    // False, with the reason in error, when the engine cannot start.
    virtual bool start(QString* error) = 0;
    // Schedules the player's whole buffer and plays it. Plays of different players overlap.
    virtual void play(PlayerId player) = 0;

Q_SIGNALS:
    // The output changed under the engine (on the main thread): players need reconnecting, the engine a start.
    void configurationChanged();
};

}  // namespace tevu
