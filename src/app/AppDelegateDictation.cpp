// Dictation: a held dictation key records, and the cleaned-up text is inserted at the cursor of the
// application in front; a tap records hands-free until the next press, the pill's Stop or Cancel, or 30 s
// without voice. The stop paths decide locally (voice, a file, credits, a signed-in user) before anything
// is sent.
#include "AppDelegate.h"

#include "app/LaterNeighbours.h"
#include "app/NotificationService.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/SpeechRecognizer.h"
#include "platform/Workspace.h"
#include "selection/CursorPaster.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/OpenAIError.h"
#include "services/OpenAIService.h"
#include "voice/DictationCorrectionLearner.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/VoiceInputService.h"
#include "voice_ui/NoAudioNoticeWindow.h"
#include "voice_ui/NotchManager.h"
#include "voice_ui/VoiceInputWindow.h"

namespace tevu {

// --- shared steps of every voice start and stop ---

bool AppDelegate::isNoSpeechFailure(const Error& error)
{
    const QString text = error.description().toLower();
    return text.contains(QStringLiteral("no speech")) || text.contains(QStringLiteral("audio"))
        || text.contains(QStringLiteral("empty"));
}

void AppDelegate::failTake(const QString& message)
{
    VoiceInputService& engine = VoiceInputService::shared();
    engine.resetState();
    if (voiceInputWindow)
        voiceInputWindow->showDormant();
    engine.resetState();
    engine.cleanupRecordingFile();
    if (voiceInputWindow)
        voiceInputWindow->showError(message);
}

void AppDelegate::refuseTake(const QString& message)
{
    VoiceInputService& engine = VoiceInputService::shared();
    if (voiceInputWindow)
        voiceInputWindow->showDormant();
    engine.cleanupRecordingFile();
    engine.resetState();
    engine.cleanupRecordingFile();
    if (voiceInputWindow)
        voiceInputWindow->showError(message);
}

void AppDelegate::showTranscriptionFailure(const Error& error)
{
    if (isNoSpeechFailure(error)) {
        if (voiceInputWindow)
            voiceInputWindow->showErrorOnActiveScreen(holdHint);
        return;
    }
    VoiceInputService& engine = VoiceInputService::shared();
    engine.resetState();
    engine.cleanupRecordingFile();
    if (voiceInputWindow)
        voiceInputWindow->showError(QStringLiteral("Transcription failed: ") + error.description());
}

void AppDelegate::insertDictatedText(const QString& text)
{
    CursorPaster::lendClipboard(text);
    CursorPaster::paste(text);
    DictationCorrectionLearner::shared().notePaste(text);
}

std::optional<QUrl> AppDelegate::takeWorthSending(const QString& noSpeechLine)
{
    VoiceInputService& engine = VoiceInputService::shared();
    if (!engine.hadSpeech()) {
        log(noSpeechLine);
        engine.cleanupRecordingFile();
        engine.resetState();
        if (voiceInputWindow)
            voiceInputWindow->showDormant();
        showNoAudioNotice();
        return std::nullopt;
    }
    const QUrl recording = engine.recordingURL();
    if (recording.isEmpty()) {
        failTake(noAudioRecorded);
        return std::nullopt;
    }
    return recording;
}

void AppDelegate::authorizeSpeech(std::function<void()> granted, std::function<void()> refused)
{
    SpeechRecognizer* recognizer = env().platform->speechRecognizer.get();
    if (!recognizer || recognizer->authorizationStatus() == SpeechAuthorization::Authorized) {
        granted();
        return;
    }
    const QPointer<AppDelegate> weak(this);
    VoiceInputService::shared().requestMicrophoneAccess(
        [weak, granted = std::move(granted), refused = std::move(refused)](bool authorized) {
            if (!weak)
                return;
            if (authorized) {
                granted();
            } else {
                weak->showMicrophonePermissionAlert();
                if (refused)
                    refused();
            }
        });
}

void AppDelegate::recordUsageAfterStart()
{
    env().scheduler->after(Duration::zero(), this, [] { NotificationService::shared().recordUsage(); });
}

void AppDelegate::noteFrontmostApplication(QString* name)
{
    const std::optional<RunningApplication> front = env().platform->workspace->frontmostApplication();
    recordingAppBundleId.reset();
    if (front && !front->bundleIdentifier.isEmpty())
        recordingAppBundleId = front->bundleIdentifier;
    if (name)
        *name = front && !front->localizedName.isEmpty() ? front->localizedName : QStringLiteral("unknown");
}

bool AppDelegate::isSignedInOrOnboarding() const
{
    return AuthService::shared().currentUser.has_value() || isOnboardingVoiceTest;
}

void AppDelegate::showNoAudioNotice()
{
    std::optional<QRectF> anchor;
    if (voiceInputWindow)
        anchor = voiceInputWindow->frame();
    const QPointer<AppDelegate> weak(this);
    NoAudioNoticeWindow::show(anchor, [weak] {
        if (weak)
            weak->openSettingsWithTab(SettingsTab::general);
    });
}

// --- a held dictation ---

void AppDelegate::startVoiceInput()
{
    recordUsageAfterStart();
    const QPointer<AppDelegate> weak(this);
    authorizeSpeech(
        [weak] {
            if (weak)
                weak->beginVoiceRecording();
        },
        {});
}

void AppDelegate::beginVoiceRecording()
{
    VoiceInputService& engine = VoiceInputService::shared();
    if (engine.isRecording()) {
        log(QStringLiteral("Already recording, ignoring duplicate start"));
        return;
    }
    isContinuousRecording = false;
    noteFrontmostApplication();
    recordingStartTime = env().scheduler->now();
    if (const std::optional<CaptureFailure> failure = engine.startRecording()) {
        log(QStringLiteral("Failed to start recording: ") + failure->description);
        failTake(failure->description);
        return;
    }
    if (voiceInputWindow)
        voiceInputWindow->showRecording(true);
    NotchManager::shared().showRecording();
}

void AppDelegate::stopVoiceInputAndTranscribe()
{
    VoiceInputService& engine = VoiceInputService::shared();
    if (!engine.isRecording()) {
        log(QStringLiteral("Not recording, ignoring stop request"));
        return;
    }
    const Duration duration(qint64(secondsSince(recordingStartTime) * 1000));
    recordingStartTime.reset();
    isContinuousRecording = false;
    engine.stopRecording();
    if (voiceInputWindow)
        voiceInputWindow->showTranscribing();

    const std::optional<QUrl> recording = takeWorthSending(QStringLiteral("⚠️ No speech detected - skipping transcription"));
    if (!recording)
        return;
    if (isOnboardingVoiceTest) {
        applyOnboardingVoiceMode();
    } else if (CreditsService::shared().credits() < dictationCredits) {
        refuseTake(notEnoughVoiceCredits);
        return;
    } else if (!isSignedInOrOnboarding()) {
        if (voiceInputWindow)
            voiceInputWindow->showDormant();
        engine.cleanupRecordingFile();
        engine.resetState();
        if (voiceInputWindow)
            voiceInputWindow->showError(OpenAIError::notAuthenticated().description());
        return;
    }

    log(attemptingTranscription);
    const QPointer<AppDelegate> weak(this);
    OpenAIService::shared().transcribeAudio(*recording, !voiceMode.has_value(),
                                            [weak, duration](const auto& text, const auto& error) {
                                                if (weak)
                                                    weak->handleVoiceTranscription(text, error, duration);
                                            });
}

void AppDelegate::handleVoiceTranscription(const std::optional<QString>& text, const std::optional<Error>& error,
                                           Duration duration)
{
    VoiceInputService& engine = VoiceInputService::shared();
    if (voiceInputWindow)
        voiceInputWindow->showDormant();
    engine.cleanupRecordingFile();

    if (error) {
        showTranscriptionFailure(*error);
    } else if (text && !text->isEmpty()) {
        log(QStringLiteral("Voice transcription: ") + *text);
        VoiceAnalyticsService::shared().recordSession(*text, double(duration.count()) / 1000.0);
        if (voiceMode) {
            const VoiceMode mode = *voiceMode;
            voiceMode.reset();
            openAssistantForVoiceAction(*text, mode);
        } else if (isOnboardingVoiceTest) {
            env().notificationCenter->post(QStringLiteral("OnboardingVoiceTranscription"),
                                           {{QStringLiteral("transcription"), *text}});
        } else {
            insertDictatedText(*text);
        }
    }

    if (isOnboardingVoiceTest) {
        isOnboardingVoiceTest = false;
        OpenAIService::shared().isOnboardingMode = false;
        log(QStringLiteral("✅ Onboarding transcription cycle completed; onboarding mode reset"));
    }
}

// --- hands-free ---

void AppDelegate::startStandbyMode()
{
    if (isContinuousRecording) {
        const bool recording = VoiceInputService::shared().isRecording();
        if (recording) {
            log(QStringLiteral("startStandbyMode: already in standby, recording=") + boolText(recording));
            log(QStringLiteral("Already in standby mode"));
            return;
        }
        isContinuousRecording = false;
    }
    recordUsageAfterStart();
    const QPointer<AppDelegate> weak(this);
    authorizeSpeech(
        [weak] {
            if (weak)
                weak->beginStandbyRecording();
        },
        {});
}

void AppDelegate::beginStandbyRecording()
{
    VoiceInputService& engine = VoiceInputService::shared();
    isContinuousRecording = true;
    recordingStartTime = env().scheduler->now();
    QString applicationName;
    noteFrontmostApplication(&applicationName);

    if (!engine.isRecording()) {
        if (const std::optional<CaptureFailure> failure = engine.startRecording()) {
            log(QStringLiteral("beginStandbyRecording THREW: ") + failure->description);
            log(QStringLiteral("Failed to start standby recording: ") + failure->description);
            isContinuousRecording = false;
            engine.resetState();
            engine.cleanupRecordingFile();
            if (voiceInputWindow)
                voiceInputWindow->showError(QStringLiteral("Failed to start recording"));
            return;
        }
    }
    log(QStringLiteral("beginStandbyRecording: after startRecording, actuallyRecording=")
        + boolText(engine.isRecording()));
    if (voiceInputWindow)
        voiceInputWindow->showStandbyMode();
    NotchManager::shared().showStandbyIcon();
    startHandsFreeSilenceTimer();
    log(QStringLiteral("🖥️ Standby recording started in: ") + applicationName + QStringLiteral(" (")
        + recordingAppBundleId.value_or(QStringLiteral("nil")) + QStringLiteral(")"));
}

void AppDelegate::startHandsFreeSilenceTimer()
{
    handsFreeSilenceTimer.cancel();
    const QPointer<AppDelegate> weak(this);
    handsFreeSilenceTimer = env().scheduler->every(handsFreeCheckInterval, this, [weak] {
        if (weak)
            weak->checkHandsFreeSilence();
    });
}

void AppDelegate::checkHandsFreeSilence()
{
    if (!isContinuousRecording) {
        handsFreeSilenceTimer.cancel();
        return;
    }
    VoiceInputService& engine = VoiceInputService::shared();
    if (engine.secondsSinceLastVoice() < handsFreeSilenceLimit)
        return;
    const bool voice = engine.hadSpeech();
    log(QStringLiteral("hands-free silence limit reached, voice=") + boolText(voice));
    if (voice)
        stopStandbyMode();
    else
        cancelStandbyMode();
}

void AppDelegate::stopStandbyMode()
{
    if (!isContinuousRecording)
        return;
    VoiceInputService& engine = VoiceInputService::shared();
    log(QStringLiteral("Stopping standby mode"));
    isContinuousRecording = false;
    const Duration duration(qint64(secondsSince(recordingStartTime) * 1000));
    recordingStartTime.reset();
    engine.stopRecording();

    if (!engine.hadSpeech()) {
        log(QStringLiteral("⚠️ No speech detected in standby - skipping transcription"));
        engine.cleanupRecordingFile();
        if (voiceInputWindow)
            voiceInputWindow->endStandby(true);
        showNoAudioNotice();
        return;
    }
    const QUrl recording = engine.recordingURL();
    if (recording.isEmpty()) {
        if (voiceInputWindow) {
            voiceInputWindow->endStandby(true);
            voiceInputWindow->showErrorOnActiveScreen(holdHint);
        }
        return;
    }
    // Hands-free has no onboarding exception.
    const bool enoughCredits = CreditsService::shared().credits() >= dictationCredits;
    if (!enoughCredits || !AuthService::shared().currentUser) {
        if (voiceInputWindow)
            voiceInputWindow->endStandby(true);
        engine.cleanupRecordingFile();
        engine.resetState();
        engine.cleanupRecordingFile();
        if (voiceInputWindow)
            voiceInputWindow->showError(enoughCredits ? OpenAIError::notAuthenticated().description()
                                                      : notEnoughVoiceCredits);
        return;
    }

    log(attemptingTranscription);
    const QPointer<AppDelegate> weak(this);
    OpenAIService::shared().transcribeAudio(recording, true, [weak, duration](const auto& text, const auto& error) {
        if (weak)
            weak->handleStandbyTranscription(text, error, duration);
    });
}

void AppDelegate::handleStandbyTranscription(const std::optional<QString>& text, const std::optional<Error>& error,
                                             Duration duration)
{
    VoiceInputService& engine = VoiceInputService::shared();
    if (voiceInputWindow)
        voiceInputWindow->endStandby(true);
    engine.cleanupRecordingFile();
    if (error) {
        showTranscriptionFailure(*error);
        return;
    }
    if (!text || text->isEmpty())
        return;
    log(QStringLiteral("Standby transcription: ") + *text);
    VoiceAnalyticsService::shared().recordSession(*text, double(duration.count()) / 1000.0);
    insertDictatedText(*text);
}

void AppDelegate::cancelStandbyMode()
{
    if (!isContinuousRecording)
        return;
    log(QStringLiteral("Cancelling standby mode"));
    isContinuousRecording = false;
    VoiceInputService& engine = VoiceInputService::shared();
    engine.stopRecording();
    engine.cleanupRecordingFile();
    if (voiceInputWindow)
        voiceInputWindow->endStandby(false);
}

// --- the capture engine's callbacks ---

void AppDelegate::wireVoiceServiceCallbacks()
{
    VoiceInputService& engine = VoiceInputService::shared();
    const QPointer<AppDelegate> weak(this);
    // A new recording settles the learner's pending watch: later edits are not corrections of that paste.
    engine.onStart = [] { DictationCorrectionLearner::shared().evaluatePending(); };
    engine.onTranscription = [](const QString&) {};
    engine.onStop = [] {};
    engine.onError = [weak](const QString& message) {
        log(QStringLiteral("Voice input error: ") + message);
        if (message.toLower().contains(QStringLiteral("no speech")) || !weak)
            return;
        VoiceInputService::shared().resetState();
        VoiceInputService::shared().cleanupRecordingFile();
        if (weak->voiceInputWindow)
            weak->voiceInputWindow->showError(message);
    };
    engine.onCaptureReady = [weak] {
        if (!weak)
            return;
        if (weak->voiceInputWindow)
            weak->voiceInputWindow->markCaptureReady();
        NotchManager::shared().markCaptureReady();
    };
    engine.onDeviceMigrated = [weak] {
        log(QStringLiteral("📱🎬 CALLBACK RECEIVED: Audio device migrated - restarting animation"));
        if (!weak) {
            log(QStringLiteral("❌ Self is nil in onDeviceMigrated callback"));
            return;
        }
        if (!weak->voiceInputWindow) {
            log(QStringLiteral("⚠️ voiceInputWindow is nil - may be in onboarding mode without animation window"));
            return;
        }
        log(QStringLiteral("✅ Calling showRecording() to restart animation..."));
        weak->voiceInputWindow->showRecording(false);
        log(QStringLiteral("✅ showRecording() called successfully"));
    };
    engine.onDeviceChanged = [weak](const QString& name) {
        log(QStringLiteral("🎤 DEVICE CHANGED: ") + name + QStringLiteral(" - showing countdown"));
        if (weak && weak->voiceInputWindow)
            weak->voiceInputWindow->showDeviceChange(name);
    };
}

}  // namespace tevu
