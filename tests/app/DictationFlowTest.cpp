#include "HubFixture.h"

#include "selection/AssistantViewModel.h"
#include "selection/AssistantWindow.h"
#include "web/MathWebView.h"
#include "web/SpareAnswerView.h"
#include "app/StatusMenu.h"
#include "cloud/FirebaseAuth.h"
#include "platform/Pasteboard.h"
#include "services/AuthService.h"
#include "services/OpenAIError.h"
#include "support/ChatStream.h"
#include "support/CloudTestSupport.h"
#include "support/TestRegistry.h"
#include "voice/VoiceAnalyticsService.h"

#include <QFile>
#include <QTest>

#include <atomic>

using namespace tevu;
using namespace tevu::test;

namespace {
const QString heard = QStringLiteral(" thanks for the report see you tomorrow");
const QString cleaned = QStringLiteral("Thanks for the report, see you tomorrow.");

// Whisper's answer for a take that said `text`.
PeerReply whisperSaying(const QString& text)
{
    return PeerReply::json(QStringLiteral(R"({"text":"%1","segments":[{"text":"%1","no_speech_prob":0.01,
        "avg_logprob":-0.2}]})").arg(text).toUtf8());
}

constexpr qint64 notesPid = 52;

}  // namespace

// Dictation through the hub on the fake platform: the dictation key, the capture engine on its thread, the
// transcription and clean-up on a fake Groq, and the text at the cursor of the application in front.
class DictationFlowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { SpareAnswerView::discard(); }
    void aHeldKeyPutsTheCleanedTextAtTheCursor();
    void aTapRecordsHandsFreeUntilTheNextPress();
    void handsFreeEndsAfterThirtySecondsWithoutVoice_data();
    void handsFreeEndsAfterThirtySecondsWithoutVoice();
    void spokenTranslation_data();
    void spokenTranslation();
    void aSpokenQuestionGoesToTheAnswerPanelAsSpoken();
    void aSpokenRequestHeldTooBrieflyShowsTheHoldHint_data();
    void aSpokenRequestHeldTooBrieflyShowsTheHoldHint();
    void askOnASelectionTakesTheNextTakeAsItsInstruction();
    void refusalsReachThePill_data();
    void refusalsReachThePill();
    void aSlowTranscriptionNeverCostsTheNextTake();
    void aTranscriptionThatNeverAnswersIsNeverTypedElsewhere_data();
    void aTranscriptionThatNeverAnswersIsNeverTypedElsewhere();
    void anAccountOutOfReachDoesNotRefuseTheTake();
};

void DictationFlowTest::aHeldKeyPutsTheCleanedTextAtTheCursor()
{
    HubFixture hub;
    hub.groq.hears(heard, cleaned);
    const qint64 wordsBefore = hub.env.preferences().intValue(VoiceAnalyticsService::shared().totalWordsKey);

    hub.dictationKey(true);
    hub.advance(Duration(100));  // the start waits out the debounce
    QVERIFY(hub.engine().isRecording());
    QVERIFY(hub.talk(1.2));
    hub.dictationKey(false);

    QVERIFY(hub.settle([&] { return hub.field().value == QStringLiteral("Dear Anna, ") + cleaned; }));
    QCOMPARE(hub.groq.transcriptionRequests().size(), 1);
    QCOMPARE(hub.groq.completionRequests().size(), 1);  // the clean-up
    // The user's clipboard is theirs again once the paste is over, and the session counted.
    QVERIFY(hub.settle([&] { return hub.clipboard() == QString::fromUtf8(HubFixture::usersClipboard); }));
    QCOMPARE(hub.env.preferences().intValue(VoiceAnalyticsService::shared().totalWordsKey), wordsBefore + 7);
    QVERIFY(!hub.engine().isRecording());
}

void DictationFlowTest::aTapRecordsHandsFreeUntilTheNextPress()
{
    HubFixture hub;
    hub.groq.hears(heard, cleaned);

    hub.dictationKey(true);
    hub.env.clock().advance(Duration(50));  // a tap, on the virtual clock alone
    hub.dictationKey(false);  // a tap
    QVERIFY(hub.settle([&] { return hub.delegate->isContinuousRecording && hub.engine().isRecording(); }));
    QVERIFY(hub.talk(2.0));
    QVERIFY(hub.engine().isRecording());  // letting go did not end it

    hub.dictationKey(true);  // the next press ends it and transcribes
    QVERIFY(hub.settle([&] { return hub.field().value.endsWith(cleaned); }));
    hub.dictationKey(false);
    hub.advance(Duration(500));
    QVERIFY(!hub.engine().isRecording());
    QVERIFY(!hub.delegate->isContinuousRecording);
    QCOMPARE(hub.groq.transcriptionRequests().size(), 1);
}

