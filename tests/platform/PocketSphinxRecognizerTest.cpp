/*
 * Runs PocketSphinxRecognizer on speech made by speakToWav from one known sentence, and skips
 * everything when the English model is not installed. With the JSGF grammar written here the
 * result must equal the sentence, both from files at two sample rates and from audio pushed in
 * blocks. The open model only has to give lowercase English words. Heard collects the callbacks,
 * which arrive from the recogniser's threads, under a mutex. The test thread polls done() through
 * QTRY until a final result or an error arrives. Further cases cover unreadable files, a missing
 * model and cancelling.
 */
#include "platform/linux/PocketSphinxRecognizer.h"
#include "support/LogCapture.h"
#include "support/SpokenAudio.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <atomic>
#include <mutex>

using namespace tevu;
using namespace tevu::test;

namespace {
// The longest wait in ms for any one recognition to finish.
constexpr int wait = 60000;
// The grammar below accepts this sentence, so runs bound by the grammar must return it exactly.
const QString sentence = QStringLiteral("please send the quarterly report to anna");

// What a recognition reported, collected from the recogniser's threads.
struct Heard {
    // Guards every field, since the handler runs on the recogniser's threads while the test thread
    // calls done().
    std::mutex mutex;
    QStringList partial;
    std::optional<QString> final;
    std::optional<SpeechRecognitionError> error;
    // Counts every callback, so a test can check that an error arrives alone.
    int calls = 0;

    // Sorts each report: a failure goes to error, a final result to final, and anything else is
    // added to partial.
    SpeechRecognizer::ResultHandler handler()
    {
        return [this](const std::optional<SpeechRecognitionResult>& result, const std::optional<SpeechRecognitionError>& failure) {
            std::lock_guard lock(mutex);
            ++calls;
            if (failure)
                error = failure;
            else if (result->isFinal)
                final = result->formattedString;
            else
                partial << result->formattedString;
        };
    }
    bool done()
    {
        std::lock_guard lock(mutex);
        return final || error;
    }
};

// Writes a JSGF grammar that accepts the test sentence among a few alternatives, and returns an
// empty path if the file cannot be opened.
QString writeGrammar(const QString& folder)
{
    const QString path = folder + QStringLiteral("/office.gram");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#JSGF V1.0;\ngrammar office;\n"
               "public <request> = please send the (quarterly | annual | weekly) report to (anna | peter | the team);\n");
    return path;
}

// Reads all frames of the file as floats with libsndfile.
std::vector<float> samplesOf(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    std::vector<float> samples(size_t(info.frames));
    if (file) {
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
    }
    return samples;
}
}  // namespace

// The on-device recogniser over pocketsphinx and Debian's US English model.
class PocketSphinxRecognizerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void onlyUSEnglishIsSupported();
    void fileWithAGrammarIsExact_data();
    void fileWithAGrammarIsExact();
    void fileWithTheOpenModelIsEnglishText();
    void liveAudioGivesPartialAndFinalResults();
    void unreadableFileEndsWithAnError_data();
    void unreadableFileEndsWithAnError();
    void withoutAModelNothingStarts();
    void nothingIsReportedAfterCancel();

private:
    QTemporaryDir work;
    QString speech16k;
    QString grammar;
};

