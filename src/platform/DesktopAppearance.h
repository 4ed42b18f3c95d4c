#pragma once

#include <QObject>

namespace tevu {

// Whether the desktop asks applications for dark or light windows, and when that changes. Qt 6.4 has no
// colour-scheme hint of its own on Linux.
class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    virtual bool prefersDark() const = 0;

Q_SIGNALS:
    // The user switched between light and dark.
    void changed();
};

}  // namespace tevu
