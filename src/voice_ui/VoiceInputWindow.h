#pragma once

#include "IndicatorIcon.h"
#include "LevelBars.h"
#include "core/Scheduler.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>

class QQuickWindow;
class QVariantAnimation;

namespace tevu {

class AudioMeter;
class DisplayLink;
class NotchManager;
class VoiceInputService;

enum class RecordingState { dormant, recording, standby, transcribing, error, deviceChange };

// Where the pill sits on the screen under the pointer, stored under "tevu_pill_position".
enum class PillPosition { topCenter, bottomCenter };

namespace pillposition {
inline constexpr std::array<PillPosition, 2> allCases{PillPosition::topCenter, PillPosition::bottomCenter};
QString rawValue(PillPosition position);  // "top_center", "bottom_center"
std::optional<PillPosition> fromRawValue(const QString& raw);
// The panel's frame (y up) for a layout of width × height on a screen.
QRectF placement(PillPosition position, const QRectF& screenFrame, const QRectF& visibleFrame, double width,
                 double height);
}  // namespace pillposition

// The recording pill: the small floating indicator of every voice gesture, on the screen under the pointer.
// At rest a thin dark capsule near the top (or bottom) of the screen; while recording a pill with the
// icon of the application being dictated into and five live level bars; also the hands-free standby
// controls, error messages, the "Switched to …" notice and, on hover, how to start dictation.
//
// It is a non-activating floating panel: showing it or clicking it never takes the keyboard from the
// application being dictated into. On a screen with a camera housing the notch indicator shows the active
// states instead and the pill only shows errors. Main thread, except where an operation says otherwise.
class VoiceInputWindow : public QObject {
    Q_OBJECT
    // What the view draws; geometry inside the pill is y up from its bottom-left corner, as the frames are.
    Q_PROPERTY(double backgroundAlpha READ backgroundAlpha NOTIFY viewsChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY viewsChanged)
    Q_PROPERTY(int layerAnimationMs READ layerAnimationMs NOTIFY viewsChanged)
    Q_PROPERTY(QVariantMap appIcon READ appIconVariant NOTIFY viewsChanged)
    Q_PROPERTY(double appIconAlpha READ appIconAlpha NOTIFY viewsChanged)
    Q_PROPERTY(bool translationIconVisible READ translationIconVisible NOTIFY viewsChanged)
    Q_PROPERTY(bool errorIconVisible READ errorIconVisible NOTIFY viewsChanged)
    Q_PROPERTY(bool errorLabelVisible READ errorLabelVisible NOTIFY viewsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY viewsChanged)
    Q_PROPERTY(bool errorLabelIsNotice READ errorLabelIsNotice NOTIFY viewsChanged)
    Q_PROPERTY(bool closeButtonVisible READ closeButtonVisible NOTIFY viewsChanged)
    Q_PROPERTY(bool cancelButtonVisible READ cancelButtonVisible NOTIFY viewsChanged)
    Q_PROPERTY(bool stopButtonVisible READ stopButtonVisible NOTIFY viewsChanged)
    Q_PROPERTY(bool hintVisible READ hintVisible NOTIFY viewsChanged)
    Q_PROPERTY(double hintAlpha READ hintAlpha NOTIFY viewsChanged)
    Q_PROPERTY(int hintAnimationMs READ hintAnimationMs NOTIFY viewsChanged)
    Q_PROPERTY(QString dictationKey READ dictationKey NOTIFY viewsChanged)
    Q_PROPERTY(int barsRevision READ barsRevision NOTIFY barsChanged)

public:
    struct Setup {
        VoiceInputService* engine = nullptr;  // none: the shared capture engine
        NotchManager* notch = nullptr;        // none: the shared notch indicator
        bool createPanel = true;              // false: the model alone, for tests of its logic
        // true: the panel is built by preparePanel() (or when something needs its window), not by the
        // constructor; until then layouts are kept and applied to it when it is built. Lets the start build
        // it after the work that must come first.
        bool panelLater = false;
        // The bars' frame clock; none makes the panel's own (the window's frames).
        std::function<std::unique_ptr<DisplayLink>()> makeDisplayLink;
    };

