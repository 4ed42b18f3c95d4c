// Dictation: a held dictation key records, and the cleaned-up text is inserted at the cursor of the
// application in front; a tap records hands-free until the next press, the pill's Stop or Cancel, or 30 s
// without voice. The stop paths decide locally (voice, a file, credits, a signed-in user) before anything
// is sent.
#include "AppDelegate.h"

#include "app/NotificationService.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/SpeechRecognizer.h"
#include "platform/Workspace.h"
#include "selection/CursorPaster.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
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
    // Matches case-insensitively on any of three fragments, so "Empty audio file" or "No speech
    // detected" both count; any description that merely mentions audio is treated the same way.
    const QString text = error.description().toLower();
    return text.contains(QStringLiteral("no speech")) || text.contains(QStringLiteral("audio"))
        || text.contains(QStringLiteral("empty"));
}

// Ends a take that could not go on: the engine is reset and its file removed, the pill goes
// dormant, and only then is the message shown, so the error is the last state the pill is given.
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

// Used when a take is turned away before sending, such as for too few credits: the file is dropped
// and the engine reset, then the pill shows the reason.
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

// Handles a failed request for one queued take, touching the engine and pill only when that take
// still owns them.
void AppDelegate::showTranscriptionFailure(quint64 take, const Error& error)
{
    if (!ownsPill(take)) {
        // A later take has the pill (and the engine) now: its recording must not be disturbed.
        log(earlierTakeFailedLine + excerpt(error.description()));
        return;
    }
    // A no-speech failure leaves the engine as it is and only shows the hold hint on the screen
    // the user is on.
    if (isNoSpeechFailure(error)) {
        if (voiceInputWindow)
            voiceInputWindow->showErrorOnActiveScreen(holdHint());
        return;
    }
    VoiceInputService& engine = VoiceInputService::shared();
    engine.resetState();
    engine.cleanupRecordingFile();
    if (voiceInputWindow)
        voiceInputWindow->showError(QStringLiteral("Transcription failed: ") + error.description());
}

// --- takes in line ---

void AppDelegate::noteTargetElement()
{
    // Cleared first, so a take whose lookup is skipped below carries no field left over from an
    // earlier take.
    takeTarget.element.reset();
    Accessibility& accessibility = *env().platform->accessibility;
    // tevu's own windows answer on this thread: asking them from here would only wait for the time-out.
    if (!takeTarget.application || takeTarget.application->bundleIdentifier == Workspace::ownBundleIdentifier()
        || !accessibility.isProcessTrusted())
        return;
    // Waits at most 350 ms for the focused element; on failure or time-out the value stays empty
    // and delivery later falls back to the clipboard.
    const AXResult<AccessibleElement> focused =
        accessibility.focusedElement(takeTarget.application->processIdentifier, Duration(350));
    takeTarget.element = focused.value;
}

// Snapshots the target and the voice mode now, so changes made while the request is out do not
// reach this take; an empty deliver marks it as unanswered.
quint64 AppDelegate::queueTake(const QUrl& recording)
{
    // The id is the one noteFrontmostApplication gave this take when recording began.
    takesInLine.push_back(PendingTake{lastTakeId, recording, takeTarget, voiceMode, {}});
    return lastTakeId;
}

// Keeps results in the order the takes began: an answer is stored on its take, and takes leave the
// line only from the front, each once it has an answer.
void AppDelegate::settleTake(quint64 id, std::function<void(const PendingTake&)> deliver)
{
    for (PendingTake& take : takesInLine) {
        if (take.id == id)
            take.deliver = std::move(deliver);
    }
    // Example: takes 4 and 5 are in line and 5 answers first; its deliver is stored and nothing
    // runs, and when 4 answers both run, 4 then 5. An id not in line stores nothing.
    while (!takesInLine.empty() && takesInLine.front().deliver) {
        // Moved out and popped before deliver runs, so a deliver that queues or settles another
        // take finds this one already gone.
        const PendingTake take = std::move(takesInLine.front());
        takesInLine.pop_front();
        take.deliver(take);
    }
}

