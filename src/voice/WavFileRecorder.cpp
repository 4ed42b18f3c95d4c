/*
 * Records the system's default input into a WAV file through a microphone tap whose buffers arrive
 * on the recorder's serial queue. process converts each buffer, adds it to the level sums and
 * writes it to the file. The main thread reaches queue state only through queue.sync. Call record
 * before stop; stop reports the outcome once for a take that started.
 */
#include "WavFileRecorder.h"

#include "AudioConverter.h"
#include "DeviceChoice.h"
#include "MicrophoneTap.h"
#include "WavFileWriter.h"

#include <cmath>

namespace tevu {

std::variant<std::unique_ptr<WavFileRecorder>, QString> WavFileRecorder::create(const QString& path, Setup setup)
{
    // The writer is made before the recorder, so a path that cannot be created yields no recorder
    // at all.
    auto created = WavFileWriter::create(path, int(AudioConverter::processingRate));
    if (auto* error = std::get_if<QString>(&created))
        return *error;
    return std::unique_ptr<WavFileRecorder>(
        new WavFileRecorder(std::move(std::get<std::unique_ptr<WavFileWriter>>(created)), setup));
}

WavFileRecorder::WavFileRecorder(std::unique_ptr<WavFileWriter> file, Setup setup)
    : devices(setup.devices), scheduler(setup.scheduler),
      queue(QStringLiteral("com.tevu.audiorecorder"), setup.scheduler, setup.queueMode), file(std::move(file))
{
    tap = std::make_unique<MicrophoneTap>(devices, queue, scheduler,
                                          [this](AudioBuffer&& buffer) { process(std::move(buffer)); });
}

WavFileRecorder::~WavFileRecorder()
{
    // The tap and the writer are released on the queue, after any buffer it is processing, and
    // releasing the writer closes the file.
    queue.sync([this] {
        tap.reset();
        file.reset();
    });
}

bool WavFileRecorder::record()
{
    const auto inputs = devicechoice::InputDevices::read(devices);
    auto device = devicechoice::systemDefaultInputDevice(inputs);
    // When there is no system default, the first listed input is used.
    if (!device && !inputs.inputs.isEmpty())
        device = inputs.inputs.first();
    if (!device)
        return false;
    bool opened = false;
    queue.sync([&] {
        const auto id = devices.sourceID(device->uid);
        opened = id && file && !tap->start(*id, device->uid);
    });
    started = started || opened;
    return opened;
}

void WavFileRecorder::stop()
{
    bool failed = false;
    queue.sync([&] {
        tap->tearDown();
        if (file)
            file->close();
        converter.reset();
        failed = writeFailed;
    });
    if (started && onFinish)
        onFinish(!failed);
    started = false;
}

void WavFileRecorder::updateMeters()
{
    double sum = 0;
    qint64 count = 0;
    queue.sync([&] {
        sum = std::exchange(sumOfSquares, 0.0);
        count = std::exchange(samplesHeard, 0);
    });
    if (count > 0)
        power = sum > 0 ? float(20.0 * std::log10(std::sqrt(sum / double(count)))) : -160.0f;
}

void WavFileRecorder::process(AudioBuffer&& buffer)
{
    if (!file)
        return;
    // A converter is made for the first buffer and again whenever the input rate changes;
    // otherwise it is reused.
    if (!converter || converter->inputRate() != buffer.sampleRate)
        converter = AudioConverter::make(buffer.sampleRate);
    if (!converter || !converter->convert(buffer.samples.data(), buffer.frameLength(), converted))
        return;
    for (float sample : converted.samples)
        sumOfSquares += double(sample) * sample;
    samplesHeard += converted.frameLength();
    if (auto error = file->write(converted.samples.data(), converted.frameLength()); error && !writeFailed) {
        writeFailed = true;
        // Only the first failed write of a take is reported, and the report is handed to the
        // scheduler instead of being called inside the queue's work.
        scheduler.after(Duration(0), this, [this, message = *error] {
            if (onEncodeError)
                onEncodeError(message);
        });
    }
}

}  // namespace tevu
