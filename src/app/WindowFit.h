#pragma once

#include "platform/Screens.h"

#include <QList>
#include <QMargins>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

class QWindow;

namespace tevu {

// tevu's frameless panels, in the product's coordinates (y up). A panel opens where it is meant to, and a
// small screen, a scale factor or the desktop's own panels move it in and make it smaller, never off screen.

// The work area of the screen that holds the largest part of `frame`, or of the main screen when no screen
// holds any of it; none without screens.
std::optional<QRectF> workAreaFor(const QRectF& frame, const QList<ScreenInfo>& screens,
                                  const std::optional<ScreenInfo>& mainScreen);

// The frame inside `area`: where the area holds it, unchanged; else no wider and no higher than the area,
// moved in by as little as it takes. An empty area (no screen) leaves it as it is.
QRectF keptInside(const QRectF& frame, const QRectF& area);

// Both, with the app's screens: where a panel meant for `frame` opens.
QRectF inWorkArea(const QRectF& frame);

// tevu's titled windows, in Qt's coordinates.

// The geometry (without the window manager's frame) of one of tevu's own windows in a work area, all in
// Qt's coordinates: its preferred size where the area holds it with its frame, else as large as the area
// allows but never below `minimum`; centred in the area (or on `centre`, as far as the area lets it), and
// where even the minimum does not fit, at the area's top-left corner, so that the title bar and its close
// button stay on screen.
QRect fittedGeometry(QSize preferred, QSize minimum, const QRect& area, const QMargins& frame,
                     std::optional<QPoint> centre = std::nullopt);

// Puts one of tevu's own windows where fittedGeometry says, and again once the window manager has framed it.
void placeFitted(QWindow& window, QSize preferred, const QRect& area, std::optional<QPoint> centre = std::nullopt);

// Shows one of tevu's own windows fitted into the work area `area` (Qt's coordinates) at `preferred` and
// its minimum size, in front and with the keyboard. The window manager's frame is known only once it has
// framed the window: the window is fitted again then, and the frame is the guess for the next window.
void showFitted(QWindow& window, QSize preferred, const QRect& area, std::optional<QPoint> centre = std::nullopt);

}  // namespace tevu