void DictationFlowTest::handsFreeEndsAfterThirtySecondsWithoutVoice_data()
{
    QTest::addColumn<bool>("spokeFirst");
    QTest::newRow("after a sentence: what was said is transcribed") << true;
    QTest::newRow("nothing said at all: the take is dropped, nothing sent") << false;
}

void DictationFlowTest::handsFreeEndsAfterThirtySecondsWithoutVoice()
{
    QFETCH(bool, spokeFirst);
    HubFixture hub;
    hub.groq.hears(heard, cleaned);

    hub.dictationKey(true);
    hub.env.clock().advance(Duration(50));  // a tap, on the virtual clock alone
    hub.dictationKey(false);
    QVERIFY(hub.settle([&] { return hub.engine().isRecording(); }));
    if (spokeFirst)
        QVERIFY(hub.talk(1.0));
    QVERIFY(hub.talk(28.0, false));
    QVERIFY(hub.engine().isRecording());  // 28 s of quiet are not enough
    QVERIFY(hub.talk(4.0, false));
    QVERIFY(hub.settle([&] { return !hub.engine().isRecording(); }));
    QVERIFY(!hub.delegate->isContinuousRecording);

    if (spokeFirst) {
        QVERIFY(hub.settle([&] { return hub.field().value.endsWith(cleaned); }));
    } else {
        hub.advance(Duration(2000));
        QCOMPARE(hub.groq.transcriptionRequests().size(), 0);
        QCOMPARE(hub.field().value, QStringLiteral("Dear Anna, "));
    }
}

void DictationFlowTest::spokenTranslation_data()
{
    QTest::addColumn<QString>("secondLanguage");
    QTest::addColumn<bool>("translatorAnswers");
    QTest::addColumn<QString>("pasted");
    const QString german = QStringLiteral("Danke für den Bericht, bis morgen.");
    QTest::newRow("second language set: the translation is pasted") << "de" << true << german;
    QTest::newRow("the translation fails: the English is pasted") << "de" << false << cleaned;
    QTest::newRow("no second language: the hint, nothing recorded or pasted") << "" << true << QString();
}

void DictationFlowTest::spokenTranslation()
{
    QFETCH(QString, secondLanguage);
    QFETCH(bool, translatorAnswers);
    QFETCH(QString, pasted);
    HubFixture hub;
    if (!secondLanguage.isEmpty())
        hub.env.preferences().setString(AppDelegate::secondLanguageKey, secondLanguage);
    hub.groq.hears(heard, cleaned);
    // The clean-up and the translation both ask Groq's chat completions; the translation names its language.
    hub.groq.peer().route("POST", FakeGroq::completionsPath, [translatorAnswers](const PeerRequest& request) {
        if (!request.body.contains("Translate this text to"))
            return PeerReply::json(wholeAnswer(cleaned));
        return translatorAnswers ? PeerReply::json(wholeAnswer(QStringLiteral("Danke für den Bericht, bis morgen.")))
                                 : PeerReply::error(500);
    });

    hub.dictationKey(true, ModifierFlag::shift);
    hub.env.clock().advance(Duration(50));
    if (secondLanguage.isEmpty()) {
        QCOMPARE(hub.pill().errorText(), AppDelegate::secondLanguageHint);
        hub.dictationKey(false);
        hub.advance(Duration(500));
        QVERIFY(!hub.engine().isRecording());
        QCOMPARE(hub.groq.transcriptionRequests().size(), 0);
        QCOMPARE(hub.field().value, QStringLiteral("Dear Anna, "));
        return;
    }
    QVERIFY(hub.talk(1.2));
    hub.dictationKey(false);
    QVERIFY(hub.settle([&] { return hub.field().value == QStringLiteral("Dear Anna, ") + pasted; }));
    const QList<PeerRequest> completions = hub.groq.completionRequests();
    QCOMPARE(completions.size(), 2);  // the clean-up, then the translation of its text
    QVERIFY(completions.last().body.contains(cleaned.toUtf8()));
}

