/*
 * Builds each of the two animation easing curves once, on first use, as a single cubic Bézier
 * segment from (0, 0) to (1, 1).
 */
#include "TimingCurves.h"

#include <QPointF>

namespace tevu::timingCurve {

namespace {
QEasingCurve bezier(QPointF first, QPointF second)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}
}  // namespace

const QEasingCurve& easeOut()
{
    static const QEasingCurve curve = bezier(QPointF(0, 0), QPointF(0.58, 1));
    return curve;
}

const QEasingCurve& easeInEaseOut()
{
    static const QEasingCurve curve = bezier(QPointF(0.42, 0), QPointF(0.58, 1));
    return curve;
}

}  // namespace tevu::timingCurve
