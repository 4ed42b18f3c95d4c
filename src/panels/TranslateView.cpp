/*
 * Links the translate panel's view to its view model and close callback. When the view appears, it
 * focuses the input in menu mode and otherwise schedules the first translation after a delay. It
 * also adds one local key-down monitor that closes the panel on Escape unless the keyboard is
 * inside an open menu. disappeared removes the monitor and runs again from the destructor.
 */
#include "TranslateView.h"

#include "core/Environment.h"
#include "panels/TranslateViewModel.h"
#include "platform/Platform.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>

namespace tevu {

namespace {

// Whether the keyboard is in an open menu (the panel's language menu, opened from the keyboard or by a
// click): Escape there closes the menu, as a menu's own handling of the keys does, and leaves the panel.
bool inOpenMenu()
{
    // Walks from the focused item up its parents, looking for a popup item owned by a menu.
    for (auto* item = qobject_cast<QQuickItem*>(QGuiApplication::focusObject()); item; item = item->parentItem()) {
        if (item->inherits("QQuickPopupItem") && item->parent() && item->parent()->inherits("QQuickMenu"))
            return true;
    }
    return false;
}

}  // namespace

TranslateView::TranslateView(std::unique_ptr<TranslateViewModel> viewModel, std::function<void()> close)
    : translateModel(std::move(viewModel)), onClose(std::move(close))
{
}

TranslateView::~TranslateView()
{
    disappeared();
}

QObject* TranslateView::model() const
{
    return translateModel.get();
}

void TranslateView::appeared()
{
    if (translateModel->isMenuMode()) {
        setInputFocused(true);
    } else {
        const QPointer<TranslateViewModel> model(translateModel.get());
        // The model is the timer's context and is also held weakly, so a model gone before the
        // delay ends is not asked to translate.
        env().scheduler->after(autoTranslateDelay, model, [model] {
            if (model)
                model->translate();
        });
    }
    InputMonitor* monitor = env().platform->inputMonitor.get();
    // Without a platform monitor nothing is added; a second call while one is installed adds no
    // other.
    if (!monitor || eventMonitor)
        return;
    const QPointer<TranslateView> self(this);
    eventMonitor = monitor->addLocalMonitor(InputEventKind::keyDown, [self](const InputEvent& event) {
        // Events other than Escape, and Escape inside a menu, return true; Escape that closes the
        // panel returns false.
        if (!self || event.key.keyCode != KeyCode::escape || inOpenMenu())
            return true;
        self->close();
        return false;
    });
}

void TranslateView::disappeared()
{
    if (!eventMonitor)
        return;
    // The destructor can run while the environment is being torn down, so each link is checked
    // before removing the monitor.
    if (Environment::isInstalled() && env().platform && env().platform->inputMonitor)
        env().platform->inputMonitor->removeMonitor(*eventMonitor);
    eventMonitor.reset();
}

void TranslateView::close()
{
    if (onClose)
        onClose();
}

void TranslateView::setInputFocused(bool focused)
{
    // Equal values emit nothing, so QML bindings that write back cannot loop.
    if (focused == isInputFocused)
        return;
    isInputFocused = focused;
    Q_EMIT isInputFocusedChanged();
}

}  // namespace tevu