void DictationFlowTest::aSpokenQuestionGoesToTheAnswerPanelAsSpoken()
{
    HubFixture hub;
    hub.groq.hears(heard, cleaned);
    hub.dictationKey(true, ModifierFlag::control);  // Super + the dictation key
    QVERIFY(!SpareAnswerView::spare());
    QVERIFY(hub.talk(1.2));
    QVERIFY(hub.delegate->isAssistantMode);
    // The answer view got ready while the question was spoken, and the panel takes it.
    const QPointer<MathWebView> ready = SpareAnswerView::spare();
    QVERIFY(ready);
    hub.dictationKey(false);
    QVERIFY(hub.settle([&] { return bool(hub.delegate->assistantWindow); }));
    QCOMPARE(hub.delegate->assistantWindow->mathWebView(), ready.data());
    QVERIFY(hub.logs.contains(QStringLiteral("Assistant transcription:") + heard));
    QCOMPARE(hub.delegate->assistantWindow->viewModel().question(), heard.trimmed());
    QCOMPARE(hub.delegate->assistantWindow->viewModel().actionName(), QString());
    QCOMPARE(hub.groq.completionRequests().size(), 0);  // no clean-up: the question is used as spoken
    QCOMPARE(hub.field().value, QStringLiteral("Dear Anna, "));
}

void DictationFlowTest::aSpokenRequestHeldTooBrieflyShowsTheHoldHint_data()
{
    QTest::addColumn<ModifierFlags>("modifier");
    QTest::newRow("translation (Shift)") << ModifierFlags(ModifierFlag::shift);
    QTest::newRow("question (Super)") << ModifierFlags(ModifierFlag::control);
}

void DictationFlowTest::aSpokenRequestHeldTooBrieflyShowsTheHoldHint()
{
    QFETCH(ModifierFlags, modifier);
    HubFixture hub;
    hub.env.preferences().setString(AppDelegate::secondLanguageKey, QStringLiteral("de"));
    hub.groq.hears(heard, cleaned);
    hub.dictationKey(true, modifier);
    QVERIFY(hub.engine().isRecording());
    hub.env.clock().advance(Duration(200));  // exactly: the limit is 0.25 s
    hub.dictationKey(false);
    hub.advance(Duration(300));
    QVERIFY(!hub.engine().isRecording());
    QCOMPARE(hub.pill().errorText(), AppDelegate::holdHint());
    QCOMPARE(hub.groq.transcriptionRequests().size(), 0);
    QVERIFY(!hub.delegate->assistantWindow);
    QVERIFY(!SpareAnswerView::spare());  // nothing readied for a take too short to send
}

void DictationFlowTest::askOnASelectionTakesTheNextTakeAsItsInstruction()
{
    HubFixture hub;
    hub.groq.hears(heard, cleaned);
    AppDelegate::bubbleActionChosen(hub.delegate.get(), AppDelegate::BubbleAction::ask, QStringLiteral("Q3 revenue"));
    QVERIFY(hub.talk(1.2));  // the bubble started the take
    QVERIFY(hub.delegate->voiceMode);
    hub.dictationKey(true);  // the key held through the instruction ends it like a dictation
    hub.advance(Duration(400));
    hub.dictationKey(false);
    QVERIFY(hub.settle([&] { return !hub.delegate->voiceMode; }));
    QVERIFY(hub.delegate->assistantWindow);
    QCOMPARE(hub.delegate->assistantWindow->viewModel().actionName(), QStringLiteral("Ask"));
    QCOMPARE(hub.delegate->assistantWindow->viewModel().question(), heard.trimmed());
    QCOMPARE(hub.groq.completionRequests().size(), 0);  // the instruction is used as spoken
    QCOMPARE(hub.field().value, QStringLiteral("Dear Anna, "));  // and never pasted

    // The panel grew out of the pill, which comes back when the panel closes.
    QVERIFY(!hub.pill().panel()->isVisible());
    hub.delegate->assistantWindow->closePanel();
    QVERIFY(!hub.delegate->assistantWindow);
    QVERIFY(hub.pill().panel()->isVisible());
}

