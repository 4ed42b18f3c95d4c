#include "AuthWindow.h"

#include "core/Log.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>

namespace tevu {

AuthWindow::AuthWindow() : engine(std::make_unique<QQmlEngine>()), model(new AuthViewModel(this))
{
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Tevu/Services/AuthWindow.qml")));
    QObject* created = component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}});
    view = qobject_cast<QQuickWindow*>(created);
    if (!view) {
        delete created;
        log(QStringLiteral("❌ The sign-in window could not be loaded: ") + component.errorString().trimmed());
        return;
    }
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
    // Centred on the main screen's free area.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        view->setPosition(area.center() - QPoint(width / 2, height / 2));
    }
    view->show();
    view->raise();
    view->requestActivate();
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