// Queues the take before the request goes out so its place in line is held whatever order the
// answers come back in.
void AppDelegate::transcribeInLine(const QUrl& recording, bool shouldFormat, Duration duration, TakeHandler handler)
{
    log(attemptingTranscription);
    const QPointer<AppDelegate> weak(this);
    const quint64 take = queueTake(recording);
    OpenAIService::shared().transcribeAudio(recording, shouldFormat,
                                            [weak, duration, take, handler](const auto& text, const auto& error) {
                                                // If the delegate is gone the answer is dropped and
                                                // the take is never settled, which also holds back
                                                // any later take behind it.
                                                if (!weak)
                                                    return;
                                                // The handler is a member function pointer, called
                                                // on the delegate with the settled take, the text or
                                                // error, and the recorded length.
                                                weak->settleTake(take, [weak, text, error, duration,
                                                                        handler](const PendingTake& settled) {
                                                    if (weak)
                                                        (weak.data()->*handler)(settled, text, error, duration);
                                                });
                                            });
}

// True only for the most recently started take, and only while no capture is running; a take that
// is still waiting loses the pill as soon as a new one starts.
bool AppDelegate::ownsPill(quint64 take)
{
    // noteFrontmostApplication raises lastTakeId before every new capture, so an older take never
    // matches here.
    return take == lastTakeId && !VoiceInputService::shared().isRecording();
}

namespace {
// Whether the application in front now is the one a take was dictated into (its window, when known).
bool isStillInFront(const std::optional<RunningApplication>& front, const std::optional<RunningApplication>& target)
{
    if (!target)
        return true;  // nothing was in front when it began: the text goes where the user is
    // A different process in front means the take's application is no longer where the user is
    // typing.
    if (!front || front->processIdentifier != target->processIdentifier)
        return false;
    // Windows are compared only when both ids are known: same process with windows 12 and 9 is
    // false, while a missing id on either side matches on the process alone.
    return !front->windowId || !target->windowId || front->windowId == target->windowId;
}
}  // namespace

// Puts a take's text where it was dictated: pasted at the cursor when that application is still in
// front, else written into the field noted at the start, else left on the clipboard.
void AppDelegate::deliverText(const PendingTake& take, const QString& text, bool watchForCorrections)
{
    if (isStillInFront(env().platform->workspace->frontmostApplication(), take.target.application)) {
        // The text is put on the clipboard before the paste so the paste has it to insert.
        CursorPaster::lendClipboard(text);
        CursorPaster::paste(text);
        // Arms the correction learner on this paste; the next recording's onStart settles it.
        if (watchForCorrections)
            DictationCorrectionLearner::shared().notePaste(text);
        return;
    }
    // The user went on to another application while the text was on its way: it never goes there.
    if (take.target.element && CursorPaster::insertInto(*take.target.element, text)) {
        log(QStringLiteral("✍️ The text went into the field it was dictated into, behind the window now in front"));
        return;
    }
    log(QStringLiteral("📋 The application the text was dictated into is no longer in front: it waits on the clipboard"));
    // Written as a single UTF-8 string item.
    env().platform->pasteboard->write({PasteboardItem{{PasteboardType::string, text.toUtf8()}}});
    // The notice goes on the pill only if this take still owns it, so a recording in progress is
    // not covered.
    if (ownsPill(take.id) && voiceInputWindow)
        voiceInputWindow->showError(textOnClipboardNotice);
}

// Decides locally whether a stopped take is worth sending; it returns the recording's URL, or
// nothing after handling the refusal itself.
std::optional<QUrl> AppDelegate::takeWorthSending(const QString& noSpeechLine)
{
    VoiceInputService& engine = VoiceInputService::shared();
    // No voice heard: the file is removed, the engine reset, the pill made dormant and the
    // no-audio notice shown, so nothing is sent.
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
    // Voice was heard but there is no file to send; this is reported as a failure, not as silence.
    if (recording.isEmpty()) {
        failTake(noAudioRecorded);
        return std::nullopt;
    }
    return recording;
}

