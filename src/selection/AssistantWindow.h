#pragma once

#include "core/Scheduler.h"
#include "platform/InputMonitor.h"
#include "platform/Screens.h"
#include "services/AIAction.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

class AssistantView;
class AssistantViewModel;
class MathWebView;

// The floating answer panel (650 x 400, or the work area where that is smaller): the panel view
// (AssistantPanel.qml) with the rendered answer laid over its middle band. It owns one conversation, renders
// the streamed markdown 0.03 s after the chunks pause (and once at the end), closes on Escape, mirrors the
// Option key into the model for the spoken follow-up, and can grow out of the recording pill. Showing it
// never takes the keyboard from the application the user works in. A closed panel is not shown again. Frames
// are y-up.
// The answer view is taken ready-made when one waits (SpareAnswerView); otherwise it is made once the panel
// has drawn its first frame, because making a view holds the main thread, the first one of a run for a
// quarter of a second or more while the web engine loads and starts: the panel shows at once, and the answer
// follows when the view has it.
class AssistantWindow : public QObject {
    Q_OBJECT

public:
    static constexpr QSizeF panelSize{650, 400};
    static constexpr Duration renderDebounce{30};
    static constexpr Duration growDuration{300};
    static constexpr Duration growFrame{16};
    // Where the renderer sits: below the view's header, above its footer controls.
    static constexpr qreal rendererTopInset = 40;
    static constexpr qreal rendererBottomInset = 46;
    static inline const QString deallocatedLogLine = QStringLiteral("AssistantWindow deallocated");

    // A question without a selection, placed beside the recording pill when one is given (else centred).
    explicit AssistantWindow(const QString& question, const std::optional<QRectF>& pillFrame = std::nullopt);
    // Ask or Rewrite about a selection, centred.
    AssistantWindow(AIAction action, const QString& selectedText, const std::optional<QString>& question);
    ~AssistantWindow() override;

    // Set by the owner; called when the panel closes.
    std::function<void()> onClose;

    // Shows the panel at once where it stands.
    void orderFront();
    // Shows the panel growing out of the pill's frame into its place beside the pill over 0.3 s.
    void animateFromPill(const QRectF& pillFrame);
    // Stops the pending render and the key monitors, tells the owner, hides the panel. The request in
    // flight is not cancelled (only the close button does that).
    Q_INVOKABLE void closePanel();
    // Escape, in another application or in the panel: closes the panel and stops the answer in flight,
    // which nobody would see (and which would still be charged).
    Q_INVOKABLE void escapePressed();

    bool isVisible() const;
    QRectF frame() const;
    qreal opacity() const;
    QQuickWindow* window() const { return panel; }
    AssistantViewModel& viewModel() const { return *model; }
    AssistantView& view() const { return *viewState; }
    // Null until the view is made (see above).
    MathWebView* mathWebView() const { return renderer.get(); }
    // The current answer's markdown, accumulated chunk by chunk.
    QString rawMarkdown() const { return markdown; }
    bool hasPendingRender() const { return renderDebounceTimer.isActive(); }

    // 650 x 400, centred on the main screen's frame and 100 points above its middle (1920 x 1080 without one),
    // inside the screen's work area: moved in, and smaller where the area is.
    static QRectF centredFrame(const std::optional<ScreenInfo>& mainScreen);
    // 650 x 400 beside the pill: above it when the pill sits in the lower half of its screen, else below,
    // centred on it, and kept 8 points inside the visible frame (smaller where that is smaller).
    static QRectF frameBesidePill(const QRectF& pillFrame, const QList<ScreenInfo>& screens,
                                  const std::optional<ScreenInfo>& mainScreen);
    // Where the growing panel starts: 100 x 40 on the pill's centre line, at the pill's edge nearer the panel.
    static QRectF growStartFrame(const QRectF& pillFrame, const QRectF& target);

private:
    AssistantWindow(std::unique_ptr<AssistantViewModel> model, const QRectF& frame);
    void setupContent();
    void makeRenderer();
    void watchRenderer();
    void setupKeyMonitors();
    void removeMonitors();
    void render(bool followTheEnd);
    QString displayMarkdown() const;
    void growStep(const QRectF& start, const QRectF& target, Duration began);
    void setFrame(const QRectF& frame);
    void setOpacity(qreal value);

    std::unique_ptr<AssistantViewModel> model;
    AssistantView* viewState = nullptr;
    QPointer<QQuickWindow> panel;
    std::unique_ptr<MathWebView> renderer;
    QPointer<QQuickItem> rendererArea;
    bool hasAnswerStarted = false;
    std::optional<InputMonitor::Token> escMonitor;
    std::optional<InputMonitor::Token> optionMonitor;
    bool isOptionPressed = false;
    TimerHandle renderDebounceTimer;
    TimerHandle growTimer;
    QString markdown;
};

}  // namespace tevu
