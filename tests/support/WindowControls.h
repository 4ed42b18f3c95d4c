#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>

namespace tevu::test {

// The controls of one of tevu's own windows as a user reaches them: which items are controls, what of
// them is on view, and whether the one with the keyboard focus wears its focus ring.

// Whether an item is a control a user acts on: a button or switch, a press area, an editable text field.
// Hover areas (tool tips) and the drag area under the bubble menu's rows (its arrows stand for it from the
// keyboard) are not.
inline bool isControl(const QQuickItem* item)
{
    if (item->inherits("QQuickAbstractButton"))
        return true;
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        return !item->property("readOnly").toBool();
    if (item->inherits("QQuickMouseArea"))
        return item->property("acceptedButtons").toInt() != Qt::NoButton
               && item->objectName() != QLatin1String("dragArea");
    return false;
}

// The controls on screen under item (shown, enabled, not empty), in tree order. A mouse area's `enabled` is
// its own property, beside the item's.
inline void collectControls(QQuickItem* item, QList<QQuickItem*>& found)
{
    if (!item || !item->isVisible() || !item->isEnabled())
        return;
    if (isControl(item) && item->property("enabled").toBool() && item->width() > 0 && item->height() > 0)
        found << item;
    for (QQuickItem* child : item->childItems())
        collectControls(child, found);
}

inline QList<QQuickItem*> controlsOf(QQuickWindow* window)
{
    QList<QQuickItem*> found;
    collectControls(window->contentItem(), found);
    return found;
}

// An item for a message: its type, the object names up the tree and where it is in the window.
inline QString describe(const QQuickItem* item)
{
    QStringList names;
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (!up->objectName().isEmpty())
            names.prepend(up->objectName());
    }
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QStringLiteral("%1 %2 at %3,%4 %5×%6")
        .arg(QString::fromLatin1(item->metaObject()->className()), names.join(u'/'))
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// The item's rectangle in the window.
inline QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The part of an item on view: its rectangle in the window, cut by the window's edges and by every
// ancestor that clips (the scroll views).
inline QRectF visiblePart(const QQuickItem* item)
{
    QRectF part = sceneRect(item);
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            part &= sceneRect(up);
    }
    return part & QRectF(QPointF(0, 0), QSizeF(item->window()->size()));
}

// Whether all of an item is on view (to a tenth of a point).
inline bool wholeOnView(const QQuickItem* item)
{
    const QRectF whole = sceneRect(item);
    const QRectF part = visiblePart(item);
    return qAbs(part.width() - whole.width()) < 0.1 && qAbs(part.height() - whole.height()) < 0.1;
}

// Where an item sits in the content of the scroll view that holds it (or the window), whatever the scroll
// position: reading order is a matter of the content, not of what is on view.
inline QRectF contentRect(const QQuickItem* item)
{
    for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable")) {
            const auto* content = up->property("contentItem").value<QQuickItem*>();
            const QRectF inContent = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
            return inContent.translated(up->mapToScene(QPointF(0, 0)));
        }
    }
    return sceneRect(item);
}

// Whether `next` follows `previous` in reading order: further down, or on the same line further right, or
// in a column further right.
inline bool readsAfter(const QQuickItem* previous, const QQuickItem* next)
{
    const QRectF a = contentRect(previous);
    const QRectF b = contentRect(next);
    const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
    if (sameLine)
        return b.left() >= a.left() - 0.5;
    return b.top() >= a.top() - 0.5 || b.left() >= a.right();
}

// A focus ring under `item` that is shown now and shows `control`'s focus.
inline QQuickItem* ringFor(QQuickItem* item, const QQuickItem* control)
{
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == QLatin1String("focusRing") && child->isVisible()
            && child->property("control").value<QQuickItem*>() == control)
            return child;
        if (QQuickItem* ring = ringFor(child, control))
            return ring;
    }
    return nullptr;
}

// The focus ring an item wears now, if any: its own, or the one round the frame of a field that clips or
// scrolls its text (the ring names the field as its control).
inline QQuickItem* shownFocusRing(const QQuickItem* control)
{
    for (QQuickItem* child : control->childItems()) {
        if (child->objectName() == QLatin1String("focusRing") && child->isVisible())
            return child;
    }
    return control->window() ? ringFor(control->window()->contentItem(), control) : nullptr;
}

// Whether a picture of the window shows the focus ring around a control (round its frame, for a field that
// has one): in the middle of at least two of the control's edges, a point and a half outside them, the kit's
// accent at 60 % over what lies just beyond the ring (controls packed close, such as the onboarding's dots,
// hide the ring's far side in a neighbour).
inline bool showsFocusRing(const QImage& picture, const QQuickItem* control)
{
    const QColor accent(10, 132, 255);
    const double scale = picture.devicePixelRatio();
    const QQuickItem* ring = shownFocusRing(control);
    const QRectF rect = sceneRect(ring && ring->parentItem() ? ring->parentItem() : control);
    const auto pixel = [&](QPointF at) {
        const int x = qBound(0, int(at.x() * scale), picture.width() - 1);
        const int y = qBound(0, int(at.y() * scale), picture.height() - 1);
        return picture.pixelColor(x, y);
    };
    // The ring at `edge` (a point on it, just outside the control), `outwards` the direction away from it.
    const auto ringAt = [&](QPointF edge, QPointF outwards) {
        const QColor found = pixel(edge + outwards * 1.5);
        const QColor under = pixel(edge + outwards * 6);
        const auto mix = [](int a, int b) { return int(0.6 * a + 0.4 * b); };
        const QColor expected(mix(accent.red(), under.red()), mix(accent.green(), under.green()),
                              mix(accent.blue(), under.blue()));
        return qAbs(found.red() - expected.red()) <= 40 && qAbs(found.green() - expected.green()) <= 40
               && qAbs(found.blue() - expected.blue()) <= 40;
    };
    const QPointF middle = rect.center();
    const int sides = int(ringAt({rect.left(), middle.y()}, {-1, 0})) + int(ringAt({rect.right(), middle.y()}, {1, 0}))
                      + int(ringAt({middle.x(), rect.top()}, {0, -1}))
                      + int(ringAt({middle.x(), rect.bottom()}, {0, 1}));
    return sides >= 2;
}

}  // namespace tevu::test
