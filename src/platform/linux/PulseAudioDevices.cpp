/*
 * Lists the machine's audio inputs and records from them through libpulse's threaded main loop. A
 * PulseConnection owns the loop and one context. The context is created when a Lock first asks for
 * it, and after a failed attempt it is not tried again for two seconds. The connection also turns
 * the server's subscription events into device events. Each query takes a Lock, starts one
 * libpulse operation and blocks in run() until that operation's callback sets a done flag or three
 * seconds pass. Events raised on the loop's thread are queued to the main thread and passed to
 * every subscriber. Streams share the connection through a shared_ptr, so they may outlive the
 * device list.
 */
#include "PulseAudioDevices.h"

#include <pulse/pulseaudio.h>

#include <cstring>
#include <vector>

namespace tevu {

namespace {
// The default limit for each wait on the server: connecting, one query, or a stream becoming
// ready.
constexpr int serverTimeoutMs = 3000;
// After a failed connection, calls answer "nothing there" at once for this long instead of trying again
// (and blocking their caller) every time.
constexpr int reconnectPauseMs = 2000;

// Pairs a libpulse error code with its pa_strerror text, keeping the numeric code so callers can
// still compare it.
AudioStatus statusOf(int code)
{
    return AudioStatus{code, QString::fromUtf8(pa_strerror(code))};
}

// The bus is checked before the form factor, so a USB device that reports form factor "internal"
// is still Usb. An empty bus with form factor "internal" is BuiltIn. A non-empty bus that is not
// listed here counts as Other.
std::optional<AudioTransport> transportOf(const pa_proplist* properties)
{
    const char* bus = pa_proplist_gets(properties, PA_PROP_DEVICE_BUS);
    const char* formFactor = pa_proplist_gets(properties, PA_PROP_DEVICE_FORM_FACTOR);
    // A missing property becomes an empty name, so the comparisons below need no null checks.
    const QByteArray busName(bus ? bus : "");
    if (busName == "bluetooth") {
        // PipeWire names the LE Audio profiles "bap-…"; everything else over Bluetooth is classic.
        const char* profile = pa_proplist_gets(properties, "api.bluez5.profile");
        return profile && QByteArray(profile).startsWith("bap") ? AudioTransport::BluetoothLE
                                                                : AudioTransport::Bluetooth;
    }
    if (busName == "usb")
        return AudioTransport::Usb;
    if (formFactor && QByteArray(formFactor) == "internal")
        return AudioTransport::BuiltIn;
    if (busName == "pci" || busName == "platform" || busName == "isa")
        return AudioTransport::BuiltIn;  // the machine's own sound chip
    if (!busName.isEmpty())
        return AudioTransport::Other;
    return std::nullopt;  // virtual sources (pipes, remaps, network) say nothing
}

// A source as reported to callers, plus two things only this file needs: the channel map used to
// open a stream in the source's own channel order, and whether the source mirrors a sink.
struct SourceRecord {
    AudioSource source;
    pa_channel_map channels{};
    bool isMonitor = false;
};

SourceRecord recordOf(const pa_source_info* info)
{
    SourceRecord record;
    record.source.uid = QString::fromUtf8(info->name);
    // Falls back to the internal name when the description is null or empty.
    record.source.name = QString::fromUtf8(info->description && *info->description ? info->description : info->name);
    record.source.id = info->index;
    record.source.nativeFormat = AudioFormat{double(info->sample_spec.rate), int(info->sample_spec.channels)};
    record.source.transport = transportOf(info->proplist);
    record.channels = info->channel_map;
    // A source that mirrors a sink has a valid monitor_of_sink index; inputs() leaves such sources
    // out.
    record.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    return record;
}
}  // namespace

// The main loop, its context, and the waits on them. Shared by the device list and its streams, which may
// outlive it. Every member is used with the loop's lock held.
class PulseConnection {
public:
    using EventHandler = std::function<void(AudioDevices::Event)>;

