/*
 * Drives OpenAIService's transcription and transcript clean-up against a loopback fake Groq and a
 * scripted on-device recogniser, checking the returned text or error, the exact log lines and the
 * requests that reached the fake. TranscriptionFixture points the service at the fake, plants a
 * cached key and writes a short WAV, so each test starts with Whisper reachable. Tests then script
 * the fake's replies, start a call through transcribe or format, and spin the event loop with
 * settle until the completion fills a shared Result. On the fallback paths the result completes
 * only after the recogniser answers, so those tests must call recogniserHears first. The fixture's
 * destructor resets shared instances between tests.
 */
#include "ServicesFixture.h"

#include "platform/fake/FakeSpeechRecognizer.h"
#include "services/OpenAIService.h"
#include "services/TranscriptCleanup.h"
#include "support/ChatStream.h"
#include "support/FakeGroq.h"
#include "support/TestRegistry.h"
#include "voice/DictationCorrectionLearner.h"
#include "voice/VoiceDictionaryManager.h"
#include "voice/VoiceModeManager.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

#include <sndfile.h>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

// Registers PeerReply as a metatype so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(tevu::test::PeerReply)

namespace {
// A verbose_json Whisper answer with two segments; the tests expect both kept, so the transcript
// equals the top-level text without its leading space.
const QByteArray spokenSegments = R"({"text":" Please send the quarterly report to Anna.","segments":[
    {"text":" Please send the quarterly report","no_speech_prob":0.02,"avg_logprob":-0.2},
    {"text":" to Anna.","no_speech_prob":0.1,"avg_logprob":-0.3}]})";

// Written by the completion callbacks: done separates a finished call from a wait that gave up,
// and text and error hold what the service passed.
struct Result {
    bool done = false;
    std::optional<QString> text;
    std::optional<Error> error;
};

// The request layer with Groq on loopback (its key already known), the machine's recogniser scripted, and a
// one-second recording on disk.
struct TranscriptionFixture : ServicesFixture {
    FakeGroq groq;
    // A reference into the fake environment, so scripted answers and counters act on the
    // recogniser the service's fallback asks.
    FakeSpeechRecognizer& recognizer = *environment.platform().speechRecognizer;
    // The recording lives under the environment's root; its file name is what uploadForm expects
    // as the uploaded part's filename.
    QString audioPath = environment.root() + QStringLiteral("/take-1.wav");
    // The WAV's exact bytes, so uploadForm can compare the uploaded file part byte for byte.
    QByteArray audioBytes;

    TranscriptionFixture()
    {
        // Points the service at the loopback fake and plants the fake's key so no key fetch is
        // needed; keyFailureSendsNothing and cleanUpWithoutAKey reset the key to test that path.
        environment.services().groqBaseURL = groq.baseUrl();
        OpenAIService::shared().cachedGroqKey = groq.apiKey();
        // One second of mono 16-bit PCM at 16 kHz: 16000 frames, each the constant non-zero sample
        // 100.
        SF_INFO info{};
        info.samplerate = 16000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(QFile::encodeName(audioPath).constData(), SFM_WRITE, &info);
        std::vector<short> samples(16000, 100);
        sf_writef_short(file, samples.data(), sf_count_t(samples.size()));
        sf_close(file);
        // Read back only after sf_close has flushed the header and samples, so audioBytes is the
        // complete file.
        QFile wav(audioPath);
        wav.open(QIODevice::ReadOnly);
        audioBytes = wav.readAll();
    }
    ~TranscriptionFixture()
    {
        // Runs posted DeferredDelete events after the reset so objects queued with deleteLater are
        // destroyed before the next test builds its fixture.
        resetSharedInstances();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Starts a transcription; the result fills in when it completes.
    std::shared_ptr<Result> transcribe(bool shouldFormat, const QString& path = {})
    {
        // Shared with the callback by value, so the completion can write into it whenever it runs,
        // even after this function returns.
        auto result = std::make_shared<Result>();
        // An empty path means the fixture's recording; unreadableRecordingSendsNothing passes a
        // file that does not exist.
        OpenAIService::shared().transcribeAudio(QUrl::fromLocalFile(path.isEmpty() ? audioPath : path), shouldFormat,
                                                [result](const auto& text, const auto& error) {
                                                    // A transcription must complete exactly once; a
                                                    // second call fails the test instead of silently
                                                    // overwriting the first result.
                                                    if (result->done)
                                                        QFAIL("the completion ran twice");
                                                    *result = {true, text, error};
                                                });
        // Returns at once; callers wait on result->done themselves.
        return result;
    }
    // Waits for the fallback to ask the recogniser, then lets it answer.
    bool recogniserHears(const QString& text)
    {
        // The recogniser gets a task only after Whisper has failed, so this waits for exactly one
        // started task; false means settle gave up, which callers turn into a failed QVERIFY.
        if (!settle([&] { return recognizer.tasksStarted() == 1; }))
            return false;
        recognizer.sendResult(text, true);
        return true;
    }
    Result format(const QString& raw)
    {
        // Unlike transcribe, this waits for the completion itself and returns a copy; if settle
        // gives up, done stays false for the caller to check.
        auto result = std::make_shared<Result>();
        OpenAIService::shared().formatTranscription(raw, [result](const auto& text, const auto& error) {
            *result = {true, text, error};
        });
        settle([&] { return result->done; });
        return *result;
    }
    QStringList lines() const { return logs.lines(); }
};

// Each expected line is a prefix of the line logged in its place.
bool linesMatch(const QStringList& actual, const QStringList& expected)
{
    // Sizes are compared first, so an extra or missing log line fails even when every shared
    // position matches: actual {"Ab", "C"} against expected {"A"} is false.
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        // A prefix lets an expected line stop before text the test does not pin down.
        if (!actual[i].startsWith(expected[i]))
            return false;
    }
    return true;
}

