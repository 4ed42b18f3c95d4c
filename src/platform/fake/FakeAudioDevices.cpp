/*
 * Scripted microphone sources for tests. addSource registers sources, bindStream hands out
 * FakeMicrophoneStream objects that register themselves in `streams`, start succeeds or fails as
 * the per-source failure settings say, and deliver pushes generated samples from a test thread
 * into the block handlers of running streams. `mutex` guards the sources, the stream list, each
 * stream's format and running flag; `deliveryMutex` keeps a stream from being stopped, destroyed
 * or given a new handler while it delivers. Where both are taken, deliveryMutex comes first.
 * Counters (binds, starts, access requests) let a test check what the code under test asked for.
 */
#include "FakeAudioDevices.h"

#include <vector>

namespace tevu {

class FakeMicrophoneStream final : public MicrophoneStream {
public:
    // The format starts as the source's native format at bind time.
    FakeMicrophoneStream(FakeAudioDevices& devices, quint32 id, AudioFormat format)
        : devices(devices), id(id), streamFormat(format)
    {
    }
    // The delivery lock is taken first, so a deliver in progress finishes before the stream leaves
    // the list; the lock order matches stop and deliver.
    ~FakeMicrophoneStream() override
    {
        std::lock_guard delivering(devices.deliveryMutex);
        std::lock_guard lock(devices.mutex);
        running = false;
        devices.streams.removeAll(this);
    }

    quint32 sourceID() const override { return id; }
    AudioFormat format() const override
    {
        std::lock_guard lock(devices.mutex);
        return streamFormat;
    }
    // A scripted resync failure returns its status and keeps the format. ignoreResync reports
    // success but keeps the old format. A stream whose source is gone takes the new format.
    std::optional<AudioStatus> setFormat(const AudioFormat& format) override
    {
        std::lock_guard lock(devices.mutex);
        const auto* source = devices.findLocked(id);
        if (source && source->resyncFailure)
            return source->resyncFailure;
        if (!source || !source->resyncIgnored)
            streamFormat = format;
        return std::nullopt;
    }
    // Under the delivery lock, so block size and handler never change in the middle of a delivery.
    void setBlockHandler(int framesPerBlock, BlockHandler handler) override
    {
        std::lock_guard delivering(devices.deliveryMutex);
        blockFrames = framesPerBlock;
        onBlock = std::move(handler);
    }
    std::optional<StartFailure> start() override
    {
        std::lock_guard lock(devices.mutex);
        return devices.startLocked(this);
    }
    void stop() override
    {
        std::lock_guard delivering(devices.deliveryMutex);
        std::lock_guard lock(devices.mutex);
        running = false;
    }

    // Called by FakeAudioDevices::deliver on the test's delivery thread, holding the delivery lock.
    bool deliver(int frames, const std::function<float(int, int)>& sample)
    {
        AudioFormat format;
        {
            std::lock_guard lock(devices.mutex);
            if (!running)
                return false;
            format = streamFormat;
        }
        // A running stream without a handler still counts as delivered, though nothing is handed
        // over.
        if (!onBlock)
            return true;
        // Like the server: hand over at most one block's worth per call.
        for (int done = 0; done < frames;) {
            // For example, 2500 frames with blockFrames 1024 give calls of 1024, 1024 and 452
            // frames. A blockFrames of zero or less gives a single call with all the frames.
            const int count = std::min(blockFrames > 0 ? blockFrames : frames, frames - done);
            block.resize(size_t(count) * size_t(std::max(format.channels, 1)));
            for (int f = 0; f < count; ++f)
                for (int c = 0; c < format.channels; ++c)
                    block[size_t(f) * size_t(format.channels) + size_t(c)] = sample(done + f, c);
            onBlock(block.data(), count, format);
            done += count;
        }
        return true;
    }

    FakeAudioDevices& devices;
    const quint32 id;
    AudioFormat streamFormat;  // guarded by devices.mutex
    bool running = false;      // guarded by devices.mutex
    int blockFrames = 1024;    // this and the rest: guarded by devices.deliveryMutex
    BlockHandler onBlock;
    std::vector<float> block;
};

FakeAudioDevices::FakeAudioDevices() = default;
FakeAudioDevices::~FakeAudioDevices() = default;

// Ids come from a running counter, so a removed source's id is not reused by a later source.
quint32 FakeAudioDevices::addSource(const QString& uid, const QString& name, AudioFormat format,
                                    std::optional<AudioTransport> transport)
{
    std::lock_guard lock(mutex);
    Source source;
    source.info = AudioSource{uid, name, nextID++, format, transport};
    sources.append(source);
    return source.info.id;
}

// The source's streams are stopped but stay in `streams` until they are destroyed. Only the first
// source with the uid is removed; an unknown uid changes nothing.
void FakeAudioDevices::removeSource(const QString& uid)
{
    std::lock_guard lock(mutex);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (sources[i].info.uid != uid)
            continue;
        for (auto* stream : std::as_const(streams))
            if (stream->id == sources[i].info.id)
                stream->running = false;
        sources.removeAt(i);
        return;
    }
}

