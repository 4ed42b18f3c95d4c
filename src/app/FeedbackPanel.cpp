/*
 * Shows a short-lived confirmation card. A heap FeedbackPanel serves as the QML view model and
 * owns the window made from it. The scheduler deletes the panel after visibleFor, and the window
 * goes with it.
 */
#include "FeedbackPanel.h"

#include "app/QmlViews.h"
#include "app/WindowFit.h"
#include "core/Environment.h"
#include "platform/Platform.h"
#include "platform/Screens.h"

#include <QQuickWindow>

namespace tevu {

FeedbackPanel::FeedbackPanel(QString text, double width) : text(std::move(text)), width(width) {}

void FeedbackPanel::show(const QString& text, double width)
{
    auto* panel = new FeedbackPanel(text, width);
    std::unique_ptr<QObject> created = createView(QStringLiteral("Tevu.App"), QStringLiteral("FeedbackPanel"),
                                                  {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(panel)}});
    // The panel takes the window only if the created object is a QQuickWindow; otherwise `created`
    // still owns it and deletes it on return.
    panel->window.reset(qobject_cast<QQuickWindow*>(created.get()));
    if (!panel->window) {
        delete panel;  // the reason is logged
        return;
    }
    created.release();
    panel->window->setObjectName(objectName);

    const Screens& screens = *env().platform->screens;
    if (const std::optional<ScreenInfo> main = screens.mainScreen()) {
        // Centred horizontally in the platform's screen coordinates, and converted with toQt
        // afterwards: a 300-wide card on a 1440-wide screen starts 570 in.
        const QRectF frame(main->frame.x() + (main->frame.width() - width) / 2, main->frame.y() + bottomMargin, width,
                           height);
        // Above a tall dock or panel, where one takes the bottom of the screen.
        panel->window->setGeometry(screens.toQt(keptInside(frame, main->visibleFrame)).toRect());
    }
    panel->window->show();
    env().scheduler->after(visibleFor, panel, [panel] { panel->deleteLater(); });
}

}  // namespace tevu
