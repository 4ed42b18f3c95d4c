/*
 * Converts between y-up coordinates and Qt's y-down ones by flipping around the primary screen's
 * bottom edge, and finds the screen that holds a point.
 */
#include "Screens.h"

namespace tevu {

namespace ScreenCoordinates {

// The y-up origin is the primary screen's bottom edge; y flips around it.
QPointF toQt(QPointF point, const QRectF& primary)
{
    // The flip is its own inverse, so both directions use this formula: with the primary bottom at
    // 1080, y 100 becomes 980.
    return {point.x(), primary.bottom() - point.y()};
}

QPointF fromQt(QPointF point, const QRectF& primary)
{
    return {point.x(), primary.bottom() - point.y()};
}

QRectF toQt(const QRectF& rect, const QRectF& primary)
{
    // The rect's near edge is the flip of its far edge (y + height); its width and height are
    // unchanged.
    return {rect.x(), primary.bottom() - (rect.y() + rect.height()), rect.width(), rect.height()};
}

QRectF fromQt(const QRectF& rect, const QRectF& primary)
{
    return {rect.x(), primary.bottom() - (rect.y() + rect.height()), rect.width(), rect.height()};
}

std::optional<ScreenInfo> screenContaining(const QList<ScreenInfo>& screens, QPointF point)
{
    for (const ScreenInfo& screen : screens) {
        const QRectF& f = screen.frame;
        // When frames overlap, the first screen in the list wins.
        if (point.x() >= f.left() && point.x() < f.left() + f.width() && point.y() > f.top()
            && point.y() <= f.top() + f.height())
            return screen;
    }
    return std::nullopt;
}

}  // namespace ScreenCoordinates

std::optional<ScreenInfo> Screens::screenUnderPointer() const
{
    return ScreenCoordinates::screenContaining(screens(), mouseLocation());
}

}  // namespace tevu
