#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>

namespace tevu::test {

// The visible items of a scene with this object name, delegates of repeaters included, in tree order.
inline void collectItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& found)
{
    if (!item || !item->isVisible())
        return;
    if (item->objectName() == name)
        found << item;
    for (QQuickItem* child : item->childItems())
        collectItems(child, name, found);
}

// The last of them (the page on screen wins over one fading out); none when there is none.
inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    collectItems(root, name, found);
    return found.isEmpty() ? nullptr : found.last();
}

}  // namespace tevu::test