// Affects later binds and sourceFormat only; existing streams keep their format.
void FakeAudioDevices::setSourceFormat(const QString& uid, AudioFormat format)
{
    std::lock_guard lock(mutex);
    if (auto* source = findLocked(uid))
        source->info.nativeFormat = format;
}

void FakeAudioDevices::setDefaultInput(std::optional<QString> uid)
{
    std::lock_guard lock(mutex);
    defaultUID = std::move(uid);
}

void FakeAudioDevices::setDefaultCaptureDevice(std::optional<AudioSource> device)
{
    std::lock_guard lock(mutex);
    defaultCapture = std::move(device);
}

void FakeAudioDevices::setAuthorization(MicrophoneAuthorization status)
{
    std::lock_guard lock(mutex);
    authorization = status;
}

// This and the other failure settings do nothing for an unknown uid.
void FakeAudioDevices::failBinding(const QString& uid, AudioStatus status)
{
    std::lock_guard lock(mutex);
    if (auto* source = findLocked(uid))
        source->bindFailure = std::move(status);
}

void FakeAudioDevices::failFormatRead(const QString& uid, AudioStatus status)
{
    std::lock_guard lock(mutex);
    if (auto* source = findLocked(uid))
        source->formatFailure = std::move(status);
}

// The next `count` starts fail with `status`, and `wrongSource` becomes the first field of each
// StartFailure. Later starts succeed.
void FakeAudioDevices::failStarts(const QString& uid, int count, AudioStatus status, bool wrongSource)
{
    std::lock_guard lock(mutex);
    if (auto* source = findLocked(uid)) {
        source->failingStarts = count;
        source->startFailure = std::move(status);
        source->startsLandElsewhere = wrongSource;
    }
}

void FakeAudioDevices::failResync(const QString& uid, AudioStatus status)
{
    std::lock_guard lock(mutex);
    if (auto* source = findLocked(uid))
        source->resyncFailure = std::move(status);
}

void FakeAudioDevices::ignoreResync(const QString& uid)
{
    std::lock_guard lock(mutex);
    if (auto* source = findLocked(uid))
        source->resyncIgnored = true;
}

void FakeAudioDevices::emitEvent(Event event)
{
    // Handlers are copied under the lock and called outside it. A handler may subscribe or
    // unsubscribe without waiting on the lock, and one removed during the loop still gets this
    // event. Calls go in ascending token order.
    std::map<int, EventHandler> copy;
    {
        std::lock_guard lock(mutex);
        copy = handlers;
    }
    for (auto& [token, handler] : copy)
        handler(event);
}

int FakeAudioDevices::streamsBound() const
{
    std::lock_guard lock(mutex);
    // Counts successful binds, including those of streams since destroyed.
    return bound;
}

int FakeAudioDevices::startsOn(const QString& uid) const
{
    std::lock_guard lock(mutex);
    // Counts every start attempt, failed ones included; 0 for an unknown uid.
    for (const auto& source : sources)
        if (source.info.uid == uid)
            return source.starts;
    return 0;
}

int FakeAudioDevices::accessRequests() const
{
    std::lock_guard lock(mutex);
    return accessRequestCount;
}

bool FakeAudioDevices::isRecording(const QString& uid) const
{
    std::lock_guard lock(mutex);
    for (const auto& source : sources)
        if (source.info.uid == uid)
            for (const auto* stream : streams)
                if (stream->id == source.info.id && stream->running)
                    return true;
    return false;
}

int FakeAudioDevices::runningStreamCount() const
{
    std::lock_guard lock(mutex);
    int count = 0;
    for (const auto* stream : streams)
        count += stream->running ? 1 : 0;
    return count;
}

bool FakeAudioDevices::deliver(const QString& uid, int frames, const std::function<float(int, int)>& sample)
{
    // Streams stop and go away only under this lock, so the ones found here stay while they deliver.
    std::lock_guard delivering(deliveryMutex);
    QList<FakeMicrophoneStream*> targets;
    {
        std::lock_guard lock(mutex);
        const Source* source = nullptr;
        for (const auto& candidate : sources)
            if (candidate.info.uid == uid)
                source = &candidate;
        // An unknown uid delivers nothing and answers false.
        if (!source)
            return false;
        for (auto* stream : std::as_const(streams))
            if (stream->id == source->info.id && stream->running)
                targets.append(stream);
    }
    bool delivered = false;
    for (auto* stream : targets)
        delivered = stream->deliver(frames, sample) || delivered;
    return delivered;
}

