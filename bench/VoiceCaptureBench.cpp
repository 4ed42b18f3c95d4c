// What capture costs: the processing of each microphone buffer (first channel, 16 kHz conversion, level,
// voice activity, WAV write, meter) per second of audio, its allocations, and the time stopRecording takes
// to hand back a complete file after a 60 s take.
#include "AllocationCounter.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "core/Preferences.h"
#include "core/VirtualScheduler.h"
#include "platform/fake/FakeAudioDevices.h"
#include "voice/VoiceInputService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>

using namespace tevu;
using namespace std::chrono_literals;

namespace {
constexpr double inputRate = 48000;
constexpr int inputChannels = 2;
constexpr int blockFrames = 1024;

// A take in progress on a 48 kHz stereo microphone of the fake backend.
struct Take {
    QTemporaryDir folder;
    VirtualScheduler clock;
    std::unique_ptr<Preferences> preferences = Preferences::inMemory();
    Paths paths = Paths::under(folder.path());
    FakeAudioDevices devices;
    std::unique_ptr<VoiceInputService> service;
    std::vector<float> speech;  // one block, interleaved

    explicit Take(SerialQueue::Mode mode)
    {
        devices.addSource(QStringLiteral("mic"), QStringLiteral("Mic"), {inputRate, inputChannels});
        service = std::make_unique<VoiceInputService>(
            VoiceInputService::Setup{clock, *preferences, paths, devices, nullptr, nullptr, mode});
        speech.resize(size_t(blockFrames) * inputChannels);
        for (int i = 0; i < blockFrames; ++i)
            for (int c = 0; c < inputChannels; ++c)
                speech[size_t(i * inputChannels + c)] = 0.3f * std::sin(2.0f * float(M_PI) * 220.0f * float(i) / 48000.0f);
        (void)service->startRecording();
        service->captureQueue().runUntilIdle();
    }
    // Hands blocks to the tap the way the server's thread does.
    void deliver(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            devices.deliver(QStringLiteral("mic"), blockFrames,
                            [this](int frame, int channel) { return speech[size_t(frame * inputChannels + channel)]; });
    }
};

int blocksPerSecond()
{
    return int(std::ceil(inputRate / blockFrames));
}
}  // namespace

// The whole path of one second of 48 kHz stereo audio: the tap's copy of the first channel and its hand-off
// to the capture queue, then conversion, level, voice activity, WAV write and meter.
static void capturePerSecondOfAudio(benchmark::State& state)
{
    Take take(SerialQueue::Mode::Manual);
    for (auto _ : state) {
        take.deliver(blocksPerSecond());
        take.service->captureQueue().runUntilIdle();
    }
    // Time per second of audio, as a share of one core: (time / iterations) / 1 s x 100.
    state.counters["percent_of_a_core"] = benchmark::Counter(
        double(state.iterations()) / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * blocksPerSecond());
}
BENCHMARK(capturePerSecondOfAudio)->Unit(benchmark::kMicrosecond);

// The engine's own step for one buffer (conversion, level, voice activity, WAV write, meter), and what it
// allocates once the first buffer has set everything up. `main_thread_takes_levels` lets the main thread
// publish the meter's levels between buffers, as it does in the app.
static void processOneBuffer(benchmark::State& state)
{
    Take take(SerialQueue::Mode::Manual);
    const bool mainTakesLevels = state.range(0) != 0;
    AudioBuffer buffer;
    buffer.sampleRate = inputRate;
    buffer.samples.resize(blockFrames);
    for (int i = 0; i < blockFrames; ++i)
        buffer.samples[size_t(i)] = take.speech[size_t(i * inputChannels)];
    take.service->processBuffer(buffer);  // the first buffer makes the converter and the file's buffers
    take.clock.runDue();
    long long allocated = 0;
    for (auto _ : state) {
        const long long before = allocationCount();
        take.service->processBuffer(buffer);
        allocated += allocationCount() - before;
        if (mainTakesLevels) {
            state.PauseTiming();
            take.clock.advance(21ms);  // one buffer's worth of time
            state.ResumeTiming();
        }
    }
    state.counters["allocations_per_buffer"] = double(allocated) / double(state.iterations());
    state.counters["percent_of_a_core"] = benchmark::Counter(
        double(state.iterations()) / blocksPerSecond() / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(processOneBuffer)->ArgName("main_thread_takes_levels")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// From stopRecording to a closed, complete WAV file after a 60 s take, with the capture queue on its own
// thread as in the app.
static void stopAfterSixtySeconds(benchmark::State& state)
{
    for (auto _ : state) {
        Take take(SerialQueue::Mode::Thread);
        take.deliver(60 * blocksPerSecond());
        take.service->captureQueue().runUntilIdle();
        const auto start = std::chrono::steady_clock::now();
        take.service->stopRecording();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        state.counters["wav_bytes"] = double(QFileInfo(take.service->recordingURL().toLocalFile()).size());
    }
}
BENCHMARK(stopAfterSixtySeconds)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setLogSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
