/*
 * Checks that each setting written through a settings view is what its owner uses the next time it
 * acts. Voice mode, microphone, pill position, translation language and mute are each driven
 * through HubFixture, which runs the app against a fake Groq peer on a virtual clock. A view or
 * card writes the setting, a dictation or pill check follows, and the test inspects the requests
 * the fake received, the device that records, the pill frame or the sound plays. The dictionary
 * case builds its own fake environment with a Firestore peer, so a word travels from the sheet
 * through a commit and a poll into a transcription request's prompt part.
 */
#include "HubFixture.h"

#include "services/OpenAIService.h"
#include "settings/MicrophoneSelectorView.h"
#include "settings/PillPositionSelectorView.h"
#include "settings/SettingsViewModel.h"
#include "settings/VoiceSettingsView.h"
#include "support/ChatStream.h"
#include "support/CloudTestSupport.h"
#include "support/FakeGroq.h"
#include "support/TestRegistry.h"
#include "voice/VoiceDictionaryManager.h"
#include "voice_ui/DictionarySheet.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// What the fake transcriber hears, with a leading space, and the text the fake clean-up returns
// for it.
const QString heard = QStringLiteral(" thanks for the report see you tomorrow");
const QString cleaned = QStringLiteral("Thanks for the report, see you tomorrow.");

// One held dictation of a spoken sentence, until its text is in the field.
bool dictate(HubFixture& hub, ModifierFlags others = {})
{
    // Hold, wait 100 ms, speak 1.2 s, release. It succeeds once the focused field has grown past
    // its prefilled greeting, meaning the dictated text was inserted.
    hub.dictationKey(true, others);
    hub.advance(Duration(100));
    if (!hub.talk(1.2))
        return false;
    hub.dictationKey(false);
    return hub.settle([&] { return hub.field().value.size() > QStringLiteral("Dear Anna, ").size(); });
}

// The value of a form part of a Groq transcription request.
QByteArray part(const PeerRequest& request, const QByteArray& name)
{
    // Returns the content of the first multipart part with that name, or an empty array when the
    // request has no such part.
    for (const PeerPart& p : request.parts) {
        if (p.name == name)
            return p.content;
    }
    return {};
}

}  // namespace

// Each setting written in the settings window is what its owner reads when it next acts: the dictation's
// clean-up, the microphone a take records from, the pill, spoken translation, the cues and the
// transcriber's vocabulary.
class SettingsOwnersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theVoiceModeShapesTheNextCleanUp();
    void theChosenMicrophoneRecordsTheNextTake();
    void thePillMovesToTheChosenPosition();
    void theSecondLanguageIsWhatSpokenTranslationUses();
    void muteSilencesTheNextCue();
    void dictionaryWordsAreSentAsVocabulary();
};

void SettingsOwnersTest::theVoiceModeShapesTheNextCleanUp()
{
    HubFixture hub;
    hub.groq.hears(heard, cleaned);
    SettingsViewModel model;
    VoiceSettingsView page(model);
    // The custom prompt mixes curly quotes, a dash and an emoji, so the check shows it reaches the
    // request body intact.
    const QString pirate = QStringLiteral("Write it the way a pirate would, arr — with “quotes” and ☠️.");
    page.saveNewMode({QStringLiteral("PIRATE-1"), QStringLiteral("Pirate"), QStringLiteral("sparkles"), QStringLiteral("Arr"),
                      pirate, false});
    page.selectMode(QStringLiteral("PIRATE-1"));

    QVERIFY(dictate(hub));
    // Exactly one clean-up call per dictation. Its body must carry the selected custom prompt and
    // not the first built-in mode's prompt.
    QCOMPARE(hub.groq.completionRequests().size(), 1);
    QVERIFY(QString::fromUtf8(hub.groq.completionRequests().first().body).contains(pirate));
    QVERIFY(!QString::fromUtf8(hub.groq.completionRequests().first().body)
                 .contains(VoiceModeManager::builtInModes().first().prompt));
}

void SettingsOwnersTest::theChosenMicrophoneRecordsTheNextTake()
{
    HubFixture hub;
    FakeAudioDevices& devices = *hub.env.platform().audioDevices;
    devices.addSource(QStringLiteral("usb"), QStringLiteral("Røde NT-USB"), {48000, 1}, AudioTransport::Usb);
    MicrophoneSelectorView card;
    card.refreshDevices();
    card.selectDevice(QStringLiteral("usb"));
    // Advances the virtual clock past the engine's debounce before the dictation key is pressed.
    hub.advance(Duration(400));  // the engine moves to the pinned device after its short debounce

    hub.dictationKey(true);
    hub.advance(Duration(100));
    QVERIFY(hub.settle([&] { return devices.isRecording(QStringLiteral("usb")); }));
    // The fixture's default microphone must stay closed while the pinned one records.
    QVERIFY(!devices.isRecording(HubFixture::microphone));
    hub.dictationKey(false);
    // Lets the released take finish on the virtual clock before the fixture is destroyed.
    hub.advance(Duration(500));
}

void SettingsOwnersTest::thePillMovesToTheChosenPosition()
{
    HubFixture hub;
    const QRectF before = hub.pill().frame();
    PillPositionSelectorView card;
    card.select(1);
    const QRectF after = hub.pill().frame();
    QCOMPARE(after.size(), before.size());
    QVERIFY2(after.y() < before.y(), "the idle pill sits at the bottom now (y grows upwards)");
    card.select(0);
    QCOMPARE(hub.pill().frame(), before);
}

