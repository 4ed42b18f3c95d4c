#pragma once

#include <QEasingCurve>

namespace tevu::timingCurve {

// The product's animation timing functions, for frames moved step by step on the Scheduler.
const QEasingCurve& easeOut();        // cubic Bézier (0, 0) (0.58, 1)
const QEasingCurve& easeInEaseOut();  // cubic Bézier (0.42, 0) (0.58, 1)

}  // namespace tevu::timingCurve
