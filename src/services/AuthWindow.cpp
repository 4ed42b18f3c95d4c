#include "AuthWindow.h"

#include "app/QmlViews.h"

namespace tevu {

AuthWindow::AuthWindow() : model(new AuthViewModel(this))
{
    std::unique_ptr<QObject> created = createView(QStringLiteral("Tevu.Services"), QStringLiteral("AuthWindow"),
                                                  {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model)}});
    view = qobject_cast<QQuickWindow*>(created.get());
    if (!view)
        return;  // the reason is logged
    created.release();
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
    if (view)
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
