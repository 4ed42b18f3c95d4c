/*
 * Drives MicrophoneTap against the fake audio-device backend to check how it binds a source's
 * stream, starts, closes and rebinds it, and what it hands to its callback. TapFixture wires one
 * tap to two fake sources and to a SerialQueue in manual mode, so buffers from the fake server
 * wait on the queue until a test calls runUntilIdle. Failure cases are table-driven: a script word
 * selects which fault the fake devices inject before a single start. Each row gives the expected
 * error text and the number of streams bound.
 */
#include "VoiceFixture.h"
#include "support/TestRegistry.h"
#include "voice/MicrophoneTap.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {
const QString mic = QStringLiteral("mic");
const QString other = QStringLiteral("other");

// A tap on the fake backend whose delivery queue runs when the test says.
struct TapFixture {
    FakeEnvironment env;
    // Members initialise in declaration order. devices needs env, the tap needs devices and queue
    // and appends into received, and the sources are added only after the tap exists.
    FakeAudioDevices& devices = *env.platform().audioDevices;
    LogCapture logs;
    // Manual mode keeps delivered buffers on the queue until runUntilIdle, which lets a test see
    // that nothing reaches the callback on the delivering thread.
    SerialQueue queue{QStringLiteral("delivery"), env.clock(), SerialQueue::Mode::Manual};
    QList<AudioBuffer> received;
    MicrophoneTap tap{devices, queue, env.clock(), [this](AudioBuffer&& buffer) { received.append(std::move(buffer)); }};
    quint32 micID = devices.addSource(mic, QStringLiteral("Mic"), {48000, 2});
    quint32 otherID = devices.addSource(other, QStringLiteral("Other"), {16000, 1});

    // Maps a start failure to its description and success to an empty string, so one QCOMPARE
    // covers both outcomes.
    QString startError(quint32 id, const QString& uid)
    {
        const auto failure = tap.start(id, uid);
        return failure ? failure->description : QString();
    }
};
}  // namespace

// The microphone tap: binding a device, starting and closing, and what it hands on.
class MicrophoneTapTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handsOnTheFirstChannelAtTheDevicesRate();
    void emptyBlocksDeliverNothing();
    void reopeningTheSameDeviceKeepsTheBinding();
    void anotherDeviceRebinds();
    void preparingAnotherDeviceClosesTheOpenOne();
    void failures_data();
    void failures();
    void staleFormatIsResynchronised();
    void closeKeepsTheLastBufferTimeUntilTheNextStart();
};

void MicrophoneTapTest::handsOnTheFirstChannelAtTheDevicesRate()
{
    TapFixture f;
    QCOMPARE(f.startError(f.micID, mic), QString());
    QCOMPARE(f.tap.openedDeviceUID(), std::optional<QString>(mic));
    QVERIFY(!f.tap.lastBufferAt());
    // Advancing 250 ms before delivery makes lastBufferAt read 0.25 seconds.
    f.env.clock().advance(250ms);
    // Channel 0 carries frame * 0.0001 and every other channel carries -1, so a sample taken from
    // the wrong channel would show as -1.
    QVERIFY(f.devices.deliver(mic, 3000, [](int frame, int channel) { return channel == 0 ? frame * 0.0001f : -1.0f; }));
    QVERIFY(f.received.isEmpty());  // handed to the delivery queue, not run on the server's thread
    f.queue.runUntilIdle();
    // The server hands over at most 1024 frames at a time.
    QCOMPARE(f.received.size(), 3);
    QCOMPARE(f.received[0].frameLength(), 1024);
    QCOMPARE(f.received[2].frameLength(), 3000 - 2048);
    QCOMPARE(f.received[0].sampleRate, 48000.0);
    QCOMPARE(f.received[1].samples[5], (1024 + 5) * 0.0001f);
    QCOMPARE(f.tap.lastBufferAt(), std::optional<double>(0.25));
}

