/*
 * Tests AudioRecorderService, which records a follow-up question into a fresh lecture_<UUID>.wav
 * in the private temporary folder and publishes a 0–1 level about twenty times a second while a
 * take runs. RecorderFixture ties the service to a fake environment's clock, paths and audio
 * devices. It also registers one 48 kHz mono USB source as the default input and collects every
 * level update. speak() delivers 1024-frame buffers and moves the clock 21 ms per buffer, so time
 * and audio advance together.
 */
#include "VoiceFixture.h"
#include "WavReader.h"
#include "support/TestRegistry.h"
#include "voice/AudioRecorderService.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {
struct RecorderFixture {
    FakeEnvironment env;
    FakeAudioDevices& devices = *env.platform().audioDevices;
    LogCapture logs;
    QList<float> levels;
    // Declared after env, devices and the other members it refers to, so that they are constructed
    // before the service.
    AudioRecorderService service{{env.clock(), *env.environment().paths, devices, SerialQueue::Mode::Manual}};

    RecorderFixture()
    {
        devices.addSource(QStringLiteral("default"), QStringLiteral("Headset"), {48000, 1}, AudioTransport::Usb);
        devices.setDefaultInput(QStringLiteral("default"));
        // Every published level is appended in order, so the tests can count updates and read the
        // latest one.
        service.onAudioLevelUpdate = [this](float level) { levels << level; };
    }
    // Audio at a steady level for `seconds`, with the clock moving along.
    void speak(double seconds, float dbfs)
    {
        // 1024 / 48000 ≈ 21.3 ms of audio per buffer. For 1.0 s this loop delivers 47 buffers and
        // moves the clock 47 × 21 = 987 ms.
        for (double t = 0; t < seconds; t += 1024.0 / 48000.0) {
            devices.deliver(QStringLiteral("default"), 1024, level(dbfs));
            env.clock().advance(21ms);
        }
    }
    QStringList recordings()
    {
        // Counts only the files named like recordings in the private temporary folder.
        return QDir(env.environment().paths->privateTempDir()).entryList({QStringLiteral("lecture_*.wav")});
    }
};
}  // namespace

// The follow-up recorder of the answer panel.
class AudioRecorderServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void levelFromPower_data();
    void levelFromPower();
    void recordsAFollowUpQuestion();
    void secondStartAndLoneStopAreIgnored();
    void recorderThatCannotBeCreated();
    void earlierFollowUpIsRemovedWithTheNextOne();
    void permissionAnswerArrivesOnTheMainThread();
};

void AudioRecorderServiceTest::levelFromPower_data()
{
    QTest::addColumn<float>("power");
    QTest::addColumn<float>("level");
    QTest::newRow("no recorder: -160 dBFS, practically 0") << -160.0f << 4e-8f;
    QTest::newRow("-24 dBFS: about a quarter") << -24.0f << 0.2524f;
    QTest::newRow("-12 dBFS: already full") << -12.0f << 1.0f;
    QTest::newRow("full scale") << 0.0f << 1.0f;
}

void AudioRecorderServiceTest::levelFromPower()
{
    QFETCH(float, power);
    QFETCH(float, level);
    // The rows fit an amplitude of 10^(power/20) multiplied by four and capped at 1. For example,
    // -24 dBFS gives 0.0631 × 4 = 0.2524, and -12 dBFS gives 0.251 × 4 ≈ 1.004, which is capped to
    // 1.
    QVERIFY(std::abs(AudioRecorderService::levelFromPower(power) - level) < 0.001f);
}

