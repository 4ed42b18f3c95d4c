/*
 * Lays out wrapping rows in two layers: measure and place are pure functions over a list of child
 * sizes, and FlowLayout passes them its visible children's implicit sizes during a polish pass.
 * Any event that can move children calls polish(): a spacing change, a child being added or
 * removed, a change to a child's implicit size or visibility, or a change to the layout's own
 * width. updatePolish then sets the layout's implicit width and height and each visible child's
 * position and size in one pass.
 */
#include "FlowLayout.h"

#include <limits>

namespace tevu {

namespace flowlayout {

QSizeF measure(const QList<QSizeF>& sizes, std::optional<qreal> proposedWidth, qreal spacing, qreal lineSpacing)
{
    // Infinity as the limit means the wrap test never succeeds, so every child stays on one row.
    const qreal maxWidth = proposedWidth.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0, y = 0, rowHeight = 0;
    for (const QSizeF& size : sizes) {
        // x > 0 keeps a child on an empty row even when it is too wide. Example: limit 100,
        // spacing and lineSpacing 8, sizes 60x20 and 60x30: x becomes 68, and 68 + 60 > 100 starts
        // a new row at y = 28, giving a height of 58.
        if (x > 0 && x + size.width() > maxWidth) {
            y += rowHeight + lineSpacing;
            x = 0;
            rowHeight = 0;
        }
        x += size.width() + spacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    // Without a limit the width keeps the spacing after the last child.
    return {proposedWidth ? maxWidth : x, y + rowHeight};
}

QList<QPointF> place(const QList<QSizeF>& sizes, const QRectF& bounds, qreal spacing, qreal lineSpacing)
{
    QList<QPointF> corners;
    qreal x = bounds.left(), y = bounds.top(), rowHeight = 0;
    for (const QSizeF& size : sizes) {
        // The same rule as measure, taken relative to the bounds: x already includes the spacing
        // after the previous child, so only the next child's own width is tested against the right
        // edge.
        if (x + size.width() > bounds.right() && x > bounds.left()) {
            x = bounds.left();
            y += rowHeight + lineSpacing;
            rowHeight = 0;
        }
        corners << QPointF(x, y);
        x += size.width() + spacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    return corners;
}

}  // namespace flowlayout

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {}

void FlowLayout::setSpacing(qreal value)
{
    if (qFuzzyCompare(gap, value))
        return;
    gap = value;
    // Both properties share this one signal, so a QML binding to either one re-reads after a
    // change to either.
    Q_EMIT spacingChanged();
    polish();
}

void FlowLayout::setLineSpacing(qreal value)
{
    if (qFuzzyCompare(lineGap, value))
        return;
    lineGap = value;
    Q_EMIT spacingChanged();
    polish();
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemChildAddedChange) {
        QQuickItem* child = data.item;
        // Each new child's implicit size or visibility change triggers a relayout, because the
        // layout sizes children from those values.
        connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Drops every connection from the removed child to this layout, so it no longer triggers a
        // polish here.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width affects wrapping; a height change alone needs no relayout.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

QList<QQuickItem*> FlowLayout::laidOutChildren() const
{
    QList<QQuickItem*> items;
    for (QQuickItem* child : childItems()) {
        // Invisible children are neither positioned nor counted, so they take up no space in a
        // row.
        if (child->isVisible())
            items << child;
    }
    return items;
}

QList<QSizeF> FlowLayout::idealSizes(const QList<QQuickItem*>& items) const
{
    QList<QSizeF> sizes;
    for (QQuickItem* item : items)
        sizes << QSizeF(item->implicitWidth(), item->implicitHeight());
    return sizes;
}

void FlowLayout::updatePolish()
{
    const QList<QQuickItem*> items = laidOutChildren();
    const QList<QSizeF> sizes = idealSizes(items);
    const QSizeF oneRow = flowlayout::measure(sizes, std::nullopt, gap, lineGap);
    // Removes the trailing spacing that unlimited measurement keeps. Widths 50 and 30 with gap 8
    // give x = 96, so the implicit width is 88.
    setImplicitWidth(sizes.isEmpty() ? 0 : oneRow.width() - gap);
    // Before the item has a width, the height of the single unwrapped row is used.
    const bool hasWidth = width() > 0;
    setImplicitHeight(hasWidth ? flowlayout::measure(sizes, width(), gap, lineGap).height() : oneRow.height());
    const QList<QPointF> corners =
        flowlayout::place(sizes, QRectF(0, 0, hasWidth ? width() : oneRow.width(), height()), gap, lineGap);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // corners, sizes and items are in the same order with one entry per visible child.
        items[i]->setPosition(corners[i]);
        items[i]->setSize(sizes[i]);
    }
}

}  // namespace tevu
