#pragma once

#include "platform/FolderChooser.h"

namespace tevu {

// Qt's folder dialog (the desktop's own where the platform theme provides one), modal, folders only.
class QtFolderChooser final : public FolderChooser {
    Q_OBJECT

public:
    void chooseFolder(const FolderRequest& request, Completion completion) override;
};

}  // namespace tevu
