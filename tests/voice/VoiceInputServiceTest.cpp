/*
 * Tests the voice capture service on VoiceFixture's fake audio devices, fake speech recognizer and
 * virtual clock. Each test adds a source, makes the service, starts a take and feeds 1024-frame
 * blocks of a signal, which move virtual time on with the audio. It then checks the ordered events
 * list, the log lines, the WAV file written for the take or the recognizer's counters. The fixture
 * runs the capture queue and the due timers until idle after each start, stop and feed, so the
 * effects of a call can be checked as soon as it returns. The signals put the voice on one channel
 * only, so a result that differs from that channel's alone shows the channels were mixed.
 */
#include "VoiceFixture.h"
#include "WavReader.h"
#include "support/TestRegistry.h"

#include <QFileInfo>
#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {
// Speech-like: a loud sine on the first channel, something else entirely on the others.
Signal voiceOnFirstChannel(double rate)
{
    // Channel 0 carries a 440 Hz sine of amplitude 0.5 and every other channel a constant 0.9, so
    // mixing them in would change the RMS and peak the tests expect.
    return [rate](int frame, int channel) {
        return channel == 0 ? 0.5f * float(std::sin(2.0 * M_PI * 440.0 * frame / rate)) : 0.9f;
    };
}
}  // namespace

class VoiceInputServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows cover downsampling, no resampling, upsampling and extra channels, each fed as native
    // audio and expected as 16 kHz mono.
    void takeBecomesSixteenKilohertzMonoFromTheFirstChannel_data();
    void takeBecomesSixteenKilohertzMonoFromTheFirstChannel();
    void takeReportsItsProgressAndSummary();
    void secondStartIsIgnored();
    void stopWithoutATakeDoesNothing();
    void stopResetAndCleanupInAnyOrder_data();
    void stopResetAndCleanupInAnyOrder();
    void startFailures_data();
    void startFailures();
    void undeterminedMicrophoneAccessIsRequestedAndTheTakeGoesOn();
    void microphoneAccessFollowsSpeechAuthorization_data();
    void microphoneAccessFollowsSpeechAuthorization();
    void hadSpeechNeedsEnoughVoicedTime_data();
    void hadSpeechNeedsEnoughVoicedTime();
    void secondsSinceLastVoiceCountsFromTheTakeOrTheLastVoice();
    void recognizerHearsOnlyTheVoicedPart();
    void recognizerErrors_data();
    void recognizerErrors();
    void lateResultOfTheLastTakeLeavesThisTakesRecognitionAlone();
    void recognizerBecomingUnavailableIsReported();
    void takesRunWithoutARecognizerForTheLocale();
    void meterFollowsTheTakeAndReturnsToZero();
};

void VoiceInputServiceTest::takeBecomesSixteenKilohertzMonoFromTheFirstChannel_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("48 kHz stereo") << 48000.0 << 2;
    QTest::newRow("44.1 kHz mono") << 44100.0 << 1;
    QTest::newRow("16 kHz mono, nothing to resample") << 16000.0 << 1;
    QTest::newRow("8 kHz mono, upsampled") << 8000.0 << 1;
    QTest::newRow("96 kHz, four channels") << 96000.0 << 4;
    QTest::newRow("22.05 kHz, six channels") << 22050.0 << 6;
}

