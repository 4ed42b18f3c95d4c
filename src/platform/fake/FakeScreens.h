#pragma once

#include "platform/Screens.h"

namespace tevu {

// Displays and a pointer that tests set. One 1440×900 screen until told otherwise.
class FakeScreens final : public Screens {
    Q_OBJECT

public:
    FakeScreens();

    QList<ScreenInfo> screens() const override { return list; }
    std::optional<ScreenInfo> mainScreen() const override;
    QPointF mouseLocation() const override { return mouse; }
    QRectF primaryQtGeometry() const override;
    bool isCompositing() const override { return compositing; }

    // Replaces the displays (the primary one first) and announces the change.
    void setScreens(const QList<ScreenInfo>& screens);
    void setMouseLocation(QPointF location) { mouse = location; }
    // Which display holds the active window; -1 for none.
    void setMainScreenIndex(int index) { mainIndex = index; }

    bool compositing = true;

private:
    QList<ScreenInfo> list;
    QPointF mouse;
    int mainIndex = 0;
};

}  // namespace tevu