void MicrophoneTapTest::emptyBlocksDeliverNothing()
{
    TapFixture f;
    QCOMPARE(f.startError(f.micID, mic), QString());
    // A zero-frame block yields no buffer and leaves lastBufferAt empty.
    f.devices.deliver(mic, 0, [](int, int) { return 1.0f; });
    f.queue.runUntilIdle();
    QVERIFY(f.received.isEmpty());
    QVERIFY(!f.tap.lastBufferAt());
}

void MicrophoneTapTest::reopeningTheSameDeviceKeepsTheBinding()
{
    TapFixture f;
    // prepare returns a failure when there is one, so no value means the stream was bound.
    QCOMPARE(f.tap.prepare(f.micID).has_value(), false);
    QCOMPARE(f.devices.streamsBound(), 1);
    QCOMPARE(f.devices.runningStreamCount(), 0);  // prepared, not recording
    QCOMPARE(f.startError(f.micID, mic), QString());
    f.tap.close();
    QVERIFY(!f.tap.openedDeviceUID());
    QCOMPARE(f.devices.runningStreamCount(), 0);
    // After a close, and again while already started, start reuses the one binding; with the
    // earlier start that makes three starts on it.
    QCOMPARE(f.startError(f.micID, mic), QString());
    QCOMPARE(f.startError(f.micID, mic), QString());
    QCOMPARE(f.devices.streamsBound(), 1);
    QCOMPARE(f.devices.startsOn(mic), 3);
}

void MicrophoneTapTest::anotherDeviceRebinds()
{
    TapFixture f;
    QCOMPARE(f.startError(f.micID, mic), QString());
    // A start on another device binds a second stream and stops the first device recording.
    QCOMPARE(f.startError(f.otherID, other), QString());
    QCOMPARE(f.devices.streamsBound(), 2);
    QVERIFY(!f.devices.isRecording(mic));
    QVERIFY(f.devices.isRecording(other));
    QCOMPARE(f.tap.preparedDeviceID(), std::optional<quint32>(f.otherID));
    QCOMPARE(f.tap.openedDeviceUID(), std::optional<QString>(other));
}

void MicrophoneTapTest::preparingAnotherDeviceClosesTheOpenOne()
{
    TapFixture f;
    QCOMPARE(f.startError(f.micID, mic), QString());
    QCOMPARE(f.tap.prepare(f.otherID).has_value(), false);
    QVERIFY(!f.tap.openedDeviceUID());  // never claims a device whose stream is gone
    QVERIFY(!f.devices.isRecording(mic));
    QCOMPARE(f.tap.preparedDeviceID(), std::optional<quint32>(f.otherID));
}

void MicrophoneTapTest::failures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("error");  // empty: the start succeeds
    QTest::addColumn<int>("bindings");  // streams the tap bound, the failed ones included
    // A refused binding leaves no stream bound, and the error carries the server's code 5.
    QTest::newRow("the server refuses the device")
        << "bind" << "Microphone failed to select device (PulseAudio 5)" << 0;
    QTest::newRow("the device's rate cannot be read")
        << "rate" << "Microphone failed to read device sample rate (PulseAudio 6)" << 1;
    // Zero channels gets the unrecordable-format message rather than a server error.
    QTest::newRow("a device without channels") << "channels" << "This microphone reports a format tevu can't record" << 1;
    QTest::newRow("a device without a rate") << "norate" << "Microphone failed to read device sample rate (PulseAudio 0)" << 1;
    // After one failed start the tap binds a fresh stream and its start succeeds, hence two
    // bindings and no error.
    QTest::newRow("one failed start: a fresh binding starts") << "start once" << "" << 2;
    QTest::newRow("two failed starts: the second error") << "start twice" << "refused again" << 2;
    // Both starts report code 0, yet the server records from a different source, which the tap
    // reports as a failure to pin the device.
    QTest::newRow("the server opens another source") << "elsewhere" << "Microphone failed to pin device (PulseAudio 0)" << 2;
}

