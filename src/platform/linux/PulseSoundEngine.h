#pragma once

#include "platform/SoundEngine.h"

#include <functional>
#include <vector>

struct pa_context;
struct pa_threaded_mainloop;

namespace tevu {

// The cue engine on the PulseAudio server (also PipeWire through pipewire-pulse). Each player's buffer is
// uploaded once into the server's sample cache, so that a play is a single request that the server mixes
// into the default output. The engine runs while its connection is up; a server restart drops the
// connection and the cache, which the engine reports as a configuration change.
class PulseSoundEngine final : public SoundEngine {
    Q_OBJECT

public:
    PulseSoundEngine();
    ~PulseSoundEngine() override;

    std::optional<SoundBuffer> decode(const QByteArray& file, QString* error) override;
    PlayerId attachPlayer(const SoundBuffer& buffer, double volume) override;
    void reconnect(PlayerId player) override;
    bool isRunning() const override;
    bool start(QString* error) override;
    void play(PlayerId player) override;

private:
    struct Player {
        SoundBuffer buffer;
        double volume = 0;
        QByteArray sampleName;
        bool uploaded = false;
    };

    bool readyLocked() const;
    // Runs with the main loop locked: waits until done() or the time-out.
    bool waitLocked(const std::function<bool()>& done, int milliseconds);
    bool connectLocked(QString* error);
    bool uploadLocked(Player& player);
    void removeLocked(Player& player);
    void dropContextLocked();
    static void contextStateChanged(pa_context* context, void* engine);

    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    std::vector<Player> players;
    // Set while we take the connection down ourselves, so that it is not reported as a change.
    bool disconnecting = false;
};

}  // namespace tevu
