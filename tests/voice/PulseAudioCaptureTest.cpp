/*
 * Runs the voice capture path end to end on a real PulseAudio server provided by a test harness,
 * through the Linux platform layer. Each test creates pipe microphones with pactl and feeds raw
 * PCM into their FIFOs at real-time pace from a Qt timer. It drives VoiceInputService inside a
 * LiveEngine, which installs a full Environment over a temporary folder. Results come from the
 * service's event callbacks, the captured log, the recorded WAV as soxi and readWav see it, and
 * the recogniser's live transcriptions. Checks wait with QTRY timeouts because the service runs
 * its queue in Thread mode.
 */
#include "WavReader.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "core/Environment.h"
#include "core/RealScheduler.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "voice/VoiceInputService.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTimer>

#include <mutex>

#include <fcntl.h>
#include <unistd.h>

using namespace tevu;
using namespace tevu::test;

namespace {
// Waits up to 30 s for the program, stores its exit code when asked, and returns its standard
// output trimmed. pactl load-module prints the new module's index this way.
QString run(const QString& program, const QStringList& arguments, int* status = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    if (status)
        *status = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A pipe microphone of the harness's sound server, made for one test and removed after it.
class PipeMicrophone {
public:
    PipeMicrophone(const QString& name, const QString& description, const QString& folder, int rate, int channels)
        : fifo(folder + QLatin1Char('/') + name + QStringLiteral(".fifo"))
    {
        // Loads a pipe source that reads 16-bit little-endian samples from the FIFO. The printed
        // module index is kept for unloading.
        module = run(QStringLiteral("pactl"),
                     {QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                      QStringLiteral("source_name=") + name, QStringLiteral("file=") + fifo,
                      QStringLiteral("format=s16le"), QStringLiteral("rate=%1").arg(rate),
                      QStringLiteral("channels=%1").arg(channels),
                      QStringLiteral("source_properties=\"device.description='%1'\"").arg(description)});
    }
    ~PipeMicrophone() { unload(); }
    // Closes the FIFO writer before unloading. Clearing module makes a second call do nothing,
    // such as the destructor's call after an explicit unload.
    void unload()
    {
        if (writer >= 0)
            ::close(writer);
        writer = -1;
        if (!module.isEmpty())
            run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
        module.clear();
    }
    // toInt returns 0 for text that is not a number, so index 0 is accepted only when pactl
    // printed exactly "0".
    bool loaded() const { return module.toInt() > 0 || module == QLatin1String("0"); }
    // Writes raw s16le frames; the server reads them as fast as they come, so the caller paces them.
    bool write(const QByteArray& bytes)
    {
        // The FIFO is opened on first write without blocking. A failed open leaves writer at -1,
        // so the next write tries again.
        if (writer < 0)
            writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        // A partial write counts as a failure.
        return writer >= 0 && ::write(writer, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    const QString fifo;
    QString module;

private:
    int writer = -1;
};

// Feeds raw audio into a pipe microphone in real time: 20 ms every 20 ms.
class PacedFeeder : public QObject {
public:
    // Each chunk is 20 ms of audio: at 48000 Hz stereo 16-bit, 192000 bytes per second gives
    // 3840-byte chunks.
    PacedFeeder(PipeMicrophone& mic, QByteArray audio, int bytesPerSecond)
        : mic(mic), audio(std::move(audio)), chunk(bytesPerSecond / 50)
    {
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            if (offset >= this->audio.size()) {
                timer.stop();
                return;
            }
            // mid returns a shorter final chunk when fewer bytes remain.
            this->mic.write(this->audio.mid(offset, chunk));
            offset += chunk;
        });
        timer.start(20);
    }
    bool done() const { return offset >= audio.size(); }

private:
    PipeMicrophone& mic;
    QByteArray audio;
    int chunk;
    qsizetype offset = 0;
    // Declared last, the timer is destroyed first, so its lambda never runs on members that are
    // already gone.
    QTimer timer;
};

// The app's real surroundings, with the real audio layer and clock, and folders of the test's own.
struct LiveEngine {
    // Declared first so the temporary folder outlives everything placed under it.
    QTemporaryDir folder;
    Environment environment;
    LogCapture logs;
    QStringList events;
    std::mutex heardMutex;
    QStringList heard;  // the recogniser's live results, from its own thread
    std::unique_ptr<VoiceInputService> service;

    // Fills the environment with the real scheduler and Linux platform, in-memory preferences and
    // paths under the temporary folder. It then installs the environment for code that reads the
    // global one.
    LiveEngine()
    {
        environment.scheduler = std::make_unique<RealScheduler>();
        environment.preferences = Preferences::inMemory();
        environment.notificationCenter = std::make_unique<NotificationCenter>();
        environment.paths = std::make_unique<Paths>(Paths::under(folder.path()));
        environment.platform = makeLinuxPlatform();
        Environment::install(&environment);
    }
    ~LiveEngine()
    {
        // The service is destroyed before the global environment is cleared.
        service.reset();
        Environment::install(nullptr);
    }
    VoiceInputService& make()
    {
        // Thread mode gives the service's queue a thread of its own. The recogniser comes from the
        // platform, and the argument after it is null.
        service = std::make_unique<VoiceInputService>(VoiceInputService::Setup{
            *environment.scheduler, *environment.preferences, *environment.paths,
            *environment.platform->audioDevices, environment.platform->speechRecognizer.get(), nullptr,
            SerialQueue::Mode::Thread});
        service->onStart = [this] { events << QStringLiteral("start"); };
        service->onStop = [this] { events << QStringLiteral("stop"); };
        service->onError = [this](const QString& message) { events << QStringLiteral("error: ") + message; };
        service->onDeviceChanged = [this](const QString& name) { events << QStringLiteral("deviceChanged: ") + name; };
        service->onDeviceMigrated = [this] { events << QStringLiteral("deviceMigrated"); };
        // Transcriptions arrive on the recogniser's thread, so heard is only touched under
        // heardMutex.
        service->onTranscription = [this](const QString& text) {
            std::lock_guard lock(heardMutex);
            heard << text;
        };
        return *service;
    }
};
}  // namespace

// The capture engine on the harness's PulseAudio, through libpulse.
class PulseAudioCaptureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void spokenSentenceFromAStereoMicrophone();
    void silentMicrophone_data();
    void silentMicrophone();
    void microphonesComingAndGoingDuringATake();
};

