/*
 * Builds the notch panel window on the first showCompact, from the NotchPanel view with the
 * manager as its model, and places it around the camera housing of the given screen. hide only
 * hides the window, so later showCompact calls reuse the same window.
 */
#include "NotchOverlayWindow.h"

#include "NotchManager.h"
#include "app/QmlViews.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Platform.h"

#include <QQuickWindow>

namespace tevu {

NotchOverlayWindow::NotchOverlayWindow(NotchManager& manager) : manager(manager) {}

NotchOverlayWindow::~NotchOverlayWindow() = default;

QRectF NotchOverlayWindow::frameAround(const ScreenInfo& screen)
{
    const QRectF left = screen.auxiliaryTopLeftArea.value_or(QRectF());
    const QRectF right = screen.auxiliaryTopRightArea.value_or(QRectF());
    const double housingLeft = left.x() + left.width();
    const double housingRight = right.x();
    const double height = std::max(left.height(), right.height());
    const double top = screen.frame.y() + screen.frame.height();
    // With y up, the screen's top edge is y + height. A missing area counts as an empty rectangle.
    // For example, a left area ending at x 700, a right area starting at 812, and a height of 32
    // give x 636, width 112 + 128 = 240, and a bottom 32 below the top.
    return {housingLeft - sideWidth, top - height, housingRight - housingLeft + 2 * sideWidth, height};
}

void NotchOverlayWindow::showCompact(const ScreenInfo& screen)
{
    if (!panel) {
        panel.reset(qobject_cast<QQuickWindow*>(
            createView(QStringLiteral("Tevu.VoiceUi"), QStringLiteral("NotchPanel"),
                       {{QStringLiteral("manager"), QVariant::fromValue(static_cast<QObject*>(&manager))}})
                .release()));
        if (!panel) {
            log(QStringLiteral("❌ The notch panel could not be created"));
            return;
        }
    }
    const QRectF frame = frameAround(screen);
    panel->setProperty("compactHeight", frame.height());
    panel->setGeometry(env().platform->screens->toQt(frame).toRect());
    panel->show();
    panel->raise();
}

void NotchOverlayWindow::hide()
{
    if (panel)
        panel->hide();
}

}  // namespace tevu
