/*
 * Creates the onboarding QML view as a window over a view model it owns, and forwards the window's
 * visibility to that model, so hiding stops the page's monitors and showing sets the page up
 * again. If the view cannot be created, every method finds no window and does nothing.
 */
#include "OnboardingWindow.h"

#include "app/KeyboardFocusKeeper.h"
#include "app/QmlViews.h"
#include "app/WindowFit.h"
#include "core/Environment.h"
#include "platform/Platform.h"
#include "platform/Screens.h"

#include <QQuickItem>

namespace tevu {

OnboardingWindow::OnboardingWindow(QObject* parent) : QObject(parent), model(new OnboardingViewModel(this))
{
    std::unique_ptr<QObject> created = createView(QStringLiteral("Tevu.Onboarding"), QStringLiteral("OnboardingWindow"),
                                                  {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model)}});
    view = qobject_cast<QQuickWindow*>(created.get());
    // Returning here leaves created to delete the object that is not a window; ownership is
    // released only after the cast succeeds.
    if (!view)
        return;  // the reason is logged
    created.release();
    view->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    view->setMinimumSize(minimumSize);
    if (auto* home = view->findChild<QQuickItem*>(QStringLiteral("onboardingView")))
        new KeyboardFocusKeeper(*view, *home);
    connect(view, &QWindow::visibleChanged, model, [this](bool visible) {
        if (visible)
            model->windowShown();
        else
            model->windowHidden();
    });
}

OnboardingWindow::~OnboardingWindow()
{
    // Monitors stop before the window is deleted, so none outlive it.
    model->stopMonitoring();
    delete view.data();
}

void OnboardingWindow::show()
{
    if (!view)
        return;
    // Fitted the first time; afterwards where the user left it.
    std::optional<ScreenInfo> screen = placed ? std::nullopt : env().platform->screens->mainScreen();
    if (screen)
        showFitted(*view, QSize(width, height), env().platform->screens->toQt(screen->visibleFrame).toRect());
    else
        showInFront(*view, !placed);
    placed = true;
}

void OnboardingWindow::orderOut()
{
    if (view)
        view->hide();
}

bool OnboardingWindow::isVisible() const
{
    return view && view->isVisible();
}

QRectF OnboardingWindow::frame() const
{
    if (!view)
        return {};
    return env().platform->screens->fromQt(QRectF(view->geometry()));
}

}  // namespace tevu