void DictationFlowTest::refusalsReachThePill_data()
{
    QTest::addColumn<QString>("account");  // "signed in", "nobody", or "ended" (the service refused the session)
    QTest::addColumn<double>("credits");
    QTest::addColumn<bool>("voice");
    QTest::addColumn<QString>("pillText");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("too little credit") << "signed in" << 0.04 << true << AppDelegate::notEnoughVoiceCredits
                                       << QString();
    QTest::newRow("signed out") << "nobody" << 5.0 << true << OpenAIError::notAuthenticated().description()
                                << QString();
    QTest::newRow("a session the service ended") << "ended" << 5.0 << true << AuthError::sessionEndedText
                                                 << QString();
    QTest::newRow("no speech heard") << "signed in" << 5.0 << false << QString()
                                     << QStringLiteral("⚠️ No speech detected - skipping transcription");
}

void DictationFlowTest::refusalsReachThePill()
{
    QFETCH(QString, account);
    QFETCH(double, credits);
    QFETCH(bool, voice);
    QFETCH(QString, pillText);
    QFETCH(QString, logLine);
    HubFixture hub(account != QLatin1String("nobody"), credits);
    if (account == QLatin1String("ended")) {
        Q_EMIT FirebaseAuth::shared().sessionEnded();
        hub.advance(Duration(200));  // the way to the sign-in window
    }
    hub.groq.hears(heard, cleaned);

    hub.dictationKey(true);
    hub.advance(Duration(100));
    QVERIFY(hub.talk(1.0, voice));
    hub.dictationKey(false);
    QVERIFY(hub.settle([&] { return !hub.engine().isRecording(); }));
    hub.advance(Duration(300));

    if (!pillText.isEmpty())
        QCOMPARE(hub.pill().errorText(), pillText);
    if (!logLine.isEmpty())
        QVERIFY(hub.logs.contains(logLine));
    // Nothing was sent, nothing pasted.
    QCOMPARE(hub.groq.transcriptionRequests().size(), 0);
    QCOMPARE(hub.field().value, QStringLiteral("Dear Anna, "));
}

void DictationFlowTest::aSlowTranscriptionNeverCostsTheNextTake()
{
    HubFixture hub;
    // Whisper keeps the first take's answer back until the test lets it go (15 s on); it answers the
    // second at once. The clean-up fails, so that each text is its transcript.
    std::atomic<int> asked{0};
    hub.groq.peer().route("POST", FakeGroq::transcriptionsPath, [&asked](const PeerRequest&) {
        PeerReply reply = whisperSaying(asked++ == 0 ? QStringLiteral("first take") : QStringLiteral("second take"));
        reply.stall = asked == 1;
        return reply;
    });
    hub.groq.replyToCompletions(PeerReply::error(500));

    QVERIFY(hub.dictate());
    QVERIFY(hub.settle([&] { return hub.groq.peer().stalledCount() == 1; }));
    QCOMPARE(hub.delegate->pendingTakes().size(), size_t(1));
    const QString firstRecording = hub.delegate->pendingTakes().front().recording.toLocalFile();
    hub.env.clock().advance(Duration(11000));
    QCOMPARE(hub.pill().errorText(), VoiceInputWindow::slowTranscriptionText);  // not a silent return to rest

    // Meanwhile the user dictates again, in another application.
    FakeAccessibility::Element& notes = hub.switchTo(notesPid, QStringLiteral("Notes"), QStringLiteral("To do: "));
    QVERIFY(hub.dictate());
    QVERIFY(hub.settle([&] {
        return hub.delegate->pendingTakes().size() == 2 && hub.delegate->pendingTakes().back().deliver;
    }));
    // The second text waits for the first; each take still has its own recording.
    QCOMPARE(notes.value, QStringLiteral("To do: "));
    QVERIFY(QFile::exists(firstRecording));
    const QString secondRecording = hub.delegate->pendingTakes().back().recording.toLocalFile();
    QVERIFY(secondRecording != firstRecording && QFile::exists(secondRecording));

    hub.env.clock().advance(Duration(4000));  // 15 s after the first take
    hub.groq.peer().releaseStalled();
    QVERIFY(hub.settle([&] { return notes.value == QStringLiteral("To do: second take"); }));
    // Both texts, in the order they were dictated, each in the field it was dictated into.
    QCOMPARE(hub.field().value, QStringLiteral("Dear Anna, first take"));
    const QStringList& asks = hub.env.platform().accessibility->requests;
    QVERIFY(asks.lastIndexOf(QStringLiteral("setSelectedText 51")) < asks.lastIndexOf(QStringLiteral("setSelectedText 52")));
    QVERIFY(hub.delegate->pendingTakes().empty());
    // No recording is left behind, and the user's clipboard is theirs.
    hub.env.clock().advance(Duration(1500));
    QCOMPARE(hub.recordingsLeft(), QStringList{});
    QVERIFY(hub.settle([&] { return hub.clipboard() == QString::fromUtf8(HubFixture::usersClipboard); }));
}