    // If the loop cannot be created or started, loop stays null. Every Lock is then unusable, and
    // every query answers as if the server could not be reached.
    PulseConnection()
    {
        loop = pa_threaded_mainloop_new();
        if (loop && pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
    }
    // The context is dropped under the lock, so no callback runs halfway through teardown. Only
    // then is the loop thread stopped and freed.
    ~PulseConnection()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        dropContext();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    // Holds the loop's lock for a scope. Never taken on the loop's own thread, where waiting would hang.
    class Lock {
    public:
        // On the loop's own thread, usable is false and context() yields null, so a call made from
        // a callback sees "no server" instead of blocking.
        explicit Lock(PulseConnection& connection) : connection(connection)
        {
            usable = connection.loop && !pa_threaded_mainloop_in_thread(connection.loop);
            if (usable)
                pa_threaded_mainloop_lock(connection.loop);
        }
        ~Lock()
        {
            if (usable)
                pa_threaded_mainloop_unlock(connection.loop);
        }
        // The context, connected; none when the server cannot be reached.
        pa_context* context() { return usable && connection.ensureContext() ? connection.context : nullptr; }

    private:
        PulseConnection& connection;
        bool usable = false;
    };

    // The lock keeps the loop thread from reading onEvent while it is being replaced. Passing null
    // stops all events, which the device list's destructor relies on.
    void setEventHandler(EventHandler handler)
    {
        Lock lock(*this);
        onEvent = std::move(handler);
    }

    // Waits (lock held) until done() or the time-out; the loop signals on every callback that matters.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = serverTimeoutMs)
    {
        // When the condition already holds, no timer is armed at all.
        if (done())
            return true;
        // Lives on this stack frame. The timer is freed before the function returns, so its
        // callback never touches a frame that is gone.
        struct Timeout {
            pa_threaded_mainloop* loop;
            bool fired = false;
        } timeout{loop};
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC);
        // The timer fires on the loop thread, sets fired and signals, so the wait below wakes up
        // and stops. Wakes caused by other signals are harmless, because the loop checks both
        // conditions again.
        pa_time_event* event = api->time_new(
            api, &when,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
                auto* t = static_cast<Timeout*>(data);
                t->fired = true;
                pa_threaded_mainloop_signal(t->loop, 0);
            },
            &timeout);
        // pa_threaded_mainloop_wait gives up the lock while it sleeps, which lets callbacks run
        // and change what done() sees.
        while (!done() && !timeout.fired)
            pa_threaded_mainloop_wait(loop);
        api->time_free(event);
        // done() is checked again instead of returning !fired, so a condition met at the moment
        // the timer fired still counts as success.
        return done();
    }

