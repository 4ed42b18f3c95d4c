#pragma once

#include "platform/Screens.h"

#include <memory>

class QScreen;

namespace tevu {

class X11Connection;

// The displays as Qt sees them; the active window (for the main screen) from the window manager.
class QtScreens final : public Screens {
    Q_OBJECT

public:
    explicit QtScreens(std::shared_ptr<X11Connection> connection);

    QList<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
    QPointF mouseLocation() const override;
    QRectF primaryQtGeometry() const override;
    bool isCompositing() const override;

private:
    void follow(QScreen* screen);
    void announceChange();
    ScreenInfo info(QScreen* screen) const;
    QScreen* screenOfActiveWindow() const;

    std::shared_ptr<X11Connection> connection;
    bool changePending = false;
};

}  // namespace tevu
