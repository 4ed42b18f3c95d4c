#pragma once

#include "core/Environment.h"

#include <QTemporaryDir>

namespace tevu::test {

// The Environment of an integration test: the real clock and the real Linux platform layer (X11, AT-SPI)
// of the harness's desktop, with in-memory preferences and folders under a fresh temporary folder.
// Installed while it lives.
class DesktopEnvironment {
public:
    DesktopEnvironment();
    ~DesktopEnvironment();

    Environment& environment() { return env; }
    Preferences& preferences() { return *env.preferences; }
    Platform& platform() { return *env.platform; }

private:
    QTemporaryDir dir;
    Environment env;
};

// Puts the desktop's own screens, keyboard and pointer, clipboard, applications and accessibility in place of
// the fakes of a unit test's environment, which keeps its virtual clock and its peers.
void useDesktopPlatform(Environment& environment);

// Switches the desktop's accessibility (org.a11y.Status IsEnabled) on or off for the session bus.
bool setDesktopAccessibility(bool enabled);

}  // namespace tevu::test
