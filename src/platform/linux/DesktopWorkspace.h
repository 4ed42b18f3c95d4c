#pragma once

#include "platform/Workspace.h"

namespace tevu {

// The desktop's URL handlers (xdg-open and the like, through Qt).
class DesktopWorkspace final : public Workspace {
    Q_OBJECT

public:
    bool openURL(const QUrl& url) override;
};

}  // namespace tevu
