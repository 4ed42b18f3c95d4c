#include "DownloadWindow.h"

#include "app/KeyboardFocusKeeper.h"
#include "app/QmlViews.h"
#include "app/WindowFit.h"
#include "core/Environment.h"
#include "download/DownloadViewModel.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"

#include <QQuickItem>

namespace tevu {

DownloadWindow::DownloadWindow() : model(DownloadViewModel::forPanel())
{
    std::unique_ptr<QObject> created =
        createView(QStringLiteral("Tevu.Download"), QStringLiteral("DownloadPanel"),
                   {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model.get())},
                    {QStringLiteral("panelController"), QVariant::fromValue<QObject*>(this)}});
    panel = qobject_cast<QQuickWindow*>(created.get());
    if (panel) {
        created.release();
        Screens* screens = env().platform->screens.get();
        const QRectF placed = frame(screens ? screens->mainScreen() : std::nullopt);
        panel->setGeometry((screens ? screens->toQt(placed) : placed).toRect());
        // Download, Cancel and Retry go away as the download starts or ends: pressed from the keyboard, the
        // focus must go on to a control the user sees rather than stay on the one that went.
        if (auto* home = panel->findChild<QQuickItem*>(QStringLiteral("downloadView")))
            new KeyboardFocusKeeper(*panel, *home);
    }
    model->panelWindow = panel;
    // A running download's model may come from a panel that is gone or going: from now on it is this one's.
    QPointer<DownloadWindow> weak(this);
    model->onRequestClose = [weak] {
        if (weak)
            weak->hideAndClose();
    };
}

// A download still running keeps the model; its onRequestClose holds this panel weakly (or belongs to a
// newer panel that shows the same download by now).
DownloadWindow::~DownloadWindow()
{
    delete panel.data();
}

QRectF DownloadWindow::frame(const std::optional<ScreenInfo>& mainScreen)
{
    const QRectF screen = mainScreen ? mainScreen->frame : QRectF(0, 0, 1920, 1080);
    // On the main screen itself (the screen's origin counts: it need not be the primary one), 80 above centre.
    const QRectF meant(screen.x() + (screen.width() - panelSize.width()) * 0.5,
                       screen.y() + (screen.height() - panelSize.height()) * 0.5 + 80, panelSize.width(),
                       panelSize.height());
    return mainScreen ? keptInside(meant, mainScreen->visibleFrame) : meant;
}

void DownloadWindow::show()
{
    DownloadViewModel& m = *model;
    if (m.phase().kind != DownloadViewModel::Phase::Case::downloading) {
        m.setPhase(DownloadViewModel::Phase::settingUp());
        m.clearMetadata();
        m.setUrl(DownloadViewModel::candidateLink(env().platform->pasteboard->string()));
        m.refreshFfmpeg();
        m.prepareTool();
    }
    if (!panel)
        return;
    panel->show();
    panel->raise();
    panel->requestActivate();
}

void DownloadWindow::orderOut()
{
    if (panel)
        panel->hide();
}

bool DownloadWindow::isVisible() const
{
    return panel && panel->isVisible();
}

void DownloadWindow::escapePressed()
{
    if (model->phase().kind == DownloadViewModel::Phase::Case::downloading) {
        model->cancel();
        return;
    }
    hideAndClose();
}

void DownloadWindow::hideAndClose()
{
    orderOut();
    if (onClose)
        onClose();
}

}  // namespace tevu
