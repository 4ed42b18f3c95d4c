/*
 * Binds an input stream to one device, checks its format against what the device reports, and
 * installs a handler that copies each block's first channel and posts it to the delivery queue.
 * prepare makes and checks the binding, start reuses or remakes it and starts the stream, close
 * only stops it, and tearDown drops it. The server's thread and queued deliveries hold only a weak
 * reference to the shared Life record, so once the tap resets it they return without touching the
 * tap.
 */
#include "MicrophoneTap.h"

#include "core/Log.h"

namespace tevu {

QString MicrophoneTapError::description() const
{
    switch (which) {
    case coreAudio:
        return QStringLiteral("Microphone failed to %1 (PulseAudio %2)").arg(step).arg(status);
    case unavailable:
        return QStringLiteral("The system audio input is unavailable");
    case unsupportedFormat:
        return QStringLiteral("This microphone reports a format tevu can't record");
    }
    return {};
}

namespace {
MicrophoneTapError soundServerError(const QString& step, int status)
{
    return {MicrophoneTapError::coreAudio, step, status};
}

double hostSeconds(const Scheduler& clock)
{
    // Treats the clock's count as milliseconds: a count of 2500 gives 2.5 seconds.
    return double(clock.now().count()) / 1000.0;
}
}  // namespace

struct MicrophoneTap::Life {
    MicrophoneTap* tap;
};

MicrophoneTap::MicrophoneTap(AudioDevices& devices, SerialQueue& deliveryQueue, Scheduler& clock,
                             BufferHandler onBuffer)
    : devices(devices), deliveryQueue(deliveryQueue), clock(clock), onBuffer(std::move(onBuffer)),
      life(std::make_shared<Life>(Life{this}))
{
}

// The stream stops before Life is released; after that, every queued delivery finds its weak
// reference expired and drops its buffer.
MicrophoneTap::~MicrophoneTap()
{
    tearDown();
    life.reset();
}

std::optional<CaptureFailure> MicrophoneTap::makeEngine(quint32 deviceID, std::unique_ptr<MicrophoneStream>& made)
{
    // The result is either a status or a stream. A null stream means no input is available. A
    // stream bound to a source other than the one asked for is dropped and reported as a pin
    // failure with status 0.
    auto bound = devices.bindStream(deviceID);
    if (auto* status = std::get_if<AudioStatus>(&bound))
        return soundServerError(QStringLiteral("select device"), status->code);
    made = std::move(std::get<std::unique_ptr<MicrophoneStream>>(bound));
    if (!made)
        return MicrophoneTapError{MicrophoneTapError::unavailable};
    if (made->sourceID() != deviceID) {
        made.reset();
        return soundServerError(QStringLiteral("pin device"), 0);
    }
    return std::nullopt;
}

std::optional<CaptureFailure> MicrophoneTap::installTap(MicrophoneStream& stream, quint32 deviceID)
{
    // What the device runs at now. The stream records at the device's own rate and channel count, so there
    // is no second, settling format to wait for: only one that went stale since the stream was bound.
    const auto read = devices.sourceFormat(deviceID);
    if (const auto* status = std::get_if<AudioStatus>(&read))
        return soundServerError(QStringLiteral("read device sample rate"), status->code);
    const AudioFormat hardware = std::get<AudioFormat>(read);
    if (!(hardware.sampleRate > 0))
        return soundServerError(QStringLiteral("read device sample rate"), 0);
    if (hardware.channels <= 0)
        return MicrophoneTapError{MicrophoneTapError::unsupportedFormat};

    AudioFormat out = stream.format();
    // Example: a stream left at 44100 Hz stereo on a device that now runs at 48000 Hz mono is
    // stale. It is set to the device's format and read back; if it still differs, the format is
    // unsupported.
    const bool stale = out.sampleRate != hardware.sampleRate || out.channels != hardware.channels;
    if (stale) {
        log(QStringLiteral("⚠️ Input node format ") + out.description() + QStringLiteral(" is stale — resyncing to hardware ")
            + hardware.description());
        if (auto status = stream.setFormat(hardware))
            return soundServerError(QStringLiteral("resync input format"), status->code);
        out = stream.format();
        if (out.sampleRate != hardware.sampleRate || out.channels != hardware.channels)
            return MicrophoneTapError{MicrophoneTapError::unsupportedFormat};
    } else if (installed) {
        return std::nullopt;
    }
    if (!(out.sampleRate > 0) || out.channels <= 0)
        return MicrophoneTapError{MicrophoneTapError::unsupportedFormat};

    // The server's delivery thread only copies the first channel and hands the copy to the queue.
    stream.setBlockHandler(framesPerBlock, [weak = std::weak_ptr<Life>(life), &queue = deliveryQueue](
                                               const float* interleaved, int frames, const AudioFormat& format) {
        if (weak.expired() || !interleaved || frames <= 0 || format.channels <= 0)
            return;
        AudioBuffer mono;
        mono.sampleRate = format.sampleRate;
        mono.samples.resize(size_t(frames));
        for (int i = 0; i < frames; ++i)
            mono.samples[size_t(i)] = interleaved[size_t(i) * size_t(format.channels)];
        queue.async([weak, mono = std::move(mono)]() mutable {
            const auto alive = weak.lock();
            if (!alive)
                return;
            MicrophoneTap& tap = *alive->tap;
            tap.lastBuffer = hostSeconds(tap.clock);
            if (tap.onBuffer)
                tap.onBuffer(std::move(mono));
        });
    });
    installed = true;
    return std::nullopt;
}

std::optional<CaptureFailure> MicrophoneTap::prepare(quint32 deviceID)
{
    if (preparedID == deviceID && engine)
        return std::nullopt;
    if (openedUID)
        close();  // a binding is never dropped under a running recording
    tearDown();
    // On a failure below, made goes out of scope and is dropped; engine stays empty and preparedID
    // unset, as tearDown left them, so the next prepare starts over.
    std::unique_ptr<MicrophoneStream> made;
    if (auto failure = makeEngine(deviceID, made))
        return failure;
    if (auto failure = installTap(*made, deviceID)) {
        installed = false;
        return failure;
    }
    engine = std::move(made);
    preparedID = deviceID;
    return std::nullopt;
}

std::optional<CaptureFailure> MicrophoneTap::startEngine()
{
    const auto failure = engine->start();
    if (!failure)
        return std::nullopt;
    if (failure->wrongSource)
        return soundServerError(QStringLiteral("pin device"), 0);
    return CaptureFailure{failure->status.message};
}

std::optional<CaptureFailure> MicrophoneTap::start(quint32 deviceID, const QString& uid)
{
    if (openedUID) {
        if (engine)
            engine->stop();
        openedUID.reset();
    }
    if (auto failure = prepare(deviceID))
        return failure;
    if (!engine)
        return MicrophoneTapError{MicrophoneTapError::unavailable};
    // prepare may have reused an earlier binding; this call catches a format that changed since
    // then, and does nothing when the format is current.
    if (auto failure = installTap(*engine, deviceID))
        return failure;

    // The first failure is not returned: the stream is remade once, and only the second attempt's
    // failure reaches the caller.
    if (startEngine()) {
        // Once more on a fresh binding: a stream the server refused is often fine when made anew.
        tearDown();
        if (auto failure = prepare(deviceID))
            return failure;
        if (!engine)
            return MicrophoneTapError{MicrophoneTapError::unavailable};
        if (auto failure = startEngine())
            return failure;
    }
    // Reached only on success, so the open device and the empty lastBufferAt are set only for a
    // running stream.
    lastBuffer.reset();
    openedUID = uid;
    return std::nullopt;
}

void MicrophoneTap::close()
{
    if (engine)
        engine->stop();
    openedUID.reset();
}

void MicrophoneTap::tearDown()
{
    if (engine) {
        engine->stop();
        engine.reset();
    }
    preparedID.reset();
    installed = false;
}

}  // namespace tevu