    // Runs one operation to its end (lock held); false when it failed or timed out.
    bool run(pa_operation* operation, const bool& done)
    {
        // A null operation means libpulse did not start it; this is reported as failure without
        // waiting.
        if (!operation)
            return false;
        // Waiting also ends when the operation leaves RUNNING. The result is still the callback's
        // done flag, so an operation that ended without its callback finishing reports false.
        waitFor([&] { return done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_operation_cancel(operation);  // its callback must not reach the caller's finished frame
        pa_operation_unref(operation);
        return done;
    }

    // Without a context there is no errno to read, so "connection refused" is reported.
    int lastError() const { return context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED; }
    void signal() { pa_threaded_mainloop_signal(loop, 0); }

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

private:
    // Returns true only with a READY context. A context that is still connecting is waited on; a
    // failed or terminated one is dropped and replaced. Example: after a failure at t=0, every
    // call before t=2s returns false at once, and the first call after that tries again.
    bool ensureContext()
    {
        if (context) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                return true;
            // A good state that is not yet READY means a connection is already in progress, so
            // this waits for it instead of starting a second one.
            if (PA_CONTEXT_IS_GOOD(state))
                return waitFor([this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context))
                                              || pa_context_get_state(context) == PA_CONTEXT_READY; })
                       && pa_context_get_state(context) == PA_CONTEXT_READY;
            dropContext();
        }
        timeval now{};
        pa_gettimeofday(&now);
        // failedAt is zero until the first failure, so the very first attempt is never held back.
        if (failedAt.tv_sec && pa_timeval_diff(&now, &failedAt) < pa_usec_t(reconnectPauseMs) * PA_USEC_PER_MSEC)
            return false;

        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "tevu");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "tevu");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "tevu", properties);
        pa_proplist_free(properties);
        if (!context)
            return false;
        // The callbacks are set before connecting, so no state change is missed. dropContext
        // clears them before the context is released, so the pointer to this is never used after
        // that.
        pa_context_set_state_callback(context, &PulseConnection::onContextState, this);
        pa_context_set_subscribe_callback(context, &PulseConnection::onSubscription, this);
        // NOAUTOSPAWN: when no server is running, the attempt fails instead of starting one.
        const bool ready = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
                           && waitFor([this] {
                                  const auto state = pa_context_get_state(context);
                                  return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
                              })
                           && pa_context_get_state(context) == PA_CONTEXT_READY;
        if (!ready) {
            dropContext();
            // The failure is timestamped, so calls within the next reconnectPauseMs return at
            // once.
            pa_gettimeofday(&failedAt);
            return false;
        }
        // True after an earlier failed attempt or an earlier ready context. The very first
        // successful connection raises no event.
        const bool reconnected = failedAt.tv_sec != 0 || wasReady;
        failedAt = {};
        wasReady = true;
        // Subscribes to source additions and removals and to server changes. Nothing waits for the
        // result, so the operation is released at once.
        pa_operation* subscribing = pa_context_subscribe(
            context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr);
        if (subscribing)
            pa_operation_unref(subscribing);
        // The answer arrives later on the loop thread. On the first read knownDefault is still
        // empty, so no event is raised; only later differences raise one.
        readDefaultSource();
        if (reconnected && onEvent)
            onEvent(AudioDevices::Event::DefaultInputChanged);  // the server came back: decide again
        return true;
    }

    // The callbacks are cleared before disconnecting. This way a drop made on purpose does not
    // reach onContextState as a disconnect, and no callback keeps a pointer to this.
    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void readDefaultSource()
    {
        pa_operation* reading = pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* self = static_cast<PulseConnection*>(data);
                const QString name = info && info->default_source_name ? QString::fromUtf8(info->default_source_name)
                                                                       : QString();
                // A missing info or a missing name counts as an empty name. An event is raised
                // only when a default was already known and differs from the new one.
                if (self->knownDefault && *self->knownDefault != name && self->onEvent)
                    self->onEvent(AudioDevices::Event::DefaultInputChanged);
                self->knownDefault = name;
            },
            this);
        if (reading)
            pa_operation_unref(reading);
    }

    // Runs on the loop thread for every state change of the context. The signal wakes any waitFor
    // that is watching the context.
    static void onContextState(pa_context* context, void* data)
    {
        auto* self = static_cast<PulseConnection*>(data);
        const pa_context_state_t state = pa_context_get_state(context);
        // wasReady keeps a server that was never reached from being reported as disconnected.
        if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && self->wasReady && self->onEvent)
            self->onEvent(AudioDevices::Event::DeviceDisconnected);  // the server went away with every input
        self->signal();
    }

    static void onSubscription(pa_context*, pa_subscription_event_type_t type, uint32_t, void* data)
    {
        auto* self = static_cast<PulseConnection*>(data);
        // The event type packs the facility and the kind of change together; the two masks split
        // them apart.
        const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
            // A source's own changes (volume, running or suspended) are not device changes.
            if (kind == PA_SUBSCRIPTION_EVENT_NEW && self->onEvent)
                self->onEvent(AudioDevices::Event::DeviceConnected);
            else if (kind == PA_SUBSCRIPTION_EVENT_REMOVE && self->onEvent)
                self->onEvent(AudioDevices::Event::DeviceDisconnected);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER && kind == PA_SUBSCRIPTION_EVENT_CHANGE) {
            self->readDefaultSource();  // the server changed: maybe its default source, maybe not
        }
    }

    // Called on the loop's thread with the lock held.
    EventHandler onEvent;
    // Empty until the first server-info answer; after that, the last default source name seen,
    // which may be an empty string.
    std::optional<QString> knownDefault;
    // The time of the last failed connection attempt. It is all zero while no failure is pending.
    timeval failedAt{};
    // Set on the first successful connection and never cleared.
    bool wasReady = false;
};

