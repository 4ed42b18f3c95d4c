/*
 * Creates the panels' QML windows and converts their geometry between Qt's coordinates and the
 * product's y-up frames through the platform screens service. FrameAnimation moves a window's
 * frame on the shared scheduler: run() cancels any running move and records the start time, then
 * step() sets one interpolated frame and schedules itself again until the duration has passed.
 */
#include "PanelWindow.h"

#include "app/KeyboardFocusKeeper.h"
#include "app/QmlViews.h"
#include "core/Environment.h"
#include "platform/Platform.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tevu {

namespace panelWindow {

QQuickWindow* create(const QString& name, const QVariantMap& properties)
{
    QQuickWindow* window = createPanelWindow(QStringLiteral("Tevu.Panels"), name, properties);
    // A button pressed from the keyboard may go away (Translate while its translation runs): the focus goes
    // on to a control the user sees. A click leaves the keys to the panel's body.
    if (auto* home = window ? window->findChild<QQuickItem*>(QStringLiteral("body")) : nullptr)
        new KeyboardFocusKeeper(*window, *home);
    return window;
}

QRectF mainScreenFrame()
{
    const std::optional<ScreenInfo> screen = env().platform->screens->mainScreen();
    return screen ? screen->frame : QRectF(0, 0, 1920, 1080);
}

QRectF frame(const QQuickWindow* window)
{
    return window ? env().platform->screens->fromQt(QRectF(window->geometry())) : QRectF();
}

void setFrame(QQuickWindow* window, const QRectF& frame)
{
    if (window)
        window->setGeometry(env().platform->screens->toQt(frame).toRect());
}

QRectF keepingTopEdge(const QRectF& frame, qreal height)
{
    // Example: y 100, height 200, new height 300 gives y 0, so the top edge at y + height stays at
    // 300.
    return {frame.x(), frame.y() - (height - frame.height()), frame.width(), height};
}

}  // namespace panelWindow

void FrameAnimation::run(QQuickWindow* target, const QRectF& to, Duration duration, const QEasingCurve& curve,
                         std::function<void()> done)
{
    stop();
    window = target;
    if (!window)
        return;
    // Every step measures elapsed time from this start, so a late timer jumps ahead instead of
    // stretching the move.
    step(panelWindow::frame(window), to, env().scheduler->now(), duration, curve, std::move(done));
}

void FrameAnimation::stop()
{
    // Resetting to an empty handle makes isRunning() false.
    timer.cancel();
    timer = {};
}

void FrameAnimation::step(const QRectF& from, const QRectF& to, Duration began, Duration duration,
                          const QEasingCurve& curve, std::function<void()> done)
{
    // The window is held by QPointer: once it is destroyed the chain ends and `done` never runs.
    if (!window)
        return;
    const Duration elapsed = env().scheduler->now() - began;
    if (elapsed >= duration) {
        panelWindow::setFrame(window, to);
        if (done)
            done();
        return;
    }
    // Example: 40 ms into a 100 ms linear move, progress is 0.4, so x going from 0 to 100 is set
    // to 40.
    const qreal progress = curve.valueForProgress(qreal(elapsed.count()) / qreal(duration.count()));
    auto mix = [progress](qreal a, qreal b) { return a + (b - a) * progress; };
    panelWindow::setFrame(window, QRectF(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                                         mix(from.height(), to.height())));
    // The wait is shortened near the end so that the last step falls on the end time and lands
    // exactly on the target.
    timer = env().scheduler->after(std::min(frameInterval, duration - elapsed), window,
                                   [this, from, to, began, duration, curve, done = std::move(done)]() mutable {
                                       step(from, to, began, duration, curve, std::move(done));
                                   });
}

}  // namespace tevu
