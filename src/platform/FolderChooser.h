#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>
#include <optional>

namespace tevu {

// What the folder dialog shows: its accept button's title, a line saying what the folder is for, and the
// folder it opens in; and the window that asks, above which the dialog and its alerts stay (that window
// may itself stay above all others).
struct FolderRequest {
    QString prompt;
    QString message;
    QString startFolder;
    QPointer<QWindow> parentWindow;

    bool operator==(const FolderRequest& other) const = default;
};

// The desktop's dialog for picking one folder (new folders may be made in it).
class FolderChooser : public QObject {
    Q_OBJECT

public:
    // The chosen folder's path, or none when the user cancelled. Returns at once; the completion runs once,
    // on the main thread.
    using Completion = std::function<void(const std::optional<QString>& folder)>;
    virtual void chooseFolder(const FolderRequest& request, Completion completion) = 0;
};

}  // namespace tevu
