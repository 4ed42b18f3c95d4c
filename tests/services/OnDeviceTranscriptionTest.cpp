/*
 * Tests the on-device transcription fallback against FakeSpeechRecognizer and the fake clock.
 * Fixture writes a silent 16 kHz mono WAV of the requested length and builds a Request with two
 * callbacks. The format callback records the raw text and answers with a prefix. The completion
 * records text, error and calling thread into outcome. start calls transcribe and then runDue, so
 * setup queued on the clock has run before a test drives the recogniser with sendResult or
 * sendError. Each of those needs another runDue before the outcome changes. Checks read the
 * outcome, the recogniser's recorded request and the log lines.
 */
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeSpeechRecognizer.h"
#include "services/OnDeviceTranscription.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTest>
#include <QThread>

#include <sndfile.h>

#include <thread>

using namespace tevu;
using namespace tevu::test;

namespace {
// done tells a completion that ran apart from the empty defaults. thread records which thread ran
// the completion.
struct Outcome {
    bool done = false;
    std::optional<QString> text;
    std::optional<Error> error;
    QThread* thread = nullptr;
};

// The fallback over the scripted recogniser, with a recording of `seconds` (none when 0) and a clean-up
// that answers "Formatted: <raw>".
struct Fixture {
    FakeEnvironment environment;
    LogCapture logs;
    // Binds into the platform owned by environment. This works only because environment is
    // declared first and so is constructed first.
    FakeSpeechRecognizer& recognizer = *environment.platform().speechRecognizer;
    Outcome outcome;
    QStringList formatted;
    QString audioPath;

    // A length of 0 writes no file, leaving audioPath pointing at nothing.
    explicit Fixture(double seconds = 1.0)
    {
        audioPath = environment.root() + QStringLiteral("/take.wav");
        if (seconds > 0) {
            SF_INFO info{};
            info.samplerate = 16000;
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            // encodeName converts the path to the local 8-bit file name encoding that libsndfile
            // expects.
            SNDFILE* file = sf_open(QFile::encodeName(audioPath).constData(), SFM_WRITE, &info);
            // 16000 samples per second times the length: 1.0 gives 16000 zero samples, which the
            // duration log reads as 1.00s.
            std::vector<short> silence(size_t(16000 * seconds));
            sf_writef_short(file, silence.data(), sf_count_t(silence.size()));
            sf_close(file);
        }
    }

    OnDeviceTranscription::Request request(bool shouldFormat, QStringList words = {})
    {
        OnDeviceTranscription::Request r;
        r.audioPath = audioPath;
        r.shouldFormat = shouldFormat;
        r.dictionaryWords = std::move(words);
        // Records the raw text and completes at once with "Formatted: " prepended and no error.
        r.format = [this](const QString& raw, OnDeviceTranscription::Completion done) {
            formatted << raw;
            done(QStringLiteral("Formatted: ") + raw, std::nullopt);
        };
        // Each call overwrites outcome and stamps the thread it ran on.
        r.completion = [this](const std::optional<QString>& text, const std::optional<Error>& error) {
            outcome = {true, text, error, QThread::currentThread()};
        };
        return r;
    }

    void start(bool shouldFormat, QStringList words = {})
    {
        OnDeviceTranscription::transcribe(recognizer, environment.clock(), request(shouldFormat, std::move(words)));
        // Runs whatever transcribe scheduled, so setup is finished when start returns.
        environment.clock().runDue();
    }
};
}  // namespace

// The on-device fallback of the transcription, over a scripted recogniser.
class OnDeviceTranscriptionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whisperFailureStartsTheFallback();
    void failuresBeforeRecognition_data();
    void failuresBeforeRecognition();
    void localePreference_data();
    void localePreference();
    void requestOptions_data();
    void requestOptions();
    void finalResultWithoutFormatting();
    void finalResultGoesThroughTheCleanUp_data();
    void finalResultGoesThroughTheCleanUp();
    void recognitionErrorEndsTheRun();
    void unreadableFileOnlyLosesTheDuration();
    void resultsFromTheRecognisersThreadCompleteOnTheMainThread();
};

void OnDeviceTranscriptionTest::whisperFailureStartsTheFallback()
{
    Fixture f;
    // Takes the error that ended the remote attempt, logs it and the switch, then runs the same
    // pipeline. The first three log lines must come in exactly this order.
    OnDeviceTranscription::afterWhisperFailure(Error{QStringLiteral("OpenAIError"), 0, QStringLiteral("Groq API returned status 500")},
                                               f.recognizer, f.environment.clock(), f.request(false));
    f.environment.clock().runDue();
    const QStringList lines = f.logs.lines();
    QCOMPARE(lines.mid(0, 3), (QStringList{"⚠️ Groq Whisper failed: Groq API returned status 500",
                                           "🔄 Falling back to on-device speech recognition (pocketsphinx)...",
                                           "🎙️ Using pocketsphinx..."}));
    // The recogniser was handed the fixture's recording.
    QCOMPARE(f.recognizer.lastFilePath(), f.audioPath);
}