void PocketSphinxRecognizerTest::initTestCase()
{
    // Skips the whole class when the model's file is missing.
    if (!QFile::exists(QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us.lm.bin")))
        QSKIP("the pocketsphinx English model is not installed (scripts/setup installs pocketsphinx-en-us)");
    // One 16 kHz take of the sentence, made once and shared by the tests.
    speech16k = speakToWav(work.path(), sentence);
    QVERIFY(!speech16k.isEmpty());
    grammar = writeGrammar(work.path());
    QVERIFY(!grammar.isEmpty());
}

void PocketSphinxRecognizerTest::onlyUSEnglishIsSupported()
{
    PocketSphinxRecognizer recognizer;
    QVERIFY(recognizer.supportsLocale(QStringLiteral("en-US")));
    QVERIFY(recognizer.isAvailable(QStringLiteral("en-US")));
    QVERIFY(!recognizer.supportsLocale(QStringLiteral("en-IN")));
    QVERIFY(!recognizer.supportsLocale(QStringLiteral("de-DE")));
    QCOMPARE(recognizer.authorizationStatus(), SpeechAuthorization::Authorized);
}

void PocketSphinxRecognizerTest::fileWithAGrammarIsExact_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("a 16 kHz take") << 16000;
    QTest::newRow("a 48 kHz recording is resampled") << 48000;
}

void PocketSphinxRecognizerTest::fileWithAGrammarIsExact()
{
    QFETCH(int, rate);
    // The 48 kHz row makes its own recording, which the recogniser must resample and still turn
    // into the exact sentence.
    const QString path = rate == 16000 ? speech16k : speakToWav(work.path(), sentence, rate, QStringLiteral("speech48k.wav"));
    QVERIFY(!path.isEmpty());
    // Model folder and grammar path; the grammar limits the output to what it accepts.
    PocketSphinxRecognizer recognizer({QStringLiteral("/usr/share/pocketsphinx/model/en-us"), grammar});
    Heard heard;
    SpeechRecognizer::RequestOptions options;
    // Partials are off, so only the final result may arrive, as the empty partial list checks.
    options.reportsPartialResults = false;
    auto task = recognizer.recognizeFile(QStringLiteral("en-US"), path, options, heard.handler());
    QVERIFY(task);
    QTRY_VERIFY_WITH_TIMEOUT(heard.done(), wait);
    QVERIFY(!heard.error);
    QCOMPARE(*heard.final, sentence);
    QVERIFY(heard.partial.isEmpty());
}

void PocketSphinxRecognizerTest::fileWithTheOpenModelIsEnglishText()
{
    PocketSphinxRecognizer recognizer;
    Heard heard;
    // Constructed without arguments, so no grammar is given, and the text is checked only for its
    // letters.
    auto task = recognizer.recognizeFile(QStringLiteral("en-US"), speech16k, {}, heard.handler());
    QVERIFY(task);
    QTRY_VERIFY_WITH_TIMEOUT(heard.done(), wait);
    QVERIFY(!heard.error);
    // The open model's words for a synthetic voice vary; what counts is English words came out.
    QVERIFY2(heard.final->contains(QRegularExpression(QStringLiteral("^[a-z' ]+$"))), qPrintable(*heard.final));
    qInfo("open model heard: %s", qPrintable(*heard.final));
}

void PocketSphinxRecognizerTest::liveAudioGivesPartialAndFinalResults()
{
    PocketSphinxRecognizer recognizer({QStringLiteral("/usr/share/pocketsphinx/model/en-us"), grammar});
    Heard heard;
    // A live request fed by hand through append and closed by endAudio.
    auto request = recognizer.makeAudioRequest({});
    auto task = recognizer.startTask(QStringLiteral("en-US"), request, heard.handler());
    QVERIFY(task);
    // As the capture engine sends it: 16 kHz blocks of 1024 frames, then the end.
    const std::vector<float> samples = samplesOf(speech16k);
    QVERIFY(samples.size() > 16000);
    for (size_t at = 0; at < samples.size(); at += 1024)
        request->append(samples.data() + at, int(std::min<size_t>(1024, samples.size() - at)), 16000.0);
    request->endAudio();
    QTRY_VERIFY_WITH_TIMEOUT(heard.done(), wait);
    QVERIFY(!heard.error);
    QCOMPARE(*heard.final, sentence);
    QVERIFY(!heard.partial.isEmpty());
    for (const QString& partial : std::as_const(heard.partial))
        QVERIFY2(sentence.startsWith(partial.section(u' ', 0, 0)), qPrintable(partial));
}

void PocketSphinxRecognizerTest::unreadableFileEndsWithAnError_data()
{
    // An empty value means no file is written, so the path does not exist.
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("not a sound file") << QByteArray("{\"this\": \"is json\"}");
    // The length of 16 is given because the bytes contain zeros, which would otherwise end the
    // literal early.
    QTest::newRow("a WAV cut inside its header") << QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16);
}

void PocketSphinxRecognizerTest::unreadableFileEndsWithAnError()
{
    QFETCH(QByteArray, content);
    // The data tag goes into the name, so each row gets its own file and the error text can be
    // matched on "broken-".
    const QString path = work.filePath(QStringLiteral("broken-%1.wav").arg(QTest::currentDataTag()));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    PocketSphinxRecognizer recognizer;
    Heard heard;
    auto task = recognizer.recognizeFile(QStringLiteral("en-US"), path, {}, heard.handler());
    QVERIFY(task);
    QTRY_VERIFY_WITH_TIMEOUT(heard.done(), wait);
    QVERIFY(heard.error);
    // Each of the three cases must give the same error code.
    QCOMPARE(heard.error->code, PocketSphinxRecognizer::audioFileError);
    QVERIFY2(heard.error->localizedDescription.startsWith(QStringLiteral("The audio file “broken-")),
             qPrintable(heard.error->localizedDescription));
    // The error comes exactly once, with no result before or after it.
    QCOMPARE(heard.calls, 1);
}

void PocketSphinxRecognizerTest::withoutAModelNothingStarts()
{
    LogCapture logs;
    // A model folder that does not exist: no locale is supported, and both ways of starting return
    // no task.
    PocketSphinxRecognizer recognizer({work.filePath(QStringLiteral("no-model")), {}});
    QVERIFY(!recognizer.supportsLocale(QStringLiteral("en-US")));
    QVERIFY(!recognizer.isAvailable(QStringLiteral("en-US")));
    Heard heard;
    QVERIFY(!recognizer.recognizeFile(QStringLiteral("en-US"), speech16k, {}, heard.handler()));
    QVERIFY(!recognizer.startTask(QStringLiteral("en-US"), recognizer.makeAudioRequest({}), heard.handler()));
    // Several calls above meet the missing model, yet it is logged only once.
    QCOMPARE(logs.lines().filter(QStringLiteral("No English speech model")).size(), 1);  // said once
}

void PocketSphinxRecognizerTest::nothingIsReportedAfterCancel()
{
    // Atomics, because the callback may run on the recogniser's threads.
    std::atomic<bool> cancelled{false};
    std::atomic<int> lateCalls{0};
    {
        PocketSphinxRecognizer recognizer;
        auto task = recognizer.recognizeFile(QStringLiteral("en-US"), speech16k, {},
                                             [&](const auto&, const auto&) {
                                                 if (cancelled)
                                                     ++lateCalls;
                                             });
        QVERIFY(task);
        // cancelled is set only after cancel returns, so only callbacks that come after the cancel
        // count as late.
        task->cancel();
        cancelled = true;
        // The recogniser waits for its threads when it goes: whatever they would still report has happened.
    }
    // Read after the recogniser's scope has ended, once its threads are done.
    QCOMPARE(lateCalls.load(), 0);
}

TEVU_TEST(PocketSphinxRecognizerTest)
#include "PocketSphinxRecognizerTest.moc"
