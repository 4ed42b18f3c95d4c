#include "ClickCounter.h"

#include <QLineF>

namespace tevu {

int ClickCounter::press(int button, qint64 timeMs, QPointF position)
{
    const bool continues = count > 0 && button == lastButton && timeMs >= lastTime
                           && timeMs - lastTime <= interval && QLineF(lastPosition, position).length() <= distance;
    count = continues ? count + 1 : 1;
    lastButton = button;
    lastTime = timeMs;
    lastPosition = position;
    return count;
}

}  // namespace tevu
