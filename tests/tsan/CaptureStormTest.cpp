// Start, stop, reset and clean-up storms against the capture engine while the fake microphone delivers audio
// from its own thread and the fake recogniser answers from another. Built with ThreadSanitizer (scripts/tsan):
// any data race or lock-order inversion between the main thread, the capture queue, the recording queue,
// the delivery thread and the recogniser ends the run with a report and a failing status.
#include "core/Log.h"
#include "core/Paths.h"
#include "core/Preferences.h"
#include "core/VirtualScheduler.h"
#include "platform/fake/FakeAudioDevices.h"
#include "platform/fake/FakeSpeechRecognizer.h"
#include "voice/VoiceInputService.h"

#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

using namespace tevu;
using namespace std::chrono_literals;

namespace {
int failures = 0;
void expect(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "capture storm: %s\n", what);
        ++failures;
    }
}
}  // namespace

int main(int argc, char** argv)
{
    const unsigned seed = argc > 1 ? unsigned(std::strtoul(argv[1], nullptr, 10)) : 20260105u;
    const int operations = argc > 2 ? std::atoi(argv[2]) : 10000;
    std::printf("capture storm: seed %u, %d operations\n", seed, operations);

    std::atomic<qint64> logLines{0};
    setLogSink([&](const QString&) { ++logLines; });

    QTemporaryDir folder;
    VirtualScheduler clock;
    auto preferences = Preferences::inMemory();
    Paths paths = Paths::under(folder.path());
    FakeAudioDevices devices;
    FakeSpeechRecognizer recognizer;
    devices.addSource(QStringLiteral("builtin"), QStringLiteral("Built-in Microphone"), {48000, 2}, AudioTransport::BuiltIn);
    devices.addSource(QStringLiteral("headset"), QStringLiteral("Headset"), {16000, 1}, AudioTransport::Bluetooth);
    devices.setDefaultInput(QStringLiteral("headset"));

    std::atomic<int> callbacks{0};
    auto service = std::make_unique<VoiceInputService>(VoiceInputService::Setup{
        clock, *preferences, paths, devices, &recognizer, [] {}, SerialQueue::Mode::Thread});
    service->onStart = [&] { ++callbacks; };
    service->onStop = [&] { ++callbacks; };
    service->onError = [&](const QString&) { ++callbacks; };
    service->onCaptureReady = [&] { ++callbacks; };
    service->onDeviceChanged = [&](const QString&) { ++callbacks; };
    service->onDeviceMigrated = [&] { ++callbacks; };
    service->onTranscription = [&](const QString&) { ++callbacks; };

    std::atomic<bool> running{true};
    // The sound server's delivery thread: voice, room noise and digital silence in turn, to whatever records.
    std::thread delivery([&] {
        std::mt19937 random(seed + 1);
        qint64 frame = 0;
        while (running) {
            const int kind = int(random() % 3);
            for (const QString& uid : {QStringLiteral("builtin"), QStringLiteral("headset"), QStringLiteral("usb")}) {
                devices.deliver(uid, 1024, [&](int f, int) {
                    const float t = float(frame + f) / 48000.0f;
                    return kind == 0 ? 0.4f * std::sin(2.0f * 3.14159f * 300.0f * t) : kind == 1 ? 0.001f : 0.0f;
                });
            }
            frame += 1024;
            // A sound server hands over a block every 21 ms. Delivering without pause would queue blocks faster
            // than the instrumented engine converts them, and every call that waits on the capture queue would
            // then wait behind an ever longer backlog; four times real time keeps the storm dense and bounded.
            std::this_thread::sleep_for(5ms);
        }
    });
    // The recogniser's own thread: partial and final results, errors, availability changes.
    std::thread recognition([&] {
        std::mt19937 random(seed + 2);
        while (running) {
            switch (random() % 4) {
            case 0: recognizer.sendResult(QStringLiteral("partial"), false); break;
            case 1: recognizer.sendResult(QStringLiteral("final"), true); break;
            case 2: recognizer.sendError(random() % 2 ? 216 : 1101, QStringLiteral("went wrong")); break;
            default: recognizer.setAvailable(random() % 2); break;
            }
            std::this_thread::yield();
        }
    });

    // The main thread: every operation a caller has, in random order, with virtual time moving on.
    std::mt19937 random(seed);
    bool usbPlugged = false;
    for (int i = 0; i < operations; ++i) {
        switch (random() % 14) {
        case 0:
        case 1:
        case 2: (void)service->startRecording(); break;
        case 3:
        case 4: service->stopRecording(); break;
        case 5: service->resetState(); break;
        case 6: service->cleanupRecordingFile(); break;
        case 7: service->hadSpeech(); service->secondsSinceLastVoice(); service->isRecording(); break;
        case 8: service->setKeepMicReady(random() % 2); break;
        case 9: random() % 2 ? service->pinMicrophone(QStringLiteral("usb")) : service->pinBuiltInMicrophone(); break;
        case 10:
            usbPlugged ? devices.removeSource(QStringLiteral("usb"))
                       : void(devices.addSource(QStringLiteral("usb"), QStringLiteral("USB Mic"), {44100, 1}, AudioTransport::Usb));
            usbPlugged = !usbPlugged;
            devices.emitEvent(usbPlugged ? AudioDevices::Event::DeviceConnected : AudioDevices::Event::DeviceDisconnected);
            break;
        case 11: service->captureTally(); service->availableDevices(); service->currentDevice(); break;
        default: clock.advance(Duration(random() % 700)); break;
        }
        if (i % 50 == 0)
            clock.runDue();
    }

    service->stopRecording();
    clock.advance(5s);
    expect(!service->isRecording(), "a take still runs after the final stop");
    running = false;
    delivery.join();
    recognition.join();
    service.reset();
    clock.advance(5s);
    setLogSink(nullptr);
    std::printf("capture storm: %d callbacks, %lld log lines, %s\n", callbacks.load(), static_cast<long long>(logLines.load()),
                failures ? "FAILED" : "clean");
    return failures ? 1 : 0;
}
