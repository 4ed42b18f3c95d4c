#include "QtFolderChooser.h"

#include <QFileDialog>
#include <QWindow>

#include <memory>

namespace tevu {

void QtFolderChooser::chooseFolder(const FolderRequest& request, Completion completion)
{
    auto* dialog = new QFileDialog(nullptr, request.message, request.startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, request.prompt);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (request.parentWindow) {
        // The asking panel stays above all windows: the window manager keeps the dialog (and the alerts it
        // opens, which belong to it) above the panel only when it knows whose dialog it is.
        dialog->winId();
        if (QWindow* window = dialog->windowHandle())
            window->setTransientParent(request.parentWindow);
    }
    // The completion runs once, whether the user confirmed or closed the dialog.
    auto done = std::make_shared<Completion>(std::move(completion));
    const auto finish = [done](const std::optional<QString>& folder) {
        if (*done) {
            const Completion call = std::move(*done);
            *done = nullptr;
            call(folder);
        }
    };
    connect(dialog, &QFileDialog::fileSelected, this, [finish](const QString& folder) {
        if (folder.isEmpty())
            finish(std::nullopt);
        else
            finish(folder);
    });
    connect(dialog, &QDialog::finished, this, [finish](int) { finish(std::nullopt); });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace tevu