void PulseAudioCaptureTest::spokenSentenceFromAStereoMicrophone()
{
    QTemporaryDir work;
    const QString speech = work.filePath(QStringLiteral("speech.wav"));
    const QString raw = work.filePath(QStringLiteral("speech.raw"));
    int status = 0;
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), speech, QStringLiteral("Please send the quarterly report to Anna")},
        &status);
    QCOMPARE(status, 0);
    run(QStringLiteral("sox"), {speech, QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                                QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                                QStringLiteral("signed-integer"), QStringLiteral("-t"), QStringLiteral("raw"), raw},
        &status);
    QCOMPARE(status, 0);
    QFile rawFile(raw);
    QVERIFY(rawFile.open(QIODevice::ReadOnly));
    // 0.5 s of a quiet room before and after the sentence (a real microphone never sends exact zeros).
    QByteArray quiet(48000 * 4 / 2, Qt::Uninitialized);
    // quiet is 96000 bytes, 0.5 s of 48 kHz stereo 16-bit audio. Each sample is a random value
    // from -8 to 8, since bounded excludes its upper limit.
    for (qsizetype i = 0; i + 1 < quiet.size(); i += 2)
        qToLittleEndian(qint16(QRandomGenerator::global()->bounded(-8, 9)), quiet.data() + i);
    const QByteArray audio = quiet + rawFile.readAll() + quiet;

    PipeMicrophone mic(QStringLiteral("tevu_test_stereo"), QStringLiteral("Test Stereo Mic"), work.path(), 48000, 2);
    QVERIFY(mic.loaded());
    LiveEngine live;
    auto& service = live.make();
    service.pinMicrophone(QStringLiteral("tevu_test_stereo"));
    // An empty result means the start was accepted; the start event follows asynchronously.
    QVERIFY(!service.startRecording());
    QTRY_VERIFY_WITH_TIMEOUT(live.events.contains(QStringLiteral("start")), 10000);
    // Exactly one open timing line means the microphone was opened once.
    QCOMPARE(live.logs.lines().filter(QStringLiteral("⏱️ openMic(Test Stereo Mic) took ")).size(), 1);

    PacedFeeder feeder(mic, audio, 48000 * 4);
    QTRY_VERIFY_WITH_TIMEOUT(feeder.done(), 30000);
    // Each buffer holds at most 1024 frames, so received * 1024 bounds the frames taken. The check
    // waits until that bound reaches 90% of the frames fed, which is audio bytes / 4.
    QTRY_VERIFY_WITH_TIMEOUT(service.captureTally().received * 1024 >= audio.size() / 4 * 9 / 10, 10000);
    service.stopRecording();
    QVERIFY(service.hadSpeech());
    QVERIFY(live.logs.lines().filter(QStringLiteral("reopening")).isEmpty());  // a healthy capture throughout

    // What another program reads back from the file.
    const QString path = service.recordingURL().toLocalFile();
    // The recording is 16 kHz mono 16-bit although the microphone sent 48 kHz stereo.
    QCOMPARE(run(QStringLiteral("soxi"), {QStringLiteral("-r"), path}), QStringLiteral("16000"));
    QCOMPARE(run(QStringLiteral("soxi"), {QStringLiteral("-c"), path}), QStringLiteral("1"));
    QCOMPARE(run(QStringLiteral("soxi"), {QStringLiteral("-b"), path}), QStringLiteral("16"));
    const double seconds = run(QStringLiteral("soxi"), {QStringLiteral("-D"), path}).toDouble();
    // The expected length is the bytes fed divided by 192000 bytes per second: the speech plus the
    // two half seconds of quiet, within 0.3 s.
    const double expected = double(audio.size()) / (48000 * 4);
    QVERIFY2(std::abs(seconds - expected) < 0.3, qPrintable(QStringLiteral("%1 s of %2").arg(seconds).arg(expected)));
    const WavContents wav = readWav(path);
    QVERIFY2(wav.rms() > 0.02, qPrintable(QString::number(wav.rms())));  // speech, not silence

    // The on-device recogniser heard the voiced audio live; its last word on the take is English text.
    auto lastHeard = [&] {
        std::lock_guard lock(live.heardMutex);
        return live.heard.isEmpty() ? QString() : live.heard.last();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!lastHeard().isEmpty(), 30000);
    // Only lower-case letters, apostrophes and spaces are allowed in the last result.
    QVERIFY2(lastHeard().contains(QRegularExpression(QStringLiteral("^[a-z' ]+$"))), qPrintable(lastHeard()));
}

