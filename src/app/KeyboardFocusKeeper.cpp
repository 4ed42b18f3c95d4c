#include "KeyboardFocusKeeper.h"

#include <QEvent>
#include <QMetaProperty>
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

// The sheet an item lies in (a popup keeps Tab inside itself), else the window's content.
QQuickItem* tabRoot(QQuickItem* item)
{
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickPopupItem"))
            return up;
    }
    return item->window() ? item->window()->contentItem() : nullptr;
}

// Whether a control can take the keyboard focus now: shown, enabled, and a stop for Tab.
bool takesFocus(const QQuickItem* item)
{
    // A mouse area's `enabled` is a property of its own beside the item's.
    return item && item->activeFocusOnTab() && item->isVisible() && item->isEnabled()
           && item->property("enabled").toBool();
}

// The control that comes after `item` in Tab order and can take the focus, `item` itself hidden or not; the
// search stays inside the sheet that holds it and goes round once. None when there is none.
QQuickItem* nextControl(QQuickItem* item)
{
    QQuickItem* root = item ? tabRoot(item) : nullptr;
    if (!root)
        return nullptr;
    // Depth first through the tree, as Tab goes: into an item's children only where they are shown (not
    // into the item's own: they went with it), else on to the next sibling of it or of an ancestor, and
    // round from the top once.
    QQuickItem* at = item;
    bool enter = false;
    bool wrapped = false;
    for (;;) {
        QQuickItem* next = nullptr;
        if (enter && at->isVisible() && at->isEnabled() && !at->childItems().isEmpty())
            next = at->childItems().constFirst();
        for (QQuickItem* up = at; !next && up != root && up->parentItem(); up = up->parentItem()) {
            const QList<QQuickItem*> siblings = up->parentItem()->childItems();
            const qsizetype index = siblings.indexOf(up);
            if (index + 1 < siblings.size())
                next = siblings.at(index + 1);
        }
        if (!next) {
            if (wrapped)
                return nullptr;
            wrapped = true;
            next = root;
        }
        if (next == item)
            return nullptr;
        if (next != root && takesFocus(next))
            return next;
        at = next;
        enter = true;
    }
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
    // Moved away on purpose: nothing is handed on or given back to the control the click left.
    watch(nullptr);
    focused.clear();
    focusedPlace.clear();
    letGo(current, Qt::MouseFocusReason);
    clearing = false;
}

void KeyboardFocusKeeper::letGo(QQuickItem* control, Qt::FocusReason reason)
{
    QQuickItem* scope = control->parentItem();
    while (scope && !scope->isFocusScope())
        scope = scope->parentItem();
    if (scope && scope != window->contentItem())
        control->setFocus(false, reason);  // to its scope: a sheet keeps the keyboard
    else if (home)
        home->forceActiveFocus(reason);
}

void KeyboardFocusKeeper::activeFocusChanged()
{
    QQuickItem* current = window->activeFocusItem();
    if (current && current->activeFocusOnTab()) {
        focused = current;
        focusedPlace = placeOf(current);
        watch(current);
        if (!takesFocus(current))  // hidden while its window was not active
            QMetaObject::invokeMethod(this, &KeyboardFocusKeeper::restore, Qt::QueuedConnection);
        return;
    }
    // A control that goes takes the focus with it (its list or page was rebuilt, its sheet closed, it was
    // switched off): the focus goes to the control now at its place, or on from it, once the change is over.
    // A window that is not active has no focus item at all; a click moves the focus on purpose.
    if (current && !clearing)
        QMetaObject::invokeMethod(this, &KeyboardFocusKeeper::restore, Qt::QueuedConnection);
}

void KeyboardFocusKeeper::watch(QQuickItem* control)
{
    for (const QMetaObject::Connection& connection : std::as_const(watching))
        disconnect(connection);
    watching.clear();
    if (!control)
        return;
    // Qt Quick leaves the focus on an item that is hidden, with its ancestors or alone; only switching an
    // item off takes it away.
    watching << connect(control, &QQuickItem::visibleChanged, this, &KeyboardFocusKeeper::controlChanged)
             << connect(control, &QQuickItem::enabledChanged, this, &KeyboardFocusKeeper::controlChanged);
    // A mouse area's own `enabled` has a signal of its own.
    const QMetaObject* type = control->metaObject();
    const QMetaProperty enabled = type->property(type->indexOfProperty("enabled"));
    if (enabled.hasNotifySignal() && enabled.enclosingMetaObject() != &QQuickItem::staticMetaObject) {
        const QMetaMethod changed = metaObject()->method(metaObject()->indexOfSlot("controlChanged()"));
        watching << connect(control, enabled.notifySignal(), this, changed);
    }
}

void KeyboardFocusKeeper::controlChanged()
{
    if (!takesFocus(focused))
        QMetaObject::invokeMethod(this, &KeyboardFocusKeeper::restore, Qt::QueuedConnection);
}

QQuickItem* KeyboardFocusKeeper::defaultControl() const
{
    if (!home || home->metaObject()->indexOfMethod("defaultControl()") < 0)
        return nullptr;
    QVariant control;
    QMetaObject::invokeMethod(home, "defaultControl", Q_RETURN_ARG(QVariant, control));
    auto* item = qvariant_cast<QQuickItem*>(control);
    return takesFocus(item) ? item : nullptr;
}

void KeyboardFocusKeeper::restore()
{
    QQuickItem* current = window ? window->activeFocusItem() : nullptr;
    if (!current || takesFocus(current))
        return;
    QQuickItem* again = nullptr;
    if (focused && focused->window() == window && !takesFocus(focused)) {
        // Still in its place, but hidden or switched off: the focus goes on from there.
        again = defaultControl();
        if (!again)
            again = nextControl(focused);
    } else if (!onScreen(focused, window) && !focusedPlace.isEmpty()) {
        again = itemAt(window->contentItem(), focusedPlace);
    }
    focusedPlace.clear();
    if (again)
        again->forceActiveFocus(Qt::TabFocusReason);
    else if (current == focused)
        letGo(current, Qt::OtherFocusReason);  // nothing to go on to: the sheet or the view has the keys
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
        if (takesFocus(child) && placeOf(child) == place)
            return child;
        if (QQuickItem* found = itemAt(child, place))
            return found;
    }
    return nullptr;
}

}  // namespace tevu
