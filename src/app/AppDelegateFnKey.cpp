// The dictation key's gestures: held alone it dictates, tapped it starts hands-free dictation, held with
// Control (Super on Linux), Shift or Option (Alt) it asks a question, translates or starts Respond. The rules
// read only the modifier flags of each change, in a fixed order; the first that holds decides.
#include "AppDelegate.h"

#include "app/SoundEffect.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "panels/RespondController.h"
#include "services/CreditsService.h"
#include "voice/VoiceInputService.h"
#include "voice_ui/VoiceInputWindow.h"

namespace tevu {

void AppDelegate::handleFnKeyEvent(const KeyEvent& event)
{
    const ModifierFlags flags = event.modifierFlags;
    const bool fn = flags.testFlag(ModifierFlag::function);
    const bool ctrl = flags.testFlag(ModifierFlag::control);
    const bool shift = flags.testFlag(ModifierFlag::shift);
    const bool opt = flags.testFlag(ModifierFlag::option);
    const bool cmd = flags.testFlag(ModifierFlag::command);
    const QString rawFlags = QString::number(quint32(flags.toInt()));
    FnGestureTarget& target = *gestureTarget;

    const bool wasFn = isFnKeyPressed;
    isFnKeyPressed = fn;
    const QString secondLanguage = env().preferences->stringValue(secondLanguageKey).value_or(QString());
    if (shift || isTranslationMode)
        log(QStringLiteral("🔍 handleFnKeyEvent: fn=") + boolText(fn) + QStringLiteral(" shift=") + boolText(shift)
            + QStringLiteral(" cmd=") + boolText(cmd) + QStringLiteral(" ctrl=") + boolText(ctrl)
            + QStringLiteral(" secondLang='") + secondLanguage + QStringLiteral("' isTranslationMode=")
            + boolText(isTranslationMode) + QStringLiteral(" rawFlags=") + rawFlags);

    // R1: the assistant question starts.
    if (fn && ctrl && !cmd) {
        if (isAssistantMode)
            return;
        log(QStringLiteral("Fn + Control pressed — starting assistant mode"));
        const bool recording = target.isRecording();
        log(QStringLiteral("FN+CTRL press — assistant start, rawFlags=") + rawFlags + QStringLiteral(" recording=")
            + boolText(recording) + QStringLiteral(" credits=") + QString::number(CreditsService::shared().credits()));
        fnKeyDebounceWorkItem.cancel();
        fnKeyDebounceWorkItem = {};
        if (recording)
            target.abortCapture();
        isAssistantMode = true;
        target.startAssistantRecording();
        return;
    }
    // R2: the assistant question ends.
    if (isAssistantMode && !(fn && ctrl)) {
        log(QStringLiteral("Fn + Control released — stopping assistant mode"));
        const double held = assistantRecordingStartTime ? secondsSince(assistantRecordingStartTime) : -1.0;
        log(QStringLiteral("assistant stop — fn=") + boolText(fn) + QStringLiteral(" ctrl=") + boolText(ctrl)
            + QStringLiteral(" held=") + QString::number(held, 'f', 2) + QStringLiteral("s"));
        isAssistantMode = false;
        target.stopAssistantRecording();
        return;
    }
    // R3: the spoken translation starts (Option does not matter).
    if (fn && shift && !ctrl && !cmd) {
        fnKeyDebounceWorkItem.cancel();
        fnKeyDebounceWorkItem = {};
        if (isTranslationMode)
            return;
        if (secondLanguage.isEmpty()) {
            log(QStringLiteral("Fn + Shift pressed but no second language configured"));
            if (target.isRecording())
                target.abortCapture();
            // Latched, so that letting go does not become a dictation.
            isTranslationMode = true;
            target.showTranslationHint(secondLanguageHint);
            return;
        }
        log(QStringLiteral("Fn + Shift pressed - starting translation mode for language: ") + secondLanguage);
        if (target.isRecording()) {
            log(QStringLiteral("Switching from normal voice to translation mode"));
            target.abortCapture();
        }
        isTranslationMode = true;
        target.startTranslationRecording(secondLanguage);
        return;
    }
    // R4: the spoken translation ends.
    if (isTranslationMode && !(fn && shift)) {
        log(QStringLiteral("Fn + Shift released - stopping translation mode"));
        const bool recording = target.isRecording();
        isTranslationMode = false;
        if (recording)
            target.stopTranslationRecording();
        return;
    }
    // R5: Respond starts.
    if (fn && opt && !ctrl && !shift && !cmd) {
        if (isRespondMode)
            return;
        log(QStringLiteral("Fn + Option pressed — starting Respond mode"));
        fnKeyDebounceWorkItem.cancel();
        fnKeyDebounceWorkItem = {};
        if (target.isRecording())
            target.abortCapture();
        isRespondMode = true;
        target.startRespond();
        return;
    }
    // R6: Respond ends. Letting go of Option first cancels it; the dictation key going up with no other
    // modifier finishes it. (Every key's release is an event of its own, so an event in which no modifier
    // remains down would otherwise never come when the dictation key goes up second.)
    if (isRespondMode && !(fn && opt)) {
        log(QStringLiteral("Fn + Option released — finishing Respond mode"));
        isRespondMode = false;
        const bool dictationKeyWentUp = !fn && event.keyCode == KeyCode::function;
        if (!shift && !fn && !ctrl && !cmd && (!opt || dictationKeyWentUp))
            target.finishRespond();
        else
            target.cancelRespond();
        return;
    }
    // R7: a plain press.
    if (fn) {
        if (wasFn || shift || ctrl)
            return;
        const bool recording = target.isRecording();
        log(QStringLiteral("FN press edge — continuous=") + boolText(isContinuousRecording) + QStringLiteral(" recording=")
            + boolText(recording));
        if (isContinuousRecording && recording) {
            // The press ends hands-free dictation.
            fnPressedAt.reset();
            isContinuousRecording = false;
            target.stopVoiceInputAndTranscribe();
            return;
        }
        fnPressedAt = env().scheduler->now();
        target.playStartCue();
        fnKeyDebounceWorkItem.cancel();
        const QPointer<AppDelegate> weak(this);
        fnKeyDebounceWorkItem = env().scheduler->after(fnDebounce, this, [weak] {
            if (weak)
                weak->debouncedStart();
        });
        return;
    }
    // R8: a plain release.
    if (!wasFn)
        return;
    const bool willStop = !isContinuousRecording && !isAssistantMode && !isRespondMode;
    log(QStringLiteral("FN release edge — continuous=") + boolText(isContinuousRecording) + QStringLiteral(" recording=")
        + boolText(target.isRecording()) + QStringLiteral(" willStop=") + boolText(willStop));
    fnKeyDebounceWorkItem.cancel();
    fnKeyDebounceWorkItem = {};
    if (!fnPressedAt)
        return;
    const Duration pressedAt = *fnPressedAt;
    fnPressedAt.reset();
    if (isAssistantMode || isRespondMode || isContinuousRecording)
        return;
    if (env().scheduler->now() - pressedAt < tapLimit) {
        target.startStandbyMode();  // a tap starts hands-free dictation
        return;
    }
    const QPointer<AppDelegate> weak(this);
    onMain([weak] {
        if (weak)
            weak->gestureTarget->stopVoiceInputAndTranscribe();
    });
}

void AppDelegate::debouncedStart()
{
    if (isTranslationMode || isAssistantMode || isRespondMode || !isFnKeyPressed)
        return;
    log(QStringLiteral("debounce FIRED -> startVoiceInput (continuous=") + boolText(isContinuousRecording)
        + QStringLiteral(")"));
    gestureTarget->startVoiceInput();
}

void AppDelegate::handleKeyDuringFnHold(const KeyEvent& event)
{
    // Right Ctrl is also half of many chords (Right Ctrl+C): a key that is not a modifier, pressed while the
    // dictation key is down for a plain press, ends that gesture as the modifier gestures do. The chord goes
    // to the application untouched; nothing is recorded or pasted.
    if (event.type != KeyEvent::Type::keyDown || !isFnKeyPressed || !fnPressedAt || isAssistantMode
        || isTranslationMode || isRespondMode || isContinuousRecording)
        return;
    log(QStringLiteral("Dictation key used in a chord - no dictation"));
    fnKeyDebounceWorkItem.cancel();
    fnKeyDebounceWorkItem = {};
    fnPressedAt.reset();
    gestureTarget->endDictationGesture();
}

// --- what the rules call besides the flows ---

bool AppDelegate::isRecording()
{
    return VoiceInputService::shared().isRecording();
}

void AppDelegate::abortCapture()
{
    VoiceInputService& engine = VoiceInputService::shared();
    engine.stopRecording();
    engine.cleanupRecordingFile();
    engine.resetState();
}

void AppDelegate::playStartCue()
{
    SoundEffect::play(SoundEffect::start);
}

void AppDelegate::showTranslationHint(const QString& text)
{
    if (voiceInputWindow)
        voiceInputWindow->showErrorOnActiveScreen(text);
}

void AppDelegate::startRespond()
{
    RespondController::shared().start();
}

void AppDelegate::finishRespond()
{
    RespondController::shared().finish();
}

void AppDelegate::cancelRespond()
{
    RespondController::shared().cancel();
}

void AppDelegate::endDictationGesture()
{
    if (!isRecording())
        return;
    abortCapture();
    recordingStartTime.reset();
    if (voiceInputWindow)
        voiceInputWindow->endStandby(false);
}

}  // namespace tevu