// Calls granted at once when there is no speech recognizer or it is already authorized; otherwise
// asks for microphone access and calls back later.
void AppDelegate::authorizeSpeech(std::function<void()> granted, std::function<void()> refused)
{
    SpeechRecognizer* recognizer = env().platform->speechRecognizer.get();
    if (!recognizer || recognizer->authorizationStatus() == SpeechAuthorization::Authorized) {
        granted();
        return;
    }
    const QPointer<AppDelegate> weak(this);
    // The callbacks run only while the delegate is alive; a refusal shows the permission alert,
    // and refused is optional (both starts here pass none).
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
    // A zero delay defers the usage record until after the current start returns.
    env().scheduler->after(Duration::zero(), this, [] { NotificationService::shared().recordUsage(); });
}

// Begins a new take: a new id, the application in front as its target with no field yet, and its
// bundle id when it has one.
void AppDelegate::noteFrontmostApplication(QString* name)
{
    const std::optional<RunningApplication> front = env().platform->workspace->frontmostApplication();
    ++lastTakeId;
    // The field is filled later by noteTargetElement, once capture has started.
    takeTarget = InsertionTarget{front, std::nullopt};
    recordingAppBundleId.reset();
    if (front && !front->bundleIdentifier.isEmpty())
        recordingAppBundleId = front->bundleIdentifier;
    // Falls back to "unknown" when nothing is in front or the name is empty.
    if (name)
        *name = front && !front->localizedName.isEmpty() ? front->localizedName : QStringLiteral("unknown");
}

bool AppDelegate::isSignedInOrOnboarding() const
{
    // Onboarding lets the voice test run without an account.
    return AuthService::shared().currentUser.has_value() || isOnboardingVoiceTest;
}

void AppDelegate::showNoAudioNotice()
{
    // The notice is anchored to the pill's frame when there is a pill, otherwise it is placed
    // without an anchor.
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
    // Usage is recorded before authorization, so it is counted even if access is then refused.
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
    // A second start while capturing is ignored, so the running take keeps its id and target.
    if (engine.isRecording()) {
        log(QStringLiteral("Already recording, ignoring duplicate start"));
        return;
    }
    isContinuousRecording = false;
    // The new id and target must exist before capture starts so that failTake and later callbacks
    // apply to this take.
    noteFrontmostApplication();
    recordingStartTime = env().scheduler->now();
    // startRecording returns a failure only when capture could not begin; the take is then ended
    // with its description.
    if (const std::optional<CaptureFailure> failure = engine.startRecording()) {
        log(QStringLiteral("Failed to start recording: ") + failure->description);
        failTake(failure->description);
        return;
    }
    if (voiceInputWindow)
        voiceInputWindow->showRecording(true);
    NotchManager::shared().showRecording();
    // Runs last: the lookup can wait on the other application, and by now the pill and notch are
    // already showing.
    noteTargetElement();
}

void AppDelegate::stopVoiceInputAndTranscribe()
{
    VoiceInputService& engine = VoiceInputService::shared();
    if (!engine.isRecording()) {
        log(QStringLiteral("Not recording, ignoring stop request"));
        return;
    }
    // The held length in milliseconds, e.g. 2.4 s gives 2400.
    const Duration duration(qint64(secondsSince(recordingStartTime) * 1000));
    recordingStartTime.reset();
    isContinuousRecording = false;
    engine.stopRecording();
    if (voiceInputWindow)
        voiceInputWindow->showTranscribing();

    const std::optional<QUrl> recording = takeWorthSending(QStringLiteral("⚠️ No speech detected - skipping transcription"));
    if (!recording)
        return;
    // Order matters: the onboarding test skips both the credit check and the sign-in check;
    // otherwise a known low balance refuses before the sign-in check.
    if (isOnboardingVoiceTest) {
        applyOnboardingVoiceMode();
    } else if (CreditsService::shared().isKnownBelow(dictationCredits)) {
        refuseTake(notEnoughVoiceCredits);
        return;
    } else if (!isSignedInOrOnboarding()) {
        if (voiceInputWindow)
            voiceInputWindow->showDormant();
        engine.cleanupRecordingFile();
        engine.resetState();
        if (voiceInputWindow)
            voiceInputWindow->showError(AuthService::shared().signInNeeded().description());
        return;
    }

    // Formatting is asked for only when no voice instruction is pending; an instruction take is
    // sent as plain speech.
    transcribeInLine(*recording, !voiceMode.has_value(), duration, &AppDelegate::handleVoiceTranscription);
}

