#pragma once

#include <QString>

namespace tevu {

// One action of the selection bubble. The bubble dispatches on id; label is the button's tooltip and the
// name shown in settings.
struct BubbleMenuItem {
    QString id;
    // The symbol drawn for the action.
    QString icon;
    QString label;
    // Draw the application's own icon instead of the symbol.
    bool useAppIcon = false;
    bool isEnabled = true;

    bool operator==(const BubbleMenuItem& other) const = default;
};

}  // namespace tevu
