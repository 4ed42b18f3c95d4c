/*
 * Drives the recording pill. Each show method sets the state, cancels the timers it supersedes,
 * picks a frame on the screen under the pointer, moves the panel through applyFrame, and sets the
 * view fields inside changeViews, which emits a single viewsChanged. Frames and the shown flag are
 * recorded even while no window exists, so preparePanel can build a late panel where the layouts
 * already put it. Calls that may come from any thread hop through onMain. While notchInstead is
 * set, the active layouts step aside for the notch indicator, and the pill shows only errors and
 * the slow-transcription notice.
 */
#include "VoiceInputWindow.h"

#include "DisplayLink.h"
#include "NotchManager.h"
#include "app/QmlViews.h"
#include "app/SoundEffect.h"
#include "core/DictationKey.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "voice/AudioMeter.h"
#include "voice/VoiceInputService.h"

#include <QQuickWindow>
#include <QVariantAnimation>

namespace tevu {

using namespace std::chrono_literals;

namespace pillposition {

QString rawValue(PillPosition position)
{
    // Any value other than bottomCenter maps to "top_center".
    return position == PillPosition::bottomCenter ? QStringLiteral("bottom_center") : QStringLiteral("top_center");
}

std::optional<PillPosition> fromRawValue(const QString& raw)
{
    // An empty or unknown string matches no case and yields nullopt.
    for (PillPosition position : allCases) {
        if (rawValue(position) == raw)
            return position;
    }
    return std::nullopt;
}

QRectF placement(PillPosition position, const QRectF& screenFrame, const QRectF& visibleFrame, double width,
                 double height)
{
    // Centred on the whole screen frame, not the visible frame, so both positions share the same
    // x.
    const double x = screenFrame.center().x() - width / 2;
    // y up: a frame's top() is its lowest edge, its bottom() its highest.
    const double y = position == PillPosition::bottomCenter ? visibleFrame.top() + 20
                                                            : screenFrame.top() + screenFrame.height() - 44 - height;
    // For topCenter on a screen at y 0 that is 1080 high, a 34-high pill gets y 1080 − 44 − 34 =
    // 1002, which leaves its top edge 44 below the screen's top. bottomCenter sits 20 above the
    // visible frame's lowest edge.
    return {x, y, width, height};
}

}  // namespace pillposition

namespace {
// A duration of 0 makes applyFrame set the geometry at once instead of animating.
constexpr VoiceInputWindow::FrameChange immediate{};
constexpr int appIconPixels = 40;  // the 20-point slot on a doubled display
}  // namespace

// The default Setup uses the shared engine and notch, and builds the panel in the constructor.
VoiceInputWindow::VoiceInputWindow() : VoiceInputWindow(Setup{}) {}

// panelFrame is set before any panel exists, so a panel built later by preparePanel has a frame to
// take.
VoiceInputWindow::VoiceInputWindow(Setup setupIn) : setup(std::move(setupIn))
{
    // The first placement, before any layout: the idle capsule on the screen under the pointer.
    const ScreenInfo screen = NotchManager::screenUnderMouse();
    anchorFrame = screen.frame;
    anchorVisibleFrame = screen.visibleFrame;
    panelFrame = pillposition::placement(PillPosition::topCenter, screen.frame, screen.visibleFrame, dormantWidth,
                                         dormantHeight);

    // The bars start as dots with a sway drawn once per pill. Opacity 0 keeps them unseen until a
    // recording or standby layout raises it.
    heights.fill(bars::dotSize);
    sway = bars::drawSway(*QRandomGenerator::global());
    placeRestingBars(38, pillHeight / 2);
    setBarOpacity(0);

    // With panelLater or in model-only setups, the window is built later by preparePanel or
    // panel().
    if (setup.createPanel && !setup.panelLater)
        createPanel();

    // A screen change and a pill-position change both re-anchor to the pointer's screen and
    // re-place the current layout.
    connect(env().platform->screens.get(), &Screens::screensChanged, this,
            &VoiceInputWindow::handleScreenParametersChanged);
    env().notificationCenter->addObserver(pillPositionChanged, this,
                                          [this](const Notification&) { handleScreenParametersChanged(); });

    // The hover hint follows a change of the dictation key in the settings at once.
    dictationKeyName = dictationkey::displayName(*env().preferences);
    dictationkey::follow(*env().preferences, this, [this] {
        dictationKeyName = dictationkey::displayName(*env().preferences);
        Q_EMIT viewsChanged();
    });

    // The notch test must precede the dormant layout, which orders the pill out when notchInstead
    // is set.
    runNotchTest();
    applyDormantLayout();
}

VoiceInputWindow::~VoiceInputWindow()
{
    // Stops the frame clock and any running frame animation before the window member goes away.
    stopDisplayLink();
    if (frameAnimation)
        frameAnimation->stop();
}

void VoiceInputWindow::createPanel()
{
    // The view receives this object as viewModel. A root that is not a QQuickWindow leaves window
    // null, which is logged.
    window.reset(qobject_cast<QQuickWindow*>(
        createView(QStringLiteral("Tevu.VoiceUi"), QStringLiteral("RecordingPill"),
                   {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(this))}})
            .release()));
    if (!window)
        log(QStringLiteral("❌ The recording pill could not be created"));
}