// The JSON reply cut off by the fake after 5 bytes, which the tests expect to surface as a "Could
// not connect to the server" failure.
PeerReply cut(const QByteArray& body)
{
    PeerReply reply = PeerReply::json(body);
    reply.cutAfterBytes = 5;
    return reply;
}
}  // namespace

// Speech transcription through Groq's Whisper with the on-device fallback, and the transcript clean-up,
// against the fake Groq and a scripted recogniser.
class TranscriptionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void successes_data();
    void successes();
    void uploadForm();
    void withoutVocabularyThereIsNoPrompt();
    void whisperFailuresFallBackToTheRecogniser_data();
    void whisperFailuresFallBackToTheRecogniser();
    void unreadableRecordingSendsNothing();
    void keyFailureSendsNothing();
    void timeoutFallsBack();
    void fallbackResultIsCleanedUp();
    void fallbackFailureReachesTheCaller();
    void cleanUp_data();
    void cleanUp();
    void cleanUpRequest();
    void cleanUpWithoutAKey();
};

// Each row gives the fake's Whisper answer, whether clean-up runs, the expected text and the full
// expected log; every timing reads 0ms because the environment's clock moves only when a test
// advances it.
void TranscriptionTest::successes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("shouldFormat");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // Every row logs these two lines before the answer is read.
    const QStringList start{"🌐 Attempting transcription with Groq Whisper Large v3...", "⏱️ Sending audio to Groq Whisper Turbo..."};
    QTest::newRow("the transcript as it is") << spokenSegments << false << "Please send the quarterly report to Anna."
        << start + QStringList{"⏱️ Groq Whisper transcription completed in 0ms", "🎉 Transcript: Please send the quarterly report to Anna.",
                               "⏱️ TOTAL END-TO-END TIME: 0ms (no formatting)"};
    // The scripted completion differs from the transcript only in its final "!" and wraps it in
    // transcript tags, so the expected text proves the cleaned, untagged answer replaced the raw
    // one.
    QTest::newRow("the transcript cleaned up") << spokenSegments << true << "Please send the quarterly report to Anna!"
        << start + QStringList{"⏱️ Groq Whisper transcription completed in 0ms", "🎉 Transcript: Please send the quarterly report to Anna.",
                               "⏱️ Starting Groq formatting...", "🎨 Formatting transcription...", "⏱️ Sending request to Groq API...",
                               "✅ Formatting complete", "⏱️ Groq API call took 0ms", "⏱️ Groq formatting completed in 0ms",
                               "⏱️ TOTAL END-TO-END TIME: 0ms", "⏱️ Breakdown: Transcription=0ms, Formatting=0ms"};
    // All three segments count as non-speech here, " Anna" at 0.5 included, so the text is empty
    // and, though shouldFormat is true, no formatting line is logged and no completion is
    // requested.
    QTest::newRow("every segment dropped is an empty text, not cleaned up")
        << QByteArray(R"({"text":"Anna","segments":[{"text":" uh","no_speech_prob":0.9},{"text":"...","no_speech_prob":0.95},
                         {"text":" Anna","no_speech_prob":0.5}]})")
        << true << ""
        << start + QStringList{"🔇 Dropped 3/3 non-speech segment(s)", "🔇 Transcript empty after dropping non-speech segments"};
    // A present but empty segments list wins over the top-level text: "ghost" is not returned.
    QTest::newRow("an empty segments list ignores the text") << QByteArray(R"({"text":"ghost","segments":[]})") << false << ""
        << start + QStringList{"🔇 Transcript empty after dropping non-speech segments"};
    // Without a segments key the top-level text is used, trimmed of its surrounding spaces and
    // newline.
    QTest::newRow("without segments the text, trimmed") << QByteArray("{\"text\":\"  Hi \\n\"}") << false << "Hi"
        << start + QStringList{"⏱️ Groq Whisper transcription completed in 0ms", "🎉 Transcript: Hi", "⏱️ TOTAL END-TO-END TIME: 0ms (no formatting)"};
}