namespace {

// Looks sources up (lock held): all of them, one by index or one by name.
struct SourceQuery {
    // Lives on the caller's stack for one run(). libpulse calls collect once per source and then
    // once more with eol set.
    explicit SourceQuery(PulseConnection& connection) : connection(connection) {}

    PulseConnection& connection;
    std::vector<SourceRecord> found;
    bool done = false;
    bool failed = false;

    static void collect(pa_context*, const pa_source_info* info, int eol, void* data)
    {
        auto* self = static_cast<SourceQuery*>(data);
        // eol > 0 marks the normal end of the list and eol < 0 marks an error. Either way, the
        // waiting caller is woken.
        if (eol != 0) {
            self->failed = eol < 0;
            self->done = true;
            self->connection.signal();
            return;
        }
        self->found.push_back(recordOf(info));
    }
};

std::variant<SourceRecord, AudioStatus> sourceByIndex(PulseConnection& connection, quint32 id)
{
    PulseConnection::Lock lock(connection);
    pa_context* context = lock.context();
    if (!context)
        return statusOf(PA_ERR_CONNECTIONREFUSED);
    SourceQuery query(connection);
    const bool ran = connection.run(pa_context_get_source_info_by_index(context, id, &SourceQuery::collect, &query),
                                    query.done);
    if (!ran || query.failed || query.found.empty())
        return statusOf(query.failed ? connection.lastError() : PA_ERR_TIMEOUT);
    return query.found.front();
}

// Unlike sourceByIndex, every kind of failure here just yields no source.
std::optional<SourceRecord> sourceByName(PulseConnection& connection, const QString& uid)
{
    PulseConnection::Lock lock(connection);
    pa_context* context = lock.context();
    if (!context)
        return std::nullopt;
    SourceQuery query(connection);
    const QByteArray name = uid.toUtf8();
    const bool ran = connection.run(
        pa_context_get_source_info_by_name(context, name.constData(), &SourceQuery::collect, &query), query.done);
    if (!ran || query.failed || query.found.empty())
        return std::nullopt;
    return query.found.front();
}

// One record stream. Blocks are handed over on the loop's thread, which holds the loop's lock meanwhile:
// stop() takes that lock, so no block is being handed over once it returns.
class PulseMicrophoneStream final : public MicrophoneStream {
public:
    // Copies the index, the name used to connect, the source's format and its channel map; the
    // record itself is not kept.
    PulseMicrophoneStream(std::shared_ptr<PulseConnection> connection, SourceRecord source)
        : connection(std::move(connection)), id(source.source.id), name(source.source.uid.toUtf8()),
          streamFormat(source.source.nativeFormat), channelMap(source.channels)
    {
    }
    // Disconnecting here clears the stream's callbacks, so none of them can reach this object
    // after it is destroyed.
    ~PulseMicrophoneStream() override { stop(); }