void VoiceInputWindow::preparePanel()
{
    // Does nothing once the window exists or when no panel is wanted, so it may be called
    // repeatedly.
    if (window || !setup.createPanel)
        return;
    createPanel();
    if (!window)
        return;
    // Replays what the layouts recorded while there was no window: the last frame and whether the
    // pill was ordered in.
    window->setGeometry(env().platform->screens->toQt(panelFrame).toRect());
    if (panelShown) {
        window->show();
        window->raise();
    }
}

QQuickWindow* VoiceInputWindow::panel()
{
    preparePanel();
    return window.get();
}

VoiceInputService& VoiceInputWindow::engine()
{
    // The shared engine is looked up only when first needed, and an injected engine is never
    // replaced. notch() works the same way.
    if (!setup.engine)
        setup.engine = &VoiceInputService::shared();
    return *setup.engine;
}

NotchManager& VoiceInputWindow::notch()
{
    if (!setup.notch)
        setup.notch = &NotchManager::shared();
    return *setup.notch;
}

// --- pill position ---

PillPosition VoiceInputWindow::pillPosition()
{
    // A missing or unrecognised stored value falls back to topCenter.
    const auto stored = env().preferences->stringValue(pillPositionKey);
    return stored ? pillposition::fromRawValue(*stored).value_or(PillPosition::topCenter) : PillPosition::topCenter;
}

void VoiceInputWindow::setPillPosition(PillPosition position)
{
    // The preference is stored before posting, so observers re-placing the pill read the new
    // position through pillPosition().
    env().preferences->setString(pillPositionKey, pillposition::rawValue(position));
    env().notificationCenter->post(pillPositionChanged);
}

// --- placement and the panel ---

bool VoiceInputWindow::runNotchTest()
{
    // The result is cached in notchInstead until the next test. The test runs at construction, in
    // showRecording when asked, and in showErrorOnActiveScreen.
    notchInstead = NotchManager::screenHasNotch(NotchManager::screenUnderMouse());
    return notchInstead;
}

QRectF VoiceInputWindow::frameForSize(double width, double height)
{
    // Also updates the anchor frames, which repositionForCurrentState reuses later without
    // querying the pointer again.
    const ScreenInfo screen = NotchManager::screenUnderMouse();
    anchorFrame = screen.frame;
    anchorVisibleFrame = screen.visibleFrame;
    return pillposition::placement(pillPosition(), anchorFrame, anchorVisibleFrame, width, height);
}