void TranscriptionTest::successes()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, shouldFormat);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    TranscriptionFixture f;
    // Every row runs with "Anna" in the dictionary, the same word the transcripts and the dropped
    // segment contain.
    VoiceDictionaryManager::shared().words = {QStringLiteral("Anna")};
    f.groq.replyToTranscriptions(PeerReply::json(answer));
    // Scripted for every row; rows that never format leave it unused, which the completion-request
    // count below checks.
    f.groq.answerCompletion(QStringLiteral("<transcript>Please send the quarterly report to Anna!</transcript>"));
    const auto result = f.transcribe(shouldFormat);
    QVERIFY(f.settle([&] { return result->done; }));
    QCOMPARE(result->text, std::optional<QString>(text));
    QVERIFY(!result->error);
    QCOMPARE(f.lines(), lines);
    // One completion request exactly when the formatting line was logged, none otherwise, tying
    // the fake's traffic to the expected log.
    QCOMPARE(f.groq.completionRequests().size(), lines.contains(QStringLiteral("🎨 Formatting transcription...")) ? 1 : 0);
    // Whisper succeeded, so the recogniser must never have been started.
    QCOMPARE(f.recognizer.tasksStarted(), 0);
}

void TranscriptionTest::uploadForm()
{
    TranscriptionFixture f;
    // "OpenAI" and "openai" differ only in case; the expected prompt keeps the first spelling
    // once.
    VoiceDictionaryManager::shared().words = {QStringLiteral("OpenAI"), QStringLiteral("openai"), QStringLiteral("Kubernetes")};
    // Corrections: one seen twice (confirmed, and already in the dictionary), one seen twice, one seen once.
    DictationCorrectionLearner& learner = DictationCorrectionLearner::shared();
    for (const auto& [heard, meant] : {std::pair{"Kubernets", "Kubernetes"}, std::pair{"Kubernets", "Kubernetes"},
                                       std::pair{"Zet", "Zed"}, std::pair{"Zet", "Zed"}, std::pair{"Dokcer", "Docker"}})
        learner.record(QString::fromUtf8(heard), QString::fromUtf8(meant));
    f.groq.replyToTranscriptions(PeerReply::json(spokenSegments));
    const auto result = f.transcribe(false);
    QVERIFY(f.settle([&] { return result->done; }));
    const PeerRequest request = f.groq.transcriptionRequests().first();
    // The key planted by the fixture goes out as a bearer token.
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer gsk_test_key"));
    QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary=Boundary-"));
    // The header is the fixed prefix plus 45 characters of boundary, of which "Boundary-" takes 9,
    // leaving 36 after it.
    QCOMPARE(request.header("Content-Type").size(), qsizetype(strlen("multipart/form-data; boundary=")) + 45);
    // The peer's form parser hands the parts over by name; their order and bytes are the builder's tests'.
    QMap<QByteArray, PeerPart> parts;
    for (const PeerPart& part : request.parts)
        parts.insert(part.name, part);
    // QMap keys come back sorted, which is why the expected names are alphabetical; a duplicated
    // part name would collapse into one entry here.
    QCOMPARE(parts.keys(), (QList<QByteArray>{"file", "language", "model", "prompt", "response_format"}));
    QCOMPARE(parts["model"].content, QByteArray("whisper-large-v3"));
    QCOMPARE(parts["language"].content, QByteArray("en"));
    QCOMPARE(parts["response_format"].content, QByteArray("verbose_json"));
    // "openai" folds into "OpenAI", the twice-seen Kubernetes correction adds nothing new, Zed
    // seen twice joins, and Docker seen once is left out.
    QCOMPARE(parts["prompt"].content, QByteArray("OpenAI, Kubernetes, Zed"));
    QCOMPARE(parts["file"].filename, QByteArray("take-1.wav"));
    QCOMPARE(parts["file"].contentType, QByteArray("audio/wav"));
    QCOMPARE(parts["file"].content, f.audioBytes);
    QVERIFY(QFile::exists(f.audioPath));  // the caller removes the recording, not the transcription
}

