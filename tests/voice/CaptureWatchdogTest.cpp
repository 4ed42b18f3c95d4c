#include "VoiceFixture.h"
#include "WavReader.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

// The watchdogs that keep a capture alive: the no-audio check after an open, the stall tick during a take,
// and devices that deliver pure digital silence.
class CaptureWatchdogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noAudioCheckAfterAnOpen_data();
    void noAudioCheckAfterAnOpen();
    void stalledCaptureIsReopenedOnTheNextTick();
    void stallTickingEndsWithTheTake();
    void digitalSilenceIsReopenedOnceThenRoutedAround();
    void digitalSilenceWithNowhereElseToGoFailsTheTake();
    void silentTakeSendsTheNextTakesElsewhereForTwoMinutes();
    void markIsRemovedWhenTheDeviceSpeaksAgain();
    void reopenFailureWhileIdleIsOnlyLogged();
};

void CaptureWatchdogTest::noAudioCheckAfterAnOpen_data()
{
    QTest::addColumn<AudioTransport>("transport");
    QTest::addColumn<int>("firstBufferMs");  // -1: none at all
    QTest::addColumn<bool>("reopened");
    QTest::newRow("built-in microphone that sends nothing") << AudioTransport::BuiltIn << -1 << true;
    QTest::newRow("built-in microphone that answers in 0.3 s") << AudioTransport::BuiltIn << 300 << false;
    QTest::newRow("Bluetooth headset that answers in 2 s") << AudioTransport::Bluetooth << 2000 << false;
    QTest::newRow("Bluetooth LE headset that answers in 2 s") << AudioTransport::BluetoothLE << 2000 << false;
    QTest::newRow("USB microphone that answers only after 1 s") << AudioTransport::Usb << 1000 << true;
}

void CaptureWatchdogTest::noAudioCheckAfterAnOpen()
{
    QFETCH(AudioTransport, transport);
    QFETCH(int, firstBufferMs);
    QFETCH(bool, reopened);
    VoiceFixture f;
    f.devices.addSource(builtIn, builtInName, {48000, 1}, transport);
    f.make();
    QVERIFY(f.start());
    if (firstBufferMs >= 0) {
        f.advance(Duration(firstBufferMs));
        f.feed(0.4, level(-30));
    } else {
        f.advance(700ms);
    }
    const QString line = QStringLiteral("⚠️ Built-in Microphone opened but delivered no audio — reopening");
    QCOMPARE(f.logs.count(line), reopened ? 1 : 0);
    QCOMPARE(f.devices.startsOn(builtIn), reopened ? 2 : 1);
    QVERIFY(f.service->isRecording());
    QVERIFY(!f.events.join(QLatin1Char(',')).contains(QStringLiteral("deviceChanged")));
}

void CaptureWatchdogTest::stalledCaptureIsReopenedOnTheNextTick()
{
    VoiceFixture f;
    f.addBuiltIn({48000, 1});
    f.make();
    QVERIFY(f.start());
    f.feed(0.3, level(-30));  // buffers arrive, then stop
    f.advance(600ms);        // t = 0.9 s: the last buffer is 0.6 s old only at the 1.0 s tick
    const QString stalled = QStringLiteral("⚠️ Capture stalled mid-recording — reopening Built-in Microphone");
    QCOMPARE(f.logs.count(stalled), 0);
    f.advance(100ms);
    QCOMPARE(f.logs.count(stalled), 1);
    QCOMPARE(f.devices.startsOn(builtIn), 2);
    // It recovers: audio flows again into the same take, and nobody is told about a device change.
    f.feed(0.5, level(-30));
    QCOMPARE(f.logs.count(stalled), 1);
    QCOMPARE(f.events, QStringList({"start", "captureReady"}));
    f.stop();
    QVERIFY(readWav(f.service->recordingURL().toLocalFile()).frames() > 12000);
}

void CaptureWatchdogTest::stallTickingEndsWithTheTake()
{
    VoiceFixture f;
    f.addBuiltIn({48000, 1});
    f.make();
    QVERIFY(f.start());
    f.feed(0.3, level(-30));
    f.stop();
    f.advance(10s);
    QCOMPARE(f.devices.startsOn(builtIn), 1);
    QVERIFY(f.logs.lines().filter(QStringLiteral("reopening")).isEmpty());
    QCOMPARE(f.env.clock().pendingCount(), 0);
}

