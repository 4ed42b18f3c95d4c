#include "HubFixture.h"

#include "selection/AssistantViewModel.h"
#include "selection/AssistantWindow.h"
#include "services/OpenAIError.h"
#include "support/ChatStream.h"
#include "support/TestRegistry.h"
#include "voice/VoiceAnalyticsService.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
const QString& heard = HubFixture::heardSentence;
const QString& cleaned = HubFixture::cleanedSentence;
}  // namespace

// Dictation through the hub on the fake platform: the dictation key, the capture engine on its thread, the
// transcription and clean-up on a fake Groq, and the text at the cursor of the application in front.
class DictationFlowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
};

void DictationFlowTest::aHeldKeyPutsTheCleanedTextAtTheCursor()
{
    HubFixture hub;
    hub.groqHearsTheSentence();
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
    hub.groqHearsTheSentence();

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
    hub.groqHearsTheSentence();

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
    hub.groqHearsTheSentence();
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
    hub.groqHearsTheSentence();
    hub.dictationKey(true, ModifierFlag::control);  // Super + the dictation key
    QVERIFY(hub.talk(1.2));
    QVERIFY(hub.delegate->isAssistantMode);
    hub.dictationKey(false);
    QVERIFY(hub.settle([&] { return bool(hub.delegate->assistantWindow); }));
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
    hub.groqHearsTheSentence();
    hub.dictationKey(true, modifier);
    QVERIFY(hub.engine().isRecording());
    hub.env.clock().advance(Duration(200));  // exactly: the limit is 0.25 s
    hub.dictationKey(false);
    hub.advance(Duration(300));
    QVERIFY(!hub.engine().isRecording());
    QCOMPARE(hub.pill().errorText(), AppDelegate::holdHint);
    QCOMPARE(hub.groq.transcriptionRequests().size(), 0);
    QVERIFY(!hub.delegate->assistantWindow);
}

void DictationFlowTest::askOnASelectionTakesTheNextTakeAsItsInstruction()
{
    HubFixture hub;
    hub.groqHearsTheSentence();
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
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<double>("credits");
    QTest::addColumn<bool>("voice");
    QTest::addColumn<QString>("pillText");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("too little credit") << true << 0.04 << true << AppDelegate::notEnoughVoiceCredits << QString();
    QTest::newRow("signed out") << false << 5.0 << true << OpenAIError::notAuthenticated().description()
                                << QString();
    QTest::newRow("no speech heard") << true << 5.0 << false << QString()
                                     << QStringLiteral("⚠️ No speech detected - skipping transcription");
}

void DictationFlowTest::refusalsReachThePill()
{
    QFETCH(bool, signedIn);
    QFETCH(double, credits);
    QFETCH(bool, voice);
    QFETCH(QString, pillText);
    QFETCH(QString, logLine);
    HubFixture hub(signedIn, credits);
    hub.groqHearsTheSentence();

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

TEVU_TEST(DictationFlowTest)
#include "DictationFlowTest.moc"
