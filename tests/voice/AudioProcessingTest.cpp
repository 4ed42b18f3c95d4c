/*
 * Tests the capture engine's pure pieces without a real device. It covers voice::levelDBFS on
 * single buffers and VADState deciding, step by step, what reaches the recogniser and whether a
 * take held speech. It also covers AudioMeter mapping a level onto a 0–1 bar and publishing it
 * through a VirtualScheduler, AudioConverter resampling to 16 kHz across buffer joins, and
 * WavFileWriter's permissions, clipping and refusal to reuse a path. The tone helper makes signals
 * of a known RMS, so each expected dBFS value can be worked out by hand.
 */
#include "WavReader.h"
#include "support/TestRegistry.h"
#include "core/VirtualScheduler.h"
#include "voice/AudioConverter.h"
#include "voice/AudioMeter.h"
#include "voice/VoiceActivity.h"
#include "voice/WavFileWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tevu;
using namespace tevu::test;

namespace {
using Steps = QList<QPair<float, double>>;  // (level dBFS, duration s)

// Builds a 1 kHz sine whose RMS is `rms`. A sine's RMS is its peak over √2, so the peak is set to
// √2·rms. At 16 kHz one cycle is 16 samples, so 1600 frames are exactly 100 whole cycles and the
// RMS comes out exact. For example, rms 0.01 gives 20·log10(0.01) = -40 dBFS.
std::vector<float> tone(int frames, float rms, double rate = 16000)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = std::sqrt(2.0f) * rms * float(std::sin(2.0 * M_PI * 1000.0 * i / rate));
    return samples;
}
}  // namespace

// The pure parts of the capture engine: levels, voice activity, the meter's scale, conversion and the file.
class AudioProcessingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void levelOfABuffer_data();
    void levelOfABuffer();
    void voiceActivity_data();
    void voiceActivity();
    void meterLevel_data();
    void meterLevel();
    void meterStaysAtZeroAfterAReset();
    void conversionRunsOnAcrossBuffers();
    void unusableRatesMakeNoConverter();
    void wavFileIsPrivateAndNeverReplacesAFile();
};

void AudioProcessingTest::levelOfABuffer_data()
{
    QTest::addColumn<std::vector<float>>("samples");
    QTest::addColumn<float>("dbfs");
    // Digital silence and an empty buffer are told apart: all zeros floors at -120 dBFS, while no
    // frames at all reports -160.
    QTest::newRow("all zeros: digital silence") << std::vector<float>(341, 0.0f) << -120.0f;
    QTest::newRow("no frames") << std::vector<float>{} << -160.0f;
    // Every sample is 1.0, so the RMS is 1 and 20·log10(1) = 0 dBFS.
    QTest::newRow("full-scale square") << std::vector<float>(100, 1.0f) << 0.0f;
    QTest::newRow("tone at -40 dBFS") << tone(1600, 0.01f) << -40.0f;
}

void AudioProcessingTest::levelOfABuffer()
{
    QFETCH(std::vector<float>, samples);
    QFETCH(float, dbfs);
    // Accepts a result within 0.01 dB of the expected level.
    QVERIFY(std::abs(voice::levelDBFS(samples.data(), int(samples.size())) - dbfs) < 0.01f);
}

void AudioProcessingTest::voiceActivity_data()
{
    // Steps of (level dBFS, duration s); per step: whether it went to the recogniser.
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QList<bool>>("toRecognizer");
    QTest::addColumn<bool>("hadSpeech");
    QTest::newRow("noise before any voice goes nowhere")
        << Steps{{-70, 0.5}, {-100, 0.5}} << QList<bool>{false, false} << false;
    QTest::newRow("voice, a 0.3 s pause, voice: all of it")
        << Steps{{-30, 0.2}, {-80, 0.1}, {-80, 0.1}, {-80, 0.1}, {-30, 0.1}}
        << QList<bool>{true, true, true, true, true} << true;
    // Silence after voice still reaches the recogniser while the pause totals 0.2 + 0.19 = 0.39 s,
    // but not once it reaches 0.41 s, so the cut-off lies between those two totals.
    QTest::newRow("voice and a 1 s pause: only its first 0.4 s")
        << Steps{{-30, 0.2}, {-80, 0.2}, {-80, 0.19}, {-80, 0.02}, {-80, 0.5}}
        << QList<bool>{true, true, true, false, false} << true;
    // Voiced audio is forwarded even when it is too short to count as speech; the speech flag
    // needs at least 0.12 s of voice.
    QTest::newRow("0.119 s of voice is not speech") << Steps{{-30, 0.119}} << QList<bool>{true} << false;
    QTest::newRow("0.12 s of voice is speech") << Steps{{-30, 0.12}} << QList<bool>{true} << true;
    // The 1 s gap is long enough that the silence is not forwarded, yet the voiced time still adds
    // up across it: 0.06 + 0.06 = 0.12 s, which counts as speech.
    QTest::newRow("bursts add up") << Steps{{-30, 0.06}, {-90, 1.0}, {-30, 0.06}} << QList<bool>{true, false, true} << true;
    // The voice threshold is strict, so a level equal to -65 dBFS counts as silence.
    QTest::newRow("-65 dBFS exactly is not voice") << Steps{{-65, 1.0}} << QList<bool>{false} << false;
}