void OnDeviceTranscriptionTest::failuresBeforeRecognition_data()
{
    // The authorisation is kept as an int in the table and cast back when fetched.
    QTest::addColumn<int>("authorization");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("modelAvailable");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("message");
    // Three ways to fail before a task starts: access denied; a supported locale that is neither
    // en-IN nor en-US; and en-US supported but no model. The last two give the same message.
    QTest::newRow("not authorized") << int(SpeechAuthorization::Denied) << "en-US" << true
                                    << "❌ Speech recognition not authorized" << "Speech recognition not authorized";
    QTest::newRow("no recogniser for either locale") << int(SpeechAuthorization::Authorized) << "de-DE" << true
                                                     << "❌ Speech recognizer not available" << "Speech recognizer not available";
    QTest::newRow("no model installed") << int(SpeechAuthorization::Authorized) << "en-US" << false
                                        << "❌ Speech recognizer not available" << "Speech recognizer not available";
}

void OnDeviceTranscriptionTest::failuresBeforeRecognition()
{
    QFETCH(int, authorization);
    QFETCH(QString, locale);
    QFETCH(bool, modelAvailable);
    QFETCH(QString, line);
    QFETCH(QString, message);
    Fixture f;
    f.recognizer.setAuthorization(SpeechAuthorization(authorization));
    f.recognizer.setSupportedLocale(locale);
    f.recognizer.setModelAvailable(modelAvailable);
    // Formatting is requested, to show that an early failure skips it as well.
    f.start(true);
    QVERIFY(f.outcome.done);
    QVERIFY(f.outcome.error);
    QCOMPARE(f.outcome.error->description(), message);
    // Early failures are reported under the OpenAIError domain.
    QCOMPARE(f.outcome.error->domain, QStringLiteral("OpenAIError"));
    QVERIFY(f.logs.contains(line));
    QCOMPARE(f.recognizer.tasksStarted(), 0);
    QVERIFY(f.formatted.isEmpty());
}

void OnDeviceTranscriptionTest::localePreference_data()
{
    QTest::addColumn<QString>("supported");
    // With en-IN supported it is chosen; the en-US row shows the locale used otherwise.
    QTest::newRow("Indian English first") << "en-IN";
    QTest::newRow("American English otherwise") << "en-US";
}

void OnDeviceTranscriptionTest::localePreference()
{
    QFETCH(QString, supported);
    Fixture f;
    f.recognizer.setSupportedLocale(supported);
    f.start(false);
    QCOMPARE(f.recognizer.lastFileLocale(), supported);
    QVERIFY(f.logs.contains(QStringLiteral("🌏 Using locale: ") + supported));
}

void OnDeviceTranscriptionTest::requestOptions_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::newRow("dictionary words become contextual strings") << QStringList{"Kubernetes", "Anna Lindqvist"};
    QTest::newRow("an empty dictionary sets none") << QStringList{};
}

void OnDeviceTranscriptionTest::requestOptions()
{
    QFETCH(QStringList, words);
    Fixture f;
    f.start(false, words);
    const SpeechRecognizer::RequestOptions options = f.recognizer.lastFileOptions();
    // Partial results are off, punctuation is on, on-device recognition is not required and the
    // hint is dictation.
    QVERIFY(!options.reportsPartialResults);
    QVERIFY(options.addsPunctuation);
    QVERIFY(!options.requiresOnDeviceRecognition);
    QVERIFY(options.taskHint == SpeechRecognizer::TaskHint::dictation);
    QCOMPARE(options.contextualStrings, words);
    const QStringList adding = f.logs.lines().filter(QStringLiteral("📚 Adding "));
    // The log gives the word count, 2 here. An empty dictionary logs no such line.
    QCOMPARE(adding, words.isEmpty() ? QStringList{} : QStringList{QStringLiteral("📚 Adding 2 custom vocabulary words")});
    // 1.00s comes from the one-second WAV, and 0ms because the fake clock has not moved.
    QVERIFY(f.logs.contains(QStringLiteral("🎵 Audio duration: 1.00s")));
    QVERIFY(f.logs.contains(QStringLiteral("⏱️ Setup completed in 0ms")));
}

