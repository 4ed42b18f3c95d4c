/*
 * Hosts the translation panel. The constructor computes the starting frame once, and show() builds
 * a TranslateView, which owns a new model, together with a QML panel window that receives the view
 * and the model. orderFront, orderOut and close only show or hide that window. The view is a child
 * of this object; the window is deleted here when it is replaced and in the destructor.
 */
#include "TranslateWindow.h"

#include "app/WindowFit.h"
#include "panels/PanelWindow.h"
#include "panels/TranslateView.h"
#include "panels/TranslateViewModel.h"

#include <QQuickWindow>

namespace tevu {

TranslateWindow::TranslateWindow() : initialFrame(inWorkArea(panelFrame(panelWindow::mainScreenFrame()))) {}

TranslateWindow::~TranslateWindow()
{
    delete hostingView.data();
}

QRectF TranslateWindow::panelFrame(const QRectF& screen)
{
    // Example on a 1440 x 900 screen: x = 420, y = 250 + 100 = 350; with y-up frames the +100
    // lifts the panel.
    return {(screen.width() - width) * 0.5, (screen.height() - height) * 0.5 + 100, width, height};
}

void TranslateWindow::show(const QString& text)
{
    // Whitespace-only text opens the editor instead of a read-only text.
    const bool isMenuMode = text.trimmed().isEmpty();
    const QPointer<TranslateWindow> self(this);
    content = new TranslateView(std::make_unique<TranslateViewModel>(text, isMenuMode), [self] {
        if (self)
            self->close();
    });
    content->setParent(this);
    // A second show() drops the previous panel window before making its replacement.
    delete hostingView.data();
    QObject* model = &content->viewModel();
    hostingView = panelWindow::create(QStringLiteral("TranslatePanel"),
                                      {{QStringLiteral("view"), QVariant::fromValue<QObject*>(content)},
                                       {QStringLiteral("viewModel"), QVariant::fromValue(model)}});
    // Without a window the view still exists, but orderFront and isVisible find nothing to show.
    if (!hostingView)
        return;
    panelWindow::setFrame(hostingView, initialFrame);
    const QPointer<TranslateView> view(content);
    // Showing and hiding the window drive the view's appeared/disappeared; the connection ends
    // with the view.
    connect(hostingView, &QWindow::visibleChanged, content, [view](bool visible) {
        if (!view)
            return;
        if (visible)
            view->appeared();
        else
            view->disappeared();
    });
}

void TranslateWindow::orderFront()
{
    if (!hostingView)
        return;
    hostingView->show();
    hostingView->raise();
    hostingView->requestActivate();
}

void TranslateWindow::orderOut()
{
    if (hostingView)
        hostingView->hide();
}

void TranslateWindow::close()
{
    orderOut();
    if (onClose)
        onClose();
}

bool TranslateWindow::isVisible() const
{
    return hostingView && hostingView->isVisible();
}

QRectF TranslateWindow::frame() const
{
    return panelWindow::frame(hostingView);
}

TranslateViewModel* TranslateWindow::viewModel() const
{
    return content ? &content->viewModel() : nullptr;
}

}  // namespace tevu
