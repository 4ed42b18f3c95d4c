#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

class QWindow;

namespace tevu {

// The geometry (without the window manager's frame) of one of tevu's own windows in a work area, all in
// Qt's coordinates: its preferred size where the area holds it with its frame, else as large as the area
// allows but never below `minimum`; centred in the area (or on `centre`, as far as the area lets it), and
// where even the minimum does not fit, at the area's top-left corner, so that the title bar and its close
// button stay on screen.
QRect fittedGeometry(QSize preferred, QSize minimum, const QRect& area, const QMargins& frame,
                     std::optional<QPoint> centre = std::nullopt);

// Shows one of tevu's own windows fitted into the work area `area` (Qt's coordinates) at `preferred` and
// its minimum size, in front and with the keyboard. The window manager's frame is known only once it has
// framed the window: the window is fitted again then, and the frame is the guess for the next window.
void showFitted(QWindow& window, QSize preferred, const QRect& area, std::optional<QPoint> centre = std::nullopt);

}  // namespace tevu