void MicrophoneTapTest::failures()
{
    QFETCH(QString, script);
    QFETCH(QString, error);
    QFETCH(int, bindings);
    TapFixture f;
    if (script == QLatin1String("bind"))
        f.devices.failBinding(mic, {5, QStringLiteral("No such entity")});
    if (script == QLatin1String("rate"))
        f.devices.failFormatRead(mic, {6, QStringLiteral("Timeout")});
    if (script == QLatin1String("channels"))
        f.devices.setSourceFormat(mic, {48000, 0});
    if (script == QLatin1String("norate"))
        f.devices.setSourceFormat(mic, {0, 2});
    if (script == QLatin1String("start once"))
        f.devices.failStarts(mic, 1, {7, QStringLiteral("refused")});
    if (script == QLatin1String("start twice"))
        f.devices.failStarts(mic, 2, {7, QStringLiteral("refused again")});
    if (script == QLatin1String("elsewhere"))
        f.devices.failStarts(mic, 2, {0, QString()}, true);

    QCOMPARE(f.startError(f.micID, mic), error);
    QCOMPARE(f.devices.streamsBound(), bindings);
    QCOMPARE(f.tap.openedDeviceUID().has_value(), error.isEmpty());
    QCOMPARE(f.devices.isRecording(mic), error.isEmpty());
    // With fewer than two bindings the failure came while preparing, and it must not leave a
    // device recorded as prepared.
    if (bindings < 2 && !error.isEmpty())
        QVERIFY(!f.tap.preparedDeviceID());  // a failed prepare leaves nothing bound
}

void MicrophoneTapTest::staleFormatIsResynchronised()
{
    TapFixture f;
    QCOMPARE(f.tap.prepare(f.micID).has_value(), false);
    // The hardware format now differs from the bound stream's format. start must resync to 1
    // channel at 44100 Hz without binding a new stream.
    f.devices.setSourceFormat(mic, {44100, 1});  // the device changed its rate since it was bound
    QCOMPARE(f.startError(f.micID, mic), QString());
    QVERIFY(f.logs.contains(QStringLiteral("⚠️ Input node format 2 ch, 48000 Hz, Float32 is stale — resyncing to hardware "
                                           "1 ch, 44100 Hz, Float32")));
    QCOMPARE(f.devices.recordingFormat(mic), (AudioFormat{44100, 1}));
    QCOMPARE(f.devices.streamsBound(), 1);

    // A resync that does not take leaves the start failed; one the server refuses names its step.
    f.tap.close();
    f.devices.setSourceFormat(mic, {32000, 1});
    // The hardware now reports 32000 Hz but the resync is ignored, so the formats still differ and
    // the start fails with the format message.
    f.devices.ignoreResync(mic);
    QCOMPARE(f.startError(f.micID, mic), QStringLiteral("This microphone reports a format tevu can't record"));
    f.devices.setSourceFormat(mic, {48000, 2});
    // A refused resync reports the server's code 9 and names the resync step.
    f.devices.failResync(mic, {9, QStringLiteral("no")});
    QCOMPARE(f.startError(f.micID, mic), QStringLiteral("Microphone failed to resync input format (PulseAudio 9)"));
}

void MicrophoneTapTest::closeKeepsTheLastBufferTimeUntilTheNextStart()
{
    TapFixture f;
    QCOMPARE(f.startError(f.micID, mic), QString());
    f.env.clock().advance(1s);
    f.devices.deliver(mic, 512, [](int, int) { return 0.1f; });
    f.queue.runUntilIdle();
    f.tap.close();
    // Close keeps the time of the last buffer, one second in.
    QCOMPARE(f.tap.lastBufferAt(), std::optional<double>(1.0));
    // With the stream stopped, the fake server has nowhere to deliver.
    QVERIFY(!f.devices.deliver(mic, 512, [](int, int) { return 0.1f; }));
    // The next successful start clears lastBufferAt.
    QCOMPARE(f.startError(f.micID, mic), QString());
    QVERIFY(!f.tap.lastBufferAt());
}

TEVU_TEST(MicrophoneTapTest)
#include "MicrophoneTapTest.moc"
