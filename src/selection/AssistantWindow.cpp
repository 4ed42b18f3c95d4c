/*
 * Builds and drives the floating answer panel. A constructor picks the frame, then makes the
 * model, the view state and the QML window, wires the model's four callbacks and adds the global
 * key monitors. Streamed chunks pile up in markdown and reach the web renderer through a debounced
 * render, with one last render at the end. The renderer is taken ready, or made by makeRenderer
 * after the first frame swap. Frames are converted to and from Qt coordinates only in frame and
 * setFrame, growStep reschedules itself to grow the panel, and closePanel stops timers and
 * monitors before hiding.
 */
#include "AssistantWindow.h"

#include "app/Appearance.h"
#include "app/QmlViews.h"
#include "app/WindowFit.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/TimingCurves.h"
#include "platform/KeyEvent.h"
#include "platform/Platform.h"
#include "selection/AssistantView.h"
#include "selection/AssistantViewModel.h"
#include "services/OpenAIService.h"
#include "web/MathWebView.h"
#include "web/SpareAnswerView.h"

#include <QQuickItem>

namespace tevu {

namespace {

// Used when no main screen is known, both for centring and as the pill's work area.
const QRectF fallbackScreen(0, 0, 1920, 1080);

qreal minX(const QRectF& r) { return r.x(); }
qreal minY(const QRectF& r) { return r.y(); }
qreal maxY(const QRectF& r) { return r.y() + r.height(); }
qreal midX(const QRectF& r) { return r.x() + r.width() / 2; }
qreal midY(const QRectF& r) { return r.y() + r.height() / 2; }

// Blends each rectangle component linearly: progress 0 gives from, 1 gives to, 0.5 the midpoint.
QRectF interpolated(const QRectF& from, const QRectF& to, qreal progress)
{
    auto mix = [progress](qreal a, qreal b) { return a + (b - a) * progress; };
    return {mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
            mix(from.height(), to.height())};
}

}  // namespace

// A null pill frame counts as absent, so the panel is centred rather than placed beside an empty
// rectangle.
AssistantWindow::AssistantWindow(const QString& question, const std::optional<QRectF>& pillFrame)
    : AssistantWindow(std::make_unique<AssistantViewModel>(question),
                      pillFrame && !pillFrame->isNull()
                          ? frameBesidePill(*pillFrame, env().platform->screens->screens(),
                                            env().platform->screens->mainScreen())
                          : centredFrame(env().platform->screens->mainScreen()))
{
}

AssistantWindow::AssistantWindow(AIAction action, const QString& selectedText, const std::optional<QString>& question)
    : AssistantWindow(std::make_unique<AssistantViewModel>(action, selectedText, question),
                      centredFrame(env().platform->screens->mainScreen()))
{
}

AssistantWindow::AssistantWindow(std::unique_ptr<AssistantViewModel> viewModel, const QRectF& frame)
    : model(std::move(viewModel))
{
    // The view state is parented to this window, so Qt deletes it with the window.
    viewState = new AssistantView(*model, this);
    std::unique_ptr<QObject> created =
        createView(QStringLiteral("Tevu.Selection"), QStringLiteral("AssistantPanel"),
                   {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model.get())},
                    {QStringLiteral("view"), QVariant::fromValue<QObject*>(viewState)},
                    {QStringLiteral("panelController"), QVariant::fromValue<QObject*>(this)}});
    // Only a QQuickWindow root is kept; otherwise created destroys the object when the constructor
    // ends and panel stays null, which most members check before touching the window.
    panel = qobject_cast<QQuickWindow*>(created.get());
    if (panel) {
        // From here the window is deleted explicitly in the destructor; the QPointer only tracks
        // it.
        created.release();
        // Shown without taking the keyboard: Insert must reach the application that held the selection.
        panel->setProperty("_q_showWithoutActivating", true);
        setFrame(frame);
        // Forwards the window's visibility to the view state as appeared or disappeared.
        connect(panel, &QWindow::visibleChanged, this, [this](bool visible) {
            if (visible)
                viewState->appeared();
            else
                viewState->disappeared();
        });
    }
    // Runs even without a window; setupContent then installs only the model callbacks.
    setupContent();
    setupKeyMonitors();
}

