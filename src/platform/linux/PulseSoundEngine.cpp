/*
 * Plays short cue sounds from the sound server's sample cache. decode() turns a sound file held in
 * memory into interleaved floats with libsndfile. attachPlayer() stores each buffer under a name
 * made of the process id and the player's index, and uploads it when a connection exists. start()
 * connects if needed and uploads every player not yet cached; play() asks the server to play a
 * cached sample. Each step holds the threaded main loop's lock and waits for callbacks with
 * waitLocked. When the server goes away, every player is marked not uploaded and
 * configurationChanged is queued.
 */
#include "PulseSoundEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <pulse/pulseaudio.h>
#include <sndfile.h>

#include <cstring>

namespace tevu {

namespace {

// Limits for connecting and for uploading one sample; past them, that step fails.
constexpr int connectTimeoutMs = 3000;
constexpr int uploadTimeoutMs = 3000;

// libsndfile reads the file from memory through these.
struct MemoryFile {
    // Holds a reference, not a copy: the caller's array must outlive the SNDFILE, which decode
    // closes before it returns.
    const QByteArray& bytes;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* file)
{
    return static_cast<MemoryFile*>(file)->bytes.size();
}

// Any whence other than SEEK_CUR or SEEK_END counts from the start. The result is clamped: seeking
// 10 bytes before the start lands on 0, and seeking past the end lands on the size.
sf_count_t memorySeek(sf_count_t offset, int whence, void* file)
{
    auto* f = static_cast<MemoryFile*>(file);
    const sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->bytes.size() : 0;
    f->position = qBound(sf_count_t(0), base + offset, sf_count_t(f->bytes.size()));
    return f->position;
}

sf_count_t memoryRead(void* destination, sf_count_t count, void* file)
{
    auto* f = static_cast<MemoryFile*>(file);
    // n is zero at the end of the data, which is how libsndfile sees the end of the file.
    const sf_count_t n = qMin(count, sf_count_t(f->bytes.size()) - f->position);
    std::memcpy(destination, f->bytes.constData() + f->position, size_t(n));
    f->position += n;
    return n;
}

// Files are only opened for reading, so a write reports zero bytes.
sf_count_t memoryWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t memoryTell(void* file)
{
    return static_cast<MemoryFile*>(file)->position;
}

void signalMainloop(pa_threaded_mainloop* mainloop)
{
    pa_threaded_mainloop_signal(mainloop, 0);
}

}  // namespace

PulseSoundEngine::PulseSoundEngine()
{
    mainloop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(mainloop);
}

// Removes every cached sample and drains the context for up to one second, so the removals reach
// the server before the disconnect.
PulseSoundEngine::~PulseSoundEngine()
{
    pa_threaded_mainloop_lock(mainloop);
    // The cache is the server's, not ours: take our samples out of it before leaving.
    if (readyLocked()) {
        for (Player& player : players)
            removeLocked(player);
        pa_operation* drained = pa_context_drain(context, [](pa_context*, void* m) {
            signalMainloop(static_cast<pa_threaded_mainloop*>(m));
        }, mainloop);
        if (drained) {
            waitLocked([&] { return pa_operation_get_state(drained) != PA_OPERATION_RUNNING; }, 1000);
            pa_operation_unref(drained);
        }
    }
    dropContextLocked();
    pa_threaded_mainloop_unlock(mainloop);
    pa_threaded_mainloop_stop(mainloop);
    pa_threaded_mainloop_free(mainloop);
}

// Example: a 2-channel file with 48000 frames sizes samples to 48000 × 2 × 4 = 384000 bytes. If
// fewer frames are read, the buffer is shrunk to what was actually read.
std::optional<SoundBuffer> PulseSoundEngine::decode(const QByteArray& file, QString* error)
{
    MemoryFile memory{file};
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!sound) {
        if (error)
            *error = QString::fromUtf8(sf_strerror(nullptr));
        return std::nullopt;
    }
    SoundBuffer buffer;
    buffer.sampleRate = info.samplerate;
    buffer.channels = info.channels;
    buffer.samples.resize(qsizetype(info.frames) * info.channels * qsizetype(sizeof(float)));
    buffer.frameLength = sf_readf_float(sound, reinterpret_cast<float*>(buffer.samples.data()), info.frames);
    sf_close(sound);
    // Checked after reading, so an empty file or a bad header fails here with an error message.
    if (buffer.frameLength <= 0 || info.channels <= 0 || info.samplerate <= 0) {
        if (error)
            *error = QStringLiteral("the file holds no audio");
        return std::nullopt;
    }
    buffer.samples.resize(qsizetype(buffer.frameLength) * info.channels * qsizetype(sizeof(float)));
    return buffer;
}

