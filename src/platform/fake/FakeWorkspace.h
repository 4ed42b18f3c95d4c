#pragma once

#include "platform/Workspace.h"

#include <QList>

namespace tevu {

// Records what the app asked the desktop to open; the test says which application is in front.
class FakeWorkspace final : public Workspace {
    Q_OBJECT

public:
    bool openURL(const QUrl& url) override
    {
        openedURLs << url;
        return canOpen;
    }

    bool openSettingsPane(SettingsPane pane) override
    {
        openedSettings << pane;
        return canOpenSettings;
    }

    std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
    // Another application with a window, as tests describe it.
    static RunningApplication application(qint64 pid, const QString& name, const QString& bundleIdentifier)
    {
        RunningApplication result;
        result.processIdentifier = pid;
        result.localizedName = name;
        result.bundleIdentifier = bundleIdentifier;
        return result;
    }
    QImage icon(const RunningApplication&, int) override { return applicationIcon; }
    std::optional<QRect> activeWindowFrame() override { return activeFrame; }

    QList<QUrl> openedURLs;
    bool canOpen = true;
    QList<SettingsPane> openedSettings;
    bool canOpenSettings = true;
    std::optional<RunningApplication> frontmost;
    QImage applicationIcon;  // every application's icon
    std::optional<QRect> activeFrame;  // the active window's frame (Qt's coordinates)
};

}  // namespace tevu
