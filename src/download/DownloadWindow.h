#pragma once

#include "platform/Screens.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

class DownloadViewModel;

// The video download panel: a floating 520 x 400 panel whose whole content is DownloadView over its own
// view model, which scrolls in a panel made smaller by a small screen. It takes the keyboard (the link
// field takes typing) and stays above other windows. Escape cancels a running download and leaves the
// panel open; in any other phase it hides the panel. The model lives on while a download it started runs,
// also after the panel is gone; a panel opened meanwhile takes that model, and so shows the download with
// its progress and Cancel.
class DownloadWindow : public QObject {
    Q_OBJECT

public:
    static constexpr QSizeF panelSize{520, 400};

    DownloadWindow();
    ~DownloadWindow() override;

    // Set by the opener; called after the panel hid itself.
    std::function<void()> onClose;

    // Prepares the model for showing: the link from the clipboard, ffmpeg, the tool. Then shows the panel in
    // front with the keyboard.
    void show();
    // Hides the panel without telling the opener (it is being replaced or dropped).
    void orderOut();
    Q_INVOKABLE void escapePressed();

    bool isVisible() const;
    QQuickWindow* window() const { return panel; }
    DownloadViewModel& viewModel() const { return *model; }
    const std::shared_ptr<DownloadViewModel>& sharedViewModel() const { return model; }

    // 520 x 400, centred on the main screen and 80 points above its middle (y up; 1920 x 1080 without one),
    // inside the screen's work area: moved in, and smaller where the area is (the view then scrolls).
    static QRectF frame(const std::optional<ScreenInfo>& mainScreen);

private:
    void hideAndClose();

    std::shared_ptr<DownloadViewModel> model;
    QPointer<QQuickWindow> panel;
};

}  // namespace tevu
