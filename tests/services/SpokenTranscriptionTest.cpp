/*
 * Runs a synthesised spoken sentence through OpenAIService::transcribeAudio against a fake Groq
 * server. pocketsphinx is installed as the platform recogniser for when the remote transcription
 * fails. Each test builds a ServicesFixture and a FakeGroq, points groqBaseURL at the fake and
 * caches its key. It writes the sentence to a WAV file with speakToWav, scripts the fake's
 * replies, then waits for the completion callback to fill a shared Result. The checks read the
 * result and then what the fake received or what the fixture's log capture recorded.
 */
#include "ServicesFixture.h"

#include "platform/Platform.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "services/OpenAIService.h"
#include "support/ChatStream.h"
#include "support/FakeGroq.h"
#include "support/SpokenAudio.h"
#include "support/TestRegistry.h"
#include "voice/VoiceModeManager.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// Real milliseconds passed to each settle in place of the fixture's default wait, so local
// recognition of real audio has time to finish.
constexpr int wait = 60000;
const QString sentence = QStringLiteral("Please send the quarterly report to Anna");

// Filled by the completion callback. done tells "called with neither text nor error" apart from
// "not called yet".
struct Result {
    bool done = false;
    std::optional<QString> text;
    std::optional<Error> error;
};
}  // namespace

// A spoken sentence (espeak-ng) through the whole transcription: Groq's Whisper and the clean-up on the
// fake Groq, and, when Groq fails, the machine's own recogniser (pocketsphinx with its English model).
class SpokenTranscriptionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping in initTestCase skips every test of the class when the model file is missing.
        if (!QFile::exists(QStringLiteral("/usr/share/pocketsphinx/model/en-us/en-us.lm.bin")))
            QSKIP("the pocketsphinx English model is not installed (scripts/setup installs pocketsphinx-en-us)");
    }
    void whisperAndTheCleanUpInTheSelectedMode();
    void groqDownTheMachineTranscribes_data();
    void groqDownTheMachineTranscribes();
    void damagedRecording_data();
    void damagedRecording();
};

void SpokenTranscriptionTest::whisperAndTheCleanUpInTheSelectedMode()
{
    ServicesFixture f;
    FakeGroq groq;
    f.environment.services().groqBaseURL = groq.baseUrl();
    f.environment.environment().platform->speechRecognizer = std::make_shared<PocketSphinxRecognizer>();
    // Gives the service the fake's key directly.
    OpenAIService::shared().cachedGroqKey = groq.apiKey();
    // The later check against builtInModes()[1] relies on this selection.
    VoiceModeManager::shared().setSelectedModeId(QStringLiteral("formal"));
    const QString wav = speakToWav(f.environment.root(), sentence);
    QVERIFY(!wav.isEmpty());
    // The scripted transcript is lower case, has a leading space and has no full stop. The result
    // must equal the completion's text instead, which shows the clean-up ran and its answer was
    // returned.
    groq.replyToTranscriptions(PeerReply::json(R"({"text":" please send the quarterly report to anna","segments":[
        {"text":" please send the quarterly report to anna","no_speech_prob":0.01,"avg_logprob":-0.21}]})"));
    groq.answerCompletion(QStringLiteral("Please send the quarterly report to Anna."));

    // Held by shared_ptr, so the callback owns a copy of the pointer rather than a reference to a
    // local.
    auto result = std::make_shared<Result>();
    OpenAIService::shared().transcribeAudio(QUrl::fromLocalFile(wav), true, [result](const auto& text, const auto& error) {
        *result = {true, text, error};
    });
    QVERIFY(f.settle([&] { return result->done; }, wait));
    QCOMPARE(result->text, std::optional<QString>(QStringLiteral("Please send the quarterly report to Anna.")));

    // Groq heard the recording itself, and the clean-up was asked for the formal style.
    QFile file(wav);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray recording = file.readAll();
    bool uploaded = false;
    // The multipart upload must contain a part named "file" whose bytes equal the WAV on disk.
    for (const PeerPart& part : groq.transcriptionRequests().first().parts)
        uploaded = uploaded || (part.name == "file" && part.content == recording);
    QVERIFY(uploaded);
    const QJsonArray messages = groq.completionRequests().first().json().object()[QStringLiteral("messages")].toArray();
    // The system message must end with the prompt of built-in mode 1; the test relies on that
    // being the mode selected above.
    QVERIFY(messages[0][QStringLiteral("content")].toString().endsWith(VoiceModeManager::builtInModes()[1].prompt));
    // The user message must wrap the raw transcript, its leading space trimmed, in transcript
    // tags.
    QVERIFY(messages[1][QStringLiteral("content")].toString().contains(QStringLiteral("<transcript>\nplease send the quarterly report to anna\n</transcript>")));
}