    // How a layout moves the panel to its new frame.
    struct FrameChange {
        int durationMs = 0;  // 0: immediate
        QEasingCurve::Type curve = QEasingCurve::Linear;
    };

    VoiceInputWindow();
    explicit VoiceInputWindow(Setup setup);
    ~VoiceInputWindow() override;

    // --- set by the owner after creation ---
    QPointer<AudioMeter> audioMeter;
    std::function<void()> onStandbyCancel;
    std::function<void()> onStandbyStop;
    std::function<void()> onHoverClick;

    // --- the voice flows; the first five may be called from any thread and run on the main thread ---
    void showRecording(bool refreshNotchChoice);
    void markCaptureReady();
    void showAssistantMode();
    void showTranslationMode();
    void showStandbyMode();
    void endStandby(bool playSound);
    // The transcribing state; after 10 s the notice that it is slow (slowTranscriptionText), which goes
    // like an error, without the error cue.
    void showTranscribing();
    void showError(const QString& message);
    void showErrorOnActiveScreen(const QString& message);
    void showDeviceChange(const QString& deviceName);
    void showDormant();
    // The panel leaves the screen (the answer panel grows out of it) and comes back, as it stands.
    void orderFront();
    void orderOut();

    static PillPosition pillPosition();
    static void setPillPosition(PillPosition position);
    static inline const QString slowTranscriptionText =
        QStringLiteral("Still transcribing… this takes longer than usual.");
    static inline const QString slowTranscriptionLine =
        QStringLiteral("⚠️ Transcription still under way after 10s - telling the user");
    static inline const QString pillPositionKey = QStringLiteral("tevu_pill_position");
    static inline const QString pillPositionChanged = QStringLiteral("tevu.pillPositionChanged");

    // --- the panel's controls and pointer (called by the view) ---
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void handleStandbyCancel();
    Q_INVOKABLE void handleStandbyStop();
    Q_INVOKABLE void mouseEntered();
    Q_INVOKABLE void mouseExited();
    Q_INVOKABLE void mouseDown();
    void handleScreenParametersChanged();

    // --- hover hint ---
    void refreshTrackingArea();
    void expandForHover();
    void collapseHover();

    // --- bars: one frame of the display link ---
    void updateBars();
    Q_INVOKABLE QRectF barFrame(int index) const { return barViews.at(size_t(index)).frame; }
    Q_INVOKABLE QColor barColour(int index) const { return barViews.at(size_t(index)).colour; }
    Q_INVOKABLE double barOpacity(int index) const { return barViews.at(size_t(index)).opacity; }
    Q_INVOKABLE double barRadius(int index) const { return barViews.at(size_t(index)).cornerRadius; }

    // --- state, read by tests and the owner ---
    RecordingState recordingState() const { return state; }
    bool useNotchInstead() const { return notchInstead; }
    bool isWarmingUp() const { return warmingUp; }
    bool isHovering() const { return hovering; }
    bool isExpanded() const { return expanded; }
    // Whether the idle capsule follows the pointer yet (a moment after its idle layout).
    bool isTrackingPointer() const { return hasTrackingArea; }
    bool isDisplayLinkRunning() const;
    // The panel's frame (y up) as the last layout set it, and whether it is ordered in.
    QRectF frame() const { return panelFrame; }
    bool isPanelShown() const { return panelShown; }
    QRectF anchorScreenFrame() const { return anchorFrame; }
    QRectF anchorScreenVisibleFrame() const { return anchorVisibleFrame; }
    double animationTime() const { return time; }
    const bars::Values& currentBarHeights() const { return heights; }
    // The panel's window, built first if it was left for later.
    QQuickWindow* panel();
    // Builds the panel left for later (Setup::panelLater) and places and shows it as the layouts so far said.
    void preparePanel();

