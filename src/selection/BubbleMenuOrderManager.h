#pragma once

#include "selection/BubbleMenuItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tevu {

// The bubble's actions in the user's order with their on/off choices, stored as a JSON array under
// "bubbleMenuOrder". Stored values that cannot be read give the defaults and stay untouched until the next
// save, which moves them aside first. Main thread only; no cache: every call reads the preferences.
class BubbleMenuOrderManager {
public:
    static BubbleMenuOrderManager& shared();

    const QString key = QStringLiteral("bubbleMenuOrder");

    static QList<BubbleMenuItem> defaultItems();

    // The saved order merged with the defaults: saved actions first with their saved flags (but the current
    // icon and label), then any action the saved order does not name. Unknown saved actions are dropped.
    QList<BubbleMenuItem> loadItems() const;
    QList<BubbleMenuItem> enabledItems() const;
    void saveItems(const QList<BubbleMenuItem>& items) const;

    // The stored form and back; nothing when the stored value is not a readable list of items.
    static QByteArray encode(const QList<BubbleMenuItem>& items);
    static std::optional<QList<BubbleMenuItem>> decode(const QByteArray& data);
    static QList<BubbleMenuItem> merged(const QList<BubbleMenuItem>& saved);
};

}  // namespace tevu
