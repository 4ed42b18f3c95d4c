#pragma once

#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "voice/VoiceInputService.h"

#include <QStringList>

#include <cmath>
#include <functional>
#include <memory>

namespace tevu::test {

// The microphones most tests use.
inline const QString builtIn = QStringLiteral("builtin");
inline const QString builtInName = QStringLiteral("Built-in Microphone");
inline const QString usb = QStringLiteral("usb");
inline const QString usbName = QStringLiteral("USB Mic");

// A sample generator: sample(frame, channel), at the source's rate.
using Signal = std::function<float(int frame, int channel)>;

inline Signal sine(double frequency, float amplitude, double rate, int channel = 0)
{
    return [=](int frame, int c) {
        return c == channel ? amplitude * float(std::sin(2.0 * M_PI * frequency * frame / rate)) : 0.0f;
    };
}
inline Signal silence()
{
    return [](int, int) { return 0.0f; };
}
// A steady level in dBFS on every channel: a 1 kHz tone of that RMS at a 48 kHz source.
inline Signal level(float dbfs, double rate = 48000)
{
    const float amplitude = std::sqrt(2.0f) * std::pow(10.0f, dbfs / 20.0f);
    return [=](int frame, int) { return amplitude * float(std::sin(2.0 * M_PI * 1000.0 * frame / rate)); };
}

// The capture engine on the fake audio backend and virtual time. Its capture queue runs only when the
// fixture says, so every step is deterministic.
class VoiceFixture {
public:
    VoiceFixture() = default;

    FakeEnvironment env;
    FakeAudioDevices& devices = *env.platform().audioDevices;
    FakeSpeechRecognizer& recognizer = *env.platform().speechRecognizer;
    LogCapture logs;
    int cues = 0;
    QStringList events;  // the engine's callbacks, in the order they came
    std::unique_ptr<VoiceInputService> service;

    void addBuiltIn(AudioFormat format = {48000, 2}) { devices.addSource(builtIn, builtInName, format, AudioTransport::BuiltIn); }
    void addUsb(AudioFormat format = {44100, 1}) { devices.addSource(usb, usbName, format, AudioTransport::Usb); }

    VoiceInputService& make()
    {
        service = std::make_unique<VoiceInputService>(VoiceInputService::Setup{
            env.clock(), env.preferences(), *env.environment().paths, devices, &recognizer, [this] { ++cues; },
            SerialQueue::Mode::Manual});
        service->onStart = [this] { events << QStringLiteral("start"); };
        service->onStop = [this] { events << QStringLiteral("stop"); };
        service->onCaptureReady = [this] { events << QStringLiteral("captureReady"); };
        service->onError = [this](const QString& message) { events << QStringLiteral("error: ") + message; };
        service->onDeviceChanged = [this](const QString& name) { events << QStringLiteral("deviceChanged: ") + name; };
        service->onDeviceMigrated = [this] { events << QStringLiteral("deviceMigrated"); };
        service->onTranscription = [this](const QString& text) { events << QStringLiteral("transcription: ") + text; };
        settle();
        return *service;
    }

    // Runs the capture queue and what is due on the main thread until neither has anything left.
    void settle()
    {
        for (;;) {
            if (service)
                service->captureQueue().runUntilIdle();
            const auto due = env.clock().nextDue();
            if (!due || *due > env.clock().now())
                return;
            env.clock().runDue();
        }
    }

    // Moves virtual time on, one due timer at a time, settling after each.
    void advance(Duration by)
    {
        const Duration target = env.clock().now() + by;
        settle();
        for (;;) {
            const auto due = env.clock().nextDue();
            if (!due || *due > target)
                break;
            env.clock().advance(*due - env.clock().now());
            settle();
        }
        env.clock().advance(target - env.clock().now());
        settle();
    }

    // Feeds `seconds` of a signal to whichever source is recording now, in 1024-frame blocks, letting
    // virtual time pass with the audio. Returns the frames delivered.
    qint64 feed(double seconds, const Signal& signal)
    {
        qint64 delivered = 0;
        double elapsed = 0;
        qint64 frame = 0;
        while (elapsed < seconds - 1e-9) {
            const auto source = recordingSource();
            const double rate = source ? source->nativeFormat.sampleRate : 48000.0;
            const int frames = 1024;
            if (source) {
                const qint64 start = frame;
                devices.deliver(source->uid, frames, [&](int f, int c) { return signal(int(start + f), c); });
                delivered += frames;
            }
            frame += frames;
            const double before = elapsed;
            elapsed += frames / rate;
            // Whole milliseconds of virtual time, without drift.
            advance(Duration(qint64(elapsed * 1000.0) - qint64(before * 1000.0)));
        }
        return delivered;
    }

    std::optional<AudioSource> recordingSource()
    {
        for (const auto& source : devices.inputs())
            if (devices.isRecording(source.uid))
                return source;
        return std::nullopt;
    }

    bool start()
    {
        const auto failure = service->startRecording();
        settle();
        return !failure;
    }
    void stop()
    {
        service->stopRecording();
        settle();
    }
};

}  // namespace tevu::test
