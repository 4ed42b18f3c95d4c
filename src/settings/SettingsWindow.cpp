#include "SettingsWindow.h"

#include "app/KeyboardFocusKeeper.h"
#include "app/QmlViews.h"
#include "app/WindowFit.h"
#include "core/Environment.h"
#include "platform/Platform.h"
#include "platform/Screens.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>

namespace tevu {

SettingsWindow::SettingsWindow(SettingsTab initialTab, QObject* parent)
    : QObject(parent), settingsViewModel(new SettingsViewModel(this))
{
    settingsViewModel->setSelectedTab(initialTab);
    const QPointer<SettingsWindow> weak(this);
    // The Account page hands over to the owner (a sign-out, or a sign-in after the session ended), and the
    // window closes.
    const auto handOver = [weak](std::function<void()> SettingsWindow::*callback) {
        return [weak, callback] {
            if (weak && weak->*callback)
                (weak->*callback)();
            if (weak)
                weak->close();
        };
    };
    root = new SettingsView(*settingsViewModel, handOver(&SettingsWindow::onSignOut), this);
    root->onSignIn = handOver(&SettingsWindow::onSignIn);
    std::unique_ptr<QObject> created = createView(QStringLiteral("Tevu.Settings"), QStringLiteral("SettingsWindow"),
                                                  {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(root)}});
    view = qobject_cast<QQuickWindow*>(created.get());
    if (!view)
        return;  // the reason is logged
    created.release();
    view->setMinimumSize(minimumSize);
    view->installEventFilter(this);
    // However it closes, the page hears of it (a recorder gives the keyboard and the shortcuts back).
    connect(view, &QWindow::visibleChanged, root, &SettingsView::setOnScreen);
    if (auto* home = view->findChild<QQuickItem*>(QStringLiteral("settingsView")))
        new KeyboardFocusKeeper(*view, *home);
}

SettingsWindow::~SettingsWindow()
{
    delete view.data();
}

void SettingsWindow::show()
{
    if (!view)
        return;
    // The first time, fitted into the free area of the screen the user is working on.
    QRect area;
    if (!shown) {
        if (const std::optional<ScreenInfo> screen = env().platform->screens->screenUnderPointer())
            area = env().platform->screens->toQt(screen->visibleFrame).toRect();
        else if (QScreen* primary = QGuiApplication::primaryScreen())
            area = primary->availableGeometry();
    }
    if (!area.isEmpty())
        showFitted(*view, QSize(width, height), area);
    else
        showInFront(*view, false);
    if (!shown) {
        shown = true;
        root->loadOnAppear();
    }
}

void SettingsWindow::close()
{
    if (view && view->isVisible())
        view->close();
}

bool SettingsWindow::isVisible() const
{
    return view && view->isVisible();
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view && event->type() == QEvent::Close && onClose)
        onClose();
    return QObject::eventFilter(watched, event);
}

}  // namespace tevu
