#pragma once

#include "platform/Workspace.h"

#include <QList>

namespace tevu {

// Records what the app asked the desktop to open.
class FakeWorkspace final : public Workspace {
    Q_OBJECT

public:
    bool openURL(const QUrl& url) override
    {
        openedURLs << url;
        return canOpen;
    }

    QList<QUrl> openedURLs;
    bool canOpen = true;
};

}  // namespace tevu
