#pragma once

#include "platform/Workspace.h"

#include <QStringList>

#include <functional>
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
    bool openSettingsPane(SettingsPane pane) override;
    std::optional<RunningApplication> frontmostApplication() override;
    QImage icon(const RunningApplication& application, int size) override;
    // The active window's own area (without the window manager's frame), as the X server places it.
    std::optional<QRect> activeWindowFrame() override;

    // Whether a window class (WM_CLASS name or class) is one of the known terminal emulators.
    static bool isTerminalClass(const QString& windowClass);
    // The command that opens a pane of the settings of a desktop ($XDG_CURRENT_DESKTOP), given which
    // programs are installed; none for a desktop whose settings application is not known.
    static std::optional<QStringList> settingsCommand(const QString& currentDesktop, SettingsPane pane,
                                                      const std::function<bool(const QString&)>& installed);
    static inline const QString noSettingsLine =
        QStringLiteral("No settings application is known for this desktop; open its %1 settings yourself");

private:
    std::shared_ptr<X11Connection> connection;
};

}  // namespace tevu
