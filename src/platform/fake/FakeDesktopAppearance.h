#pragma once

#include "platform/DesktopAppearance.h"

namespace tevu {

// Light until a test switches it.
class FakeDesktopAppearance final : public DesktopAppearance {
    Q_OBJECT

public:
    bool prefersDark() const override { return dark; }
    void setDark(bool value)
    {
        if (dark == value)
            return;
        dark = value;
        Q_EMIT changed();
    }

private:
    bool dark = false;
};

}  // namespace tevu