void PulseAudioCaptureTest::silentMicrophone_data()
{
    QTest::addColumn<bool>("writesZeros");
    QTest::addColumn<QString>("line");
    QTest::newRow("a microphone that sends nothing")
        << false << QStringLiteral("⚠️ Test Silent Mic opened but delivered no audio — reopening");
    QTest::newRow("a microphone that sends zeros")
        << true << QStringLiteral("⚠️ Test Silent Mic is delivering digital silence — reopening");
}

void PulseAudioCaptureTest::silentMicrophone()
{
    QFETCH(bool, writesZeros);
    QFETCH(QString, line);
    QTemporaryDir work;
    PipeMicrophone mic(QStringLiteral("tevu_test_silent"), QStringLiteral("Test Silent Mic"), work.path(), 48000, 1);
    QVERIFY(mic.loaded());
    LiveEngine live;
    auto& service = live.make();
    service.pinMicrophone(QStringLiteral("tevu_test_silent"));
    QVERIFY(!service.startRecording());
    QTRY_VERIFY_WITH_TIMEOUT(live.events.contains(QStringLiteral("start")), 10000);
    std::unique_ptr<PacedFeeder> feeder;
    // Without a feeder the FIFO stays silent. The other row writes 3 s of zero samples, 288000
    // bytes at 96000 bytes per second.
    if (writesZeros)
        feeder = std::make_unique<PacedFeeder>(mic, QByteArray(48000 * 2 * 3, '\0'), 48000 * 2);
    // In either row the service must log its reopening line, and stopping afterwards must report
    // no speech and still emit stop.
    QTRY_VERIFY_WITH_TIMEOUT(live.logs.contains(line), 10000);
    service.stopRecording();
    QVERIFY(!service.hadSpeech());
    QTRY_VERIFY_WITH_TIMEOUT(live.events.contains(QStringLiteral("stop")), 5000);
}