void SpokenTranscriptionTest::groqDownTheMachineTranscribes_data()
{
    QTest::addColumn<bool>("shouldFormat");
    QTest::newRow("as heard") << false;
    QTest::newRow("the clean-up failing too gives what was heard") << true;
}

void SpokenTranscriptionTest::groqDownTheMachineTranscribes()
{
    QFETCH(bool, shouldFormat);
    ServicesFixture f;
    FakeGroq groq;
    f.environment.services().groqBaseURL = groq.baseUrl();
    f.environment.environment().platform->speechRecognizer = std::make_shared<PocketSphinxRecognizer>();
    OpenAIService::shared().cachedGroqKey = groq.apiKey();
    const QString wav = speakToWav(f.environment.root(), sentence);
    QVERIFY(!wav.isEmpty());
    // Both remote calls answer 500, so any text can only come from the local recogniser.
    groq.replyToTranscriptions(PeerReply::error(500));
    groq.replyToCompletions(PeerReply::error(500));

    auto result = std::make_shared<Result>();
    OpenAIService::shared().transcribeAudio(QUrl::fromLocalFile(wav), shouldFormat, [result](const auto& text, const auto& error) {
        *result = {true, text, error};
    });
    QVERIFY(f.settle([&] { return result->done; }, wait));
    QVERIFY2(!result->error, qPrintable(result->error ? result->error->description() : QString()));
    // The open model's words for a synthetic voice vary: English words, lower case, no punctuation.
    QVERIFY2(result->text->contains(QRegularExpression(QStringLiteral("^[a-z']+( [a-z']+)*$"))), qPrintable(*result->text));
    QVERIFY(f.logs.contains(QStringLiteral("⚠️ Groq Whisper failed: Groq API returned status 500")));
    QVERIFY(f.logs.contains(QStringLiteral("🌏 Using locale: en-US")));
    // With shouldFormat the clean-up is still attempted once, and its failure leaves the
    // recogniser's words; without it, no completion request is sent.
    QCOMPARE(groq.completionRequests().size(), shouldFormat ? 1 : 0);
    qInfo("pocketsphinx heard: %s", qPrintable(*result->text));
}

void SpokenTranscriptionTest::damagedRecording_data()
{
    QTest::addColumn<int>("keptBytes");  // of the spoken WAV
    QTest::addColumn<bool>("readable");
    // 40000 bytes keep the header and part of the audio, while 20 bytes cut inside the header.
    QTest::newRow("cut in the middle of its audio: what is there is heard") << 40000 << true;
    QTest::newRow("cut inside its header: the recogniser's error") << 20 << false;
}

// Groq refuses a damaged upload (400); the machine then reads what it can of the file, or says it cannot.
void SpokenTranscriptionTest::damagedRecording()
{
    QFETCH(int, keptBytes);
    QFETCH(bool, readable);
    ServicesFixture f;
    FakeGroq groq;
    f.environment.services().groqBaseURL = groq.baseUrl();
    f.environment.environment().platform->speechRecognizer = std::make_shared<PocketSphinxRecognizer>();
    OpenAIService::shared().cachedGroqKey = groq.apiKey();
    const QString wav = speakToWav(f.environment.root(), sentence);
    QVERIFY(!wav.isEmpty());
    QVERIFY(QFile::resize(wav, keptBytes));
    // A 400 reply stands for the remote side refusing the file, so the fallback path is taken.
    groq.replyToTranscriptions(PeerReply::error(400, R"({"error":{"message":"could not process file"}})"));

    auto result = std::make_shared<Result>();
    OpenAIService::shared().transcribeAudio(QUrl::fromLocalFile(wav), false, [result](const auto& text, const auto& error) {
        *result = {true, text, error};
    });
    QVERIFY(f.settle([&] { return result->done; }, wait));
    // Exactly one upload: the 400 does not lead to a second transcription request.
    QCOMPARE(groq.transcriptionRequests().size(), 1);
    if (readable) {
        QVERIFY(result->text);  // possibly empty: an empty final result is a success
    } else {
        QVERIFY(result->error);
        QVERIFY2(result->error->description().startsWith(QStringLiteral("The audio file “speech.wav” could not be read")),
                 qPrintable(result->error->description()));
        // Exactly one matching error line must be logged, so the failure is reported once.
        QVERIFY(f.logs.lines().filter(QStringLiteral("❌ Speech recognition error after ")).size() == 1);
    }
}

TEVU_TEST(SpokenTranscriptionTest)
#include "SpokenTranscriptionTest.moc"
