#pragma once

#include "platform/Screens.h"

#include <QObject>
#include <QRectF>

#include <optional>

namespace tevu {

// The other applications' windows, as the window manager lets tevu move them.
class WindowControl : public QObject {
    Q_OBJECT

public:
    // The window the user works in: the active one, or while one of tevu's own windows is active (the
    // command bar), the topmost window of another application. Empty when there is none.
    virtual std::optional<quint64> focusedWindow() = 0;
    // The display that holds the window's centre, with its work area (the display without the desktop's
    // panels) as visibleFrame, in the product's coordinates (y up). Empty when the window is gone.
    virtual std::optional<ScreenInfo> screenOfWindow(quint64 window) = 0;
    // Moves and resizes the window so that its frame, decorations included, covers `frame` (Qt's
    // coordinates). A maximized or full-screen window leaves that state first. False when the window is gone
    // or the window manager cannot be asked.
    virtual bool setWindowFrame(quint64 window, const QRectF& frame) = 0;
    // Asks the window manager to raise the window and give it the keyboard. False when the window is gone
    // or the window manager cannot be asked.
    virtual bool activateWindow(quint64 window) = 0;
    // Whether the keys typed now go to this window of tevu's own, as the display server says (the toolkit
    // can lag behind it, and on a busy machine even say for a moment that none of tevu's windows is active).
    virtual bool hasKeyboard(quint64 window) = 0;
};

}  // namespace tevu
