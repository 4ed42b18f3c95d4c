/*
 * Keeps one process-wide state for the sound cues: the platform's sound engine, a player attached
 * per decoded cue with the cue's length, and for each cue the time until which it counts as still
 * sounding. preloadAll decodes each "<name>.wav" from the resource folder, attaches a player for
 * it, hooks the engine's configuration changes to a reconnect-and-start, and starts the engine.
 * Before playing, play checks the mute preference, whether the cue loaded, its busy time and
 * whether the engine is running.
 */
#include "SoundEffect.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "platform/Platform.h"
#include "platform/SoundEngine.h"

#include <QFile>

#include <cmath>
#include <map>
#include <optional>

namespace tevu {

namespace {

const QString missingLine = QStringLiteral("🔇 missing sound effect: ");
const QString engineFailedLine = QStringLiteral("🔇 sound engine failed to start: ");
constexpr double playerVolume = 0.5;

// What the product keeps as process-wide state of the enumeration: the engine, the loaded players and the
// time until which each cue counts as still sounding.
struct SoundEffectState {
    struct Player {
        SoundEngine::PlayerId id;
        Duration length;
    };

    // Null when the environment has no platform; then no cue loads and play returns at the missing
    // player.
    std::shared_ptr<SoundEngine> engine = env().platform ? env().platform->soundEngine : nullptr;
    std::map<SoundEffect::Value, Player> players;
    // Times are on the scheduler's clock, in the same Duration units as now().
    std::map<SoundEffect::Value, Duration> busyUntil;
    QString resourceFolder = QStringLiteral(":/sounds");
    bool observingConfiguration = false;
};

SoundEffectState& state()
{
    return sharedInstance<SoundEffectState>();
}

}  // namespace

QString SoundEffect::rawValue(Value effect)
{
    switch (effect) {
    case start:
        return QStringLiteral("tevu_start");
    case stopError:
        return QStringLiteral("tevu_stop_error");
    case pasteFinal:
        return QStringLiteral("tevu_paste_final");
    }
    return {};
}

void SoundEffect::setResourceFolder(const QString& folder)
{
    state().resourceFolder = folder;
}

void SoundEffect::preloadAll()
{
    SoundEffectState& s = state();
    for (Value effect : allCases)
        preload(effect);
    // The flag keeps a repeated preloadAll from connecting the configuration handler a second
    // time.
    if (s.engine && !s.observingConfiguration) {
        s.observingConfiguration = true;
        QObject::connect(s.engine.get(), &SoundEngine::configurationChanged, s.engine.get(),
                         [] { reconnectAndStart(); });
    }
    reconnectAndStart();
}

void SoundEffect::preload(Value effect)
{
    SoundEffectState& s = state();
    const QString fileName = rawValue(effect) + QStringLiteral(".wav");
    QFile file(s.resourceFolder + u'/' + fileName);
    std::optional<SoundBuffer> buffer;
    if (s.engine && file.open(QIODevice::ReadOnly))
        buffer = s.engine->decode(file.readAll(), nullptr);
    // A file that decodes to zero frames is treated as missing, just like one that fails to open
    // or decode.
    if (!buffer || buffer->frameLength <= 0) {
        log(missingLine + fileName);
        return;
    }
    // Seconds become rounded milliseconds: 0.2505 s gives llround(250.5) = 251 ms.
    const auto length = Duration(std::llround(buffer->duration() * 1000.0));
    s.players[effect] = {s.engine->attachPlayer(*buffer, playerVolume), length};
}

void SoundEffect::reconnectAndStart()
{
    SoundEffectState& s = state();
    if (!s.engine)
        return;
    // Every loaded player is reconnected before the start, both at launch and after each
    // configuration change.
    for (const auto& [effect, player] : s.players)
        s.engine->reconnect(player.id);
    QString error;
    if (!s.engine->start(&error))
        log(engineFailedLine + error);
}

void SoundEffect::play(Value effect)
{
    if (env().preferences->boolValue(mutedKey))
        return;
    SoundEffectState& s = state();
    const auto player = s.players.find(effect);
    if (player == s.players.end())
        return;
    const Duration now = env().scheduler->now();
    // Example: a 300 ms cue played at 1000 is busy until 1300. A play at 1200 is dropped, while
    // one at exactly 1300 sounds, since busy > now is then false.
    if (const auto busy = s.busyUntil.find(effect); busy != s.busyUntil.end() && busy->second > now)
        return;
    if (!s.engine->isRunning())
        reconnectAndStart();
    // Nothing plays through a stopped engine: the cue is dropped and the next play tries the start again.
    if (!s.engine->isRunning())
        return;
    // The busy time is set only once the engine runs, so a dropped cue never blocks the next
    // attempt.
    s.busyUntil[effect] = now + player->second.length;
    s.engine->play(player->second.id);
}

}  // namespace tevu