void VoiceInputServiceTest::takeBecomesSixteenKilohertzMonoFromTheFirstChannel()
{
    QFETCH(double, rate);
    QFETCH(int, channels);
    VoiceFixture f;
    f.addBuiltIn({rate, channels});
    f.make();
    QVERIFY(f.start());
    // The device records in its own format, so conversion to 16 kHz mono happens inside the
    // service.
    QCOMPARE(f.devices.recordingFormat(builtIn), (AudioFormat{rate, channels}));
    const qint64 fed = f.feed(2.0, voiceOnFirstChannel(rate));
    f.stop();

    const QString path = f.service->recordingURL().toLocalFile();
    QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("voice_recording_")));
    QVERIFY(path.startsWith(f.env.environment().paths->privateTempDir()));
    const WavContents wav = readWav(path);
    QVERIFY2(wav.opened, "the file is complete and readable when stopRecording returns");
    QCOMPARE(wav.sampleRate, 16000);
    QCOMPARE(wav.channels, 1);
    QCOMPARE(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The frame count scales by 16000 / rate. For example, 2 s at 48 kHz is 94 blocks (the loop
    // runs until elapsed reaches 2 s), which is 96256 frames, so about 32085 frames are expected,
    // within 1 %.
    const double expectedFrames = double(fed) * 16000.0 / rate;
    QVERIFY2(std::abs(double(wav.frames()) - expectedFrames) < expectedFrames * 0.01,
             qPrintable(QStringLiteral("%1 frames for %2 expected").arg(wav.frames()).arg(expectedFrames)));
    // The first channel alone: a 0.5 sine has an RMS of 0.354; any mixing with the others would change it.
    const double rms = wav.rms(wav.frames() / 10, wav.frames() * 9 / 10);
    QVERIFY2(std::abs(rms - 0.3536) < 0.01, qPrintable(QString::number(rms)));
}

void VoiceInputServiceTest::takeReportsItsProgressAndSummary()
{
    VoiceFixture f;
    f.addBuiltIn();
    auto& service = f.make();
    QVERIFY(f.start());
    // One cue is played for each take that starts.
    QCOMPARE(f.cues, 1);
    QVERIFY(service.isRecording());
    QCOMPARE(f.events, QStringList({"start"}));
    // Time is virtual, so opening the device takes 0 ms.
    QVERIFY(f.logs.contains(QStringLiteral("⏱️ openMic(Built-in Microphone) took 0 ms")));
    QVERIFY(!service.mainCaptureReady());
    QVERIFY(!service.mainHasVoice());

    // level(-90) has an amplitude of √2 · 10^(-90/20) ≈ 4.5e-5. captureReady comes with the first
    // converted audio even though there is no voice.
    f.feed(0.3, level(-90));  // quiet room noise: audio, but no voice
    QCOMPARE(f.events, QStringList({"start", "captureReady"}));
    QVERIFY(service.mainCaptureReady());
    QVERIFY(!service.mainHasVoice());
    f.feed(0.2, voiceOnFirstChannel(48000));
    QVERIFY(service.mainHasVoice());

    f.stop();
    QVERIFY(!service.isRecording());
    QCOMPARE(f.events.last(), QStringLiteral("stop"));
    // 0.3 s and 0.2 s at 48 kHz in 1024-frame blocks (15 and 10); the peak is the sine's -9 dBFS.
    QVERIFY2(f.logs.contains(QStringLiteral(
                 "🎙️ capture: 25 received / 25 converted, peak -9.0 dB, native 1 ch, 48000 Hz, Float32")),
             qPrintable(f.logs.lines().join(QLatin1Char('\n'))));
    QVERIFY(f.logs.contains(QStringLiteral("🎤 Recording stopped — mic closed")));
    QCOMPARE(f.devices.runningStreamCount(), 0);
    // hadSpeech still answers for the take that has just ended.
    QVERIFY(service.hadSpeech());  // still answers for the take that ended

    // A take that heard nothing says so in its summary.
    f.logs.clear();
    // The device refuses both start attempts, so the take captures nothing. startRecording still
    // returns no failure, because a refused start is reported later through onError.
    f.devices.failStarts(builtIn, 2, AudioStatus{1, QStringLiteral("busy")});
    QVERIFY(f.start());
    QVERIFY(f.logs.contains(QStringLiteral("🎙️ capture: 0 received / 0 converted, peak -160.0 dB, native none")));
}

void VoiceInputServiceTest::secondStartIsIgnored()
{
    VoiceFixture f;
    f.addBuiltIn();
    auto& service = f.make();
    QVERIFY(f.start());
    const QUrl first = service.recordingURL();
    QVERIFY(f.start());
    // A second start is logged and then ignored: the URL stays the same, and there is no second
    // cue and no second device start.
    QVERIFY(f.logs.contains(QStringLiteral("Already recording, ignoring duplicate start request")));
    QCOMPARE(service.recordingURL(), first);
    QCOMPARE(f.cues, 1);
    QCOMPARE(f.devices.startsOn(builtIn), 1);
    QCOMPARE(f.events, QStringList({"start"}));
}

void VoiceInputServiceTest::stopWithoutATakeDoesNothing()
{
    VoiceFixture f;
    f.addBuiltIn();
    auto& service = f.make();
    // The logs are cleared after make, so only what stop writes would be counted.
    f.logs.clear();
    f.stop();
    f.advance(2s);
    QVERIFY(f.events.isEmpty());
    QVERIFY(f.logs.lines().isEmpty());
    QVERIFY(service.recordingURL().isEmpty());
}

void VoiceInputServiceTest::stopResetAndCleanupInAnyOrder_data()
{
    // stops is the number of onStop events expected. A resetState before stopRecording ends the
    // take without onStop, while cleanupRecordingFile before stop still leaves one.
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("stops");
    QTest::newRow("stop, cleanup: the usual end") << QStringList{"stop", "cleanup"} << 1;
    QTest::newRow("stop, cleanup, reset") << QStringList{"stop", "cleanup", "reset"} << 1;
    QTest::newRow("reset, stop, cleanup") << QStringList{"reset", "stop", "cleanup"} << 0;
    QTest::newRow("cleanup, reset, stop") << QStringList{"cleanup", "reset", "stop"} << 0;
    QTest::newRow("cleanup during the take, then stop") << QStringList{"cleanup", "stop"} << 1;
    QTest::newRow("each twice") << QStringList{"stop", "stop", "cleanup", "cleanup", "reset", "reset"} << 1;
    QTest::newRow("reset alone") << QStringList{"reset"} << 0;
}

void VoiceInputServiceTest::stopResetAndCleanupInAnyOrder()
{
    QFETCH(QStringList, calls);
    QFETCH(int, stops);
    VoiceFixture f;
    f.addBuiltIn();
    auto& service = f.make();
    QVERIFY(f.start());
    f.feed(0.2, voiceOnFirstChannel(48000));
    const QString path = service.recordingURL().toLocalFile();
    for (const QString& call : calls) {
        if (call == QLatin1String("stop"))
            service.stopRecording();
        else if (call == QLatin1String("reset"))
            service.resetState();
        else
            service.cleanupRecordingFile();
        // Settling after each call lets the work one call queues run before the next call is made.
        f.settle();
    }
    QVERIFY(!service.isRecording());
    QVERIFY(service.recordingURL().isEmpty());  // cleared at once
    QCOMPARE(f.events.count(QStringLiteral("stop")), stops);
    QCOMPARE(f.devices.runningStreamCount(), 0);

    // In every order the file is deleted after a delay; the checks at 900 ms and 1000 ms pin it to
    // 1.0 s after the calls.
    f.advance(900ms);
    QVERIFY2(QFileInfo::exists(path), "deleted only 1.0 s later");
    f.advance(100ms);
    QVERIFY(!QFileInfo::exists(path));

    // A new take's file is not touched by anything left over from the old one.
    QVERIFY(f.start());
    const QString next = service.recordingURL().toLocalFile();
    QVERIFY(next != path);
    f.advance(2s);
    f.stop();
    QVERIFY(QFileInfo::exists(next));
}

void VoiceInputServiceTest::startFailures_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("thrown");  // from startRecording, rather than through onError once the device opens
    // Failures found before a device is opened are returned from startRecording. Failures once
    // opening has begun come as onError followed by onStop. In the bind and rate rows the message
    // carries the status code but not the status text.
    QTest::newRow("no input at all") << "none" << "No audio input device available" << true;
    QTest::newRow("microphone access denied")
        << "denied" << "Microphone access is off for tevu — enable it in System Settings › Privacy & Security › Microphone"
        << true;
    QTest::newRow("the server refuses the device") << "bind" << "Microphone failed to select device (PulseAudio 5)" << false;
    QTest::newRow("the device's rate cannot be read")
        << "rate" << "Microphone failed to read device sample rate (PulseAudio 6)" << false;
    QTest::newRow("the stream fails to start twice") << "start" << "second refusal" << false;
}