void VoiceInputWindow::applyFrame(const QRectF& frame, FrameChange change)
{
    // Recorded even without a window, so preparePanel and frame() see the last layout's frame.
    panelFrame = frame;
    if (!window)
        return;
    const QRect target = env().platform->screens->toQt(frame).toRect();
    if (frameAnimation)
        frameAnimation->stop();
    // Any earlier animation is stopped first so two never fight over the geometry. A zero duration
    // or a hidden window jumps straight to the target.
    if (change.durationMs <= 0 || !window->isVisible()) {
        window->setGeometry(target);
        return;
    }
    // The panel's own frame moves (as the platform's window animator would); its content follows it.
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(QRectF(window->geometry()));
    animation->setEndValue(QRectF(target));
    animation->setDuration(change.durationMs);
    animation->setEasingCurve(change.curve);
    connect(animation, &QVariantAnimation::valueChanged, window.get(),
            [w = window.get()](const QVariant& value) { w->setGeometry(value.toRectF().toRect()); });
    frameAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VoiceInputWindow::orderFront()
{
    // Recorded even without a window, so a panel built later is shown too.
    panelShown = true;
    if (!window)
        return;
    window->show();
    window->raise();
}

void VoiceInputWindow::orderOut()
{
    panelShown = false;
    if (window)
        window->hide();
}

void VoiceInputWindow::onMain(std::function<void()> work)
{
    // Held weakly: a pill that is gone by then does nothing.
    env().scheduler->after(0ms, this, std::move(work));
}

void VoiceInputWindow::changeViews(int animationMs, const std::function<void()>& change)
{
    // layerMs is set before the change, so the views animate the new values over that duration.
    // All fields changed inside change are announced by one signal.
    layerMs = animationMs;
    change();
    Q_EMIT viewsChanged();
}

// --- layouts ---

void VoiceInputWindow::endHint()
{
    // Both hint timers are cancelled so a pending collapse or fade cannot act after the layout has
    // moved on.
    hovering = false;
    expanded = false;
    hoverCollapseTimer.cancel();
    hintFadeOut.cancel();
    hintShown = false;
    hintOpacity = 0;
    hintMs = 0;
}

void VoiceInputWindow::applyDormantLayout()
{
    // Stops the bars, the error dismissal and the notch. With notchInstead, the pill leaves the
    // screen entirely instead of showing the idle capsule.
    state = RecordingState::dormant;
    hovering = false;
    expanded = false;
    hoverCollapseTimer.cancel();
    stopDisplayLink();
    errorDismissTimer.cancel();
    notch().hide();
    if (notchInstead) {
        orderOut();
        return;
    }
    const QRectF frame = frameForSize(dormantWidth, dormantHeight);
    orderFront();
    applyFrame(frame, immediate);
    changeViews(0, [this] {
        background = 0.9;
        radius = dormantHeight / 2;
        setBarOpacity(0);
        iconAlpha = 0;
        errorIconShown = errorLabelShown = closeShown = false;
        cancelShown = stopShown = false;
        endHint();
        translationShown = false;
    });
    // Cancelling first leaves only one pending refresh, 350 ms after the latest dormant layout.
    trackingAreaRefresh.cancel();
    trackingAreaRefresh = env().scheduler->after(350ms, this, [this] { refreshTrackingArea(); });
}

double VoiceInputWindow::refreshWarmingUp()
{
    // Warming up means the engine records but its first buffer has not yet arrived. The bars then
    // show at 0.3 opacity instead of 1.0.
    warmingUp = engine().isRecording() && !engine().mainCaptureReady();
    log(QStringLiteral("🎬 Pill recording — warmingUp=") + (warmingUp ? QStringLiteral("true") : QStringLiteral("false")));
    return warmingUp ? 0.3 : 1.0;
}

// The recording, assistant and translation layouts; iconForSlot none keeps the slot's picture.
void VoiceInputWindow::applyRecordingLayout(const std::optional<IndicatorIcon>& iconForSlot, bool translation)
{
    state = RecordingState::recording;
    endHint();
    errorDismissTimer.cancel();
    orderFront();
    applyFrame(frameForSize(pillWidth, pillHeight), immediate);
    changeViews(0, [&] {
        background = 0.9;
        radius = pillHeight / 2;
        if (iconForSlot)
            icon = iconForSlot;
        // Translation hides the application icon and shows the translation icon in its place.
        iconAlpha = translation ? 0 : 1;
        translationShown = translation;
        setBarOpacity(refreshWarmingUp());
        errorIconShown = errorLabelShown = closeShown = false;
    });
    // The frame clock drives updateBars until a later layout stops it.
    resetBars();
    startDisplayLink();
}

void VoiceInputWindow::showRecording(bool refreshNotchChoice)
{
    // Posted to the main thread. The notch test, when asked for, reruns there before the choice
    // between the notch and the pill is made.
    onMain([this, refreshNotchChoice] {
        if (refreshNotchChoice)
            runNotchTest();
        if (notchInstead)
            return;
        // The icon of the frontmost application, at 40 pixels.
        applyRecordingLayout(frontmostApplicationIcon(appIconPixels), false);
    });
}

void VoiceInputWindow::markCaptureReady()
{
    // Only the flag changes here. The bar opacity set by the recording layout is left as it was.
    onMain([this] { warmingUp = false; });
}

void VoiceInputWindow::showAssistantMode()
{
    onMain([this] {
        if (notchInstead)
            return;
        applyRecordingLayout(IndicatorIcon::symbolNamed(QStringLiteral("globe"), QStringLiteral("Assistant"), 16),
                             false);
    });
}

void VoiceInputWindow::showTranslationMode()
{
    onMain([this] {
        if (notchInstead)
            return;
        // nullopt keeps whichever icon the slot had. The translation layout hides it anyway.
        applyRecordingLayout(std::nullopt, true);
    });
}

void VoiceInputWindow::showStandbyMode()
{
    onMain([this] {
        if (notchInstead)
            return;
        state = RecordingState::standby;
        endHint();
        errorDismissTimer.cancel();
        orderFront();
        // Standby grows over 250 ms with matching view animations, and shows the cancel and stop
        // buttons with the bars at full opacity.
        applyFrame(frameForSize(standbyWidth, standbyHeight), {250, QEasingCurve::OutQuad});
        changeViews(250, [this] {
            background = 0.95;
            radius = standbyHeight / 2;
            iconAlpha = 0;
            setBarOpacity(1.0);
            errorIconShown = errorLabelShown = closeShown = false;
            cancelShown = stopShown = true;
        });
        resetStandbyBars();
        startDisplayLink();
    });
}

void VoiceInputWindow::endStandby(bool playSound)
{
    // The buttons are hidden and the bar colours restored before the dormant layout. The sound is
    // optional.
    stopDisplayLink();
    if (playSound)
        SoundEffect::play(SoundEffect::pasteFinal);
    cancelShown = stopShown = false;
    resetBarColours();
    applyDormantLayout();
}

void VoiceInputWindow::showTranscribing()
{
    // In notch mode nothing changes here, not even the failsafe. Otherwise the pill keeps its
    // current views.
    if (notchInstead)
        return;
    state = RecordingState::transcribing;
    // Cancelled first so only the latest transcription's timer can fire.
    transcriptionFailsafeTimer.cancel();
    // A transcription still under way after ten seconds is said to be slow, not dropped in silence: its
    // text may well come (a request waits up to a minute, and then the on-device recogniser has its go).
    transcriptionFailsafeTimer = env().scheduler->after(10s, this, [this] {
        // Any later state (dormant, error or a new recording) means this transcription already
        // ended, so the timer does nothing.
        if (state != RecordingState::transcribing)
            return;
        log(slowTranscriptionLine);
        showSlowTranscription();
    });
}

void VoiceInputWindow::showSlowTranscription()
{
    // Shown as an error state, so its 4 s dismissal returns the pill to dormant. Unlike showError,
    // no cue is played.
    state = RecordingState::error;
    stopDisplayLink();
    // In notch mode the notch gives way, and the pill, which had been ordered out, comes back for
    // the notice.
    if (notchInstead)
        notch().hide();
    orderFront();
    applyErrorFrame(slowTranscriptionText);
}

void VoiceInputWindow::applyErrorFrame(const QString& text)
{
    const QRectF frame = frameForSize(errorWidth, errorHeight);
    // The 340 × 50 error frame grows over 300 ms. The message stays for 4 s before the dormant
    // layout.
    applyFrame(frame, {300, QEasingCurve::OutQuad});
    changeViews(300, [&] {
        message = text;
        labelIsNotice = false;
        background = 0.95;
        radius = 16;
        setBarOpacity(0);
        iconAlpha = 0;
        errorIconShown = errorLabelShown = closeShown = true;
    });
    // Replacing an earlier error's timer makes the 4 s count from the latest message.
    errorDismissTimer.cancel();
    errorDismissTimer = env().scheduler->after(4s, this, [this] { applyDormantLayout(); });
}

void VoiceInputWindow::showError(const QString& text)
{
    state = RecordingState::error;
    stopDisplayLink();
    SoundEffect::play(SoundEffect::stopError);
    if (notchInstead) {
        // Errors always show in the pill, also where the notch shows the recording.
        notch().hide();
    }
    orderFront();
    applyErrorFrame(text);
}

void VoiceInputWindow::showErrorOnActiveScreen(const QString& text)
{
    // Re-tests the notch on the pointer's current screen so the error lands where the pointer is.
    // It also hides the standby buttons, which applyErrorFrame leaves as they were.
    runNotchTest();
    SoundEffect::play(SoundEffect::stopError);
    state = RecordingState::error;
    stopDisplayLink();
    if (notchInstead)
        notch().hide();
    orderFront();
    cancelShown = stopShown = false;
    iconAlpha = 0;
    applyErrorFrame(text);
}

void VoiceInputWindow::dismissError()
{
    // Closing early cancels the pending dismissal before the dormant layout.
    errorDismissTimer.cancel();
    applyDormantLayout();
}

void VoiceInputWindow::showDeviceChange(const QString& deviceName)
{
    // Skipped in notch mode.
    if (notchInstead)
        return;
    state = RecordingState::deviceChange;
    stopDisplayLink();
    orderFront();
    applyFrame(frameForSize(deviceNoticeWidth, deviceNoticeHeight), {300, QEasingCurve::OutQuad});
    changeViews(300, [&] {
        message = QStringLiteral("Switched to ") + deviceName;
        labelIsNotice = true;
        background = 0.9;
        radius = deviceNoticeHeight / 2;
        setBarOpacity(0);
        // The notice shows its message alone: the centred text would run over the icon slot.
        iconAlpha = 0;
        translationShown = false;
        errorLabelShown = true;
        errorIconShown = closeShown = false;
    });
    errorDismissTimer.cancel();
    // After 1.6 s only the label is hidden. The state and the frame stay as this notice set them.
    errorDismissTimer = env().scheduler->after(1600ms, this, [this] {
        changeViews(0, [this] { errorLabelShown = false; });
        log(QStringLiteral("⏱️ Device change notice dismissed"));
    });
}

void VoiceInputWindow::showDormant()
{
    // Cancelling the failsafe keeps a late timer from turning the finished pill into the slow
    // notice.
    transcriptionFailsafeTimer.cancel();
    stopDisplayLink();
    SoundEffect::play(SoundEffect::pasteFinal);
    resetBarColours();
    iconAlpha = 0;
    translationShown = false;
    applyDormantLayout();
}

void VoiceInputWindow::handleStandbyCancel()
{
    // With no callback set, the button does nothing.
    if (onStandbyCancel)
        onStandbyCancel();
}

void VoiceInputWindow::handleStandbyStop()
{
    if (onStandbyStop)
        onStandbyStop();
}

// --- screens and position ---

void VoiceInputWindow::handleScreenParametersChanged()
{
    // Re-anchors to the pointer's screen but keeps the state and the earlier notch choice.
    const ScreenInfo screen = NotchManager::screenUnderMouse();
    anchorFrame = screen.frame;
    anchorVisibleFrame = screen.visibleFrame;
    repositionForCurrentState();
}

void VoiceInputWindow::repositionForCurrentState()
{
    // The default size is the recording pill's, which recording and transcribing keep.
    QSizeF size(pillWidth, pillHeight);
    switch (state) {
    case RecordingState::dormant:
        size = {dormantWidth, dormantHeight};  // an expanded hint too
        break;
    case RecordingState::standby:
        size = {standbyWidth, standbyHeight};
        break;
    case RecordingState::error:
        size = {errorWidth, errorHeight};
        break;
    case RecordingState::deviceChange:
        size = {deviceNoticeWidth, deviceNoticeHeight};
        break;
    case RecordingState::recording:
    case RecordingState::transcribing:
        break;
    }
    // The pill is placed without animation, so a screen or position change makes it jump to the
    // new frame.
    applyFrame(pillposition::placement(pillPosition(), anchorFrame, anchorVisibleFrame, size.width(), size.height()),
               {});
}

}  // namespace tevu
