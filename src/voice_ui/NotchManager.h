#pragma once

#include "IndicatorIcon.h"
#include "core/Shared.h"
#include "platform/Screens.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace tevu {

class AudioMeter;
class NotchOverlayPanel;
class VoiceInputService;

// The model of the notch indicator: whether it may appear on the screen under the pointer, the smoothed
// level its bars show, and the flags its views draw (live or idle, warming up, awaiting voice, the icon).
// Main thread.
class NotchManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(double currentAudioLevel READ currentAudioLevel NOTIFY currentAudioLevelChanged)
    Q_PROPERTY(bool isAnimating READ isAnimating NOTIFY isAnimatingChanged)
    Q_PROPERTY(QVariantMap currentIcon READ currentIconVariant NOTIFY currentIconChanged)
    Q_PROPERTY(bool isWarmingUp READ isWarmingUp NOTIFY isWarmingUpChanged)
    Q_PROPERTY(bool isAwaitingVoice READ isAwaitingVoice NOTIFY isAwaitingVoiceChanged)

public:
    static NotchManager& shared();
    // A manager that follows engine (tests); the shared one follows the shared capture engine.
    explicit NotchManager(VoiceInputService& engine);
    ~NotchManager() override;

    // Set once at start by the owner.
    QPointer<NotchOverlayPanel> notchPanel;
    bool isShowing = false;
    QPointer<AudioMeter> audioMeter;

    double currentAudioLevel() const { return level; }
    bool isAnimating() const { return animating; }
    std::optional<IndicatorIcon> currentIcon() const { return icon; }
    bool isWarmingUp() const { return warmingUp; }
    bool isAwaitingVoice() const { return awaitingVoice; }

    // A new animation state for one bar row of the notch views (the views own it).
    Q_INVOKABLE QObject* makeBarState() const;

    // Follows the meter's level from now on (replacing an earlier meter).
    void bind(AudioMeter& meter);
    void showRecording();
    // From any thread: the first audio buffer arrived.
    void markCaptureReady();
    void showAssistantIcon();
    void showTranslateIcon();
    void showStandbyIcon();
    void hide();
    void show();

    // The first screen whose frame holds the pointer, else the main screen, else the first, else an empty one.
    static ScreenInfo screenUnderMouse();
    // Both strips beside a camera housing are there.
    static bool screenHasNotch(const ScreenInfo& screen);
    // The level after a meter value: shaped (v^0.65 × 1.35) and blended 3:1 with the current level.
    static double blendedLevel(double current, double meterValue);

Q_SIGNALS:
    void currentAudioLevelChanged();
    void isAnimatingChanged();
    void currentIconChanged();
    void isWarmingUpChanged();
    void isAwaitingVoiceChanged();

private:
    NotchManager();
    friend NotchManager& sharedInstance<NotchManager>();

    VoiceInputService& engine();
    void blendLevel(double value);
    void setLiveRecordingFlags();
    void setLevel(double value);
    void setAnimating(bool value);
    void setIcon(const IndicatorIcon& value);
    void setWarmingUp(bool value);
    void setAwaitingVoice(bool value);
    QVariantMap currentIconVariant() const { return icon ? icon->toVariant() : QVariantMap(); }

    VoiceInputService* followed = nullptr;  // none: the shared engine, looked up when first needed
    QMetaObject::Connection audioLevelCancellable;
    double level = 0;
    bool animating = false;
    std::optional<IndicatorIcon> icon;
    bool warmingUp = false;
    bool awaitingVoice = false;
};

}  // namespace tevu