void VoiceInputServiceTest::startFailures()
{
    QFETCH(QString, situation);
    QFETCH(QString, error);
    QFETCH(bool, thrown);
    VoiceFixture f;
    // Every situation except "none" has the built-in source.
    if (situation != QLatin1String("none"))
        f.addBuiltIn();
    if (situation == QLatin1String("denied"))
        f.devices.setAuthorization(MicrophoneAuthorization::Denied);
    if (situation == QLatin1String("bind"))
        f.devices.failBinding(builtIn, AudioStatus{5, QStringLiteral("No such entity")});
    if (situation == QLatin1String("rate"))
        f.devices.failFormatRead(builtIn, AudioStatus{6, QStringLiteral("Timeout")});
    // Both start attempts are refused, and the expected error is the refusal's own text.
    if (situation == QLatin1String("start"))
        f.devices.failStarts(builtIn, 2, AudioStatus{7, QStringLiteral("second refusal")});
    auto& service = f.make();

    const auto failure = service.startRecording();
    f.settle();
    // A returned failure leaves no URL, no cue and no events.
    if (thrown) {
        QVERIFY(failure);
        QCOMPARE(failure->description, error);
        QVERIFY(service.recordingURL().isEmpty());
        QCOMPARE(f.cues, 0);
        QVERIFY(f.events.isEmpty());
        if (situation == QLatin1String("none"))
            QVERIFY(f.logs.contains(QStringLiteral("❌ No audio input devices available")));
    } else {
        QVERIFY(!failure);
        // onError comes before onStop, and the same message is logged after "❌ ".
        QCOMPARE(f.events, QStringList({QStringLiteral("error: ") + error, QStringLiteral("stop")}));
        QVERIFY(f.logs.contains(QStringLiteral("❌ ") + error));
    }
    QVERIFY(!service.isRecording());
}

