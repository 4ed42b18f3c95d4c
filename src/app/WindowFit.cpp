/*
 * Places windows inside a screen's work area. workAreaFor picks the screen that shares the largest
 * area with a frame, keptInside shrinks and moves a rectangle into that area, and inWorkArea joins
 * the two using the environment's screens. For titled windows, fittedGeometry sizes and places the
 * window's inner rectangle for a given frame. placeFitted applies it with the frame seen last,
 * then attaches a RefitOnceFramed that reads the real frame at the first exposure, fits the window
 * again and removes itself; showFitted also shows, raises and activates the window.
 */
#include "WindowFit.h"

#include "core/Environment.h"
#include "platform/Platform.h"

#include <QEvent>
#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace tevu {

namespace {

// The frame the window manager drew around the last of tevu's windows it framed.
QMargins& lastFrame()
{
    // One value for all windows; it starts as zero margins, so the first window is fitted as if
    // frameless until its exposure fits it again.
    static QMargins frame;
    return frame;
}

// Fits a window again at its first exposure, when the window manager has framed it, then goes.
class RefitOnceFramed final : public QObject {
public:
    // Parented to the window, so it goes with the window even if no exposure ever comes.
    RefitOnceFramed(QWindow& window, QSize preferred, const QRect& area, std::optional<QPoint> centre)
        : QObject(&window), window(&window), preferred(preferred), area(area), centre(centre)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Exposes of a hidden window pass by and leave the filter installed; only the first real
        // exposure refits.
        if (watched != window || event->type() != QEvent::Expose || !window->isExposed())
            return false;
        const QMargins frame = window->frameMargins();
        lastFrame() = frame;
        const QRect target = fittedGeometry(preferred, window->minimumSize(), area, frame, centre);
        if (window->geometry() != target)
            window->setGeometry(target);
        // deleteLater rather than delete, because this runs inside the object's own filter call;
        // returning false lets the window still handle the expose.
        window->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    QPointer<QWindow> window;
    QSize preferred;
    QRect area;
    std::optional<QPoint> centre;
};

}  // namespace

std::optional<QRectF> workAreaFor(const QRectF& frame, const QList<ScreenInfo>& screens,
                                  const std::optional<ScreenInfo>& mainScreen)
{
    // Strict > keeps the first screen on ties; a frame on no screen leaves largest at 0 and holder
    // null.
    const ScreenInfo* holder = nullptr;
    qreal largest = 0;
    for (const ScreenInfo& screen : screens) {
        const QRectF shared = screen.frame.intersected(frame);
        const qreal size = shared.width() * shared.height();
        if (size > largest) {
            largest = size;
            holder = &screen;
        }
    }
    if (holder)
        return holder->visibleFrame;
    if (mainScreen)
        return mainScreen->visibleFrame;
    return std::nullopt;
}

QRectF keptInside(const QRectF& frame, const QRectF& area)
{
    if (area.isEmpty())
        return frame;
    const qreal width = std::min(frame.width(), area.width());
    const qreal height = std::min(frame.height(), area.height());
    // Example: frame x 900 width 300 in area x 0 width 1000 gives clamp(900, 0, 700) = 700; width
    // is capped first, so the upper bound is never below the lower.
    const qreal x = std::clamp(frame.x(), area.x(), area.x() + area.width() - width);
    const qreal y = std::clamp(frame.y(), area.y(), area.y() + area.height() - height);
    return {x, y, width, height};
}

QRectF inWorkArea(const QRectF& frame)
{
    const Screens& screens = *env().platform->screens;
    const std::optional<QRectF> area = workAreaFor(frame, screens.screens(), screens.mainScreen());
    return area ? keptInside(frame, *area) : frame;
}

QRect fittedGeometry(QSize preferred, QSize minimum, const QRect& area, const QMargins& frame,
                     std::optional<QPoint> centre)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize room(area.width() - frameWidth, area.height() - frameHeight);
    const QSize size = preferred.boundedTo(room).expandedTo(minimum);
    const QSize outer(size.width() + frameWidth, size.height() + frameHeight);
    // The frame's top-left corner: centred, inside the area as far as it goes, its left and top edges first.
    const auto place = [](int start, int length, int outerLength, std::optional<int> middle) {
        const int centred = middle ? *middle - outerLength / 2 : start + (length - outerLength) / 2;
        // max after min puts the start first: for area 0..1000 and outer 1200, centred -100, min
        // gives -200, max gives 0; with centre 900 and outer 400, min(700, 600) = 600.
        return std::max(start, std::min(centred, start + length - outerLength));
    };
    const int x = place(area.left(), area.width(), outer.width(), centre ? std::optional(centre->x()) : std::nullopt);
    const int y = place(area.top(), area.height(), outer.height(), centre ? std::optional(centre->y()) : std::nullopt);
    // The returned rectangle excludes the frame, so the inner corner sits frame.left()/top() in
    // from the outer one.
    return {QPoint(x + frame.left(), y + frame.top()), size};
}

void placeFitted(QWindow& window, QSize preferred, const QRect& area, std::optional<QPoint> centre)
{
    window.setGeometry(fittedGeometry(preferred, window.minimumSize(), area, lastFrame(), centre));
    new RefitOnceFramed(window, preferred, area, centre);
}

void showFitted(QWindow& window, QSize preferred, const QRect& area, std::optional<QPoint> centre)
{
    placeFitted(window, preferred, area, centre);
    window.show();
    window.raise();
    window.requestActivate();
}

}  // namespace tevu