void AudioRecorderServiceTest::recordsAFollowUpQuestion()
{
    RecorderFixture f;
    f.service.startRecording();
    QVERIFY(f.service.isRecording());
    const QString path = f.service.recordingURL().toLocalFile();
    // The name must be the prefix followed by an upper-case UUID, so each take gets a new file.
    QVERIFY(QFileInfo(path).fileName().contains(
        QRegularExpression(QStringLiteral("^lecture_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$"))));
    QVERIFY(f.logs.contains(QStringLiteral("Recording started: ") + path));
    QVERIFY(f.devices.isRecording(QStringLiteral("default")));

    f.speak(1.0, -20);  // -20 dBFS: amplitude 0.1, four times louder: 0.4
    // About 987 ms of clock time at twenty updates a second gives 19 to 21 updates.
    QVERIFY(f.levels.size() >= 19 && f.levels.size() <= 21);  // twenty a second
    QVERIFY2(std::abs(f.levels.last() - 0.4f) < 0.01f, qPrintable(QString::number(f.levels.last())));
    QCOMPARE(f.service.audioLevel(), f.levels.last());

    f.service.stopRecording();
    QVERIFY(!f.service.isRecording());
    QVERIFY(f.logs.contains(QStringLiteral("Recording stopped: ") + path));
    QVERIFY(!f.logs.contains(QStringLiteral("Recording finished unsuccessfully")));
    const auto heard = f.levels.size();
    f.env.clock().advance(1s);
    QCOMPARE(f.levels.size(), heard);  // no updates once stopped; the level keeps its last value
    QVERIFY(f.service.audioLevel() > 0.3f);

    const WavContents wav = readWav(path);
    QCOMPARE(wav.sampleRate, 16000);
    QCOMPARE(wav.channels, 1);
    // 47 buffers of 1024 frames at 48 kHz is about 1.003 s, which is about 16043 frames at 16 kHz.
    QVERIFY(std::abs(wav.frames() - 16000) < 600);
    // A -20 dBFS input has an RMS of 0.1, and the file must keep that level through the
    // conversion.
    QVERIFY(std::abs(wav.rms(2000) - 0.1) < 0.01);
    QCOMPARE(f.service.recordingURL().toLocalFile(), path);  // kept for the caller
}

void AudioRecorderServiceTest::secondStartAndLoneStopAreIgnored()
{
    RecorderFixture f;
    // Stopping before any start must do nothing at all: no log line and no recording URL.
    f.service.stopRecording();
    QVERIFY(f.logs.lines().isEmpty());
    QVERIFY(f.service.recordingURL().isEmpty());

    f.service.startRecording();
    const QUrl first = f.service.recordingURL();
    // A second start while already recording keeps the same file and stream, instead of opening
    // another.
    f.service.startRecording();
    QCOMPARE(f.service.recordingURL(), first);
    QCOMPARE(f.recordings().size(), 1);
    QCOMPARE(f.devices.streamsBound(), 1);
}

void AudioRecorderServiceTest::recorderThatCannotBeCreated()
{
    RecorderFixture f;
    // Nowhere private to record into: nothing is recorded anywhere else.
    Paths nowhere = Paths::under(QStringLiteral("/dev/null/nowhere"));
    // No folder can exist under /dev/null, so the service has nowhere private to record into.
    AudioRecorderService service({f.env.clock(), nowhere, f.devices, SerialQueue::Mode::Manual});
    f.logs.clear();
    service.startRecording();
    QVERIFY(!service.isRecording());
    QVERIFY(f.logs.contains(QStringLiteral("Failed to start recording: there is no private temporary folder to record into")));
    QCOMPARE(f.devices.streamsBound(), 0);
    const int lines = int(f.logs.lines().size());
    // After a failed start, stop adds no log lines, the same as a stop with no take running.
    service.stopRecording();
    QCOMPARE(f.logs.lines().size(), lines);
}

void AudioRecorderServiceTest::earlierFollowUpIsRemovedWithTheNextOne()
{
    RecorderFixture f;
    f.service.startRecording();
    f.speak(0.2, -20);
    f.service.stopRecording();
    const QString first = f.service.recordingURL().toLocalFile();
    QVERIFY(QFileInfo::exists(first));
    // Starting the next take deletes the previous take's file, so only one recording remains in
    // the folder.
    f.service.startRecording();
    QVERIFY(!QFileInfo::exists(first));
    QCOMPARE(f.recordings().size(), 1);
}

void AudioRecorderServiceTest::permissionAnswerArrivesOnTheMainThread()
{
    RecorderFixture f;
    std::optional<bool> answer;
    f.service.requestPermission([&](bool granted) { answer = granted; });
    // The answer is not given inside the request call; it arrives only when the clock runs its due
    // work.
    QVERIFY(!answer);
    f.env.clock().runDue();
    QCOMPARE(answer, std::optional<bool>(true));
}

TEVU_TEST(AudioRecorderServiceTest)
#include "AudioRecorderServiceTest.moc"