void DictationFlowTest::aTranscriptionThatNeverAnswersIsNeverTypedElsewhere_data()
{
    QTest::addColumn<bool>("fieldReachable");
    QTest::newRow("the field it was dictated into can be reached: the text goes there") << true;
    QTest::newRow("it cannot be reached: the text waits on the clipboard, and the pill says so") << false;
}

void DictationFlowTest::aTranscriptionThatNeverAnswersIsNeverTypedElsewhere()
{
    QFETCH(bool, fieldReachable);
    HubFixture hub;
    hub.groq.peer().route("POST", FakeGroq::transcriptionsPath, [](const PeerRequest&) {
        PeerReply reply = whisperSaying(QStringLiteral("never sent"));
        reply.stall = true;
        return reply;
    });
    hub.groq.replyToCompletions(PeerReply::error(500));
    if (!fieldReachable)
        hub.env.platform().accessibility->elements.erase(HubFixture::editorPid);  // a program without AT-SPI

    QVERIFY(hub.dictate());
    QVERIFY(hub.settle([&] { return hub.groq.peer().stalledCount() == 1; }));
    hub.env.clock().advance(Duration(10000));
    QCOMPARE(hub.pill().errorText(), VoiceInputWindow::slowTranscriptionText);

    // The user has moved on; a minute later the request gives up and the machine's recogniser has a go.
    FakeAccessibility::Element& notes = hub.switchTo(notesPid, QStringLiteral("Notes"), QStringLiteral("To do: "));
    FakeSpeechRecognizer& recognizer = *hub.env.platform().speechRecognizer;
    hub.env.clock().advance(Duration(51000));
    QVERIFY(hub.settle([&] { return !recognizer.lastFilePath().isEmpty(); }));
    recognizer.sendResult(QStringLiteral("meet me at noon"), true);

    if (fieldReachable) {
        QVERIFY(hub.settle([&] { return hub.field().value == QStringLiteral("Dear Anna, meet me at noon"); }));
    } else {
        QVERIFY(hub.settle([&] { return hub.clipboard() == QStringLiteral("meet me at noon"); }));
        QCOMPARE(hub.pill().errorText(), AppDelegate::textOnClipboardNotice);
    }
    // Nothing was typed into the application in front now.
    hub.advance(Duration(1500));
    QCOMPARE(notes.value, QStringLiteral("To do: "));
    QCOMPARE(hub.env.platform().keySynth->posted, QList<KeyChord>{});
    hub.groq.peer().releaseStalled();
}

void DictationFlowTest::anAccountOutOfReachDoesNotRefuseTheTake()
{
    // The database does not answer when tevu starts: neither the look at the user's document nor the
    // balance's first round.
    FirestorePeer firestore;
    firestore.putDocument(QStringLiteral("users/uid-1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(50)}});
    firestore.failNext(QStringLiteral("batchGet"), PeerReply::text("unavailable", 503), 2);
    HubFixture hub(true, std::nullopt, [&](HubFixture& h) { h.env.services().firestoreBaseURL = firestore.baseUrl(); });
    hub.groq.hears(heard, cleaned);
    CreditsService& ledger = CreditsService::shared();
    ledger.ensureUserDocument(QStringLiteral("uid-1"), QStringLiteral("ada@example.com"));  // as the start does
    QVERIFY(hub.settle([&] { return ledger.isAccountUnreachable(); }));
    QAction& creditLine = *hub.delegate->statusMenu->requestCountMenuItem;
    QCOMPARE(creditLine.text(), StatusMenu::unreachableCreditsTitle);

    // A take is transcribed and pasted: the unknown balance is no reason to refuse it.
    QVERIFY(hub.dictate());
    QVERIFY(hub.settle([&] { return hub.field().value == QStringLiteral("Dear Anna, ") + cleaned; }));
    QVERIFY(hub.pill().errorText() != AppDelegate::notEnoughVoiceCredits);

    // Once the database answers, the balance shows.
    hub.env.clock().advance(Duration(60000));
    QVERIFY(hub.settle([&] { return creditLine.text() == QStringLiteral("    Remaining: 50"); }));
    QVERIFY(!ledger.isAccountUnreachable());
}

TEVU_TEST(DictationFlowTest)
#include "DictationFlowTest.moc"
