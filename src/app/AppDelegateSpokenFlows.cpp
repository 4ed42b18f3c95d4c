// Three voice gestures that reuse dictation's capture and transcription but do something else with the
// words: a spoken sentence translated into the second language and pasted, a spoken question answered in
// the answer panel, and a spoken instruction about the selected text (the bubble's Ask and Rewrite).
#include "AppDelegate.h"

#include "app/Appearance.h"
#include "app/NotificationService.h"
#include "app/QmlViews.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/OpenAIService.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/VoiceInputService.h"
#include "voice_ui/NotchManager.h"
#include "voice_ui/VoiceInputWindow.h"
#include "web/SpareAnswerView.h"

namespace tevu {


// --- spoken translation ---

void AppDelegate::startTranslationRecording(const QString& languageCode)
{
    recordUsageAfterStart();
    // The language is stored rather than passed along, because beginTranslationRecording only logs
    // it and stopTranslationRecording reads it later to choose the target language.
    translationLanguageCode = languageCode;
    const QPointer<AppDelegate> weak(this);
    // The first callback starts the recording and the second only clears isTranslationMode. Both
    // check the weak pointer because the answer may come after the delegate is gone.
    authorizeSpeech(
        [weak] {
            if (weak)
                weak->beginTranslationRecording();
        },
        [weak] {
            if (weak)
                weak->isTranslationMode = false;
        });
}

void AppDelegate::beginTranslationRecording()
{
    VoiceInputService& engine = VoiceInputService::shared();
    // A start during a running capture is dropped and leaves isTranslationMode as it was.
    if (engine.isRecording()) {
        log(QStringLiteral("Already recording, ignoring translation start"));
        return;
    }
    // The start time is stored before capture starts; stopTranslationRecording measures the take's
    // length from it.
    translationRecordingStartTime = env().scheduler->now();
    noteFrontmostApplication();
    if (const std::optional<CaptureFailure> failure = engine.startRecording()) {
        log(QStringLiteral("Failed to start translation recording: ") + failure->description);
        // A failed start is reported through failTake and clears translation mode.
        failTake(failure->description);
        isTranslationMode = false;
        return;
    }
    log(QStringLiteral("Translation recording started for language: ") + translationLanguageCode);
    if (voiceInputWindow)
        voiceInputWindow->showTranslationMode();
    NotchManager::shared().showTranslateIcon();
    noteTargetElement();
}

void AppDelegate::stopTranslationRecording()
{
    VoiceInputService& engine = VoiceInputService::shared();
    // A stop with no capture running does nothing, so a second stop after the first is harmless.
    if (!engine.isRecording()) {
        log(QStringLiteral("Not recording, ignoring translation stop"));
        return;
    }
    log(QStringLiteral("Stopping translation recording..."));
    // The length is taken before stopRecording, and the stored start is cleared.
    const double seconds = secondsSince(translationRecordingStartTime);
    translationRecordingStartTime.reset();
    engine.stopRecording();

    // A nullopt means the take was already refused and reported inside spokenRequestWorthSending;
    // nothing more is done here.
    const std::optional<QUrl> recording =
        spokenRequestWorthSending(seconds, QStringLiteral("Translation"),
                                  QStringLiteral("No speech detected in translation mode"), dictationCredits,
                                  notEnoughVoiceCredits);
    if (!recording)
        return;
    // The length is passed in milliseconds: a 2.35 s take gives Duration(2350).
    transcribeForTranslation(queueTake(*recording), *recording, translationLanguageCode,
                             Duration(qint64(seconds * 1000)));
}

std::optional<QUrl> AppDelegate::spokenRequestWorthSending(double seconds, const QString& kind,
                                                           const QString& noSpeechLine, double creditsNeeded,
                                                           const QString& tooLittleCredit)
{
    VoiceInputService& engine = VoiceInputService::shared();
    // The checks run in order: length, then speech, then credits and sign-in. With a
    // shortestSpokenRequest of 500 ms, a 0.3 s take fails here, and its file is removed and the
    // engine reset before the hold hint shows.
    if (seconds < double(shortestSpokenRequest.count()) / 1000.0) {
        log(kind + QStringLiteral(" recording too short (") + QString::number(seconds, 'f', 2) + QStringLiteral("s)"));
        engine.cleanupRecordingFile();
        engine.resetState();
        if (voiceInputWindow)
            voiceInputWindow->showErrorOnActiveScreen(holdHint());
        return std::nullopt;
    }
    // The pill turns to transcribing before the no-speech check, so takeWorthSending starts from
    // that look.
    if (voiceInputWindow)
        voiceInputWindow->showTranscribing();
    const std::optional<QUrl> recording = takeWorthSending(noSpeechLine);
    if (!recording)
        return std::nullopt;
    // A balance that could not be read is not refused here; a charged request says so itself.
    const bool enoughCredits = !CreditsService::shared().isKnownBelow(creditsNeeded);
    // When credits are known to be short, tooLittleCredit is shown even if nobody is signed in.
    // The sign-in message appears only when credits pass and there is no current user.
    if (!enoughCredits || !AuthService::shared().currentUser) {
        refuseTake(enoughCredits ? AuthService::shared().signInNeeded().description() : tooLittleCredit);
        return std::nullopt;
    }
    return recording;
}

void AppDelegate::endSpokenTakeWithoutText(quint64 take, const QUrl& recording, const std::optional<Error>& error)
{
    VoiceInputService& engine = VoiceInputService::shared();
    // The pill goes dormant only for the take that owns it, but this take's recording file is
    // always removed.
    const bool mine = ownsPill(take);
    if (mine && voiceInputWindow)
        voiceInputWindow->showDormant();
    engine.cleanupRecordingFile(recording);
    // No error, or a no-speech failure, ends the take quietly.
    if (!error || isNoSpeechFailure(*error))
        return;
    // A failure of an older take, one that no longer owns the pill, is only logged. It neither
    // resets the engine nor shows an error over a newer take.
    if (!mine) {
        log(earlierTakeFailedLine + excerpt(error->description()));
        return;
    }
    engine.resetState();
    engine.cleanupRecordingFile();
    if (voiceInputWindow)
        voiceInputWindow->showError(error->description());
}

void AppDelegate::transcribeForTranslation(quint64 take, const QUrl& recordingURL, const QString& languageCode,
                                           Duration duration)
{
    log(attemptingTranscription);
    const QPointer<AppDelegate> weak(this);
    // The transcript is cleaned up before it is translated.
    OpenAIService::shared().transcribeAudio(recordingURL, true,
                                            [weak, take, languageCode, duration](const auto& text, const auto& error) {
                                                if (weak)
                                                    weak->handleTranslationTranscription(take, text, error,
                                                                                         languageCode, duration);
                                            });
}

// Empty text takes the same path as an error but arrives with no error, so
// endSpokenTakeWithoutText hides the pill, removes the file and shows nothing.
void AppDelegate::handleTranslationTranscription(quint64 take, const std::optional<QString>& text,
                                                 const std::optional<Error>& error, const QString& languageCode,
                                                 Duration duration)
{
    const QPointer<AppDelegate> weak(this);
    if (error || !text || text->isEmpty()) {
        settleTake(take, [weak, error](const PendingTake& settled) {
            if (weak)
                weak->endSpokenTakeWithoutText(settled.id, settled.recording, error);
        });
        return;
    }
    log(QStringLiteral("Translation mode transcription: ") + excerpt(*text));
    // Milliseconds are turned into seconds for the analytics: Duration(2350) is recorded as 2.35.
    VoiceAnalyticsService::shared().recordSession(*text, double(duration.count()) / 1000.0);
    log(QStringLiteral("🌐 Translating '") + excerpt(*text) + QStringLiteral("' to ") + languageCode + QStringLiteral("..."));
    // The text is copied so the translate callback does not depend on the caller's optional, which
    // is a reference.
    const QString source = *text;
    // The pill keeps its transcribing look while the translation is on its way.
    OpenAIService::shared().translate(source, languageCode,
                                      [weak, take, source](const auto& translation, const auto& failure) {
                                          if (!weak)
                                              return;
                                          // The take settles only once the translation answers, so
                                          // pasteTranslation runs through settleTake with the
                                          // settled take's id and recording.
                                          weak->settleTake(take, [weak, source, translation,
                                                                  failure](const PendingTake& settled) {
                                              if (weak)
                                                  weak->pasteTranslation(settled, translation, failure, source);
                                          });
                                      });
}

void AppDelegate::pasteTranslation(const PendingTake& take, const std::optional<QString>& translation,
                                   const std::optional<Error>& error, const QString& sourceText)
{
    if (ownsPill(take.id) && voiceInputWindow)
        voiceInputWindow->showDormant();
    VoiceInputService::shared().cleanupRecordingFile(take.recording);
    QString text;
    // If the translation fails or returns nothing, the transcript itself is delivered, so the user
    // still gets words. Without an error, the logged excerpt is of an empty string.
    if (error || !translation) {
        log(QStringLiteral("⚠️ Translation failed: ") + excerpt(error ? error->description() : QString()));
        log(QStringLiteral("⚠️ Falling back to original English text"));
        text = sourceText;
    } else {
        log(QStringLiteral("✅ Translation successful: ") + excerpt(*translation));
        text = *translation;
    }
    deliverText(take, text, false);
}

// --- the assistant question ---

void AppDelegate::startAssistantRecording()
{
    recordUsageAfterStart();
    const QPointer<AppDelegate> weak(this);
    // As with translation, a refusal only clears the mode flag, here isAssistantMode.
    authorizeSpeech(
        [weak] {
            if (weak)
                weak->beginAssistantRecording();
        },
        [weak] {
            if (weak)
                weak->isAssistantMode = false;
        });
}

void AppDelegate::beginAssistantRecording()
{
    VoiceInputService& engine = VoiceInputService::shared();
    if (engine.isRecording()) {
        log(QStringLiteral("Already recording, ignoring assistant start"));
        return;
    }
    assistantRecordingStartTime = env().scheduler->now();
    noteFrontmostApplication();
    if (const std::optional<CaptureFailure> failure = engine.startRecording()) {
        log(QStringLiteral("Failed to start assistant recording: ") + failure->description);
        // A failed start is reported through failTake and clears assistant mode.
        failTake(failure->description);
        isAssistantMode = false;
        return;
    }
    log(QStringLiteral("Assistant recording started"));
    if (voiceInputWindow)
        voiceInputWindow->showAssistantMode();
    NotchManager::shared().showAssistantIcon();
    // This is called only after a successful start and after the pill and notch show assistant
    // mode.
    prepareAnswerView();
}

void AppDelegate::stopAssistantRecording()
{
    VoiceInputService& engine = VoiceInputService::shared();
    if (!engine.isRecording()) {
        log(QStringLiteral("Not recording, ignoring assistant stop"));
        return;
    }
    // As in translation, the length is measured before capture stops and the stored start is
    // cleared.
    const double seconds = secondsSince(assistantRecordingStartTime);
    assistantRecordingStartTime.reset();
    engine.stopRecording();

    const std::optional<QUrl> recording =
        spokenRequestWorthSending(seconds, QStringLiteral("Assistant"),
                                  QStringLiteral("No speech detected in assistant mode"), assistantCredits,
                                  notEnoughAssistantCredits);
    if (!recording)
        return;
    // No take is queued here. transcribeAssistantQuestion reads lastTakeId when it is called, and
    // that becomes the take whose pill ownership is checked later.
    transcribeAssistantQuestion(*recording, Duration(qint64(seconds * 1000)));
}

void AppDelegate::transcribeAssistantQuestion(const QUrl& recordingURL, Duration duration)
{
    log(attemptingTranscription);
    const QPointer<AppDelegate> weak(this);
    // The id is captured now, so a take started while transcription runs is not the one the
    // callback checks.
    const quint64 take = lastTakeId;
    // The question is used as spoken: no clean-up.
    OpenAIService::shared().transcribeAudio(recordingURL, false,
                                            [weak, take, recordingURL, duration](const auto& text, const auto& error) {
                                                if (weak)
                                                    weak->handleAssistantTranscription(take, recordingURL, text,
                                                                                       error, duration);
                                            });
}

void AppDelegate::handleAssistantTranscription(quint64 take, const QUrl& recordingURL,
                                               const std::optional<QString>& text, const std::optional<Error>& error,
                                               Duration duration)
{
    // Failures go straight to endSpokenTakeWithoutText without settleTake, unlike the translation
    // path.
    if (error || !text || text->isEmpty()) {
        endSpokenTakeWithoutText(take, recordingURL, error);
        return;
    }
    // On success the file is removed before the answer opens.
    VoiceInputService::shared().cleanupRecordingFile(recordingURL);
    log(QStringLiteral("Assistant transcription: ") + excerpt(*text));
    VoiceAnalyticsService::shared().recordSession(*text, double(duration.count()) / 1000.0);
    if (ownsPill(take) && voiceInputWindow)
        voiceInputWindow->showDormant();
    // The answer window opens even when this take no longer owns the pill.
    openAssistantWindow(*text);
}

// --- the spoken instruction about a selection ---

void AppDelegate::startVoiceActionRecording()
{
    recordUsageAfterStart();
    const QPointer<AppDelegate> weak(this);
    authorizeSpeech(
        [weak] {
            if (weak)
                weak->beginVoiceActionRecording();
        },
        [weak] {
            // A refusal clears voiceMode, so no mode is left set from a take that never started.
            if (weak)
                weak->voiceMode.reset();
        });
}

void AppDelegate::beginVoiceActionRecording()
{
    VoiceInputService& engine = VoiceInputService::shared();
    if (engine.isRecording()) {
        log(QStringLiteral("Already recording, ignoring duplicate start"));
        return;
    }
    // Unlike the other two begin methods, this one also clears isContinuousRecording.
    isContinuousRecording = false;
    noteFrontmostApplication();
    log(QStringLiteral("🎙️ Voice action recording started, mode: ")
        + excerpt(voiceMode ? voiceMode->description() : QStringLiteral("nil")));
    recordingStartTime = env().scheduler->now();
    // Unlike the other two begins, a failed start is handled here instead of through failTake: the
    // engine is reset, its file removed, a fixed error shown and voiceMode cleared.
    if (const std::optional<CaptureFailure> failure = engine.startRecording()) {
        log(QStringLiteral("❌ Failed to start voice action recording: ") + failure->description);
        engine.resetState();
        engine.cleanupRecordingFile();
        if (voiceInputWindow)
            voiceInputWindow->showError(QStringLiteral("Failed to start recording."));
        voiceMode.reset();
        return;
    }
    if (voiceInputWindow)
        voiceInputWindow->showRecording(true);
    NotchManager::shared().showRecording();
    noteTargetElement();
    prepareAnswerView();
}

// A spoken question or instruction ends in an answer panel: its view and page get ready while the user speaks
// (the web engine loads now, not at start-up). Not at once: the pill draws its first frames first, and a take
// too short to be sent loads nothing.
void AppDelegate::prepareAnswerView()
{
    // The closure holds no pointer to the delegate. It reads the engine's state and the appearance
    // only when it fires, after answerViewWarmDelay.
    env().scheduler->after(answerViewWarmDelay, this, [] {
        if (VoiceInputService::shared().isRecording())
            SpareAnswerView::warm(qmlEngine(), isDarkAppearance());
    });
}

}  // namespace tevu
