#pragma once

#include <QStringList>

namespace tevu::test {

// Types on the X server of DISPLAY through XTest, key by key as a keyboard would, so that the keys reach
// whichever window has the focus: "down:Control_R", "tap:a", "up:Control_R" (keysym names of the
// server's layout). Unlike xdotool, it presses exactly the keys named: Control_R does not bring Control_L
// along. Returns false when there is no server or a key is not on its keyboard.
bool typeWithXTest(const QStringList& steps);

}  // namespace tevu::test