void AudioProcessingTest::voiceActivity()
{
    QFETCH(Steps, steps);
    QFETCH(QList<bool>, toRecognizer);
    QFETCH(bool, hadSpeech);
    VADState state;
    QList<bool> sent;
    // The state carries voiced and pause time from one update to the next, so the steps must be
    // fed in order. Each step contributes the toRecognizer flag of the decision it returns.
    for (const auto& [level, duration] : steps)
        sent << state.update(level, duration).toRecognizer;
    QCOMPARE(sent, toRecognizer);
    QCOMPARE(state.hadSpeech(), hadSpeech);
}

void AudioProcessingTest::meterLevel_data()
{
    QTest::addColumn<std::vector<float>>("samples");
    QTest::addColumn<double>("expected");  // -1: nothing published
    QTest::newRow("digital silence") << std::vector<float>(341, 0.0f) << 0.0;
    QTest::newRow("RMS 0.001 (-60 dBFS)") << tone(1600, 0.001f) << 0.0;
    QTest::newRow("quieter than -60 dBFS") << tone(1600, 0.0001f) << 0.0;
    // An RMS of √0.5 gives the sine a peak of exactly 1, which is 20·log10(0.707) ≈ -3 dBFS.
    QTest::newRow("full-scale sine (-3 dBFS)") << tone(1600, std::sqrt(0.5f)) << 0.95;
    // 0.0316228 is 10^(-30/20), the amplitude of -30 dBFS.
    QTest::newRow("-30 dBFS: half way") << tone(1600, 0.0316228f) << 0.5;
    QTest::newRow("no frames") << std::vector<float>{} << -1.0;
}

void AudioProcessingTest::meterLevel()
{
    QFETCH(std::vector<float>, samples);
    QFETCH(double, expected);
    // The rows fit a linear map from the floor (-60) to the ceiling (0) onto 0–1, computed as
    // (level + 60) / 60. For example, -30 dBFS gives 0.5 and a full-scale sine at -3 dBFS gives
    // 57/60 = 0.95. Levels at or below the floor give 0, and an empty buffer gives no value at
    // all.
    const auto level = AudioMeter::level(samples.data(), int(samples.size()), -60.0f, 0.0f);
    QCOMPARE(level.has_value(), expected >= 0);
    if (level)
        QVERIFY2(std::abs(*level - expected) < 0.005, qPrintable(QString::number(*level)));
}

void AudioProcessingTest::meterStaysAtZeroAfterAReset()
{
    using namespace std::chrono_literals;
    VirtualScheduler clock;
    AudioMeter meter(clock);
    const std::vector<float> loud = tone(341, 0.5f);
    meter.setActive(true);
    meter.process(loud.data(), int(loud.size()));
    // The level is published on the scheduler, so averagePower shows it only after the clock has
    // run the due publication.
    clock.advance(20ms);
    // 20·log10(0.5) ≈ -6 dBFS, which maps to (60 - 6) / 60 = 0.9.
    QVERIFY(meter.averagePower() > 0.85);  // RMS 0.5: -6 dBFS
    // A level measured just before the take stops must not light the bars up again after it.
    meter.process(loud.data(), int(loud.size()));
    // The reset falls between a processed buffer and its publication. After it, neither that
    // buffer nor a later one may raise the published power, and the meter is left inactive.
    meter.reset();
    meter.process(loud.data(), int(loud.size()));
    clock.advance(100ms);
    QCOMPARE(meter.averagePower(), 0.0);
    QVERIFY(!meter.isActive());
    // No task is left scheduled, so reset also stops the periodic publishing.
    QCOMPARE(clock.pendingCount(), 0);  // no publishing while no take runs
}

