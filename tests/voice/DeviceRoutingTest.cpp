/*
 * Tests how the voice service picks a microphone and how that choice follows devices that come and
 * go. The table-driven cases pass plain device lists, system defaults and stored preference
 * strings to the devicechoice functions and compare the uid they choose. The other cases run a
 * VoiceFixture on virtual time: they emit device events, feed audio, and then check the logs, the
 * emitted events, the preference keys and the recorded WAV. Those cases keep one order: add
 * sources, make the service, then start, feed and stop.
 */
#include "VoiceFixture.h"
#include "WavReader.h"
#include "support/TestRegistry.h"
#include "voice/DeviceChoice.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {
// Builds a 48000 Hz mono source whose name is its uid in upper case; a counter shared by every
// call gives each source a distinct numeric ID in the order the sources are built.
AudioSource source(const QString& uid, std::optional<AudioTransport> transport)
{
    static quint32 nextID = 0;
    return AudioSource{uid, uid.toUpper(), nextID++, {48000, 1}, transport};
}
// One source for each transport kind the tables use, plus pipeSource with no transport at all,
// which the "virtual sources only" row relies on.
const AudioSource internal = source(QStringLiteral("internal"), AudioTransport::BuiltIn);
const AudioSource webcam = source(QStringLiteral("webcam"), AudioTransport::Usb);
const AudioSource headset = source(QStringLiteral("headset"), AudioTransport::Bluetooth);
const AudioSource pipeSource = source(QStringLiteral("pipe"), std::nullopt);

// Maps "nothing chosen" to the string "none" so that the no-inputs row can compare a plain string.
QString uidOf(const std::optional<AudioSource>& device)
{
    return device ? device->uid : QStringLiteral("none");
}
}  // namespace

// Which microphone a take uses and how the choice follows devices that come and go.
class DeviceRoutingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void preferredInputDevice_data();
    void preferredInputDevice();
    void routeAroundSilentDevices_data();
    void routeAroundSilentDevices();
    void recordsDescribeTheirTransport();
    void storedPreferenceReadsBack_data();
    void storedPreferenceReadsBack();
    void pinningStoresTheChoice();
    void burstOfDeviceEventsIsHandledOnce();
    void pinnedDeviceComingBackDuringATakeIsSwitchedTo();
    void changeThatKeepsTheOpenDeviceChangesNothing();
    void idleChangeOnlyPreparesTheNewDevice();
    void unpluggingTheLastInputEndsTheTake();
    void keepReadyHoldsTheMicrophoneOpenBetweenTakes();
};

void DeviceRoutingTest::preferredInputDevice_data()
{
    // Each row gives the inputs in list order, a systemDefault spec that may take the
    // "default:capture" form, the raw stored preference, the pinned uid, and the expected uid.
    QTest::addColumn<QList<AudioSource>>("inputs");
    QTest::addColumn<QString>("systemDefault");  // empty: none
    QTest::addColumn<QString>("preference");     // the stored raw value; empty: nothing stored
    QTest::addColumn<QString>("pinned");
    QTest::addColumn<QString>("expected");
    const QList<AudioSource> all{webcam, internal, headset};
    // With nothing stored, built-in wins over an external default; with "built_in" but no built-in
    // input, the default wins; with neither, the first input in list order (webcam) is chosen.
    QTest::newRow("nothing stored: built-in, although the default is external")
        << all << "webcam" << "" << "" << "internal";
    QTest::newRow("built-in preferred but none: the system default") << QList<AudioSource>{webcam, headset}
                                                                     << "headset" << "built_in" << "" << "headset";
    QTest::newRow("built-in preferred, no built-in, no default: the first")
        << QList<AudioSource>{webcam, headset} << "" << "built_in" << "" << "webcam";
    QTest::newRow("system default followed") << all << "headset" << "system_default" << "" << "headset";
    // "monitor" is not among the inputs, so the choice falls to webcam, the first input; the next
    // row adds ":headset" as the platform's capture device, and that device wins before the first
    // input.
    QTest::newRow("system default that is not an input: the first") << all << "monitor" << "system_default" << ""
                                                                    << "webcam";
    QTest::newRow("system default that is not an input: the platform's default capture device")
        << all << "monitor:headset" << "system_default" << "" << "headset";
    QTest::newRow("pinned and present") << all << "webcam" << "specific" << "headset" << "headset";
    // "gone" is not in the list, so the pin is passed over and the system default, webcam, is
    // chosen.
    QTest::newRow("pinned but unplugged: the system default") << all << "webcam" << "specific" << "gone" << "webcam";
    QTest::newRow("pinned without an ID: the system default") << all << "headset" << "specific" << "" << "headset";
    // "loudest" is not a known raw value, so preferenceFrom reads it as built-in and internal
    // beats the default webcam.
    QTest::newRow("unknown stored value reads as built-in") << all << "webcam" << "loudest" << "" << "internal";
    QTest::newRow("virtual sources only") << QList<AudioSource>{pipeSource} << "pipe" << "" << "" << "pipe";
    QTest::newRow("no inputs at all") << QList<AudioSource>{} << "" << "" << "" << "none";
}