void TranscriptionTest::withoutVocabularyThereIsNoPrompt()
{
    TranscriptionFixture f;
    // The dictionary is not filled in this test, and the answer has a segment but no top-level
    // text.
    f.groq.replyToTranscriptions(PeerReply::json(R"({"segments":[{"text":"hello hello","no_speech_prob":0.55}]})"));
    const auto result = f.transcribe(false);
    QVERIFY(f.settle([&] { return result->done; }));
    // Every part is checked, so a prompt part of any content, even empty, fails.
    for (const PeerPart& part : f.groq.transcriptionRequests().first().parts)
        QVERIFY(part.name != "prompt");
    QCOMPARE(result->text, std::optional<QString>(QStringLiteral("hello hello")));  // no echo without a vocabulary
}

// Each row makes Whisper fail differently; every row must still end with the recogniser's
// transcript.
void TranscriptionTest::whisperFailuresFallBackToTheRecogniser_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<QString>("failure");  // the start of the Whisper error's text
    QTest::addColumn<QString>("line");     // a line that comes before, when there is one
    const QByteArray invalidKey = R"({"error":{"message":"Invalid API Key"}})";
    // The 401 line logs the error body in full after the status.
    QTest::newRow("401") << PeerReply::error(401, invalidKey) << "Groq API returned status 401"
                         << QStringLiteral("❌ Groq Whisper API error (401): ") + QString::fromUtf8(invalidKey);
    QTest::newRow("500") << PeerReply::error(500, "") << "Groq API returned status 500" << "❌ Groq Whisper API error (500): ";
    // An error body that is not UTF-8 is logged as "Unknown error" instead of its bytes.
    QTest::newRow("an error body that is not UTF-8") << PeerReply::error(400, "\xff\xfe\xfd") << "Groq API returned status 400"
                                                      << "❌ Groq Whisper API error (400): Unknown error";
    // This row and those below log no API error line before the failure, so line is empty and that
    // check is skipped.
    QTest::newRow("200 without a body") << PeerReply::json("") << "No data received" << "";
    QTest::newRow("not JSON") << PeerReply::malformedJson() << "The data couldn't be read because it isn't in the correct format"
                              << "";
    QTest::newRow("neither segments nor text") << PeerReply::json(R"({"duration":1.0})") << "Could not parse transcription" << "";
    QTest::newRow("a text of the wrong type") << PeerReply::json(R"({"text":5})") << "Could not parse transcription" << "";
    QTest::newRow("a list, not an object") << PeerReply::json(R"([{"text":"hi"}])") << "Could not parse transcription" << "";
    QTest::newRow("the connection cut") << cut(spokenSegments) << "Could not connect to the server" << "";
}