void CaptureWatchdogTest::digitalSilenceIsReopenedOnceThenRoutedAround()
{
    VoiceFixture f;
    f.addBuiltIn();
    f.addUsb();
    f.devices.setDefaultInput(usb);
    f.make();
    QVERIFY(f.start());
    QVERIFY(f.devices.isRecording(builtIn));  // the built-in one, whatever the system default

    f.feed(0.5, silence());  // 24 all-zero buffers by the first tick
    QCOMPARE(f.logs.count(QStringLiteral("⚠️ Built-in Microphone is delivering digital silence — reopening")), 1);
    QCOMPARE(f.devices.startsOn(builtIn), 2);
    f.feed(0.5, silence());  // 8 more after the reopen: now it counts as silent
    QVERIFY(f.logs.contains(QStringLiteral("⚠️ Routing around silent mic — switching to USB Mic")));
    QVERIFY(f.logs.contains(QStringLiteral("🎤 Input device now: USB Mic")));
    QVERIFY(f.devices.isRecording(usb));
    QVERIFY(!f.devices.isRecording(builtIn));
    QCOMPARE(f.events, QStringList({"start", "captureReady", "deviceChanged: USB Mic"}));

    f.feed(1.5, sine(440, 0.5, 44100));
    QCOMPARE(f.events.count(QStringLiteral("deviceMigrated")), 0);
    f.feed(0.1, sine(440, 0.5, 44100));  // 1.6 s after the switch
    QCOMPARE(f.events.last(), QStringLiteral("deviceMigrated"));
    QCOMPARE(f.events.count(QStringLiteral("deviceMigrated")), 1);
    f.stop();
    // One file across both devices and both rates: the silence, then the voice.
    const WavContents wav = readWav(f.service->recordingURL().toLocalFile());
    QCOMPARE(wav.sampleRate, 16000);
    QVERIFY(std::abs(wav.frames() - 16000 * 2.6) < 800);
    QVERIFY(f.service->hadSpeech());
}

void CaptureWatchdogTest::digitalSilenceWithNowhereElseToGoFailsTheTake()
{
    VoiceFixture f;
    f.addBuiltIn({48000, 1});
    f.make();
    QVERIFY(f.start());
    f.feed(1.2, silence());
    const QString message =
        QStringLiteral("Built-in Microphone isn't sending any audio — pick a different microphone in tevu Settings");
    QCOMPARE(f.events, QStringList({"start", "captureReady", QStringLiteral("error: ") + message, "stop"}));
    QVERIFY(f.logs.contains(QStringLiteral("❌ ") + message));
    QVERIFY(!f.service->isRecording());
    QVERIFY(!f.service->hadSpeech());
}

void CaptureWatchdogTest::silentTakeSendsTheNextTakesElsewhereForTwoMinutes()
{
    VoiceFixture f;
    f.addBuiltIn({48000, 1});
    f.addUsb({48000, 1});
    f.make();
    QVERIFY(f.start());
    f.feed(0.3, silence());  // 15 silent buffers, stopped before the first tick
    f.stop();
    QVERIFY(f.logs.contains(QStringLiteral("⚠️ Recording was pure digital silence — avoiding this mic")));

    f.advance(60s);
    QVERIFY(f.start());
    QVERIFY(f.devices.isRecording(usb));
    f.feed(0.3, level(-30));
    f.stop();

    f.advance(60s);  // the mark is now two minutes old
    QVERIFY(f.start());
    QVERIFY(f.devices.isRecording(builtIn));
}

void CaptureWatchdogTest::markIsRemovedWhenTheDeviceSpeaksAgain()
{
    VoiceFixture f;
    f.addBuiltIn({48000, 1});
    f.make();
    QVERIFY(f.start());
    f.feed(0.3, silence());
    f.stop();
    // Marked, but the only input: it is used anyway, and its first real audio clears the mark.
    QVERIFY(f.start());
    f.feed(0.3, level(-100));
    f.stop();
    f.addUsb({48000, 1});
    QVERIFY(f.start());
    QVERIFY(f.devices.isRecording(builtIn));
}

void CaptureWatchdogTest::reopenFailureWhileIdleIsOnlyLogged()
{
    VoiceFixture f;
    f.addBuiltIn({48000, 1});
    f.make();
    f.service->setKeepMicReady(true);  // open between takes, so the no-audio check runs while idle
    f.settle();
    QVERIFY(f.devices.isRecording(builtIn));
    f.devices.failStarts(builtIn, 2, AudioStatus{3, QStringLiteral("gone")});
    f.advance(1s);
    QVERIFY(f.logs.contains(QStringLiteral("⚠️ Built-in Microphone opened but delivered no audio — reopening")));
    QVERIFY(f.logs.contains(QStringLiteral("⚠️ Mic reopen failed while idle: gone")));
    QVERIFY(f.events.isEmpty());
}

TEVU_TEST(CaptureWatchdogTest)
#include "CaptureWatchdogTest.moc"
