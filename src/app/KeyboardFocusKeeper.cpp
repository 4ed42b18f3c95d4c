#include "KeyboardFocusKeeper.h"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace tevu {

namespace {

bool isTextEditor(const QQuickItem* item)
{
    return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// Whether an item is still part of the window and shown: a rebuilt list takes its old items off first.
bool onScreen(const QQuickItem* item, const QQuickWindow* window)
{
    return item && item->window() == window && item->isVisible();
}

}  // namespace

KeyboardFocusKeeper::KeyboardFocusKeeper(QQuickWindow& window, QQuickItem& home)
    : QObject(&window), window(&window), home(&home)
{
    window.installEventFilter(this);
    connect(&window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardFocusKeeper::activeFocusChanged);
}

bool KeyboardFocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && event->type() == QEvent::MouseButtonPress)
        takeFromControl();
    return false;
}

void KeyboardFocusKeeper::takeFromControl()
{
    QQuickItem* current = window->activeFocusItem();
    if (!current || !current->activeFocusOnTab() || isTextEditor(current) || !home)
        return;
    clearing = true;
    QQuickItem* scope = current->parentItem();
    while (scope && !scope->isFocusScope())
        scope = scope->parentItem();
    if (scope && scope != window->contentItem())
        current->setFocus(false);  // to its scope: a sheet keeps the keyboard
    else
        home->forceActiveFocus(Qt::MouseFocusReason);
    clearing = false;
}

void KeyboardFocusKeeper::activeFocusChanged()
{
    QQuickItem* current = window->activeFocusItem();
    if (current && current->activeFocusOnTab()) {
        focused = current;
        focusedPlace = placeOf(current);
        return;
    }
    // A control that goes takes the focus with it (its list or page was rebuilt, its sheet closed): the
    // focus goes to the control now at its place, once the change is over. A window that is not active
    // has no focus item at all; a click moves the focus on purpose.
    if (current && !clearing)
        QMetaObject::invokeMethod(this, &KeyboardFocusKeeper::restore, Qt::QueuedConnection);
}

void KeyboardFocusKeeper::restore()
{
    QQuickItem* current = window ? window->activeFocusItem() : nullptr;
    if (!current || current->activeFocusOnTab())
        return;
    QQuickItem* again = nullptr;
    if (!onScreen(focused, window) && !focusedPlace.isEmpty())
        again = itemAt(window->contentItem(), focusedPlace);
    focusedPlace.clear();
    if (again)
        again->forceActiveFocus(Qt::OtherFocusReason);
    else if (current == window->contentItem() && home)
        home->forceActiveFocus(Qt::OtherFocusReason);  // where keys still have a meaning
}

QString KeyboardFocusKeeper::placeOf(const QQuickItem* item) const
{
    QStringList parts;
    for (const QQuickItem* up = item; up && up->parentItem() && up != window->contentItem(); up = up->parentItem()) {
        const QString name = up->objectName();
        parts.prepend(name.isEmpty() ? QStringLiteral("#%1").arg(up->parentItem()->childItems().indexOf(up)) : name);
    }
    return parts.join(u'/');
}

QQuickItem* KeyboardFocusKeeper::itemAt(QQuickItem* under, const QString& place) const
{
    for (QQuickItem* child : under->childItems()) {
        if (child->activeFocusOnTab() && child->isVisible() && child->isEnabled() && placeOf(child) == place)
            return child;
        if (QQuickItem* found = itemAt(child, place))
            return found;
    }
    return nullptr;
}

}  // namespace tevu
