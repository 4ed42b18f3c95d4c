#pragma once

#include "platform/FolderChooser.h"

#include <QList>

namespace tevu {

// The folder dialog as the test answers it: `choose` confirms a folder, `cancel` closes the dialog.
class FakeFolderChooser final : public FolderChooser {
    Q_OBJECT

public:
    void chooseFolder(const FolderRequest& request, Completion completion) override
    {
        requests << request;
        pending = std::move(completion);
    }

    bool isOpen() const { return bool(pending); }
    void choose(const QString& folder) { end(folder); }
    void cancel() { end(std::nullopt); }

    QList<FolderRequest> requests;

private:
    void end(const std::optional<QString>& folder)
    {
        const Completion call = std::move(pending);
        pending = nullptr;
        if (call)
            call(folder);
    }

    Completion pending;
};

}  // namespace tevu