void TranscriptionTest::whisperFailuresFallBackToTheRecogniser()
{
    QFETCH(PeerReply, reply);
    QFETCH(QString, failure);
    QFETCH(QString, line);
    TranscriptionFixture f;
    // "Anna" should reach the recogniser as its only contextual string.
    VoiceDictionaryManager::shared().words = {QStringLiteral("Anna")};
    f.groq.replyToTranscriptions(reply);
    const auto result = f.transcribe(false);
    // With shouldFormat false, the recogniser's lower-case answer is returned unchanged.
    QVERIFY(f.recogniserHears(QStringLiteral("please send the quarterly report to anna")));
    QVERIFY(f.settle([&] { return result->done; }));
    QCOMPARE(result->text, std::optional<QString>(QStringLiteral("please send the quarterly report to anna")));
    // The fallback is handed the same recording Whisper was given.
    QCOMPARE(f.recognizer.lastFilePath(), f.audioPath);
    QCOMPARE(f.recognizer.lastFileOptions().contextualStrings, QStringList{"Anna"});
    const QStringList lines = f.lines();
    // Finds the first failure line; the fallback line must follow it directly and, when the row
    // names one, the API error line must come just before it.
    qsizetype failed = 0;
    while (failed < lines.size() && !lines[failed].startsWith(QStringLiteral("⚠️ Groq Whisper failed: ")))
        ++failed;
    // Proves a failure line exists before its index is used.
    QVERIFY(failed < lines.size());
    QVERIFY2(lines[failed].startsWith(QStringLiteral("⚠️ Groq Whisper failed: ") + failure), qPrintable(lines[failed]));
    QCOMPARE(lines[failed + 1], QStringLiteral("🔄 Falling back to on-device speech recognition (pocketsphinx)..."));
    if (!line.isEmpty())
        QVERIFY2(lines[failed - 1].startsWith(line), qPrintable(lines[failed - 1]));
    QVERIFY(lines.contains(QStringLiteral("🍎 Transcript: please send the quarterly report to anna")));
}

void TranscriptionTest::unreadableRecordingSendsNothing()
{
    TranscriptionFixture f;
    // A path under the root that was never written: nothing is uploaded and the recogniser is
    // asked straight away.
    const auto result = f.transcribe(false, f.environment.root() + QStringLiteral("/gone.wav"));
    // Waits on the recogniser rather than the result, since the result cannot complete until the
    // recogniser answers.
    QVERIFY(f.settle([&] { return f.recognizer.tasksStarted() == 1; }));
    QVERIFY(f.logs.contains(QStringLiteral("⚠️ Groq Whisper failed: The file “gone.wav” couldn’t be opened because there is no such file.")));
    QCOMPARE(f.groq.transcriptionRequests().size(), 0);
    // No upload was even attempted: the "Sending audio" line is absent, not only the request.
    QVERIFY(f.lines().filter(QStringLiteral("⏱️ Sending audio")).isEmpty());
    // The recogniser cannot read it either: its error reaches the caller.
    f.recognizer.sendError(1, QStringLiteral("The audio file “gone.wav” could not be read (System error : No such file or directory.)."));
    QVERIFY(f.settle([&] { return result->done; }));
    QVERIFY(result->error);
    QVERIFY(result->error->description().startsWith(QStringLiteral("The audio file “gone.wav” could not be read")));
}

void TranscriptionTest::keyFailureSendsNothing()
{
    TranscriptionFixture f;
    OpenAIService::shared().cachedGroqKey.reset();  // and nobody is signed in to fetch one
    const auto result = f.transcribe(true);
    // Whisper needs the key, fails and falls back; with shouldFormat true the clean-up also fails
    // to get a key and returns the recogniser's text unformatted.
    QVERIFY(f.recogniserHears(QStringLiteral("hello")));
    QVERIFY(f.settle([&] { return result->done; }));
    QVERIFY(f.logs.contains(QStringLiteral("⚠️ Groq Whisper failed: Please sign in to continue.")));
    QVERIFY(f.logs.contains(QStringLiteral("⚠️ Failed to fetch Groq key, using unformatted text: Please sign in to continue.")));
    QCOMPARE(result->text, std::optional<QString>(QStringLiteral("hello")));
    // Neither the transcription nor the clean-up reached the fake.
    QCOMPARE(f.groq.peer().requests().size(), 0);
}

