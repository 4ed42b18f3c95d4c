#include "AuthWindow.h"

#include "app/KeyboardFocusKeeper.h"
#include "app/QmlViews.h"
#include "app/WindowFit.h"
#include "core/Environment.h"
#include "platform/Platform.h"
#include "platform/Screens.h"

#include <QQuickItem>

namespace tevu {

AuthWindow::AuthWindow() : model(new AuthViewModel(this))
{
    std::unique_ptr<QObject> created = createView(QStringLiteral("Tevu.Services"), QStringLiteral("AuthWindow"),
                                                  {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model)}});
    view = qobject_cast<QQuickWindow*>(created.get());
    if (!view)
        return;  // the reason is logged
    created.release();
    view->setMinimumSize(minimumSize);
    // A click away from a button takes the focus from it, so that Space then presses nothing unseen.
    if (auto* form = view->findChild<QQuickItem*>(QStringLiteral("form")))
        new KeyboardFocusKeeper(*view, *form);
    model->window = view;
    model->hideWindow = [this] { hide(); };
    model->onAuthSuccess = [this] {
        if (onAuthSuccess)
            onAuthSuccess();
    };
}

AuthWindow::~AuthWindow()
{
    delete view.data();
}

void AuthWindow::show()
{
    if (!view)
        return;
    // Centred in the main screen's work area, title bar and all; where the area is smaller than the window,
    // as large as the area (the form scrolls), and at its top-left corner should even the smallest window
    // not fit, so that the title bar stays on screen.
    const Screens& screens = *env().platform->screens;
    if (const std::optional<ScreenInfo> main = screens.mainScreen())
        showFitted(*view, QSize(width, height), screens.toQt(main->visibleFrame).toRect());
    else
        showInFront(*view, true);
}

void AuthWindow::hide()
{
    if (view)
        view->hide();
}

bool AuthWindow::isVisible() const
{
    return view && view->isVisible();
}

}  // namespace tevu
