#pragma once

#include "platform/Workspace.h"

#include <memory>

namespace tevu {

class X11Connection;

// The desktop's URL handlers (xdg-open and the like, through Qt), and the applications behind the windows
// as the window manager and the X server describe them.
class DesktopWorkspace final : public Workspace {
    Q_OBJECT

public:
    explicit DesktopWorkspace(std::shared_ptr<X11Connection> connection = nullptr);

    bool openURL(const QUrl& url) override;
    std::optional<RunningApplication> frontmostApplication() override;
    QImage icon(const RunningApplication& application, int size) override;
    // The active window's own area (without the window manager's frame), as the X server places it.
    std::optional<QRect> activeWindowFrame() override;

    // Whether a window class (WM_CLASS name or class) is one of the known terminal emulators.
    static bool isTerminalClass(const QString& windowClass);

private:
    std::shared_ptr<X11Connection> connection;
};

}  // namespace tevu