void DeviceRoutingTest::preferredInputDevice()
{
    QFETCH(QList<AudioSource>, inputs);
    QFETCH(QString, systemDefault);
    QFETCH(QString, preference);
    QFETCH(QString, pinned);
    QFETCH(QString, expected);
    devicechoice::InputDevices devices;
    devices.inputs = inputs;
    // "default:capture": the system's default input, then what the platform records from by default.
    if (!systemDefault.isEmpty())
        devices.defaultInputUID = systemDefault.section(QLatin1Char(':'), 0, 0);
    if (systemDefault.contains(QLatin1Char(':')))
        devices.defaultCaptureDevice = devices.find(systemDefault.section(QLatin1Char(':'), 1));
    // Empty cells become nullopt, so "nothing stored" and "no pin" reach the functions as absent
    // values, not as empty strings.
    const auto stored = preference.isEmpty() ? std::nullopt : std::optional<QString>(preference);
    const auto pinnedID = pinned.isEmpty() ? std::nullopt : std::optional<QString>(pinned);
    QCOMPARE(uidOf(devicechoice::preferredInputDevice(devices, devicechoice::preferenceFrom(stored), pinnedID)),
             expected);
}

void DeviceRoutingTest::routeAroundSilentDevices_data()
{
    QTest::addColumn<QStringList>("marked");  // uid@seconds-ago
    QTest::addColumn<QString>("systemDefault");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not marked") << QStringList{} << "webcam" << "internal";
    QTest::newRow("marked: the system default") << QStringList{"internal@10"} << "headset" << "headset";
    // internal and webcam (the default) are both marked, so the first unmarked input in the list
    // order webcam, internal, headset is headset.
    QTest::newRow("marked, default marked too: the first unmarked")
        << QStringList{"internal@10", "webcam@5"} << "webcam" << "headset";
    // A mark 120 s old no longer counts, so internal is chosen again.
    QTest::newRow("marked two minutes ago: chosen again") << QStringList{"internal@120"} << "webcam" << "internal";
    // When every input is marked, there is nothing to route to and the device itself comes back.
    QTest::newRow("every input marked: the device itself")
        << QStringList{"internal@1", "webcam@1", "headset@1"} << "webcam" << "internal";
}

void DeviceRoutingTest::routeAroundSilentDevices()
{
    QFETCH(QStringList, marked);
    QFETCH(QString, systemDefault);
    QFETCH(QString, expected);
    devicechoice::InputDevices devices;
    devices.inputs = {webcam, internal, headset};
    devices.defaultInputUID = systemDefault;
    // Each mark stores now minus its seconds-ago; for example, "internal@10" stores 990.
    const double now = 1000;
    devicechoice::SilentMarks marks;
    for (const QString& mark : marked)
        marks[mark.section(QLatin1Char('@'), 0, 0)] = now - mark.section(QLatin1Char('@'), 1).toDouble();
    // The device being routed around is internal in every row.
    QCOMPARE(devicechoice::routeAroundSilentDevice(internal, devices, marks, now).uid, expected);
}

void DeviceRoutingTest::recordsDescribeTheirTransport()
{
    using Device = VoiceInputService::AudioDevice;
    // from() carries over the uid and the upper-case name; built-in sets the first flag, Bluetooth
    // and Bluetooth LE set the second, and no transport sets neither.
    QCOMPARE(Device::from(internal), (Device{"internal", "INTERNAL", true, false}));
    QCOMPARE(Device::from(headset), (Device{"headset", "HEADSET", false, true}));
    QCOMPARE(Device::from(source("le", AudioTransport::BluetoothLE)), (Device{"le", "LE", false, true}));
    QCOMPARE(Device::from(pipeSource), (Device{"pipe", "PIPE", false, false}));
}

void DeviceRoutingTest::storedPreferenceReadsBack_data()
{
    QTest::addColumn<int>("preference");
    QTest::addColumn<QString>("raw");
    QTest::newRow("built-in") << int(MicrophonePreference::builtIn) << "built_in";
    QTest::newRow("system default") << int(MicrophonePreference::systemDefault) << "system_default";
    QTest::newRow("specific") << int(MicrophonePreference::specific) << "specific";
}