SoundEngine::PlayerId PulseSoundEngine::attachPlayer(const SoundBuffer& buffer, double volume)
{
    pa_threaded_mainloop_lock(mainloop);
    // A player's id is its index in players. Players are only ever appended, so ids stay valid and
    // are never reused.
    const auto id = PlayerId(players.size());
    // The cache is shared by every client of the server: the name carries our process and player.
    players.push_back({buffer, volume,
                       QStringLiteral("tevu-%1-cue%2").arg(QCoreApplication::applicationPid()).arg(id).toUtf8()});
    if (readyLocked())
        uploadLocked(players.back());
    pa_threaded_mainloop_unlock(mainloop);
    return id;
}

// Removes the sample from the cache and uploads it again from the stored buffer.
void PulseSoundEngine::reconnect(PlayerId id)
{
    if (id < 0 || size_t(id) >= players.size())
        return;
    pa_threaded_mainloop_lock(mainloop);
    Player& player = players[size_t(id)];
    // Without a connection the upload waits for start().
    if (readyLocked()) {
        removeLocked(player);
        uploadLocked(player);
    } else {
        player.uploaded = false;
    }
    pa_threaded_mainloop_unlock(mainloop);
}

bool PulseSoundEngine::isRunning() const
{
    pa_threaded_mainloop_lock(mainloop);
    const bool ready = readyLocked();
    pa_threaded_mainloop_unlock(mainloop);
    return ready;
}

// Only READY counts; a context that is connecting or has failed is not running.
bool PulseSoundEngine::readyLocked() const
{
    return context && pa_context_get_state(context) == PA_CONTEXT_READY;
}

bool PulseSoundEngine::start(QString* error)
{
    pa_threaded_mainloop_lock(mainloop);
    // A context that is already ready is reused. Otherwise connectLocked makes a new one, which
    // marks every player not uploaded.
    bool started = readyLocked() || connectLocked(error);
    if (started) {
        for (Player& player : players) {
            // Every remaining player still gets its upload attempt after a failure; only the first
            // failure's error is reported.
            if (!player.uploaded && !uploadLocked(player) && started) {
                started = false;
                if (error)
                    *error = QStringLiteral("the server did not take the sound: %1")
                                 .arg(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
            }
        }
    }
    pa_threaded_mainloop_unlock(mainloop);
    return started;
}

void PulseSoundEngine::play(PlayerId id)
{
    if (id < 0 || size_t(id) >= players.size())
        return;
    pa_threaded_mainloop_lock(mainloop);
    const Player& player = players[size_t(id)];
    // Without a connection, or for a player that is not cached, nothing plays and nothing is
    // reported.
    if (readyLocked() && player.uploaded) {
        pa_operation* operation = pa_context_play_sample(context, player.sampleName.constData(), nullptr,
                                                         pa_sw_volume_from_linear(player.volume), nullptr, nullptr);
        if (operation)
            pa_operation_unref(operation);
    }
    pa_threaded_mainloop_unlock(mainloop);
}

// Arms a new timer for the time left on every wake, so wakes caused by other events never stretch
// the overall limit. Example: with 3000 ms and a wake at 1200 ms, the next timer is set 1800 ms
// ahead.
bool PulseSoundEngine::waitLocked(const std::function<bool()>& done, int milliseconds)
{
    // The main loop wakes us on every event of ours; a timer event makes sure we also wake to give up.
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        const qint64 left = milliseconds - clock.elapsed();
        if (left <= 0)
            return false;
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(left) * 1000);
        pa_time_event* timer = api->time_new(
            api, &when, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* m) {
                signalMainloop(static_cast<pa_threaded_mainloop*>(m));
            },
            mainloop);
        // The wait gives up the lock while it sleeps, so loop callbacks can run.
        pa_threaded_mainloop_wait(mainloop);
        api->time_free(timer);
    }
    return true;
}

