#pragma once

#include "platform/WindowControl.h"

#include <QAbstractNativeEventFilter>

#include <memory>

namespace tevu {

class X11Connection;

// Other applications' windows through the window manager (EWMH): the active one, the work area of its
// display (_NET_WORKAREA), and moves asked for with _NET_MOVERESIZE_WINDOW, allowing for the frame the
// window manager draws around it (_NET_FRAME_EXTENTS), and activations asked for with _NET_ACTIVE_WINDOW.
// It also keeps Qt from calling one of tevu's hidden windows active (see nativeEventFilter).
class X11WindowControl final : public WindowControl, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11WindowControl(std::shared_ptr<X11Connection> connection);
    ~X11WindowControl() override;

    std::optional<quint64> focusedWindow() override;
    std::optional<ScreenInfo> screenOfWindow(quint64 window) override;
    bool setWindowFrame(quint64 window, const QRectF& frame) override;
    bool activateWindow(quint64 window) override;
    bool hasKeyboard(quint64 window) override;

    // The window's frame, decorations included, in the X server's pixels; empty when it is gone.
    std::optional<QRect> outerFrame(quint64 window) const;

private:
    qint64 processOf(unsigned long window) const;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    std::shared_ptr<X11Connection> connection;
    unsigned long activeWindowAtom = 0;
};

}  // namespace tevu
