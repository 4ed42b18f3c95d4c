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

    std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
    QImage icon(const RunningApplication&, int) override { return {}; }

    QList<QUrl> openedURLs;
    bool canOpen = true;
    std::optional<RunningApplication> frontmost;
};

}  // namespace tevu