void VoiceInputServiceTest::undeterminedMicrophoneAccessIsRequestedAndTheTakeGoesOn()
{
    VoiceFixture f;
    f.addBuiltIn();
    f.make();
    // NotDetermined is set after make; starting asks for access once, and the take proceeds
    // without waiting.
    f.devices.setAuthorization(MicrophoneAuthorization::NotDetermined);
    QVERIFY(f.start());
    QCOMPARE(f.devices.accessRequests(), 1);
    QVERIFY(f.service->isRecording());
    QCOMPARE(f.events, QStringList({"start"}));
}

void VoiceInputServiceTest::microphoneAccessFollowsSpeechAuthorization_data()
{
    QTest::addColumn<SpeechAuthorization>("speech");
    QTest::addColumn<bool>("granted");
    QTest::newRow("speech authorised: the microphone is asked for too") << SpeechAuthorization::Authorized << true;
    QTest::newRow("speech denied") << SpeechAuthorization::Denied << false;
    QTest::newRow("speech restricted") << SpeechAuthorization::Restricted << false;
}

// Speech authorization decides whether the microphone is asked for at all.
void VoiceInputServiceTest::microphoneAccessFollowsSpeechAuthorization()
{
    QFETCH(SpeechAuthorization, speech);
    QFETCH(bool, granted);
    VoiceFixture f;
    f.recognizer.setAuthorization(speech);
    auto& service = f.make();
    std::optional<bool> answer;
    service.requestMicrophoneAccess([&](bool value) { answer = value; });
    // The answer is not given during the call; it arrives only once the fixture settles.
    QVERIFY(!answer);  // on the main thread, later
    f.settle();
    QCOMPARE(answer, std::optional<bool>(granted));
    // The microphone is asked for only when speech is authorized.
    QCOMPARE(f.devices.accessRequests(), granted ? 1 : 0);
}

void VoiceInputServiceTest::hadSpeechNeedsEnoughVoicedTime_data()
{
    // One voiced 1024-frame block at 48 kHz is 21 ms of voice; 0.12 s need six of them.
    QTest::addColumn<QList<int>>("voicedBlocks");  // bursts, each followed by 0.3 s of room noise
    QTest::addColumn<bool>("hadSpeech");
    QTest::newRow("only room noise") << QList<int>{} << false;
    // Four blocks are 85 ms, below 0.12 s; eight are 171 ms, above it. Two bursts of four also
    // pass, so voiced time adds up across the pauses.
    QTest::newRow("a click of 0.085 s") << QList<int>{4} << false;
    QTest::newRow("0.17 s of voice") << QList<int>{8} << true;
    QTest::newRow("two bursts adding up to 0.17 s") << QList<int>{4, 4} << true;
    QTest::newRow("a long sentence") << QList<int>{100} << true;
}