void PulseAudioCaptureTest::microphonesComingAndGoingDuringATake()
{
    QTemporaryDir work;
    LiveEngine live;
    auto& service = live.make();
    service.pinMicrophone(QStringLiteral("tevu_test_usb"));  // not plugged in yet: the system default serves
    // Finds the harness's own pipe source among the loaded modules, so it can be unloaded and
    // later loaded again.
    const auto harnessMic = run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                          QStringLiteral("modules")})
                                .split(QLatin1Char('\n'))
                                .filter(QStringLiteral("source_name=ci_mic"));
    QCOMPARE(harnessMic.size(), 1);
    // The service must fall back to ci_mic while the pinned device is absent.
    QTRY_VERIFY_WITH_TIMEOUT(service.currentDevice() && service.currentDevice()->id == QLatin1String("ci_mic"), 5000);
    const QString harnessMicName = service.currentDevice()->name;
    QVERIFY(!service.startRecording());
    QTRY_VERIFY_WITH_TIMEOUT(live.events.contains(QStringLiteral("start")), 10000);

    auto usb = std::make_unique<PipeMicrophone>(QStringLiteral("tevu_test_usb"), QStringLiteral("Test USB Mic"),
                                                work.path(), 44100, 1);
    QVERIFY(usb->loaded());
    // Plugging in the pinned microphone mid-take switches to it and moves the recording over.
    QTRY_VERIFY_WITH_TIMEOUT(live.events.contains(QStringLiteral("deviceChanged: Test USB Mic")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(live.events.contains(QStringLiteral("deviceMigrated")), 10000);

    usb.reset();  // unplugged: back to the system default
    QTRY_VERIFY_WITH_TIMEOUT(live.events.contains(QStringLiteral("deviceChanged: ") + harnessMicName), 10000);
    QVERIFY(service.isRecording());

    // Unplugging the last input ends the take. The harness's microphone comes back afterwards.
    const QString module = harnessMic.first().section(QLatin1Char('\t'), 0, 0);
    // pactl lists modules as tab-separated fields, with the index first and the module's arguments
    // third.
    const QString arguments = harnessMic.first().section(QLatin1Char('\t'), 2, 2);
    run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
    // The guard reloads the harness microphone with its old arguments and makes it the default
    // source again when the test ends, whether or not the checks below pass.
    const auto restore = qScopeGuard([&] {
        QStringList load{QStringLiteral("load-module"), QStringLiteral("module-pipe-source")};
        load += arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        run(QStringLiteral("pactl"), load);
        run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("ci_mic")});
    });
    // With no input left, the service reports an error and stops, and the file written so far
    // still opens as WAV.
    QTRY_VERIFY_WITH_TIMEOUT(live.events.contains(QStringLiteral("error: No audio input device available")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(live.events.contains(QStringLiteral("stop")), 5000);
    QVERIFY(!service.isRecording());
    QVERIFY(live.logs.contains(QStringLiteral("❌ No audio input devices available")));
    QVERIFY(readWav(service.recordingURL().toLocalFile()).opened);
}

TEVU_TEST(PulseAudioCaptureTest)
#include "PulseAudioCaptureTest.moc"