// Timers and monitors go first, since the grow step captures this directly; the renderer is
// released before the panel it draws into.
AssistantWindow::~AssistantWindow()
{
    renderDebounceTimer.cancel();
    growTimer.cancel();
    removeMonitors();
    renderer.reset();
    delete panel.data();
    log(deallocatedLogLine);
}

void AssistantWindow::setupContent()
{
    // The callbacks hold a QPointer, so one that fires after the window is gone does nothing.
    QPointer<AssistantWindow> self(this);
    model->onClose = [self] {
        if (self)
            self->closePanel();
    };
    model->onStartStreaming = [self] {
        if (!self)
            return;
        // Each answer, a follow-up's included, starts from empty markdown; hasAnswerStarted lets a
        // renderer made later show itself.
        self->markdown.clear();
        self->hasAnswerStarted = true;
        if (self->renderer) {
            // Without the web engine the view has no item; the panel stays up without an answer view.
            if (QQuickItem* view = self->renderer->item())
                view->setVisible(true);
            self->renderer->clearContent();
        }
    };
    model->onChunkReceived = [self](const QString& chunk) {
        if (!self)
            return;
        self->markdown += chunk;
        // Each chunk restarts the 30 ms timer, so rendering waits for a pause: chunks 10 ms apart
        // render only 30 ms after the last one.
        self->renderDebounceTimer.cancel();
        self->renderDebounceTimer = env().scheduler->after(renderDebounce, self, [self] { self->render(true); });
    };
    model->onFinishStreaming = [self] {
        if (!self)
            return;
        self->renderDebounceTimer.cancel();
        // The final render drops any pending debounced one and does not scroll to the end.
        self->render(false);
    };

    // The renderer sits in the QML item named rendererArea; without that item the panel gets no
    // answer view.
    QQuickItem* area = panel ? panel->findChild<QQuickItem*>(QStringLiteral("rendererArea")) : nullptr;
    if (!area)
        return;
    rendererArea = area;
    renderer = SpareAnswerView::takeReady(qmlEngine(), area, isDarkAppearance());
    if (renderer) {
        // A spare view stays hidden until onStartStreaming shows it.
        renderer->item()->setVisible(false);
        watchRenderer();
        return;
    }
    // Queued: the frame reaches the screen before the web engine holds the main thread.
    connect(panel, &QQuickWindow::frameSwapped, this, &AssistantWindow::makeRenderer,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

// The web engine starts with the first panel (or a view made ready just before it), never at application
// start.
void AssistantWindow::makeRenderer()
{
    // Returns if a renderer already exists, the area is gone, or the panel was hidden before its
    // first frame was swapped.
    if (renderer || !rendererArea || !isVisible())
        return;
    renderer = SpareAnswerView::take(qmlEngine(), rendererArea, isDarkAppearance());
    watchRenderer();
    // Without the web engine the view has no item; the panel stays up without an answer view.
    if (QQuickItem* view = renderer->item())
        view->setVisible(hasAnswerStarted);
    // Chunks that arrived before the view existed are rendered in one go.
    if (!markdown.isEmpty())
        render(false);
}

// The panel says so while its answer view can show nothing: without a web engine for good, after its
// renderer ended until a page loads again.
void AssistantWindow::watchRenderer()
{
    if (!panel)
        return;
    // A renderer without an item has no web engine, so the panel is marked unavailable from the
    // start.
    panel->setProperty("answerUnavailable", !renderer->item());
    QPointer<QQuickWindow> window(panel);
    connect(renderer.get(), &MathWebView::rendererStopped, panel, [window] {
        window->setProperty("answerUnavailable", true);
    });
    connect(renderer.get(), &MathWebView::pageFinishedLoading, panel, [window] {
        window->setProperty("answerUnavailable", false);
    });
}

void AssistantWindow::setupKeyMonitors()
{
    InputMonitor* monitor = env().platform->inputMonitor.get();
    if (!monitor)
        return;
    QPointer<AssistantWindow> self(this);
    // Global monitors see keys pressed in other applications, which matters because the panel
    // never takes the keyboard; the reaction runs in a zero-delay scheduled call, not inside the
    // monitor callback.
    escMonitor = monitor->addGlobalMonitor(InputEventKind::keyDown, [self](const InputEvent& event) {
        if (self && event.key.keyCode == KeyCode::escape)
            env().scheduler->after(Duration(0), self, [self] { self->escapePressed(); });
    });
    optionMonitor = monitor->addGlobalMonitor(InputEventKind::flagsChanged, [self](const InputEvent& event) {
        if (!self || !self->model)
            return;
        const bool held = event.modifierFlags.testFlag(ModifierFlag::option);
        // Only changes of the Option state are forwarded, since flagsChanged also fires for other
        // modifiers.
        if (held == self->isOptionPressed)
            return;
        self->isOptionPressed = held;
        env().scheduler->after(Duration(0), self, [self, held] { self->model->setOptionKeyPressed(held); });
    });
}

void AssistantWindow::removeMonitors()
{
    // Copes with a missing platform at teardown; the tokens are reset either way, so a second call
    // removes nothing.
    InputMonitor* monitor = env().platform ? env().platform->inputMonitor.get() : nullptr;
    for (std::optional<InputMonitor::Token>* token : {&escMonitor, &optionMonitor}) {
        if (*token && monitor)
            monitor->removeMonitor(**token);
        token->reset();
    }
}

void AssistantWindow::closePanel()
{
    // onClose runs after the monitors are removed and before the panel hides; the model and
    // renderer live on until the window is destroyed.
    renderDebounceTimer.cancel();
    removeMonitors();
    if (onClose)
        onClose();
    growTimer.cancel();
    if (panel)
        panel->hide();
}

void AssistantWindow::escapePressed()
{
    // Stops the answer only when one is in flight, then closes as any other close does.
    OpenAIService& ai = OpenAIService::shared();
    if (ai.hasAnswerInFlight())
        ai.stopAnswerInFlight();
    closePanel();
}

void AssistantWindow::render(bool followTheEnd)
{
    if (!renderer)
        return;
    // Always sends the whole text, not just the new chunk; only debounced renders during streaming
    // scroll to the end.
    renderer->updateContent(displayMarkdown(), isDarkAppearance());
    if (followTheEnd)
        renderer->evaluateJavaScript(QStringLiteral("scrollToBottomIfNeeded();"));
}

QString AssistantWindow::displayMarkdown() const
{
    // Recomputed from the whole text each time: a preamble that has only partly arrived stays as it is.
    if (model->aiAction == AIAction::rewrite)
        return OpenAIService::stripRewritePreamble(markdown);
    return markdown;
}

void AssistantWindow::orderFront()
{
    if (!panel)
        return;
    // Opacity is set to 1 because the grow animation shows the panel fully transparent at first.
    setOpacity(1);
    panel->show();
}

void AssistantWindow::animateFromPill(const QRectF& pillFrame)
{
    if (!panel)
        return;
    const QRectF target =
        frameBesidePill(pillFrame, env().platform->screens->screens(), env().platform->screens->mainScreen());
    // Starts from a small frame at the pill at opacity 0; cancelling growTimer stops an earlier
    // growth so two do not compete.
    const QRectF start = growStartFrame(pillFrame, target);
    setFrame(start);
    setOpacity(0);
    panel->show();
    growTimer.cancel();
    growStep(start, target, env().scheduler->now());
}

// One frame of the growing animation; the last one lands exactly on the target at 0.3 s.
void AssistantWindow::growStep(const QRectF& start, const QRectF& target, Duration began)
{
    const Duration elapsed = env().scheduler->now() - began;
    // Elapsed time, not a frame count, sets progress, so a late timer skips ahead instead of
    // slowing the animation.
    if (elapsed >= growDuration) {
        setFrame(target);
        setOpacity(1);
        return;
    }
    const qreal progress =
        timingCurve::easeOut().valueForProgress(qreal(elapsed.count()) / qreal(growDuration.count()));
    setFrame(interpolated(start, target, progress));
    setOpacity(progress);
    // The next step is at most 16 ms away and never past the end: at 290 ms elapsed it fires after
    // 10 ms, reaches 300 ms and snaps to the target.
    growTimer = env().scheduler->after(std::min(growFrame, growDuration - elapsed), this,
                                       [this, start, target, began] { growStep(start, target, began); });
}

bool AssistantWindow::isVisible() const
{
    return panel && panel->isVisible();
}

QRectF AssistantWindow::frame() const
{
    // Converts Qt's geometry back into the y-up frames used by the rest of the class.
    return panel ? env().platform->screens->fromQt(QRectF(panel->geometry())) : QRectF();
}

qreal AssistantWindow::opacity() const
{
    return panel ? panel->opacity() : 0;
}

void AssistantWindow::setFrame(const QRectF& frame)
{
    // toRect rounds the converted frame to whole pixels.
    if (panel)
        panel->setGeometry(env().platform->screens->toQt(frame).toRect());
}

void AssistantWindow::setOpacity(qreal value)
{
    if (panel)
        panel->setOpacity(value);
}

QRectF AssistantWindow::centredFrame(const std::optional<ScreenInfo>& mainScreen)
{
    const QRectF screen = mainScreen ? mainScreen->frame : fallbackScreen;
    // On a 1920 x 1080 screen at the origin: x = (1920 - 650) / 2 = 635, y = (1080 - 400) / 2 +
    // 100 = 440.
    const QRectF meant(minX(screen) + (screen.width() - panelSize.width()) * 0.5,
                       minY(screen) + (screen.height() - panelSize.height()) * 0.5 + 100, panelSize.width(),
                       panelSize.height());
    // Without a main screen the fallback-based frame is returned as is, fitted to no work area.
    return mainScreen ? keptInside(meant, mainScreen->visibleFrame) : meant;
}

QRectF AssistantWindow::frameBesidePill(const QRectF& pillFrame, const QList<ScreenInfo>& screens,
                                        const std::optional<ScreenInfo>& mainScreen)
{
    std::optional<ScreenInfo> screen;
    // The first screen whose frame meets the pill wins; if none does, the main screen, and failing
    // that the fallback.
    for (const ScreenInfo& candidate : screens) {
        if (candidate.frame.intersects(pillFrame)) {
            screen = candidate;
            break;
        }
    }
    if (!screen)
        screen = mainScreen;
    const QRectF area = screen ? screen->visibleFrame : fallbackScreen;
    const qreal w = panelSize.width();
    const qreal h = panelSize.height();
    // Area 0 to 1000 high and pill from y 100 to 140: 500 > 120, so the panel sits 12 above the
    // pill, from 152 to 552; a pill in the upper half puts the panel 12 below it.
    const qreal y = midY(area) > midY(pillFrame) ? maxY(pillFrame) + 12 : minY(pillFrame) - 12 - h;
    const qreal x = midX(pillFrame) - w / 2;
    // 8 points inside the area; an area too small for the panel makes it smaller (the answer scrolls).
    return keptInside({x, y, w, h}, area.adjusted(8, 8, -8, -8));
}

QRectF AssistantWindow::growStartFrame(const QRectF& pillFrame, const QRectF& target)
{
    // A pill below the panel's bottom edge starts the growth on the pill's top edge; otherwise the
    // 40-point start hangs below the pill. Pill x 500 to 600, y 100 to 140, panel above: start is
    // 500, 140, 100 x 40.
    const qreal y = midY(pillFrame) < minY(target) ? maxY(pillFrame) : minY(pillFrame) - 40;
    return {midX(pillFrame) - 50, y, 100, 40};
}

}  // namespace tevu