    quint32 sourceID() const override { return id; }
    AudioFormat format() const override
    {
        // streamFormat is guarded by the loop's lock, even for a read.
        PulseConnection::Lock lock(*connection);
        return streamFormat;
    }
    std::optional<AudioStatus> setFormat(const AudioFormat& format) override
    {
        // Checked before taking the lock. A spec with zero channels or a zero rate is rejected and
        // leaves the format unchanged.
        pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, uint32_t(format.sampleRate), uint8_t(format.channels)};
        if (!pa_sample_spec_valid(&sampleFormat))
            return statusOf(PA_ERR_NOTSUPPORTED);
        PulseConnection::Lock lock(*connection);
        streamFormat = format;
        // When the channel count changes, the map becomes the default layout for the new count, so
        // the source's own channel order survives only while the count stays the same. The new
        // format takes effect at the next start().
        if (channelMap.channels != format.channels)
            pa_channel_map_init_extend(&channelMap, uint8_t(format.channels), PA_CHANNEL_MAP_DEFAULT);
        return std::nullopt;
    }
    void setBlockHandler(int framesPerBlock, BlockHandler handler) override
    {
        PulseConnection::Lock lock(*connection);
        // A block size below 1 is raised to 1, so handOver always moves forward.
        blockFrames = std::max(framesPerBlock, 1);
        onBlock = std::move(handler);
    }

    std::optional<StartFailure> start() override
    {
        PulseConnection::Lock lock(*connection);
        // Any earlier stream is torn down first, so a second start() begins recording again on a
        // new stream.
        disconnectLocked();
        pa_context* context = lock.context();
        if (!context)
            return failure(PA_ERR_CONNECTIONREFUSED);
        // The source's own rate, channels and channel order, as floats: nothing is resampled or remixed
        // on the server's side.
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, uint32_t(streamFormat.sampleRate), uint8_t(streamFormat.channels)};
        if (!pa_sample_spec_valid(&sampleFormat))
            return failure(PA_ERR_NOTSUPPORTED);
        pa_channel_map map = channelMap;
        // A map that is invalid, or sized for a different channel count, is replaced by the
        // default layout for the stream's count.
        if (!pa_channel_map_valid(&map) || map.channels != sampleFormat.channels)
            pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
        stream = pa_stream_new(context, "Dictation", &sampleFormat, &map);
        if (!stream)
            return failure(connection->lastError());
        pa_stream_set_state_callback(stream, &PulseMicrophoneStream::onState, this);
        pa_stream_set_read_callback(stream, &PulseMicrophoneStream::onRead, this);
        // A field set to (uint32_t)-1 is left to the server. fragsize asks for one block per read:
        // for example, 1024 frames of 2-channel float32 is 1024 × 8 = 8192 bytes.
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(blockFrames) * uint32_t(pa_frame_size(&sampleFormat));
        // DONT_MOVE: when the source goes away the stream ends, instead of the server quietly recording
        // another microphone; the engine notices and decides which one to use.
        const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        // The source is chosen by its unique name; the index is compared once the stream is ready.
        if (pa_stream_connect_record(stream, name.constData(), &attributes, flags) < 0) {
            const int code = connection->lastError();
            disconnectLocked();
            return failure(code);
        }
        connection->waitFor([this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))
                                           || pa_stream_get_state(stream) == PA_STREAM_READY; });
        if (pa_stream_get_state(stream) != PA_STREAM_READY) {
            const int state = pa_stream_get_state(stream);
            // A stream still CREATING after the wait means the server did not answer in time. Any
            // other state is a failure, and the context holds its reason.
            const int code = state == PA_STREAM_CREATING ? PA_ERR_TIMEOUT : connection->lastError();
            disconnectLocked();
            return failure(code);
        }
        // The stream is refused when the name led to a source with a different index than the one
        // this stream was bound to. This is the only StartFailure built with true.
        if (pa_stream_get_device_index(stream) != id) {
            disconnectLocked();
            return StartFailure{true, AudioStatus{0, QStringLiteral("the server opened another source")}};
        }
        // handOver divides by this value, so it must match the format this stream was opened with.
        frameSize = pa_frame_size(&sampleFormat);
        return std::nullopt;
    }

    void stop() override
    {
        PulseConnection::Lock lock(*connection);
        disconnectLocked();
    }