void OnDeviceTranscriptionTest::finalResultWithoutFormatting()
{
    Fixture f;
    f.start(false);
    // The partial result is ignored: the run completes only on a final result.
    f.recognizer.sendResult(QStringLiteral("hello"), false);  // partial results are not used
    f.environment.clock().runDue();
    QVERIFY(!f.outcome.done);
    f.recognizer.sendResult(QStringLiteral("hello world"), true);
    f.environment.clock().runDue();
    QVERIFY(f.outcome.done);
    QCOMPARE(f.outcome.text, std::optional<QString>(QStringLiteral("hello world")));
    QVERIFY(f.formatted.isEmpty());
    const QStringList lines = f.logs.lines();
    // The realtime ratio is 0 ms over a 1 s recording, giving 0.00x.
    const qsizetype at = lines.indexOf(QStringLiteral("⏱️ Transcription completed in 0ms (0.00x realtime)"));
    // Requiring an index above 0 also shows that earlier lines were logged.
    QVERIFY(at > 0);
    QCOMPARE(lines.mid(at + 1), (QStringList{"🍎 Transcript: hello world", "⏱️ TOTAL END-TO-END TIME: 0ms (no formatting)",
                                             "⏱️ Breakdown: Setup=0ms, Transcription=0ms"}));
}

void OnDeviceTranscriptionTest::finalResultGoesThroughTheCleanUp_data()
{
    QTest::addColumn<QString>("heard");
    QTest::newRow("a transcript") << "please send the report";
    // Even an empty transcript is passed to the format callback.
    QTest::newRow("an empty transcript is still cleaned up") << "";
}

void OnDeviceTranscriptionTest::finalResultGoesThroughTheCleanUp()
{
    QFETCH(QString, heard);
    Fixture f;
    f.start(true);
    f.recognizer.sendResult(heard, true);
    f.environment.clock().runDue();
    QCOMPARE(f.formatted, QStringList{heard});
    QCOMPARE(f.outcome.text, std::optional<QString>(QStringLiteral("Formatted: ") + heard));
    const QStringList lines = f.logs.lines();
    // The formatting timings follow this line in a fixed order.
    const qsizetype at = lines.indexOf(QStringLiteral("⏱️ Starting Groq formatting..."));
    QVERIFY(at > 0);
    QCOMPARE(lines.mid(at + 1), (QStringList{"⏱️ Groq formatting completed in 0ms", "⏱️ TOTAL END-TO-END TIME: 0ms",
                                             "⏱️ Breakdown: Setup=0ms, Transcription=0ms, Formatting=0ms"}));
}

void OnDeviceTranscriptionTest::recognitionErrorEndsTheRun()
{
    Fixture f;
    f.start(true);
    // The recogniser's message becomes the error description unchanged, and formatting is skipped.
    f.recognizer.sendError(1, QStringLiteral("The audio file “take.wav” could not be read (bad header)."));
    f.environment.clock().runDue();
    QVERIFY(f.outcome.error);
    QCOMPARE(f.outcome.error->description(), QStringLiteral("The audio file “take.wav” could not be read (bad header)."));
    QVERIFY(f.logs.contains(QStringLiteral("❌ Speech recognition error after 0ms: The audio file “take.wav” could not be read (bad header).")));
    QVERIFY(f.formatted.isEmpty());
}

void OnDeviceTranscriptionTest::unreadableFileOnlyLosesTheDuration()
{
    Fixture f(0.0);  // no recording on disk
    f.start(false);
    // A missing file does not stop recognition: the task still starts.
    QCOMPARE(f.recognizer.tasksStarted(), 1);
    QVERIFY(f.logs.lines().filter(QStringLiteral("🎵 Audio duration")).isEmpty());
    f.recognizer.sendResult(QStringLiteral("x"), true);
    f.environment.clock().runDue();
    // Without a duration there is nothing to divide by, so no ratio follows.
    QVERIFY(f.logs.contains(QStringLiteral("⏱️ Transcription completed in 0ms")));  // no realtime ratio
}

void OnDeviceTranscriptionTest::resultsFromTheRecognisersThreadCompleteOnTheMainThread()
{
    Fixture f;
    f.start(false);
    // The result is sent from another std::thread and joined before the check. outcome is still
    // empty afterwards, so the result was queued rather than delivered on that thread. runDue then
    // delivers it on the main thread.
    std::thread recogniserThread([&] { f.recognizer.sendResult(QStringLiteral("from afar"), true); });
    recogniserThread.join();
    QVERIFY(!f.outcome.done);
    f.environment.clock().runDue();
    QVERIFY(f.outcome.done);
    QCOMPARE(f.outcome.thread, QThread::currentThread());
    QCOMPARE(f.outcome.text, std::optional<QString>(QStringLiteral("from afar")));
}

TEVU_TEST(OnDeviceTranscriptionTest)
#include "OnDeviceTranscriptionTest.moc"
