/*
 * Stands in for the audio engine. decode reads only a WAV file's header chunks to fill channels,
 * sample rate and frame count, while attachPlayer, start and play just record what they were
 * asked. A player is its position in players. A play is recorded only while running, and
 * simulateConfigurationChange clears running, so plays count as made on a stopped engine until
 * start succeeds again.
 */
#include "FakeSoundEngine.h"

#include <QtEndian>

namespace tevu {

std::optional<SoundBuffer> FakeSoundEngine::decode(const QByteArray& file, QString* error)
{
    auto fail = [&](const char* why) -> std::optional<SoundBuffer> {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return fail("not a WAV file");
    SoundBuffer buffer;
    int bytesPerFrame = 0;
    // Walks the RIFF chunks after the 12-byte header: each has a 4-byte id and a little-endian
    // 32-bit size, and an odd size is followed by one pad byte.
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const QByteArray id = file.mid(at, 4);
        const auto size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && body + 16 <= file.size()) {
            buffer.channels = qFromLittleEndian<quint16>(file.constData() + body + 2);
            buffer.sampleRate = qFromLittleEndian<quint32>(file.constData() + body + 4);
            bytesPerFrame = qFromLittleEndian<quint16>(file.constData() + body + 12);
        } else if (id == "data") {
            if (bytesPerFrame <= 0)
                return fail("data before format");
            // Frames are the data bytes, clipped to what the file holds, divided by the fmt
            // chunk's block align; e.g. 4000 bytes of 16-bit stereo (block align 4) give 1000
            // frames.
            buffer.frameLength = qMin<qint64>(size, file.size() - body) / bytesPerFrame;
            return buffer;
        }
        at = body + size + (size & 1);
    }
    return fail("no audio data");
}

SoundEngine::PlayerId FakeSoundEngine::attachPlayer(const SoundBuffer& buffer, double volume)
{
    players.append(Player{buffer, volume, 1});
    return PlayerId(players.size() - 1);
}

void FakeSoundEngine::reconnect(PlayerId player)
{
    if (player >= 0 && player < players.size())
        ++players[player].connections;
}

bool FakeSoundEngine::start(QString* error)
{
    ++startAttempts;
    if (!startError.isEmpty()) {
        if (error)
            *error = startError;
        return false;
    }
    running = true;
    return true;
}

void FakeSoundEngine::play(PlayerId player)
{
    if (!running) {
        ++playsWhileStopped;
        return;
    }
    plays.append(player);
}

void FakeSoundEngine::simulateConfigurationChange()
{
    running = false;
    Q_EMIT configurationChanged();
}

}  // namespace tevu