// The format of the first running stream of the source, if it has one.
std::optional<AudioFormat> FakeAudioDevices::recordingFormat(const QString& uid) const
{
    std::lock_guard lock(mutex);
    for (const auto& source : sources)
        if (source.info.uid == uid)
            for (const auto* stream : streams)
                if (stream->id == source.info.id && stream->running)
                    return stream->streamFormat;
    return std::nullopt;
}

QList<AudioSource> FakeAudioDevices::inputs()
{
    std::lock_guard lock(mutex);
    QList<AudioSource> list;
    for (const auto& source : std::as_const(sources))
        list.append(source.info);
    return list;
}

std::optional<QString> FakeAudioDevices::defaultInputUID()
{
    std::lock_guard lock(mutex);
    return defaultUID;
}

std::optional<AudioSource> FakeAudioDevices::defaultCaptureDevice()
{
    std::lock_guard lock(mutex);
    return defaultCapture;
}

std::optional<quint32> FakeAudioDevices::sourceID(const QString& uid)
{
    std::lock_guard lock(mutex);
    if (const auto* source = findLocked(uid))
        return source->info.id;
    return std::nullopt;
}

std::optional<AudioTransport> FakeAudioDevices::transport(const QString& uid)
{
    std::lock_guard lock(mutex);
    if (const auto* source = findLocked(uid))
        return source->info.transport;
    return std::nullopt;
}

std::variant<AudioFormat, AudioStatus> FakeAudioDevices::sourceFormat(quint32 id)
{
    std::lock_guard lock(mutex);
    const auto* source = findLocked(id);
    // The same status that bindStream and startLocked give for an unknown id.
    if (!source)
        return AudioStatus{5, QStringLiteral("No such entity")};
    if (source->formatFailure)
        return *source->formatFailure;
    return source->info.nativeFormat;
}

std::variant<std::unique_ptr<MicrophoneStream>, AudioStatus> FakeAudioDevices::bindStream(quint32 id)
{
    // The format is read and the bind counted under the lock, the stream is built outside it, and
    // the lock is taken again to register the stream. The caller owns the stream; it unregisters
    // itself when destroyed.
    AudioFormat format;
    {
        std::lock_guard lock(mutex);
        const auto* source = findLocked(id);
        if (!source)
            return AudioStatus{5, QStringLiteral("No such entity")};
        if (source->bindFailure)
            return *source->bindFailure;
        format = source->info.nativeFormat;
        ++bound;
    }
    auto stream = std::make_unique<FakeMicrophoneStream>(*this, id, format);
    std::lock_guard lock(mutex);
    streams.append(stream.get());
    return std::unique_ptr<MicrophoneStream>(std::move(stream));
}

MicrophoneAuthorization FakeAudioDevices::microphoneAuthorization()
{
    std::lock_guard lock(mutex);
    return authorization;
}

void FakeAudioDevices::requestMicrophoneAccess(std::function<void(bool)> completion)
{
    bool granted;
    {
        std::lock_guard lock(mutex);
        ++accessRequestCount;
        // Granted when authorized or not yet determined. The authorization itself stays as it was.
        granted = authorization == MicrophoneAuthorization::Authorized
                  || authorization == MicrophoneAuthorization::NotDetermined;
    }
    // Called at once on the caller's thread, not later.
    if (completion)
        completion(granted);
}

int FakeAudioDevices::subscribe(EventHandler handler)
{
    std::lock_guard lock(mutex);
    // Each subscription gets a new, increasing token, and unsubscribe removes the handler by that
    // token.
    handlers[nextToken] = std::move(handler);
    return nextToken++;
}

void FakeAudioDevices::unsubscribe(int token)
{
    std::lock_guard lock(mutex);
    handlers.erase(token);
}

// Both finders expect the caller to hold `mutex`.
const FakeAudioDevices::Source* FakeAudioDevices::findLocked(quint32 id) const
{
    for (const auto& source : sources)
        if (source.info.id == id)
            return &source;
    return nullptr;
}

FakeAudioDevices::Source* FakeAudioDevices::findLocked(const QString& uid)
{
    for (auto& source : sources)
        if (source.info.uid == uid)
            return &source;
    return nullptr;
}

std::optional<MicrophoneStream::StartFailure> FakeAudioDevices::startLocked(FakeMicrophoneStream* stream)
{
    // Casting const away is sound here: `sources` is not const in this call.
    auto* source = const_cast<Source*>(findLocked(stream->id));
    if (!source)
        return MicrophoneStream::StartFailure{false, AudioStatus{5, QStringLiteral("No such entity")}};
    // Counted before the failure check, so failed starts show in startsOn.
    ++source->starts;
    if (source->failingStarts > 0) {
        --source->failingStarts;
        return MicrophoneStream::StartFailure{source->startsLandElsewhere, source->startFailure};
    }
    // Only a successful start marks the stream running; from then on it receives deliveries.
    stream->running = true;
    return std::nullopt;
}

}  // namespace tevu
