#pragma once

#include "platform/SoundEngine.h"

#include <QList>

namespace tevu {

// An engine that plays nothing and remembers everything: which players exist, which plays were scheduled,
// whether it runs. It decodes the header of 16-bit PCM WAV files (enough for durations); samples stay empty.
class FakeSoundEngine final : public SoundEngine {
    Q_OBJECT

public:
    struct Player {
        SoundBuffer buffer;
        double volume = 0;
        int connections = 0;
    };

    std::optional<SoundBuffer> decode(const QByteArray& file, QString* error) override;
    PlayerId attachPlayer(const SoundBuffer& buffer, double volume) override;
    void reconnect(PlayerId player) override;
    bool isRunning() const override { return running; }
    bool start(QString* error) override;
    void play(PlayerId player) override;

    // The output changes (the sound server restarted): the engine stops and says so.
    void simulateConfigurationChange();

    QList<Player> players;
    QList<PlayerId> plays;
    int startAttempts = 0;
    // Plays asked of a stopped engine: the caller should never do that.
    int playsWhileStopped = 0;
    bool running = false;
    // When set, start() fails with this reason.
    QString startError;
};

}  // namespace tevu