void AudioProcessingTest::conversionRunsOnAcrossBuffers()
{
    // A 1 kHz tone cut into odd-sized buffers comes out as one clean tone: no gap, no click at the joins.
    auto converter = AudioConverter::make(44100);
    QVERIFY(converter);
    // One second of tone at 44.1 kHz, which should come out as about 16000 samples at 16 kHz.
    const std::vector<float> input = tone(44100, 0.5f, 44100);
    std::vector<float> output;
    AudioBuffer piece;
    for (size_t at = 0; at < input.size();) {
        // The size depends on whether the offset is a multiple of 3, which gives an irregular mix
        // of 1024 and 777 frames. The last piece is cut down to whatever remains.
        const int frames = int(std::min<size_t>(at % 3 == 0 ? 1024 : 777, input.size() - at));
        QVERIFY(converter->convert(input.data() + at, frames, piece));
        QCOMPARE(piece.sampleRate, 16000.0);
        output.insert(output.end(), piece.samples.begin(), piece.samples.end());
        at += size_t(frames);
    }
    // Allows 80 samples either way around one second's worth, so some samples may still be held in
    // the converter at the end.
    QVERIFY(std::abs(double(output.size()) - 16000.0) < 80);
    // Against the ideal tone, after the filter's start-up: its delay is a whole number of samples here.
    double worst = 0;
    // The reference is 20000 samples long, more than the output, so indexing it by output
    // positions stays in range.
    const std::vector<float> ideal = tone(20000, 0.5f);
    int delay = 0;
    double best = 1e9;
    // Finds the delay from 0 to 63 samples that best lines the output up with the reference, by
    // summing the absolute error over samples 1000–1999, which lie past the filter's start-up.
    // Since i starts at 1000, i - d can never go negative.
    for (int d = 0; d < 64; ++d) {
        double error = 0;
        for (size_t i = 1000; i < 2000; ++i)
            error += std::abs(output[i] - ideal[i - size_t(d)]);
        if (error < best) {
            best = error;
            delay = d;
        }
    }
    // Measures the worst single-sample error from sample 1000 to the second-to-last at the chosen
    // delay. A gap or click at any buffer join would show up here as a large error.
    for (size_t i = 1000; i + 1 < output.size(); ++i)
        worst = std::max(worst, double(std::abs(output[i] - ideal[i - size_t(delay)])));
    QVERIFY2(worst < 0.02, qPrintable(QString::number(worst)));
}

void AudioProcessingTest::unusableRatesMakeNoConverter()
{
    QVERIFY(!AudioConverter::make(0));
    QVERIFY(!AudioConverter::make(-48000));
    QVERIFY(!AudioConverter::make(std::nan("")));
    // A 16 MHz input rate, so the required ratio is out of range.
    QVERIFY(!AudioConverter::make(16000.0 * 1000));  // beyond what the resampler can reach
    // When the input is already 16 kHz, the samples come back unchanged, compared exactly.
    auto same = AudioConverter::make(16000);
    QVERIFY(same);
    const float samples[] = {0.1f, -0.2f, 0.3f};
    AudioBuffer out;
    QVERIFY(same->convert(samples, 3, out));
    QCOMPARE(out.samples, (std::vector<float>{0.1f, -0.2f, 0.3f}));
}

void AudioProcessingTest::wavFileIsPrivateAndNeverReplacesAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.wav"));
    // Returns either a writer or an error message as a QString.
    auto created = WavFileWriter::create(path, 16000);
    QVERIFY(std::holds_alternative<std::unique_ptr<WavFileWriter>>(created));
    auto& writer = std::get<std::unique_ptr<WavFileWriter>>(created);
    const float loud[] = {2.0f, -2.0f, 0.5f};  // beyond full scale: clipped, not wrapped
    // An empty result means the write succeeded. After close, a write returns a value, meaning it
    // failed.
    QVERIFY(!writer->write(loud, 3));
    writer->close();
    QVERIFY(writer->write(loud, 3).has_value());

    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Only the owner may read and write the file (mode 0600).
    QCOMPARE(int(info.st_mode & 0777), 0600);
    const WavContents wav = readWav(path);
    QCOMPARE(wav.frames(), 3);
    // 2.0 and -2.0 clip to just under ±1 instead of wrapping around to the opposite sign.
    QVERIFY(wav.samples[0] > 0.99f && wav.samples[1] < -0.99f);
    QVERIFY(std::abs(wav.samples[2] - 0.5f) < 0.001f);

    // An existing file (or a link planted in its place) is never opened for writing.
    auto again = WavFileWriter::create(path, 16000);
    QVERIFY(std::holds_alternative<QString>(again));
    // The error carries the system's "File exists" text for a path that is already taken.
    QVERIFY(std::get<QString>(again).contains(QStringLiteral("File exists")));
    // Creates link.wav as a symbolic link to elsewhere.wav, which does not exist yet.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere.wav")), dir.filePath(QStringLiteral("link.wav"))));
    QVERIFY(std::holds_alternative<QString>(WavFileWriter::create(dir.filePath(QStringLiteral("link.wav")), 16000)));
    // elsewhere.wav is still absent, so creating the writer did not follow the link and create its
    // target.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("elsewhere.wav"))));
}

TEVU_TEST(AudioProcessingTest)
#include "AudioProcessingTest.moc"