void DeviceRoutingTest::storedPreferenceReadsBack()
{
    QFETCH(int, preference);
    QFETCH(QString, raw);
    // Checks both directions, so every enum value and its raw string map back onto each other.
    QCOMPARE(devicechoice::rawValue(MicrophonePreference(preference)), raw);
    QCOMPARE(int(devicechoice::preferenceFrom(raw)), preference);
}

void DeviceRoutingTest::pinningStoresTheChoice()
{
    VoiceFixture f;
    f.addBuiltIn({48000, 1});
    auto& service = f.make();
    // Pinning accepts a uid that is not among the inputs; it logs and stores "specific" together
    // with the uid.
    service.pinMicrophone(QStringLiteral("usb-mic"));
    QVERIFY(f.logs.contains(QStringLiteral("🎤 Pinning microphone to device: usb-mic")));
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("tevu_microphone_preference")), QStringLiteral("specific"));
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("tevu_selected_device_id")), QStringLiteral("usb-mic"));
    QCOMPARE(int(service.microphonePreference()), int(MicrophonePreference::specific));

    // Pinning built-in stores "built_in" and removes the selected-device key rather than leaving a
    // stale uid behind.
    service.pinBuiltInMicrophone();
    QVERIFY(f.logs.contains(QStringLiteral("🎤 Pinning microphone to built-in")));
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("tevu_microphone_preference")), QStringLiteral("built_in"));
    QVERIFY(!f.env.preferences().contains(QStringLiteral("tevu_selected_device_id")));

    // The settings window's list and current choice.
    QCOMPARE(service.availableDevices().size(), 1);
    // With only the built-in source added, the list has one entry, and the current device carries
    // that source's name.
    QCOMPARE(service.currentDevice()->name, QStringLiteral("Built-in Microphone"));
}

void DeviceRoutingTest::burstOfDeviceEventsIsHandledOnce()
{
    VoiceFixture f;
    f.make();  // no inputs: each handling says so
    const QString line = QStringLiteral("❌ No audio input devices available");
    // Three disconnects arrive 100 ms apart; at 300 ms after the first one nothing has run yet, so
    // the 0.3 s wait restarts on each event instead of running from the first.
    for (int i = 0; i < 3; ++i) {
        f.devices.emitEvent(AudioDevices::Event::DeviceDisconnected);
        f.advance(100ms);
    }
    QCOMPARE(f.logs.count(line), 0);
    f.advance(199ms);
    QCOMPARE(f.logs.count(line), 0);
    f.advance(1ms);  // 0.3 s after the third event
    QCOMPARE(f.logs.count(line), 1);
    // Five more seconds bring no repeat, so the burst is handled exactly once.
    f.advance(5s);
    QCOMPARE(f.logs.count(line), 1);
}

void DeviceRoutingTest::pinnedDeviceComingBackDuringATakeIsSwitchedTo()
{
    VoiceFixture f;
    f.addBuiltIn();
    f.devices.setDefaultInput(builtIn);
    auto& service = f.make();
    service.pinMicrophone(usb);  // unplugged for now
    f.advance(1s);
    QVERIFY(f.start());
    QVERIFY(f.devices.isRecording(builtIn));
    f.feed(0.5, sine(300, 0.5, 48000));

    f.addUsb();
    f.devices.emitEvent(AudioDevices::Event::DeviceConnected);
    f.feed(0.4, sine(300, 0.5, 48000));  // the switch comes 0.3 s after the event
    QVERIFY(f.devices.isRecording(usb));
    QVERIFY(f.logs.contains(QStringLiteral("🎤 Input device now: USB Mic")));
    QCOMPARE(f.events.last(), QStringLiteral("deviceChanged: USB Mic"));
    // After the switch the source runs at 44100 Hz, and deviceMigrated follows deviceChanged.
    f.feed(1.5, sine(300, 0.5, 44100));
    QCOMPARE(f.events.last(), QStringLiteral("deviceMigrated"));
    f.stop();

    // The file runs on through the switch in one format.
    const WavContents wav = readWav(service.recordingURL().toLocalFile());
    // The file stays at 16000 Hz mono even though the two devices run at 48000 and 44100 Hz.
    QCOMPARE(wav.sampleRate, 16000);
    QCOMPARE(wav.channels, 1);
    // 0.5 + 0.4 + 1.5 = 2.4 s were fed, which is about 38400 frames; 800 frames (0.05 s) of slack
    // absorb the switch.
    QVERIFY2(std::abs(wav.frames() - 16000 * 2.4) < 800, qPrintable(QString::number(wav.frames())));
}