private:
    // Every failure built here carries false and a message that names the libpulse error.
    StartFailure failure(int code) const
    {
        return StartFailure{false, AudioStatus{code, QStringLiteral("Microphone failed to start recording (PulseAudio: %1)")
                                                         .arg(QString::fromUtf8(pa_strerror(code)))}};
    }

    void disconnectLocked()
    {
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    // Only wakes the wait in start(); the state itself is read there.
    static void onState(pa_stream*, void* data) { static_cast<PulseMicrophoneStream*>(data)->connection->signal(); }

    // Runs on the loop thread with the lock held. It reads everything readable, one fragment per
    // peek, and each fragment must be dropped before the next peek.
    static void onRead(pa_stream* stream, size_t, void* data)
    {
        auto* self = static_cast<PulseMicrophoneStream*>(data);
        const void* bytes = nullptr;
        size_t length = 0;
        while (pa_stream_readable_size(stream) > 0) {
            // A failed peek or a zero length ends this pass; whatever is left is read at the next
            // callback.
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0)
                return;
            if (bytes && self->onBlock)  // no bytes: a hole in the recording, nothing to hand over
                self->handOver(bytes, length);
            pa_stream_drop(stream);
        }
    }

    void handOver(const void* bytes, size_t length)
    {
        // The division rounds down, so the bytes of a partial trailing frame are not handed over.
        const int frames = int(length / frameSize);
        const int channels = streamFormat.channels;
        const float* samples = static_cast<const float*>(bytes);
        // Samples that are not aligned for float are first copied into the reused aligned buffer.
        if (reinterpret_cast<quintptr>(bytes) % alignof(float) != 0) {
            aligned.resize(size_t(frames) * size_t(channels));
            std::memcpy(aligned.data(), bytes, aligned.size() * sizeof(float));
            samples = aligned.data();
        }
        // Splits the fragment into blocks of at most blockFrames. With 2500 frames and blockFrames
        // 1024, the handler receives 1024, 1024 and then 452 frames.
        for (int done = 0; done < frames;) {
            const int count = std::min(blockFrames, frames - done);
            // Skips the frames already handed over; each frame holds channels interleaved samples.
            onBlock(samples + size_t(done) * size_t(channels), count, streamFormat);
            done += count;
        }
    }

    // Shared with the device list, so the loop stays alive while any stream exists, even after the
    // list is destroyed.
    std::shared_ptr<PulseConnection> connection;
    const quint32 id;
    const QByteArray name;
    // Everything below is used under the loop's lock.
    AudioFormat streamFormat;
    pa_channel_map channelMap;
    // The block size used until setBlockHandler is called; both fragsize and handOver use it.
    int blockFrames = 1024;
    BlockHandler onBlock;
    pa_stream* stream = nullptr;
    // start() sets this to the stream's real frame size; 4 bytes is one mono float frame.
    size_t frameSize = 4;
    std::vector<float> aligned;
};

}  // namespace

PulseAudioDevices::PulseAudioDevices() : connection(std::make_shared<PulseConnection>())
{
    // The handler runs on the loop's thread. A queued call to this object runs on the thread this
    // object lives on.
    connection->setEventHandler([this](Event event) {
        // On the loop's thread: hand the event to the main thread.
        QMetaObject::invokeMethod(this, [this, event] { deliver(event); }, Qt::QueuedConnection);
    });
}

PulseAudioDevices::~PulseAudioDevices()
{
    // Streams may outlive the list; the loop must not post to it any more.
    connection->setEventHandler(nullptr);
}

// An unreachable server and a failed or timed-out query both give an empty list, just like a
// machine with no inputs.
QList<AudioSource> PulseAudioDevices::inputs()
{
    PulseConnection::Lock lock(*connection);
    pa_context* context = lock.context();
    if (!context)
        return {};
    SourceQuery query(*connection);
    if (!connection->run(pa_context_get_source_info_list(context, &SourceQuery::collect, &query), query.done))
        return {};
    QList<AudioSource> list;
    for (const auto& record : query.found)
        if (!record.isMonitor)  // what an output plays is not a microphone
            list.append(record.source);
    return list;
}

