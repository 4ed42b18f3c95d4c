/*
 * A window missing from screens is reported on screen, a 1440×900 display by default; each frame
 * set is recorded and always succeeds.
 */
#include "FakeWindowControl.h"

namespace tevu {

FakeWindowControl::FakeWindowControl()
    : screen{QStringLiteral("fake-0"), QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 1.0}
{
}

std::optional<ScreenInfo> FakeWindowControl::screenOfWindow(quint64 window)
{
    const auto found = screens.find(window);
    return found != screens.end() ? found->second : screen;
}

bool FakeWindowControl::setWindowFrame(quint64 window, const QRectF& frame)
{
    framesSet.append({window, frame});
    return true;
}

}  // namespace tevu