void VoiceInputServiceTest::hadSpeechNeedsEnoughVoicedTime()
{
    QFETCH(QList<int>, voicedBlocks);
    QFETCH(bool, hadSpeech);
    VoiceFixture f;
    f.addBuiltIn();
    auto& service = f.make();
    QVERIFY(f.start());
    f.feed(0.3, level(-80));
    for (int blocks : voicedBlocks) {
        // blocks * 1024 / 48000 seconds feeds exactly that many blocks, because feed stops once
        // elapsed reaches the target within 1e-9.
        f.feed(blocks * 1024 / 48000.0, voiceOnFirstChannel(48000));
        f.feed(0.3, level(-80));
    }
    f.stop();
    QCOMPARE(service.hadSpeech(), hadSpeech);
    // mainHasVoice turns true for any voiced block, even a burst too short for hadSpeech.
    QCOMPARE(service.mainHasVoice(), !voicedBlocks.isEmpty());
}

void VoiceInputServiceTest::secondsSinceLastVoiceCountsFromTheTakeOrTheLastVoice()
{
    VoiceFixture f;
    f.addBuiltIn();
    auto& service = f.make();
    // Ten seconds pass before the take, so a count starting from anything before the take would
    // read about 12 rather than 2.
    f.advance(10s);
    QVERIFY(f.start());
    f.feed(2.0, level(-80));
    // With no voice yet, the count runs from the start of the take: 94 blocks of noise ≈ 2.005 s.
    QVERIFY(std::abs(service.secondsSinceLastVoice() - 2.0) < 0.05);
    f.feed(0.5, voiceOnFirstChannel(48000));
    f.feed(1.5, level(-80));
    // After the voice, the count runs from the last voiced block, so only the 1.5 s of noise
    // counts.
    QVERIFY(std::abs(service.secondsSinceLastVoice() - 1.5) < 0.05);
}

void VoiceInputServiceTest::recognizerHearsOnlyTheVoicedPart()
{
    VoiceFixture f;
    f.addBuiltIn();
    auto& service = f.make();
    QVERIFY(f.start());
    // A recognition task starts with the take.
    QCOMPARE(f.recognizer.tasksStarted(), 1);
    f.feed(1.0, level(-80));
    // Room noise before the first voice is not sent to the recognizer.
    QCOMPARE(f.recognizer.framesHeard(), 0);  // nothing before the first voice
    f.feed(0.5, voiceOnFirstChannel(48000));
    const qint64 voiced = f.recognizer.framesHeard();
    // 0.5 s is 24 blocks of 1024 frames at 48 kHz, 24576 frames, which is 8192 at 16 kHz, within
    // 600 of 8000.
    QVERIFY(std::abs(voiced - 8000) < 600);
    f.feed(2.0, level(-80));
    // Of the 2 s pause only the first 0.4 s (6400 frames at 16 kHz) follow the voice.
    const qint64 pause = f.recognizer.framesHeard() - voiced;
    QVERIFY2(pause > 6000 && pause < 6800, qPrintable(QString::number(pause)));

    // A partial result is forwarded at once. stop ends the audio without cancelling the task, so
    // the final result sent afterwards still becomes a transcription.
    f.recognizer.sendResult(QStringLiteral("hello"), false);
    f.stop();
    QVERIFY(f.recognizer.audioEnded());
    QVERIFY(!f.recognizer.lastTaskCancelled());  // a stop lets the final result arrive
    f.recognizer.sendResult(QStringLiteral("hello there"), true);
    QCOMPARE(f.events.filter(QStringLiteral("transcription")),
             QStringList({"transcription: hello", "transcription: hello there"}));
    QVERIFY(service.hadSpeech());
}

void VoiceInputServiceTest::recognizerErrors_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("reported");
    // Only the failed-service row is logged and passed to onError; the cancelled and no-speech
    // rows stay silent.
    QTest::newRow("216: the request was cancelled") << 216 << false;
    QTest::newRow("203: no speech") << 203 << false;
    QTest::newRow("1101: the service failed") << 1101 << true;
}

