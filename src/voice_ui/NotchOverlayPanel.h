#pragma once

#include "platform/Screens.h"

#include <QObject>

namespace tevu {

// The panel that hugs a screen's camera housing: the application's icon left of it, the level bars right
// of it. Both requests may come repeatedly and in any order.
class NotchOverlayPanel : public QObject {
    Q_OBJECT

public:
    virtual void showCompact(const ScreenInfo& screen) = 0;
    virtual void hide() = 0;
};

}  // namespace tevu
