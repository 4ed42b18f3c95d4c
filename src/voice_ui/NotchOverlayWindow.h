#pragma once

#include "NotchOverlayPanel.h"

#include <memory>

class QQuickWindow;

namespace tevu {

class NotchManager;

// The notch panel drawn by tevu: a black band hugging the camera housing with the icon on its left and
// the level bars on its right; hovering it shows both in a row below. Never takes the keyboard.
class NotchOverlayWindow final : public NotchOverlayPanel {
    Q_OBJECT

public:
    explicit NotchOverlayWindow(NotchManager& manager);
    ~NotchOverlayWindow() override;

    void showCompact(const ScreenInfo& screen) override;
    void hide() override;

    QQuickWindow* window() const { return panel.get(); }
    // The panel's frame (y up) around a screen's camera housing.
    static QRectF frameAround(const ScreenInfo& screen);
    static constexpr double sideWidth = 64;  // beside the housing: the 24-point icon or the 52-point bars, and a margin

private:
    NotchManager& manager;
    std::unique_ptr<QQuickWindow> panel;
};

}  // namespace tevu