void AppDelegate::handleVoiceTranscription(const PendingTake& take, const std::optional<QString>& text,
                                           const std::optional<Error>& error, Duration duration)
{
    VoiceInputService& engine = VoiceInputService::shared();
    // The pill is reset only for the take that still owns it; an older answer leaves a newer
    // recording's pill alone.
    if (ownsPill(take.id) && voiceInputWindow)
        voiceInputWindow->showDormant();
    // Removes this take's own file, not whatever the engine is recording now.
    engine.cleanupRecordingFile(take.recording);

    // An empty text with no error ends quietly: nothing is pasted or recorded.
    if (error) {
        showTranscriptionFailure(take.id, *error);
    } else if (text && !text->isEmpty()) {
        log(QStringLiteral("Voice transcription: ") + excerpt(*text));
        // The length goes back to seconds, e.g. 2400 ms gives 2.4.
        VoiceAnalyticsService::shared().recordSession(*text, double(duration.count()) / 1000.0);
        if (take.instruction) {
            // The instruction this take answers; a newer one the user began meanwhile stays pending.
            if (voiceMode == take.instruction)
                voiceMode.reset();
            openAssistantForVoiceAction(*text, *take.instruction);
        } else if (isOnboardingVoiceTest) {
            env().notificationCenter->post(QStringLiteral("OnboardingVoiceTranscription"),
                                           {{QStringLiteral("transcription"), *text}});
        } else {
            deliverText(take, *text, true);
        }
    }

    // Onboarding ends after the first answer whatever its outcome, error and empty text included.
    if (isOnboardingVoiceTest) {
        isOnboardingVoiceTest = false;
        OpenAIService::shared().isOnboardingMode = false;
        log(QStringLiteral("✅ Onboarding transcription cycle completed; onboarding mode reset"));
    }
}

// --- hands-free ---

