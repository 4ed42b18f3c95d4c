#pragma once

#include <QList>
#include <QRect>
#include <QStringList>

namespace tevu::test {

// Types on the X server of DISPLAY through XTest, key by key as a keyboard would, so that the keys reach
// whichever window has the focus: "down:Control_R", "tap:a", "up:Control_R" (keysym names of the
// server's layout). Unlike xdotool, it presses exactly the keys named: Control_R does not bring Control_L
// along. "wait:150" makes the server hold the next event back that many milliseconds, as a hand would
// (programs that poll the keyboard or pointer miss events closer together). Returns false when there is
// no server or a key is not on its keyboard.
bool typeWithXTest(const QStringList& steps);

// Moves the pointer and presses its buttons through XTest, as a mouse would: "move:120,340" (root
// coordinates), "down:1", "up:1" (button numbers: 1 left, 3 right), "wait:150" as for keys.
bool pointerWithXTest(const QStringList& steps);

// Whether another client holds the pointer and the keyboard (an interactive selection that took them).
bool inputIsGrabbed();

// The windows of other clients, as the window manager lists them (_NET_CLIENT_LIST, _NET_WM_PID).
qint64 activeWindowPid();
// Asks the window manager to activate the window of a process; false when it has none.
bool activateWindowOf(qint64 pid);
// The frame-less geometry of a process's window in root coordinates; empty when it has none.
QRect windowGeometryOf(qint64 pid);
// The title of a process's window (WM_NAME).
QString windowNameOf(qint64 pid);
// The managed windows as the window manager stacks them, the bottom one first (_NET_CLIENT_LIST_STACKING).
QList<quint64> stackingOrder();

}  // namespace tevu::test