void DeviceRoutingTest::changeThatKeepsTheOpenDeviceChangesNothing()
{
    VoiceFixture f;
    f.addBuiltIn({48000, 1});
    auto& service = f.make();
    QVERIFY(f.start());
    f.feed(0.3, level(-30));
    // Plugging something else in, or pinning the open device itself, keeps the take where it is.
    f.addUsb({48000, 1});
    f.devices.emitEvent(AudioDevices::Event::DeviceConnected);
    service.pinMicrophone(builtIn);
    f.feed(1.0, level(-30));
    // One start on builtIn and no deviceChanged event show that the open device was never
    // reopened.
    QCOMPARE(f.devices.startsOn(builtIn), 1);
    QCOMPARE(f.events, QStringList({"start", "captureReady"}));
    QVERIFY(!f.logs.lines().join(QLatin1Char('\n')).contains(QStringLiteral("Input device now")));
}

void DeviceRoutingTest::idleChangeOnlyPreparesTheNewDevice()
{
    VoiceFixture f;
    f.addUsb({48000, 1});
    f.make();
    QCOMPARE(f.devices.streamsBound(), 1);  // prepared at creation, not recording
    f.addBuiltIn({48000, 1});
    f.devices.emitEvent(AudioDevices::Event::DeviceConnected);
    f.advance(1s);
    QCOMPARE(f.devices.streamsBound(), 2);  // the new preferred device
    // The new device is only bound; no stream runs and nothing starts on it.
    QCOMPARE(f.devices.runningStreamCount(), 0);
    QCOMPARE(f.devices.startsOn(builtIn), 0);
    QVERIFY(f.events.isEmpty());
}

void DeviceRoutingTest::unpluggingTheLastInputEndsTheTake()
{
    VoiceFixture f;
    f.addUsb({48000, 1});
    auto& service = f.make();
    QVERIFY(f.start());
    f.feed(0.3, level(-30));
    // The source leaves the list before the event, so the handling 300 ms later finds no inputs at
    // all.
    f.devices.removeSource(usb);
    f.devices.emitEvent(AudioDevices::Event::DeviceDisconnected);
    f.advance(300ms);
    QVERIFY(f.logs.contains(QStringLiteral("❌ No audio input devices available")));
    // The take ends with an error event and then stop, in that order.
    QCOMPARE(f.events, QStringList({"start", "captureReady", "error: No audio input device available", "stop"}));
    QVERIFY(!service.isRecording());
    // The file from the cut-short take still opens as a WAV.
    QVERIFY(readWav(service.recordingURL().toLocalFile()).opened);
}

void DeviceRoutingTest::keepReadyHoldsTheMicrophoneOpenBetweenTakes()
{
    VoiceFixture f;
    f.addBuiltIn({48000, 1});
    auto& service = f.make();
    QVERIFY(!service.keepMicReady());
    service.setKeepMicReady(true);
    f.settle();
    QVERIFY(f.env.preferences().boolValue(QStringLiteral("tevu_keep_mic_ready")));
    QVERIFY(f.devices.isRecording(builtIn));
    f.feed(0.3, level(-30));  // idle audio is dropped, but keeps the capture alive

    QVERIFY(f.start());
    QCOMPARE(f.devices.startsOn(builtIn), 1);  // no reopen for the take
    f.feed(0.3, level(-30));
    f.stop();
    QVERIFY(f.devices.isRecording(builtIn));
    // With keep-ready on, stopping a take leaves the device recording and logs no close.
    QVERIFY(!f.logs.contains(QStringLiteral("🎤 Recording stopped — mic closed")));
    QVERIFY(f.logs.contains(QStringLiteral("🎙️ capture: 15 received / 15 converted, peak -30.0 dB, native 1 ch, 48000 Hz, Float32")));

    service.setKeepMicReady(false);
    f.settle();
    QVERIFY(!f.devices.isRecording(builtIn));
    QVERIFY(f.logs.contains(QStringLiteral("🎤 Recording stopped — mic closed")));

    // Kept ready across a restart of the app.
    service.setKeepMicReady(true);
    // Rebuilding the service reads the stored keep-ready key and opens the microphone at creation,
    // before any take.
    f.service.reset();
    f.make();
    QVERIFY(f.devices.isRecording(builtIn));
}

TEVU_TEST(DeviceRoutingTest)
#include "DeviceRoutingTest.moc"
