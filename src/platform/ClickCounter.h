#pragma once

#include <QPointF>
#include <QtGlobal>

namespace tevu {

// Counts clicks as the desktop does: a press of the same button soon enough after the previous one and
// close enough to it continues the series (double click, triple click, ...); anything else starts a new one.
class ClickCounter {
public:
    ClickCounter(qint64 intervalMs, qreal maximumDistance) : interval(intervalMs), distance(maximumDistance) {}

    // A button went down at timeMs (any monotonic clock in milliseconds) at position; returns its count.
    int press(int button, qint64 timeMs, QPointF position);
    // The count of the series the last press belongs to (what its release reports).
    int current() const { return count; }

private:
    qint64 interval;
    qreal distance;
    int lastButton = 0;
    qint64 lastTime = 0;
    QPointF lastPosition;
    int count = 0;
};

}  // namespace tevu