void SettingsOwnersTest::theSecondLanguageIsWhatSpokenTranslationUses()
{
    HubFixture hub;
    hub.groq.hears(heard, cleaned);
    // Replaces the completions route: a body asking for translation gets the French answer, and
    // any other body gets the plain clean-up.
    hub.groq.peer().route("POST", FakeGroq::completionsPath, [](const PeerRequest& request) {
        if (!request.body.contains("Translate this text to"))
            return PeerReply::json(wholeAnswer(cleaned));
        return PeerReply::json(wholeAnswer(QStringLiteral("Merci pour le rapport, à demain.")));
    });
    SettingsViewModel model;
    VoiceSettingsView page(model);
    page.selectTranslationLanguage(QStringLiteral("fr"));
    // Shift held with the dictation key is the spoken-translation gesture.
    QVERIFY(dictate(hub, ModifierFlag::shift));
    QVERIFY(hub.settle([&] { return hub.field().value.endsWith(QStringLiteral("Merci pour le rapport, à demain.")); }));
    QVERIFY(hub.groq.completionRequests().last().body.contains("Translate this text to French"));

    // None: the gesture only shows its hint.
    page.selectTranslationLanguage(QString());
    hub.advance(Duration(3000));
    hub.dictationKey(true, ModifierFlag::shift);
    // Only the clock moves here, with no settling, so the hint is read right after the press.
    hub.env.clock().advance(Duration(50));
    QCOMPARE(hub.pill().errorText(), AppDelegate::secondLanguageHint);
    hub.dictationKey(false);
}

void SettingsOwnersTest::muteSilencesTheNextCue()
{
    HubFixture hub;
    FakeSoundEngine& sounds = *hub.env.platform().soundEngine;
    SettingsViewModel model;
    VoiceSettingsView page(model);
    page.setSoundMuted(true);
    // Counts plays from here on, so cues from the fixture's own setup are not counted.
    const qsizetype atStart = sounds.plays.size();
    hub.dictationKey(true);
    hub.advance(Duration(100));
    // The short talk returns before the take ends, so the recording is checked while the start cue
    // would have played.
    QVERIFY(hub.talk(0.3, false));
    QVERIFY(hub.engine().isRecording());
    QCOMPARE(sounds.plays.size(), atStart);
    hub.dictationKey(false);
    // Gives the muted take time to end before the cue is tested again unmuted.
    hub.advance(Duration(2000));

    page.setSoundMuted(false);
    const qsizetype before = sounds.plays.size();
    hub.dictationKey(true);
    hub.advance(Duration(100));
    QVERIFY(hub.talk(0.3, false));
    QVERIFY(sounds.plays.size() > before);  // the start cue sounds again
    hub.dictationKey(false);
    hub.advance(Duration(500));
}

// Runs without HubFixture: the fake Firestore and Groq endpoints are wired into the services
// directly, and the cached key lets OpenAIService call Groq without fetching one.
void SettingsOwnersTest::dictionaryWordsAreSentAsVocabulary()
{
    FakeEnvironment env;
    FirestorePeer firestore;
    FakeGroq groq;
    env.services().firestoreBaseURL = firestore.baseUrl();
    env.services().groqBaseURL = groq.baseUrl();
    OpenAIService::shared().cachedGroqKey = groq.apiKey();
    // The user document must exist before the dictionary manager starts listening to it.
    firestore.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(5)}});
    VoiceDictionaryManager::shared().startListening(QStringLiteral("u1"));

    DictionarySheet sheet;
    sheet.appear();
    sheet.setNewWord(QStringLiteral("  Kubernetes "));
    sheet.addWord();
    // Adding clears the entry field; the word is stored trimmed.
    QCOMPARE(sheet.newWord, QString());
    QVERIFY(settle(env, [&] { return firestore.count(QStringLiteral("commit")) == 1; }));
    // The word reaches the sheet only after the listener's next read, so the clock is moved by one
    // active poll interval.
    env.clock().advance(Firestore::activePollInterval);
    QVERIFY(settle(env, [&] { return sheet.words == QStringList{"Kubernetes"}; }));

    // A short recording to transcribe.
    const QString wav = env.root() + QStringLiteral("/take.wav");
    QFile file(wav);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A 44-byte WAV header with no samples, enough for the service to send a file.
    QByteArray header("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\x3e\x00\x00\x00\x7d\x00\x00\x02\x00\x10\x00data\x00\x00\x00\x00", 44);
    file.write(header);
    file.close();
    groq.replyToTranscriptions(PeerReply::json(R"({"text":" deploy to kubernetes","segments":[{"text":" deploy to kubernetes","no_speech_prob":0.01,"avg_logprob":-0.1}]})"));
    bool done = false;
    // Only completion matters; the result and error are ignored, because the test checks the
    // outgoing request instead.
    OpenAIService::shared().transcribeAudio(QUrl::fromLocalFile(wav), false,
                                            [&](const std::optional<QString>&, const std::optional<Error>&) { done = true; });
    QVERIFY(settle(env, [&] { return done; }));
    QCOMPARE(groq.transcriptionRequests().size(), 1);
    // The transcription request's prompt part is the dictionary word list, here one word.
    QCOMPARE(part(groq.transcriptionRequests().first(), "prompt"), QByteArray("Kubernetes"));
    // The dictionary manager is a shared singleton, so listening is stopped to keep it from
    // reaching into later tests.
    VoiceDictionaryManager::shared().stopListening();
}

TEVU_TEST(SettingsOwnersTest)
#include "SettingsOwnersTest.moc"