void TranscriptionTest::timeoutFallsBack()
{
    TranscriptionFixture f;
    PeerReply held = PeerReply::json(spokenSegments);
    // The fake holds the reply, so the request stays open until the clock passes the timeout.
    held.stall = true;
    f.groq.replyToTranscriptions(held);
    const auto result = f.transcribe(false);
    QVERIFY(f.settle([&] { return f.groq.peer().stalledCount() == 1; }));
    // At 59 seconds the request is still pending and the recogniser untouched; one more second
    // makes the service give up on Whisper.
    f.environment.clock().advance(59s);
    QVERIFY(f.recognizer.tasksStarted() == 0);
    f.environment.clock().advance(1s);
    QVERIFY(f.recogniserHears(QStringLiteral("late but here")));
    QVERIFY(f.settle([&] { return result->done; }));
    QVERIFY(f.logs.contains(QStringLiteral("⚠️ Groq Whisper failed: The request timed out.")));
    QCOMPARE(result->text, std::optional<QString>(QStringLiteral("late but here")));
    // Lets the held reply go; if that late answer ran the completion again, the fixture's done
    // check would fail the test.
    f.groq.peer().releaseStalled();
}

void TranscriptionTest::fallbackResultIsCleanedUp()
{
    TranscriptionFixture f;
    // A 500 with no body sends the call to the recogniser; the scripted completion then cleans up
    // the recogniser's text.
    f.groq.replyToTranscriptions(PeerReply::error(500));
    f.groq.answerCompletion(QStringLiteral("Please send the report."));
    const auto result = f.transcribe(true);
    QVERIFY(f.recogniserHears(QStringLiteral("please send the report")));
    QVERIFY(f.settle([&] { return result->done; }));
    QCOMPARE(result->text, std::optional<QString>(QStringLiteral("Please send the report.")));
    QCOMPARE(f.groq.completionRequests().size(), 1);
    // The fallback's breakdown adds a Setup timing that the Whisper path's breakdown lacks.
    QVERIFY(f.logs.contains(QStringLiteral("⏱️ Breakdown: Setup=0ms, Transcription=0ms, Formatting=0ms")));
}

void TranscriptionTest::fallbackFailureReachesTheCaller()
{
    TranscriptionFixture f;
    // With no model the recogniser cannot run, so its error, not Whisper's 500, reaches the
    // caller.
    f.recognizer.setModelAvailable(false);
    f.groq.replyToTranscriptions(PeerReply::error(500));
    const auto result = f.transcribe(true);
    QVERIFY(f.settle([&] { return result->done; }));
    QCOMPARE(result->error->description(), QStringLiteral("Speech recognizer not available"));
    QVERIFY(f.logs.contains(QStringLiteral("❌ Speech recognizer not available")));
}

// Each row scripts the completion reply for formatting the raw text below and lists the log lines
// expected after the two opening lines.
void TranscriptionTest::cleanUp_data()
{
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");  // after the first two
    // The surrounding whitespace lets rows tell an untouched fallback (raw) from a trimmed one.
    const QString raw = QStringLiteral(" please send the report \n");
    const QString trimmed = raw.trimmed();
    QTest::newRow("accepted") << PeerReply::json(wholeAnswer(QStringLiteral("Please send the report."))) << "Please send the report."
                              << QStringList{"✅ Formatting complete", "⏱️ Groq API call took 0ms"};
    QTest::newRow("the tags are taken off")
        << PeerReply::json(wholeAnswer(QStringLiteral(" <transcript>\nPlease send the report.\n</transcript>\n")))
        << "Please send the report." << QStringList{"✅ Formatting complete", "⏱️ Groq API call took 0ms"};
    // HTTP failures, missing or unparseable bodies, wrong shapes and a cut connection all return
    // the raw text exactly, whitespace included.
    QTest::newRow("429: the raw transcript untrimmed") << PeerReply::error(429) << raw
                                                       << QStringList{"❌ Groq API returned status 429 after 0ms"};
    QTest::newRow("500: the raw transcript untrimmed") << PeerReply::error(500) << raw
                                                       << QStringList{"❌ Groq API returned status 500 after 0ms"};
    QTest::newRow("no body") << PeerReply::json("") << raw << QStringList{"⚠️ No data after 0ms"};
    QTest::newRow("not JSON") << PeerReply::malformedJson() << raw
                              << QStringList{"⚠️ JSON parsing error after 0ms: The data couldn't be read because it isn't in the correct format"};
    QTest::newRow("another shape") << PeerReply::json(R"({"choices":[{"message":{"content":7}}]})") << raw
                                   << QStringList{"⚠️ Could not parse Groq response after 0ms"};
    QTest::newRow("a top level that is a list") << PeerReply::json("[]") << raw
                                                << QStringList{"⚠️ Could not parse Groq response after 0ms"};
    QTest::newRow("the connection cut") << cut(wholeAnswer(QStringLiteral("Please send the report."))) << raw
                                        << QStringList{"❌ Groq formatting error after 0ms: Could not connect to the server"};
    // An answer that is empty once its tags come off gives back the trimmed raw text and logs
    // nothing more.
    QTest::newRow("empty once cleaned: trimmed, no line") << PeerReply::json(wholeAnswer(QStringLiteral("<transcript></transcript>")))
                                                          << trimmed << QStringList{};
    // Answers treated as changing the meaning, such as a remark instead of the text or one that
    // drops "please", are rejected in favour of the trimmed raw text.
    QTest::newRow("a comment instead of the text")
        << PeerReply::json(wholeAnswer(QStringLiteral("No changes needed."))) << trimmed
        << QStringList{"⚠️ Rejecting formatted output that changed transcript meaning, using raw transcript"};
    QTest::newRow("the request dropped")
        << PeerReply::json(wholeAnswer(QStringLiteral("Send the report."))) << trimmed
        << QStringList{"⚠️ Rejecting formatted output that changed transcript meaning, using raw transcript"};
}