void AppDelegate::startStandbyMode()
{
    // The flag alone is not enough: if it is set but nothing is capturing, it is stale and is
    // cleared so standby can start again.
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
    // Set before capture so the dictation key's rules see hands-free as active from now on.
    isContinuousRecording = true;
    recordingStartTime = env().scheduler->now();
    QString applicationName;
    noteFrontmostApplication(&applicationName);

    // A capture already running (a hold too short for dictation started it) goes on as this take.
    if (!engine.isRecording()) {
        // On failure the flag is cleared again, so a later press does not take the stale standby
        // for a running one.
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
    // Restarts the silence check for this take; it runs until hands-free ends.
    startHandsFreeSilenceTimer();
    log(QStringLiteral("🖥️ Standby recording started in: ") + excerpt(applicationName) + QStringLiteral(" (")
        + recordingAppBundleId.value_or(QStringLiteral("nil")) + QStringLiteral(")"));
    noteTargetElement();
}

void AppDelegate::startHandsFreeSilenceTimer()
{
    // Any earlier timer is cancelled first, so only one check ever ticks.
    handsFreeSilenceTimer.cancel();
    const QPointer<AppDelegate> weak(this);
    handsFreeSilenceTimer = env().scheduler->every(handsFreeCheckInterval, this, [weak] {
        if (weak)
            weak->checkHandsFreeSilence();
    });
}

// On each tick, stops hands-free once the time since the last voice reaches the limit: sent when
// the take had speech, discarded when it had none.
void AppDelegate::checkHandsFreeSilence()
{
    // Hands-free already ended some other way, so the timer stops itself.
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

// The guard makes this run once per hands-free take, so the timer, a press and the pill's Stop
// cannot all send the same recording.
void AppDelegate::stopStandbyMode()
{
    if (!isContinuousRecording)
        return;
    VoiceInputService& engine = VoiceInputService::shared();
    log(QStringLiteral("Stopping standby mode"));
    isContinuousRecording = false;
    // Same millisecond length as a held take, taken before the start time is cleared.
    const Duration duration(qint64(secondsSince(recordingStartTime) * 1000));
    recordingStartTime.reset();
    engine.stopRecording();

    // Unlike a held take, the engine is not reset here; the standby pill is ended and the no-audio
    // notice shown.
    if (!engine.hadSpeech()) {
        log(QStringLiteral("⚠️ No speech detected in standby - skipping transcription"));
        engine.cleanupRecordingFile();
        if (voiceInputWindow)
            voiceInputWindow->endStandby(true);
        showNoAudioNotice();
        return;
    }
    // A missing file ends standby and shows the hold hint instead of an error.
    const QUrl recording = engine.recordingURL();
    if (recording.isEmpty()) {
        if (voiceInputWindow) {
            voiceInputWindow->endStandby(true);
            voiceInputWindow->showErrorOnActiveScreen(holdHint());
        }
        return;
    }
    // Hands-free has no onboarding exception.
    // A balance that could not be read yet is not refused: transcription is not charged.
    const bool enoughCredits = !CreditsService::shared().isKnownBelow(dictationCredits);
    // Credits are checked first, so the message names credits when they are short even if the user
    // is also signed out.
    if (!enoughCredits || !AuthService::shared().currentUser) {
        if (voiceInputWindow)
            voiceInputWindow->endStandby(true);
        engine.cleanupRecordingFile();
        engine.resetState();
        engine.cleanupRecordingFile();
        if (voiceInputWindow)
            voiceInputWindow->showError(enoughCredits ? AuthService::shared().signInNeeded().description()
                                                      : notEnoughVoiceCredits);
        return;
    }

    // Hands-free takes are always sent with formatting.
    transcribeInLine(recording, true, duration, &AppDelegate::handleStandbyTranscription);
}

// Same route as a held take without the instruction and onboarding branches: every text goes to
// deliverText.
void AppDelegate::handleStandbyTranscription(const PendingTake& take, const std::optional<QString>& text,
                                             const std::optional<Error>& error, Duration duration)
{
    VoiceInputService& engine = VoiceInputService::shared();
    // Only the owning take ends the standby pill; an older answer leaves a newer capture's pill
    // alone.
    if (ownsPill(take.id) && voiceInputWindow)
        voiceInputWindow->endStandby(true);
    engine.cleanupRecordingFile(take.recording);
    if (error) {
        showTranscriptionFailure(take.id, *error);
        return;
    }
    if (!text || text->isEmpty())
        return;
    log(QStringLiteral("Standby transcription: ") + excerpt(*text));
    VoiceAnalyticsService::shared().recordSession(*text, double(duration.count()) / 1000.0);
    deliverText(take, *text, true);
}

// Discards a hands-free take: capture stops and its file is removed without sending, and the pill
// ends standby in the cancelled form.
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
    // Installs the engine's callbacks; each one that reaches the delegate holds it weakly and
    // checks it before use.
    VoiceInputService& engine = VoiceInputService::shared();
    const QPointer<AppDelegate> weak(this);
    // A new recording settles the learner's pending watch: later edits are not corrections of that paste.
    engine.onStart = [] { DictationCorrectionLearner::shared().evaluatePending(); };
    // Text and stop events from the engine are not used here; results come through the
    // transcription request.
    engine.onTranscription = [](const QString&) {};
    engine.onStop = [] {};
    engine.onError = [weak](const QString& message) {
        log(QStringLiteral("Voice input error: ") + excerpt(message));
        // No-speech errors are left to the stop paths, which show their own notice; other errors
        // reset the engine and show the message.
        if (message.toLower().contains(QStringLiteral("no speech")) || !weak)
            return;
        VoiceInputService::shared().resetState();
        VoiceInputService::shared().cleanupRecordingFile();
        if (weak->voiceInputWindow)
            weak->voiceInputWindow->showError(message);
    };
    // Capture ready is shown on both the pill and the notch.
    engine.onCaptureReady = [weak] {
        if (!weak)
            return;
        if (weak->voiceInputWindow)
            weak->voiceInputWindow->markCaptureReady();
        NotchManager::shared().markCaptureReady();
    };
    // After a device migration the recording animation is restarted on the pill when there is one;
    // during onboarding there may be no pill.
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
    // The device name is passed to the pill to display; with no pill only the log line remains.
    engine.onDeviceChanged = [weak](const QString& name) {
        log(QStringLiteral("🎤 DEVICE CHANGED: ") + name + QStringLiteral(" - showing countdown"));
        if (weak && weak->voiceInputWindow)
            weak->voiceInputWindow->showDeviceChange(name);
    };
}

}  // namespace tevu
