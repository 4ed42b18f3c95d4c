#pragma once

#include "core/Scheduler.h"
#include "platform/Screens.h"

#include <QEasingCurve>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QQuickWindow;

namespace tevu {

// What the tool panels (screenshot question, reply composer, translation) share: their QML window, its
// frame in the product's coordinates (y up) and the animated moves that keep a growing panel's top edge
// where it was. Main thread.
namespace panelWindow {

// The view <name>.qml of the module Tevu.Panels, which must be a Window; none (the reason logged) when it
// cannot be made. Its item "body" takes the keys while no control has them.
QQuickWindow* create(const QString& name, const QVariantMap& properties);

// The main screen's frame, or 1920 x 1080 at the origin without a screen.
QRectF mainScreenFrame();

QRectF frame(const QQuickWindow* window);
void setFrame(QQuickWindow* window, const QRectF& frame);

// A frame of the new height whose top edge stays where the frame's top edge is (y up: it grows downwards).
QRectF keepingTopEdge(const QRectF& frame, qreal height);

}  // namespace panelWindow

// One animated move of a window's frame on the app's clock: a step every 16 ms, the last one exactly on the
// target, then `done`. A new move replaces the running one, whose `done` is dropped.
class FrameAnimation {
public:
    ~FrameAnimation() { stop(); }

    void run(QQuickWindow* window, const QRectF& target, Duration duration, const QEasingCurve& curve,
             std::function<void()> done = {});
    void stop();
    bool isRunning() const { return timer.isActive(); }

    static constexpr Duration frameInterval{16};

private:
    void step(const QRectF& from, const QRectF& to, Duration began, Duration duration, const QEasingCurve& curve,
              std::function<void()> done);

    QPointer<QQuickWindow> window;
    TimerHandle timer;
};

}  // namespace tevu
