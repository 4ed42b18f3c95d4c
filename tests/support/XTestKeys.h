#pragma once

#include <QList>
#include <QRect>
#include <QStringList>

namespace tevu::test {

// Types on the X server of DISPLAY through XTest, key by key as a keyboard would, so that the keys reach
// whichever window has the focus: "down:Control_R", "tap:a", "up:Control_R" (keysym names of the
// server's layout). Unlike xdotool, it presses exactly the keys named: Control_R does not bring Control_L
// along. "wait:150" makes the server hold the next event back that many milliseconds, as a hand would
// (programs that poll the keyboard or pointer miss events closer together). "text:Grüße 東京 🎉" types
// the characters whatever the layout holds: those it lacks on keys it leaves empty, which keep them until
// the next call (wait for the text to arrive before typing on). Returns false when there is no server or a
// key is not on its keyboard.
bool typeWithXTest(const QStringList& steps);

// Puts the keysyms (by name) that the keyboard lacks on keys it leaves empty, as a layout with them would,
// so that typeWithXTest can type them ("oslash", "dead_stroke"); false when there is no server, a name is
// unknown, or there are not enough empty keys.
bool addToKeyboard(const QStringList& keysymNames);

// Moves the pointer and presses its buttons through XTest, as a mouse would: "move:120,340" (root
// coordinates), "down:1", "up:1" (button numbers: 1 left, 3 right), "wait:150" as for keys.
bool pointerWithXTest(const QStringList& steps);

// Whether another client holds the pointer and the keyboard (an interactive selection that took them).
bool inputIsGrabbed();
// Whether another client holds the keyboard with a grab of its own.
bool keyboardIsGrabbed();

// The windows of other clients, as the window manager lists them (_NET_CLIENT_LIST, _NET_WM_PID).
qint64 activeWindowPid();
// The window the server sends keys to now (0 for none or the pointer's). A Qt window can still read as
// active for a moment after it lost this focus (Qt waits to see whether the focus comes back), so a test
// that types into a window it has just shown again waits for this one.
quint64 inputFocusWindow();
// Whether the server sends keys now to a window of the process (its window, or one inside it). The window
// manager can name a window active while the server's focus is elsewhere.
bool inputFocusIsIn(qint64 pid);
// Asks the window manager to activate the window of a process; false when it lists none for it within a
// bound long enough for a loaded machine.
bool activateWindowOf(qint64 pid);
// The frame-less geometry of a process's window in root coordinates; empty when it has none.
QRect windowGeometryOf(qint64 pid);
// The title of a process's window (WM_NAME).
QString windowNameOf(qint64 pid);
// The windows of a process that are on screen now (mapped and viewable; override-redirect windows such as
// tooltips included), found by walking the server's window tree: "0x1a00007 'Settings' 1080x720+420+180".
QStringList viewableWindowsOf(qint64 pid);
// Where the process's windows on the screen are, in root coordinates: those the window manager manages and
// those that bypass it (menus, lists that hang below a field).
QList<QRect> shownWindowsOf(qint64 pid);
// The managed windows as the window manager stacks them, the bottom one first (_NET_CLIENT_LIST_STACKING).
QList<quint64> stackingOrder();

}  // namespace tevu::test