void TranscriptionTest::cleanUp()
{
    QFETCH(PeerReply, reply);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    TranscriptionFixture f;
    f.groq.replyToCompletions(reply);
    const Result result = f.format(QStringLiteral(" please send the report \n"));
    QVERIFY(result.done);
    QCOMPARE(result.text, std::optional<QString>(text));
    QVERIFY(!result.error);
    // Every row starts with these two lines; linesMatch then compares by prefix, and on failure
    // the whole log is printed.
    const QStringList expected = QStringList{"🎨 Formatting transcription...", "⏱️ Sending request to Groq API..."} + lines;
    QVERIFY2(linesMatch(f.logs.lines(), expected), qPrintable(f.logs.lines().join(u'\n')));
}

void TranscriptionTest::cleanUpRequest()
{
    TranscriptionFixture f;
    VoiceDictionaryManager::shared().words = {QStringLiteral("alpha"), QStringLiteral("beta")};
    DictationCorrectionLearner::shared().record(QStringLiteral("Zet"), QStringLiteral("Zed"));
    DictationCorrectionLearner::shared().record(QStringLiteral("Zet"), QStringLiteral("Zed"));
    // The expected system prompt below takes builtInModes()[2], so that entry must stay the "mail"
    // mode selected here.
    VoiceModeManager::shared().setSelectedModeId(QStringLiteral("mail"));
    f.groq.answerCompletion(QStringLiteral("Hi Anna,\n\nPlease send the report.\n\nThanks"));
    const QString raw = QStringLiteral("hi anna please send the report thanks");
    const Result result = f.format(raw);
    QCOMPARE(result.text, std::optional<QString>(QStringLiteral("Hi Anna,\n\nPlease send the report.\n\nThanks")));
    const PeerRequest request = f.groq.completionRequests().first();
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer gsk_test_key"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    const QString mailPrompt = VoiceModeManager::builtInModes()[2].prompt;
    // The body is rebuilt with the same transcriptCleanup helpers, so the test pins which inputs
    // go in, the two words and the mail prompt, rather than the prompt's wording.
    QCOMPARE(request.json().object(),
             transcriptCleanup::requestBody(transcriptCleanup::systemPrompt({QStringLiteral("alpha"), QStringLiteral("beta")}, mailPrompt),
                                            transcriptCleanup::userMessage(raw)));
    // The clean-up's vocabulary is the dictionary alone: the confirmed "Zed" is not in its prompt.
}

void TranscriptionTest::cleanUpWithoutAKey()
{
    TranscriptionFixture f;
    OpenAIService::shared().cachedGroqKey.reset();
    const Result result = f.format(QStringLiteral(" as spoken "));
    // Without a key the input comes back exactly as given, spaces included, and no request is
    // sent.
    QCOMPARE(result.text, std::optional<QString>(QStringLiteral(" as spoken ")));
    QCOMPARE(f.logs.lines(), (QStringList{"🎨 Formatting transcription...", "🔄 Fetching Groq API key from server...",
                                          "⚠️ Failed to fetch Groq key, using unformatted text: Please sign in to continue."}));
    QCOMPARE(f.groq.peer().requests().size(), 0);
}

TEVU_TEST(TranscriptionTest)
#include "TranscriptionTest.moc"
