/*
 * Drives the first-run sequence: the page index, a fresh page model per page, the intro clip, and
 * the key monitors used by the keyboard test and the dictation demo. Next and Back stop monitoring
 * and change the index, which calls enterPage to rebuild the page model. setUpDelay later,
 * setUpCurrentPage installs monitors, and only the keyboardTest and dictation pages get any. The
 * intro holds back set-up until endIntro runs. Window visibility pauses or resumes everything.
 * Monitor and notification callbacks hold the model weakly, and the key test's callback defers its
 * property change through the scheduler.
 */
#include "OnboardingViewModel.h"

#include "app/KeyboardShortcut.h"
#include "core/DictationKey.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "onboarding/ClipPlayer.h"
#include "onboarding/DictationPageModel.h"
#include "onboarding/MessageStylePageModel.h"
#include "onboarding/OnboardingAssets.h"
#include "onboarding/PermissionsPageModel.h"
#include "onboarding/SpotlightPageModel.h"
#include "onboarding/TextSelectionPageModel.h"
#include "onboarding/WelcomePageModel.h"
#include "platform/Platform.h"
#include "platform/SpeechRecognizer.h"
#include "platform/Workspace.h"

#include <QHash>

namespace tevu {

OnboardingViewModel::OnboardingViewModel(QObject* parent) : QObject(parent), assets(new OnboardingAssets(this))
{
    // Builds page 0's model at once so the view has something to bind to; monitors only ever come
    // through setUpCurrentPage.
    enterPage();
}

OnboardingViewModel::~OnboardingViewModel()
{
    // Ends a running demo recording and removes every monitor first, so no callback reaches a
    // model that is being destroyed.
    stopMonitoring();
    introWorkItem.cancel();
    // The page first, since it reads this model.
    if (pageModel) {
        pageModel->leave();
        // Deleted now rather than with deleteLater, since a deferred delete would outlive the view
        // model it holds a reference to.
        delete pageModel.data();
    }
    intro.reset();
}

// --- published state ---

void OnboardingViewModel::setCurrentPage(int value)
{
    // The index is clamped to 0..pageCount-1, so asking for 9 gives 7, the final page; an
    // unchanged index returns early and rebuilds no page model.
    value = std::clamp(value, 0, pageCount - 1);
    if (value == page_)
        return;
    page_ = value;
    // The new page's model first: the view builds the page when the index changes.
    enterPage();
    Q_EMIT currentPageChanged();
}

void OnboardingViewModel::setTextSelectionCompleted(bool value)
{
    if (value == selectionCompleted)
        return;
    selectionCompleted = value;
    Q_EMIT textSelectionCompletedChanged();
}

void OnboardingViewModel::setTranscriptionText(const QString& value)
{
    if (value == transcription)
        return;
    transcription = value;
    Q_EMIT transcriptionTextChanged();
}

void OnboardingViewModel::setFnKeyPressed(bool value)
{
    if (value == fnPressed)
        return;
    fnPressed = value;
    Q_EMIT fnKeyPressedChanged();
}

void OnboardingViewModel::setSpotlightVideoTab(int value)
{
    if (value == videoTab)
        return;
    videoTab = value;
    Q_EMIT spotlightVideoTabChanged();
}

void OnboardingViewModel::setSpotlightNextEnabled(bool value)
{
    if (value == nextEnabled)
        return;
    nextEnabled = value;
    Q_EMIT spotlightNextEnabledChanged();
}

QObject* OnboardingViewModel::page() const
{
    return pageModel.data();
}

QObject* OnboardingViewModel::introClip() const
{
    return intro.get();
}

QString OnboardingViewModel::dictationKeyLabel() const
{
    return dictationkey::displayName(*env().preferences);
}

QString OnboardingViewModel::dictationChord(const QString& modifier) const
{
    // Builds a shortcut with no key and only the given modifier, and lets dictationChordText join
    // it with the dictation key's keysym from the preferences.
    return dictationChordText(KeyboardShortcut{{}, 0, {modifier}}, dictationkey::keysym(*env().preferences));
}

// --- the page sequence ---

void OnboardingViewModel::nextPage()
{
    if (page_ >= pageCount - 1)
        return;  // the last page ends through finish
    stopMonitoring();
    // These resets come before the index changes because the new page model reads them while it is
    // built: SpotlightPageModel loads the clip for spotlightVideoTab, so it starts at the first
    // clip.
    setTextSelectionCompleted(false);
    setTranscriptionText(QString());
    setSpotlightVideoTab(0);
    setSpotlightNextEnabled(false);
    setCurrentPage(page_ + 1);
    scheduleSetUp();
}

void OnboardingViewModel::previousPage()
{
    if (page_ <= 0)
        return;
    // The selection flag and the spotlight tab are kept, so going back from the final page to the
    // spotlight page shows the clip it was on.
    stopMonitoring();
    // The dictation page comes back fresh: a result it already showed must count again.
    setTranscriptionText(QString());
    setCurrentPage(page_ - 1);
    scheduleSetUp();
}

void OnboardingViewModel::scheduleSetUp()
{
    // Cancelling first keeps at most one pending set-up: two quick Next presses set up only the
    // page reached last.
    setUpWorkItem.cancel();
    setUpWorkItem = env().scheduler->after(setUpDelay, this, [this] { setUpCurrentPage(); });
}

void OnboardingViewModel::finish()
{
    stopMonitoring();
    // With no onComplete set, finishing only stops the monitors.
    if (onComplete)
        onComplete();
}

void OnboardingViewModel::enterPage()
{
    // The old page's timers and clips stop now, before the new one starts its own; the object goes once
    // the view (which may be inside one of its calls) has let go of it.
    if (pageModel) {
        pageModel->leave();
        pageModel->deleteLater();
        pageModel.clear();
    }
    // keyboardTest and final fall to default and get no page model, so page() is null on them.
    switch (page_) {
    case welcome:
        pageModel = new WelcomePageModel();
        break;
    case permissions:
        pageModel = new PermissionsPageModel(*this);
        break;
    case messageStyle:
        pageModel = new MessageStylePageModel(*this);
        break;
    case dictation:
        pageModel = new DictationPageModel(*this);
        break;
    case textSelection:
        pageModel = new TextSelectionPageModel(*this);
        break;
    case spotlight:
        pageModel = new SpotlightPageModel(*this);
        break;
    default:
        break;
    }
    // Parented so it also dies with the view model; the QPointer turns null if it is deleted
    // first.
    if (pageModel)
        pageModel->setParent(this);
    // Emitted even when there is no new model, so the view drops the old one.
    Q_EMIT pageChanged();
}

void OnboardingViewModel::setUpCurrentPage()
{
    setUpWorkItem.cancel();
    // Removing first means the repeated callers (the timer, endIntro, windowShown) replace
    // monitors instead of adding a second set.
    removeMonitors();
    if (page_ == keyboardTest) {
        startFnKeyTest();
    } else if (page_ == dictation) {
        startDictationTest();
        observeTranscription();
    }
}

// --- the intro ---

void OnboardingViewModel::startIntro(std::optional<QUrl> clip)
{
    // Returns once the intro has ended, a clip is loaded, or the black pause is pending, so a
    // second windowShown starts nothing new.
    if (!introShowing || intro || introWorkItem.isActive())
        return;
    const QUrl source = clip.value_or(OnboardingAssets::introClip());
    if (source.isEmpty()) {
        introWorkItem = env().scheduler->after(missingIntroDelay, this, [this] { endIntro(); });
        return;
    }
    intro = std::make_unique<ClipPlayer>(source, false);
    // Queued, so endIntro, which drops and deletes this player, runs on a later turn of the loop
    // and not inside the player's own emission.
    connect(intro.get(), &ClipPlayer::ended, this, &OnboardingViewModel::endIntro, Qt::QueuedConnection);
    Q_EMIT introClipChanged();
    intro->play();
}

void OnboardingViewModel::endIntro()
{
    introWorkItem.cancel();
    // introShowing acts as a latch: if both the timer and the ended signal arrive, only the first
    // gets past here.
    if (!introShowing)
        return;
    introShowing = false;
    Q_EMIT showingIntroVideoChanged();
    if (intro) {
        // The view lets go of the clip first; the player stops when it goes.
        std::unique_ptr<ClipPlayer> ended = std::move(intro);
        Q_EMIT introClipChanged();
        ended->stop();
        ended.release()->deleteLater();
    }
    // With the intro gone the current page is set up at once, without setUpDelay.
    setUpCurrentPage();
}

void OnboardingViewModel::windowHidden()
{
    stopMonitoring();
    if (intro)
        intro->pause();
}

void OnboardingViewModel::windowShown()
{
    // While the intro is still due, no page is set up: a loaded clip resumes, otherwise startIntro
    // begins it or its black pause.
    if (introShowing) {
        if (intro)
            intro->play();
        else
            startIntro();
        return;
    }
    setUpCurrentPage();
}

// --- monitors ---

void OnboardingViewModel::startFnKeyTest()
{
    const QPointer<OnboardingViewModel> weak(this);
    fnKeyMonitor = env().platform->inputMonitor->addLocalMonitor(InputEventKind::flagsChanged, [weak](const InputEvent& event) {
        if (weak && event.key.keyCode == KeyCode::function) {
            const bool down = event.modifierFlags.testFlag(ModifierFlag::function);
            // The pressed state is set on a later turn of the loop; weak is checked again there
            // because the model may be gone by then.
            env().scheduler->after(Duration(0), weak.data(), [weak, down] {
                if (weak)
                    weak->setFnKeyPressed(down);
            });
        }
        return true;
    });
}

void OnboardingViewModel::startDictationTest()
{
    // Arms the state machine with the key taken as released, so the next flags event with the
    // function bit set starts a recording.
    waitingForFnKey = true;
    fnKeyWasPressed = false;
    if (const auto& recognizer = env().platform->speechRecognizer) {
        // The answer may come on another thread; it only prints.
        recognizer->requestAuthorization([](SpeechAuthorization status) {
            log(speechStatusLine + QString::number(int(status)));
        });
    }
    const QPointer<OnboardingViewModel> weak(this);
    InputMonitor& input = *env().platform->inputMonitor;
    // Both monitors feed handleFnFlags; a change reported by both acts once, since the second
    // report finds fnKeyWasPressed already matching.
    fnKeyMonitor = input.addLocalMonitor(InputEventKind::flagsChanged, [weak](const InputEvent& event) {
        if (weak)
            weak->handleFnFlags(event.modifierFlags);
        return true;
    });
    globalKeyMonitor = input.addGlobalMonitor(InputEventKind::flagsChanged, [weak](const InputEvent& event) {
        if (weak)
            weak->handleFnFlags(event.modifierFlags);
    });
}

void OnboardingViewModel::handleFnFlags(ModifierFlags flags)
{
    // Only transitions of the function bit act, and only while the demo is armed.
    if (!waitingForFnKey)
        return;
    const bool down = flags.testFlag(ModifierFlag::function);
    NotificationCenter& center = *env().notificationCenter;
    if (down && !fnKeyWasPressed) {
        fnKeyWasPressed = true;
        // A press while hands-free ends the recording; clearing the press time makes its release
        // return early below.
        if (handsFree) {
            handsFree = false;
            fnPressedAt.reset();
            center.post(stopVoiceInput);
        } else {
            fnPressedAt = env().scheduler->now();
            center.post(startVoiceInput);
        }
    } else if (!down && fnKeyWasPressed) {
        fnKeyWasPressed = false;
        if (!fnPressedAt || handsFree)
            return;
        const Duration held = env().scheduler->now() - *fnPressedAt;
        // A press at 1000 released at 1200 is held 200, under holdThreshold (300), so it goes
        // hands-free until the next press; released at 1500 it is held 500 and stops the recording
        // at once.
        if (held < holdThreshold) {
            handsFree = true;  // the recording goes on until the next press
        } else {
            fnPressedAt.reset();
            center.post(stopVoiceInput);
        }
    }
}

void OnboardingViewModel::observeTranscription()
{
    const QPointer<OnboardingViewModel> weak(this);
    // Only a string under "transcription" is taken; other notifications of this name are ignored.
    transcriptionObserver = env().notificationCenter->addObserver(voiceTranscription, this, [weak](const Notification& n) {
        const QVariant text = n.userInfo.value(QStringLiteral("transcription"));
        if (weak && text.typeId() == QMetaType::QString)
            weak->handleTranscription(text.toString());
    });
}

void OnboardingViewModel::handleTranscription(const QString& text)
{
    setTranscriptionText(text);
}

void OnboardingViewModel::stopMonitoring()
{
    setUpWorkItem.cancel();
    // A demo recording that is still running is ended, not abandoned: hands-free, or a press whose release
    // this page will no longer see.
    const bool recording = handsFree || (fnKeyWasPressed && fnPressedAt);
    if (recording)
        env().notificationCenter->post(stopVoiceInput);
    // Reset whether or not a stop was posted, so the next set-up starts from a released key.
    waitingForFnKey = false;
    fnKeyWasPressed = false;
    fnPressedAt.reset();
    handsFree = false;
    removeMonitors();
    // The keyboard test's key shows released after leaving, even if its release was never seen.
    setFnKeyPressed(false);
}

void OnboardingViewModel::removeMonitors()
{
    InputMonitor& input = *env().platform->inputMonitor;
    // Each token is removed once and cleared, so a second call does nothing and isMonitoring turns
    // false.
    for (std::optional<InputMonitor::Token>* monitor : {&globalKeyMonitor, &fnKeyMonitor}) {
        if (*monitor) {
            input.removeMonitor(**monitor);
            monitor->reset();
        }
    }
    if (transcriptionObserver) {
        env().notificationCenter->removeObserver(*transcriptionObserver);
        transcriptionObserver.reset();
    }
}

void OnboardingViewModel::openKeyboardSettings()
{
    env().platform->workspace->openSettingsPane(SettingsPane::keyboard);
}

}  // namespace tevu