void VoiceInputServiceTest::recognizerErrors()
{
    QFETCH(int, code);
    QFETCH(bool, reported);
    VoiceFixture f;
    f.addBuiltIn();
    f.make();
    QVERIFY(f.start());
    f.feed(0.3, voiceOnFirstChannel(48000));
    f.logs.clear();
    f.recognizer.sendError(code, QStringLiteral("Recognition went wrong"));
    f.settle();
    QCOMPARE(f.logs.contains(QStringLiteral("Recognition error: Recognition went wrong")), reported);
    QCOMPARE(f.events.contains(QStringLiteral("error: Recognition went wrong")), reported);
    // Exactly one log line when the error is reported, and none otherwise.
    QCOMPARE(f.logs.lines().size(), reported ? 1 : 0);
    // The take goes on; the recogniser is no longer fed.
    QVERIFY(f.service->isRecording());
    // After any error the take goes on, but the recognizer gets no more audio.
    const int appends = f.recognizer.appendCalls();
    f.feed(0.3, voiceOnFirstChannel(48000));
    QCOMPARE(f.recognizer.appendCalls(), appends);
}

void VoiceInputServiceTest::lateResultOfTheLastTakeLeavesThisTakesRecognitionAlone()
{
    VoiceFixture f;
    f.addBuiltIn();
    f.make();
    QVERIFY(f.start());
    f.feed(0.3, voiceOnFirstChannel(48000));
    f.stop();
    QVERIFY(f.start());  // the first take's task may still be finishing its result
    // The first take's result is still forwarded, and its error does not stop the second take's
    // audio from reaching the recognizer: 0.3 s is 15 blocks, 5120 frames at 16 kHz.
    f.recognizer.sendResult(QStringLiteral("first take"), true, 0);
    f.recognizer.sendError(1101, QStringLiteral("first take failed"), 0);
    f.feed(0.3, voiceOnFirstChannel(48000));
    QVERIFY(f.recognizer.framesHeard() > 4000);  // the second take's audio still reaches its request
    f.recognizer.sendResult(QStringLiteral("second take"), false);
    QCOMPARE(f.events.filter(QStringLiteral("transcription")),
             QStringList({"transcription: first take", "transcription: second take"}));
}

void VoiceInputServiceTest::recognizerBecomingUnavailableIsReported()
{
    VoiceFixture f;
    f.addBuiltIn();
    f.make();
    // Becoming available raises no event; only the change to unavailable is reported.
    f.recognizer.setAvailable(true);
    f.settle();
    QVERIFY(f.events.isEmpty());
    f.recognizer.setAvailable(false);
    f.settle();
    QCOMPARE(f.events, QStringList({"error: Speech recognition not available"}));
}

void VoiceInputServiceTest::takesRunWithoutARecognizerForTheLocale()
{
    VoiceFixture f;
    f.addBuiltIn();
    // With no supported locale no task starts, but the take is still recorded and hadSpeech is
    // still judged from the audio.
    f.recognizer.setSupportedLocale(QString());
    auto& service = f.make();
    QVERIFY(f.start());
    f.feed(0.5, voiceOnFirstChannel(48000));
    f.stop();
    QCOMPARE(f.recognizer.tasksStarted(), 0);
    QVERIFY(service.hadSpeech());
    QVERIFY(readWav(service.recordingURL().toLocalFile()).opened);
}

void VoiceInputServiceTest::meterFollowsTheTakeAndReturnsToZero()
{
    VoiceFixture f;
    f.addBuiltIn();
    auto& service = f.make();
    // The meter is active only while a take runs.
    QVERIFY(!service.audioMeter().isActive());
    QVERIFY(f.start());
    QVERIFY(service.audioMeter().isActive());
    f.feed(0.2, voiceOnFirstChannel(48000));
    // A 0.5 sine: -9 dBFS on a -60 ... 0 dB scale.
    QVERIFY(std::abs(service.audioMeter().averagePower() - 0.85) < 0.02);
    f.stop();
    QVERIFY(!service.audioMeter().isActive());
    // After stop the meter reads exactly zero, not the last level.
    QCOMPARE(service.audioMeter().averagePower(), 0.0);
}

TEVU_TEST(VoiceInputServiceTest)
#include "VoiceInputServiceTest.moc"