void PulseSoundEngine::contextStateChanged(pa_context* context, void* engine)
{
    auto* self = static_cast<PulseSoundEngine*>(engine);
    const pa_context_state_t state = pa_context_get_state(context);
    // disconnecting is set while connectLocked waits for the first answer and while
    // dropContextLocked tears the context down, so a refused connection or a drop made on purpose
    // raises nothing.
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && !self->disconnecting) {
        // The server went away (or restarted): what it held of ours is gone.
        for (Player& player : self->players)
            player.uploaded = false;
        // Queued so that receivers run on the engine's thread, not on the loop's thread.
        QMetaObject::invokeMethod(self, [self] { Q_EMIT self->configurationChanged(); }, Qt::QueuedConnection);
    }
    signalMainloop(self->mainloop);
}

bool PulseSoundEngine::connectLocked(QString* error)
{
    dropContextLocked();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "tevu");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop), "tevu", properties);
    pa_proplist_free(properties);
    // Every player is marked not uploaded, so start() uploads all of them on this connection.
    for (Player& player : players)
        player.uploaded = false;
    pa_context_set_state_callback(context, &PulseSoundEngine::contextStateChanged, this);
    disconnecting = true;  // a refused connection is a failed start, not a change
    const bool connecting = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    const bool settled = connecting && waitLocked([this] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    }, connectTimeoutMs);
    disconnecting = false;
    if (readyLocked())
        return true;
    // A refused or failed connection reports the context's own error; a wait that timed out
    // reports that the server did not answer.
    if (error) {
        *error = settled || !connecting ? QString::fromUtf8(pa_strerror(pa_context_errno(context)))
                                        : QStringLiteral("the sound server did not answer");
    }
    dropContextLocked();
    return false;
}

// Streams the player's buffer to the server as a sample upload. It succeeds only when the stream
// reaches TERMINATED after the final write, and an invalid spec fails without contacting the
// server. upload lives on this frame, and both callbacks are cleared before the stream is
// released.
bool PulseSoundEngine::uploadLocked(Player& player)
{
    pa_sample_spec format{PA_SAMPLE_FLOAT32LE, uint32_t(player.buffer.sampleRate), uint8_t(player.buffer.channels)};
    if (!pa_sample_spec_valid(&format))
        return false;
    pa_stream* stream = pa_stream_new(context, player.sampleName.constData(), &format, nullptr);
    if (!stream)
        return false;
    struct Upload {
        PulseSoundEngine* engine;
        const QByteArray* data;
        size_t written = 0;
    } upload{this, &player.buffer.samples};
    pa_stream_set_state_callback(stream, [](pa_stream*, void* u) {
        signalMainloop(static_cast<Upload*>(u)->engine->mainloop);
    }, &upload);
    pa_stream_set_write_callback(stream, [](pa_stream* s, size_t wanted, void* u) {
        auto* up = static_cast<Upload*>(u);
        // Writes no more than the server asks for or than is left. Once every byte is written, the
        // upload is finished.
        const size_t n = qMin(wanted, size_t(up->data->size()) - up->written);
        if (n > 0)
            pa_stream_write(s, up->data->constData() + up->written, n, nullptr, 0, PA_SEEK_RELATIVE);
        up->written += n;
        if (up->written == size_t(up->data->size()))
            pa_stream_finish_upload(s);
    }, &upload);
    bool uploaded = pa_stream_connect_upload(stream, size_t(player.buffer.samples.size())) >= 0
                    && waitLocked([&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); }, uploadTimeoutMs)
                    && pa_stream_get_state(stream) == PA_STREAM_TERMINATED;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    // A stream that is still good after the wait has timed out, so it is disconnected; a stream
    // that has already ended needs no disconnect.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    player.uploaded = uploaded;
    return uploaded;
}

// Asks the server to drop the sample without waiting for its answer; the player is marked not
// uploaded in every case.
void PulseSoundEngine::removeLocked(Player& player)
{
    if (player.uploaded && readyLocked()) {
        if (pa_operation* operation = pa_context_remove_sample(context, player.sampleName.constData(), nullptr, nullptr))
            pa_operation_unref(operation);
    }
    player.uploaded = false;
}

void PulseSoundEngine::dropContextLocked()
{
    if (!context)
        return;
    // The state callback is also cleared before disconnecting, so this teardown never queues
    // configurationChanged.
    disconnecting = true;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
    disconnecting = false;
}

}  // namespace tevu
