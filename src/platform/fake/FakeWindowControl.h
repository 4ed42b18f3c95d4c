#pragma once

#include "platform/WindowControl.h"

#include <QList>
#include <map>

namespace tevu {

// Windows as a test describes them: the focused one, the screen each is on, and the frames tevu set.
class FakeWindowControl final : public WindowControl {
    Q_OBJECT

public:
    FakeWindowControl();

    std::optional<quint64> focusedWindow() override { return focused; }
    std::optional<ScreenInfo> screenOfWindow(quint64 window) override;
    bool setWindowFrame(quint64 window, const QRectF& frame) override;
    // Makes the window the focused one and notes it.
    bool activateWindow(quint64 window) override
    {
        activated << window;
        focused = window;
        return true;
    }
    bool hasKeyboard(quint64 window) override { return keyboard == window; }

    std::optional<quint64> focused;
    // The window of tevu's own that the keys go to; none unless a test says.
    std::optional<quint64> keyboard;
    // Every window's screen; a window not listed is on `screen`.
    std::map<quint64, ScreenInfo> screens;
    ScreenInfo screen;
    QList<std::pair<quint64, QRectF>> framesSet;
    QList<quint64> activated;
};

}  // namespace tevu