// A separate server-info query that does not use knownDefault. An empty default name is reported
// as no default.
std::optional<QString> PulseAudioDevices::defaultInputUID()
{
    PulseConnection::Lock lock(*connection);
    pa_context* context = lock.context();
    if (!context)
        return std::nullopt;
    struct Answer {
        explicit Answer(PulseConnection& connection) : connection(connection) {}
        PulseConnection& connection;
        std::optional<QString> name;
        bool done = false;
    } answer(*connection);
    pa_operation* reading = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* self = static_cast<Answer*>(data);
            if (info && info->default_source_name && *info->default_source_name)
                self->name = QString::fromUtf8(info->default_source_name);
            self->done = true;
            self->connection.signal();
        },
        &answer);
    // The result of run is ignored: after a failure or a time-out, name is simply still empty.
    connection->run(reading, answer.done);
    return answer.name;
}

// Always answers with no source.
std::optional<AudioSource> PulseAudioDevices::defaultCaptureDevice()
{
    // The server has one notion of the default input. When it is a monitor (not an input), there is no
    // other default to offer: the first input is used instead.
    return std::nullopt;
}

std::optional<quint32> PulseAudioDevices::sourceID(const QString& uid)
{
    // Each lookup makes its own query by name. No result can mean either an unknown name or an
    // unreachable server.
    if (auto record = sourceByName(*connection, uid))
        return record->source.id;
    return std::nullopt;
}

std::optional<AudioTransport> PulseAudioDevices::transport(const QString& uid)
{
    if (auto record = sourceByName(*connection, uid))
        return record->source.transport;
    return std::nullopt;
}

std::variant<AudioFormat, AudioStatus> PulseAudioDevices::sourceFormat(quint32 id)
{
    // Queried afresh each time, so the answer is the source's current format, not the one seen by
    // inputs().
    auto found = sourceByIndex(*connection, id);
    if (auto* status = std::get_if<AudioStatus>(&found))
        return *status;
    return std::get<SourceRecord>(found).source.nativeFormat;
}

std::variant<std::unique_ptr<MicrophoneStream>, AudioStatus> PulseAudioDevices::bindStream(quint32 id)
{
    auto found = sourceByIndex(*connection, id);
    if (auto* status = std::get_if<AudioStatus>(&found))
        return *status;
    // The stream receives the record as it is found now, including its channel map, plus a share
    // of the connection. It is not started here.
    return std::unique_ptr<MicrophoneStream>(
        std::make_unique<PulseMicrophoneStream>(connection, std::get<SourceRecord>(std::move(found))));
}

MicrophoneAuthorization PulseAudioDevices::microphoneAuthorization()
{
    return MicrophoneAuthorization::Authorized;  // the desktop has no per-application microphone permission
}

void PulseAudioDevices::requestMicrophoneAccess(std::function<void(bool granted)> completion)
{
    // The completion is called right away, on the caller's thread, with true.
    if (completion)
        completion(true);
}

// Tokens start at 1 and grow by one with every call, so none is reused. Connecting here may block
// for up to serverTimeoutMs.
int PulseAudioDevices::subscribe(EventHandler handler)
{
    handlers[nextToken] = std::move(handler);
    {
        // Events flow only while connected: connect now rather than at the first question.
        PulseConnection::Lock lock(*connection);
        lock.context();
    }
    return nextToken++;
}

void PulseAudioDevices::unsubscribe(int token)
{
    // An unknown token is ignored.
    handlers.erase(token);
}

void PulseAudioDevices::deliver(Event event)
{
    // Because of the copy, a handler removed during this delivery still receives the event, and a
    // handler added during it receives only later events.
    const auto current = handlers;  // a handler may unsubscribe
    for (const auto& [token, handler] : current)
        if (handler)
            handler(event);
}

}  // namespace tevu
