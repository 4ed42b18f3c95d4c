/*
 * Drives the notch indicator from the recording state. The show methods set the icon and flags,
 * then ask the panel to appear on the screen under the pointer, and only if that screen has a
 * notch. hide() resets all the flags and the level. bind() connects an AudioMeter whose power is
 * blended into `level` one turn of the main loop later. Every setter emits its signal only when
 * the value really changes.
 */
#include "NotchManager.h"

#include "NotchBarAnimation.h"
#include "NotchOverlayPanel.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "voice/AudioMeter.h"
#include "voice/VoiceInputService.h"

#include <algorithm>
#include <cmath>

namespace tevu {

namespace {
constexpr int iconPixels = 64;
const QColor standbyRed = QColor::fromRgbF(0.95f, 0.3f, 0.3f);
}  // namespace

NotchManager& NotchManager::shared()
{
    return sharedInstance<NotchManager>();
}

NotchManager::NotchManager() = default;

NotchManager::NotchManager(VoiceInputService& engine) : followed(&engine) {}

NotchManager::~NotchManager()
{
    disconnect(audioLevelCancellable);
}

VoiceInputService& NotchManager::engine()
{
    // A manager made without an engine falls back to the shared VoiceInputService on first use.
    if (!followed)
        followed = &VoiceInputService::shared();
    return *followed;
}

QObject* NotchManager::makeBarState() const
{
    // The object has no parent, so the caller takes charge of deleting it.
    return new NotchBarAnimation;
}

void NotchManager::bind(AudioMeter& meter)
{
    audioMeter = &meter;
    // The earlier connection is dropped, so only the last bound meter feeds the level.
    disconnect(audioLevelCancellable);
    audioLevelCancellable = connect(&meter, &AudioMeter::averagePowerChanged, this,
                                    [this, &meter] { blendLevel(meter.averagePower()); });
}

double NotchManager::blendedLevel(double current, double meterValue)
{
    // Example: a meter value of 0.5 shapes to about 0.86, and with a current level of 0.4 the
    // blend is about 0.75. Values near 1 are capped at 1.
    const double x = std::isnan(meterValue) ? 0.0 : std::clamp(meterValue, 0.0, 1.0);
    const double shaped = std::pow(x, 0.65) * 1.35;
    return std::min(1.0, 0.75 * shaped + 0.25 * current);
}

void NotchManager::blendLevel(double value)
{
    // Meter updates are ignored while the bars are not animating.
    if (!animating)
        return;
    // The level is written one turn of the main loop after the meter's value, as the views expect.
    env().scheduler->after(Duration(0), this, [this, value] {
        // `level` is read when the deferred call runs, not when it was queued.
        setLevel(blendedLevel(level, value));
        setAwaitingVoice(!engine().mainHasVoice());
    });
}

void NotchManager::setLiveRecordingFlags()
{
    // Warm-up is shown only while recording and before the main capture is ready.
    setWarmingUp(engine().isRecording() && !engine().mainCaptureReady());
    // Awaiting voice starts true. The deferred writes from blendLevel clear it once the engine
    // reports voice.
    setAwaitingVoice(true);
    setAnimating(true);
}

void NotchManager::showRecording()
{
    if (const auto appIcon = frontmostApplicationIcon(iconPixels))
        setIcon(*appIcon);
    setLiveRecordingFlags();
    log(QStringLiteral("🎬 Notch showRecording — warmingUp=") + (warmingUp ? QStringLiteral("true") : QStringLiteral("false")));
    show();
}

void NotchManager::markCaptureReady()
{
    // The flag is cleared one turn of the main loop later, not at once.
    env().scheduler->after(Duration(0), this, [this] { setWarmingUp(false); });
}

void NotchManager::showAssistantIcon()
{
    setIcon(IndicatorIcon::symbolNamed(QStringLiteral("globe"), QStringLiteral("Assistant"), 16));
    setLiveRecordingFlags();
    show();
}

void NotchManager::showTranslateIcon()
{
    setIcon(IndicatorIcon::symbolNamed(QStringLiteral("translate"), QStringLiteral("Translate"), 16));
    setLiveRecordingFlags();
    show();
}

void NotchManager::showStandbyIcon()
{
    setIcon(IndicatorIcon::symbolNamed(QStringLiteral("stop.circle.fill"), QStringLiteral("Standby"), 18, standbyRed));
    // Standby leaves the warm-up and awaiting-voice flags as they were.
    setAnimating(true);
    show();
}

void NotchManager::show()
{
    // Even when the panel is already showing, the icon and flags set by the callers above still
    // take effect.
    if (isShowing)
        return;
    const ScreenInfo screen = screenUnderMouse();
    // With no notch, isShowing stays false, so a later call tries again.
    if (!screenHasNotch(screen))
        return;
    isShowing = true;
    // The screen is captured by value. Without a panel the deferred call does nothing.
    env().scheduler->after(Duration(0), this, [this, screen] {
        if (notchPanel)
            notchPanel->showCompact(screen);
    });
}

void NotchManager::hide()
{
    // The flags and the level are reset even when nothing is showing.
    setAnimating(false);
    setWarmingUp(false);
    setAwaitingVoice(false);
    setLevel(0);
    if (!isShowing)
        return;
    isShowing = false;
    env().scheduler->after(Duration(0), this, [this] {
        if (notchPanel)
            notchPanel->hide();
    });
}

// The fallback order is the screen under the pointer, then the main screen, then the first one
// listed, then a default ScreenInfo.
ScreenInfo NotchManager::screenUnderMouse()
{
    const Screens& screens = *env().platform->screens;
    if (const auto under = screens.screenUnderPointer())
        return *under;
    if (const auto main = screens.mainScreen())
        return *main;
    const QList<ScreenInfo> all = screens.screens();
    return all.isEmpty() ? ScreenInfo{} : all.first();
}

bool NotchManager::screenHasNotch(const ScreenInfo& screen)
{
    // Both top areas beside the notch must be present.
    return screen.auxiliaryTopLeftArea.has_value() && screen.auxiliaryTopRightArea.has_value();
}

void NotchManager::setLevel(double value)
{
    // Compared exactly, so writing the same value emits no signal.
    if (level == value)
        return;
    level = value;
    Q_EMIT currentAudioLevelChanged();
}

void NotchManager::setAnimating(bool value)
{
    if (animating == value)
        return;
    animating = value;
    Q_EMIT isAnimatingChanged();
}

void NotchManager::setIcon(const IndicatorIcon& value)
{
    if (icon == value)
        return;
    icon = value;
    Q_EMIT currentIconChanged();
}

void NotchManager::setWarmingUp(bool value)
{
    if (warmingUp == value)
        return;
    warmingUp = value;
    Q_EMIT isWarmingUpChanged();
}

void NotchManager::setAwaitingVoice(bool value)
{
    if (awaitingVoice == value)
        return;
    awaitingVoice = value;
    Q_EMIT isAwaitingVoiceChanged();
}

}  // namespace tevu