    double backgroundAlpha() const { return background; }
    double cornerRadius() const { return radius; }
    int layerAnimationMs() const { return layerMs; }
    std::optional<IndicatorIcon> appIcon() const { return icon; }
    QVariantMap appIconVariant() const { return icon ? icon->toVariant() : QVariantMap(); }
    double appIconAlpha() const { return iconAlpha; }
    bool translationIconVisible() const { return translationShown; }
    bool errorIconVisible() const { return errorIconShown; }
    bool errorLabelVisible() const { return errorLabelShown; }
    QString errorText() const { return message; }
    bool errorLabelIsNotice() const { return labelIsNotice; }
    bool closeButtonVisible() const { return closeShown; }
    bool cancelButtonVisible() const { return cancelShown; }
    bool stopButtonVisible() const { return stopShown; }
    bool hintVisible() const { return hintShown; }
    double hintAlpha() const { return hintOpacity; }
    int hintAnimationMs() const { return hintMs; }
    int barsRevision() const { return revision; }

    // Layout sizes.
    static constexpr double pillWidth = 100, pillHeight = 34;
    static constexpr double standbyWidth = 110, standbyHeight = 36;
    static constexpr double dormantWidth = 48, dormantHeight = 6;
    static constexpr double errorWidth = 340, errorHeight = 50;
    static constexpr double deviceNoticeWidth = 220, deviceNoticeHeight = 34;
    static constexpr double hoverWidth = 160, hoverHeight = 38;
    // The hover hint names the dictation key ("Press Right Ctrl to start"): a longer name widens it.
    double hintWidth() const;
    QString dictationKey() const { return dictationKeyName; }

Q_SIGNALS:
    void viewsChanged();
    void barsChanged();

private:
    VoiceInputService& engine();
    NotchManager& notch();
    void createPanel();
    bool runNotchTest();
    QRectF frameForSize(double width, double height);
    void applyFrame(const QRectF& frame, FrameChange change);
    void onMain(std::function<void()> work);
    void changeViews(int layerAnimationMs, const std::function<void()>& change);

    void applyDormantLayout();
    void applyRecordingLayout(const std::optional<IndicatorIcon>& iconForSlot, bool translation);
    void applyErrorFrame(const QString& text);
    void showSlowTranscription();
    void endHint();
    double refreshWarmingUp();
    void repositionForCurrentState();

    void resetBars();
    void resetStandbyBars();
    void placeRestingBars(double firstSlot, double centreLine);
    void setBarOpacity(double opacity);
    void resetBarColours();
    void startDisplayLink();
    void stopDisplayLink();

    Setup setup;
    std::unique_ptr<QQuickWindow> window;
    QPointer<QVariantAnimation> frameAnimation;
    std::unique_ptr<DisplayLink> displayLink;

    RecordingState state = RecordingState::dormant;
    bool notchInstead = false;
    bool warmingUp = false;
    QRectF panelFrame;
    bool panelShown = false;
    QRectF anchorFrame;
    QRectF anchorVisibleFrame;

    // The views.
    double background = 0.9;
    double radius = dormantHeight / 2;
    int layerMs = 0;
    std::optional<IndicatorIcon> icon;
    double iconAlpha = 0;
    bool translationShown = false;
    bool errorIconShown = false;
    bool errorLabelShown = false;
    QString message;
    bool labelIsNotice = false;
    bool closeShown = false;
    bool cancelShown = false;
    bool stopShown = false;
    QString dictationKeyName;
    bool hintShown = false;
    double hintOpacity = 0;
    int hintMs = 0;

    // The bars.
    bars::Values heights{};
    bars::Sway sway;
    bars::Values barOriginalX{};
    bars::PillBars barViews{};
    double time = 0;
    int revision = 0;

    // Timers and delayed steps; each is cancelled before it is replaced.
    TimerHandle errorDismissTimer;
    TimerHandle transcriptionFailsafeTimer;
    TimerHandle hoverCollapseTimer;
    TimerHandle trackingAreaRefresh;
    TimerHandle hintFadeOut;

    // Hover hint.
    bool hasTrackingArea = false;
    bool hovering = false;
    bool expanded = false;
};

}  // namespace tevu
