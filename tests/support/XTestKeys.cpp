/*
 * Drives the X server named by DISPLAY through Xlib and XTest: it fakes key presses and pointer
 * events, lends empty keycodes to characters the layout lacks, and reads window-manager properties
 * to find, activate and describe the windows of a process. Each public function opens its own
 * connection, which DisplayPtr closes on return, and most end with XSync so the server has handled
 * the requests before the caller goes on. The one shared state is lentKeys: the keycodes a "text:"
 * step remapped. The next typeWithXTest call gives them back before it types, and the static's
 * destructor gives them back at process exit. A process's windows are matched by _NET_WM_PID,
 * either in the manager's client list or by walking the window tree.
 */
#include "XTestKeys.h"

#include <QDeadlineTimer>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

namespace tevu::test {

namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

// XOpenDisplay(nullptr) connects to the server in DISPLAY and yields null when there is none.
// unique_ptr runs the XCloseDisplay deleter only for a non-null pointer, so callers just test the
// result.
DisplayPtr openDisplay()
{
    return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay);
}

// Reads one 32-bit item of a window property (length 1 is counted in 32-bit units). Xlib hands
// format-32 data to the client as longs, hence the unsigned long read. A missing property, another
// format or a count other than one gives nullopt.
std::optional<unsigned long> cardinal(Display* display, Window window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    std::optional<unsigned long> result;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &value)
            == Success
        && value && count == 1 && format == 32)
        result = *reinterpret_cast<unsigned long*>(value);
    XFree(value);
    return result;
}

// A property of the root window that lists windows (_NET_CLIENT_LIST, _NET_CLIENT_LIST_STACKING).
QList<Window> rootWindowList(Display* display, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* value = nullptr;
    QList<Window> windows;
    // At most 4096 window ids are read, so a longer list comes back cut to its first 4096.
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &remaining, &value)
            == Success
        && value && format == 32) {
        const auto* listed = reinterpret_cast<const Window*>(value);
        windows = QList<Window>(listed, listed + count);
    }
    XFree(value);
    return windows;
}

// The first managed window whose _NET_WM_PID equals pid. A window without the property yields
// nullopt, which never compares equal, so it is skipped.
Window windowOf(Display* display, qint64 pid)
{
    for (const Window window : rootWindowList(display, "_NET_CLIENT_LIST")) {
        if (cardinal(display, window, "_NET_WM_PID") == std::optional<unsigned long>(pid))
            return window;
    }
    return None;
}

// The keys the last "text:" step gave characters to. They keep them until the next step of any kind
// (or the end of the process): a client reads the keyboard's map when it handles the keys, which may be
// after the step returned.
struct LentKeys {
    // Keycodes remapped by typeText, in the order they were lent.
    std::vector<KeyCode> keys;

    // Sets each lent keycode back to a single NoSymbol. std::exchange empties the list first, so a
    // second call changes nothing.
    void giveBack(Display* display)
    {
        KeySym none = NoSymbol;
        for (const KeyCode key : std::exchange(keys, {}))
            XChangeKeyboardMapping(display, key, 1, &none, 1);
    }
    // Runs at static destruction, when no typing connection is open any more, so it opens one of
    // its own and syncs before that connection closes.
    ~LentKeys()
    {
        if (keys.empty())
            return;
        if (DisplayPtr display = openDisplay()) {
            giveBack(display.get());
            XSync(display.get(), False);
        }
    }
};

LentKeys& lentKeys()
{
    static LentKeys lent;
    return lent;
}

// Types each character of a text: on the key that makes it without a modifier where the layout has one,
// else on a key the layout leaves empty, given the character's keysym (a Unicode keysym beyond Latin-1) as
// tools that type text through XTest do. One change of the map for the whole text, before its keys, so that
// the client reads them all with it.
bool typeText(Display* display, const QString& text, unsigned long& delay)
{
    // One snapshot of the whole map. It is not refreshed after the remaps below; nextSpare only
    // moving downward keeps a key lent here from being offered twice.
    int first = 0, last = 0, perKeycode = 0;
    XDisplayKeycodes(display, &first, &last);
    KeySym* symbols = XGetKeyboardMapping(display, KeyCode(first), last - first + 1, &perKeycode);
    if (!symbols)
        return false;
    // The map holds perKeycode keysyms per keycode, row after row. For example, with first 8 and
    // perKeycode 7, keycode 10 starts at symbols + 14.
    const auto symbolsOf = [&](int keycode) { return symbols + (keycode - first) * perKeycode; };
    std::map<char32_t, KeyCode> keyOf;
    // Spare keys are taken from the top of the keycode range downward.
    int nextSpare = last;
    bool typed = true;
    for (const char32_t character : text.toUcs4()) {
        if (keyOf.count(character))
            continue;
        // Latin-1 code points are their own keysyms; others get the Unicode keysym 0x01000000 |
        // code point. For example, 'ü' (U+00FC) gives 0xFC and '東' (U+6771) gives 0x01006771.
        const KeySym keysym = character < 0x100 ? KeySym(character) : KeySym(0x01000000 | character);
        // Only the first, unshifted level counts. A character the layout makes only with Shift,
        // such as a capital, is therefore put on a spare key, so no modifier is ever needed.
        for (int keycode = first; keycode <= last && !keyOf.count(character); ++keycode) {
            if (symbolsOf(keycode)[0] == keysym)
                keyOf[character] = KeyCode(keycode);
        }
        while (!keyOf.count(character) && nextSpare >= first) {
            const KeySym* own = symbolsOf(nextSpare);
            if (std::all_of(own, own + perKeycode, [](KeySym symbol) { return symbol == NoSymbol; })) {
                // Twice, for both levels: given once, a capital is made the shifted level of its small letter.
                KeySym both[] = {keysym, keysym};
                XChangeKeyboardMapping(display, nextSpare, 2, both, 1);
                lentKeys().keys.push_back(KeyCode(nextSpare));
                keyOf[character] = KeyCode(nextSpare);
            }
            --nextSpare;
        }
        // One character with neither a key nor a spare fails the whole text, and nothing is typed.
        // Keys already lent stay listed and are given back on the next call.
        typed = typed && keyOf.count(character);
    }
    XFree(symbols);
    if (!typed)
        return false;
    for (const char32_t character : text.toUcs4()) {
        // Only the first press carries the pending "wait:" delay. exchange resets it, so the rest
        // of the text follows at once.
        XTestFakeKeyEvent(display, keyOf[character], True, std::exchange(delay, CurrentTime));
        XTestFakeKeyEvent(display, keyOf[character], False, CurrentTime);
    }
    return true;
}

}  // namespace

// Steps run in order, and the first one that fails stops the rest. Presses already sent stay sent.
bool typeWithXTest(const QStringList& steps)
{
    DisplayPtr display = openDisplay();
    if (!display)
        return false;
    // Keys lent by an earlier call return only now, after that call's text had time to be read.
    lentKeys().giveBack(display.get());
    bool typed = true;
    unsigned long delay = CurrentTime;
    for (const QString& step : steps) {
        const QString action = step.section(u':', 0, 0);
        if (action == u"wait") {
            // Held until the next event and then dropped, so it delays just one event.
            delay = step.section(u':', 1).toULong();
            continue;
        }
        if (action == u"text") {
            // mid() keeps everything after the first colon, so a text may itself hold colons.
            if (!typeText(display.get(), step.mid(action.size() + 1), delay)) {
                typed = false;
                break;
            }
            continue;
        }
        // Any action other than "wait" and "text" names a keysym after the colon. Lookup uses the
        // server's current map, which includes keys lent or added by addToKeyboard.
        const KeySym keysym = XStringToKeysym(step.section(u':', 1).toLatin1().constData());
        const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display.get(), keysym);
        if (keycode == 0) {
            typed = false;
            break;
        }
        // "down" only presses, "up" only releases, and anything else (such as "tap") does both.
        // Only the first event of a tap takes the delay.
        if (action != u"up")
            XTestFakeKeyEvent(display.get(), keycode, True, std::exchange(delay, CurrentTime));
        if (action != u"down")
            XTestFakeKeyEvent(display.get(), keycode, False, std::exchange(delay, CurrentTime));
    }
    XSync(display.get(), False);
    return typed;
}

bool addToKeyboard(const QStringList& keysymNames)
{
    DisplayPtr display = openDisplay();
    if (!display)
        return false;
    int low = 0, high = 0, perKey = 0;
    XDisplayKeycodes(display.get(), &low, &high);
    KeySym* map = XGetKeyboardMapping(display.get(), KeyCode(low), high - low + 1, &perKey);
    if (!map)
        return false;
    const auto empty = [&](int keycode) {
        for (int i = 0; i < perKey; ++i) {
            if (map[(keycode - low) * perKey + i] != NoSymbol)
                return false;
        }
        return true;
    };
    bool added = true;
    // Like typeText, this scans for empty keys from the top down over a map snapshot. The
    // post-decrement when a keysym is placed keeps the same key from being filled twice.
    int keycode = high;
    for (const QString& name : keysymNames) {
        KeySym keysym = XStringToKeysym(name.toLatin1().constData());
        if (keysym == NoSymbol) {
            added = false;
            break;
        }
        // A keysym already reachable on some key needs no spare key and uses none.
        if (XKeysymToKeycode(display.get(), keysym) != 0)
            continue;
        while (keycode >= low && !empty(keycode))
            --keycode;
        if (keycode < low) {
            added = false;
            break;
        }
        XChangeKeyboardMapping(display.get(), keycode--, 1, &keysym, 1);
    }
    XFree(map);
    XSync(display.get(), False);
    return added;
}

// Unlike typeWithXTest, each step is synced before the next one runs.
bool pointerWithXTest(const QStringList& steps)
{
    DisplayPtr display = openDisplay();
    if (!display)
        return false;
    unsigned long delay = CurrentTime;
    for (const QString& step : steps) {
        const QString action = step.section(u':', 0, 0);
        const QString argument = step.section(u':', 1);
        if (action == u"wait") {
            delay = argument.toULong();
            continue;
        }
        if (action == u"move") {
            // Screen -1 means the screen the pointer is on now, and the coordinates are relative
            // to its root.
            XTestFakeMotionEvent(display.get(), -1, argument.section(u',', 0, 0).toInt(),
                                 argument.section(u',', 1, 1).toInt(), std::exchange(delay, CurrentTime));
        } else if (action == u"down" || action == u"up") {
            // 10 ms apart on the server's clock, as a finger makes them: programs that count clicks by
            // time (xterm) take two events of the same millisecond for one.
            XTestFakeButtonEvent(display.get(), argument.toUInt(), action == u"down",
                                 std::max(10UL, std::exchange(delay, CurrentTime)));
        } else {
            // An unknown action stops at once. The events of earlier steps were already synced.
            return false;
        }
        // Each step reaches the clients before the next, as a hand on a mouse would make it.
        XSync(display.get(), False);
    }
    return true;
}

// The test is made by trying to take both grabs itself. AlreadyGrabbed for each means another
// client holds them, and any grab taken here is released before returning.
bool inputIsGrabbed()
{
    DisplayPtr display = openDisplay();
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display.get());
    const int pointer = XGrabPointer(display.get(), root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    const int keyboard = XGrabKeyboard(display.get(), root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XUngrabPointer(display.get(), CurrentTime);
    XUngrabKeyboard(display.get(), CurrentTime);
    XSync(display.get(), False);
    return pointer == AlreadyGrabbed && keyboard == AlreadyGrabbed;
}

bool keyboardIsGrabbed()
{
    DisplayPtr display = openDisplay();
    if (!display)
        return false;
    const int keyboard =
        XGrabKeyboard(display.get(), DefaultRootWindow(display.get()), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XUngrabKeyboard(display.get(), CurrentTime);
    XSync(display.get(), False);
    return keyboard == AlreadyGrabbed;
}

// 0 when nothing is active or the active window carries no _NET_WM_PID.
qint64 activeWindowPid()
{
    DisplayPtr display = openDisplay();
    if (!display)
        return 0;
    const auto active = cardinal(display.get(), DefaultRootWindow(display.get()), "_NET_ACTIVE_WINDOW");
    if (!active || *active == None)
        return 0;
    return qint64(cardinal(display.get(), *active, "_NET_WM_PID").value_or(0));
}

quint64 inputFocusWindow()
{
    DisplayPtr display = openDisplay();
    if (!display)
        return 0;
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display.get(), &focus, &revertTo);
    // None is 0 as well, so both "no focus" and "pointer root" read as 0.
    return focus == PointerRoot ? 0 : quint64(focus);
}

// Climbs parent by parent with XQueryTree until the root. A window destroyed while walking makes
// XQueryTree fail, and the answer is then false.
bool inputFocusIsIn(qint64 pid)
{
    DisplayPtr display = openDisplay();
    if (!display)
        return false;
    Window window = None;
    int revertTo = 0;
    XGetInputFocus(display.get(), &window, &revertTo);
    const Window rootWindow = DefaultRootWindow(display.get());
    // Up from the focus to the top: a window of the process's own carries its process id.
    while (window != None && window != PointerRoot && window != rootWindow) {
        if (cardinal(display.get(), window, "_NET_WM_PID") == std::optional<unsigned long>(pid))
            return true;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display.get(), window, &root, &parent, &children, &count))
            return false;
        XFree(children);
        window = parent;
    }
    return false;
}

bool activateWindowOf(qint64 pid)
{
    DisplayPtr display = openDisplay();
    if (!display)
        return false;
    // A program shows what it drew a moment before the window manager lists its window, longer on a loaded
    // machine: the window is waited for.
    const QDeadlineTimer deadline(30000);
    // Polled every 50 ms for up to 30 s.
    Window window = windowOf(display.get(), pid);
    while (window == None && !deadline.hasExpired()) {
        QThread::msleep(50);
        window = windowOf(display.get(), pid);
    }
    if (window == None)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the window manager obeys
    event.xclient.data.l[1] = CurrentTime;
    // An EWMH request goes to the root window with the substructure masks, so that the window
    // manager, which selects them there, receives it.
    XSendEvent(display.get(), DefaultRootWindow(display.get()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display.get(), False);
    return true;
}

QRect windowGeometryOf(qint64 pid)
{
    DisplayPtr display = openDisplay();
    if (!display)
        return {};
    const Window window = windowOf(display.get(), pid);
    XWindowAttributes attributes;
    // The width and height are the client window's own, without the manager's frame; its origin is
    // then translated into root coordinates.
    if (window == None || !XGetWindowAttributes(display.get(), window, &attributes))
        return {};
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

}  // namespace tevu::test

namespace tevu::test {

QList<quint64> stackingOrder()
{
    DisplayPtr display = openDisplay();
    if (!display)
        return {};
    QList<quint64> windows;
    for (const Window window : rootWindowList(display.get(), "_NET_CLIENT_LIST_STACKING"))
        windows << quint64(window);
    return windows;
}

QString windowNameOf(qint64 pid)
{
    DisplayPtr display = openDisplay();
    if (!display)
        return {};
    const Window window = windowOf(display.get(), pid);
    char* name = nullptr;
    if (window == None || !XFetchName(display.get(), window, &name) || !name)
        return {};
    // XFetchName returns WM_NAME in the locale encoding, hence fromLocal8Bit.
    const QString result = QString::fromLocal8Bit(name);
    XFree(name);
    return result;
}

namespace {

struct ShownWindow {
    unsigned long id = 0;
    QString name;
    QRect geometry;  // in root coordinates
};

// Descends the tree at most depth levels and stops at the first window carrying the pid. That
// window's own children are not listed.
void collectViewable(Display* display, Window window, unsigned long pid, int depth, QList<ShownWindow>& found)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return;  // an unmapped window hides its children too
    // A viewable window that belongs to another process or has no pid is not listed, but its
    // children are still searched, since it may be a frame around the window sought.
    if (cardinal(display, window, "_NET_WM_PID") == std::optional<unsigned long>(pid)) {
        char* name = nullptr;
        XFetchName(display, window, &name);
        int x = 0, y = 0;
        Window child = None;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        found << ShownWindow{window, QString::fromLocal8Bit(name ? name : ""),
                             QRect(x, y, attributes.width, attributes.height)};
        XFree(name);
        return;
    }
    // Down through the window manager's frames to the clients inside them.
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (depth > 0 && XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            collectViewable(display, children[i], pid, depth - 1, found);
    }
    XFree(children);
}

// A process's windows on the screen: children of the root (they bypass the window manager) or inside a
// frame the window manager put around them (a few levels down).
QList<ShownWindow> shownWindowList(qint64 pid)
{
    QList<ShownWindow> found;
    const DisplayPtr display = openDisplay();
    if (!display)
        return found;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            collectViewable(display.get(), children[i], (unsigned long)(pid), 3, found);
    }
    XFree(children);
    return found;
}

}  // namespace

QStringList viewableWindowsOf(qint64 pid)
{
    QStringList found;
    for (const ShownWindow& window : shownWindowList(pid)) {
        // The id is written in hexadecimal, then the name, width×height and the root position, as
        // in X geometry strings.
        found << QStringLiteral("0x%1 '%2' %3x%4+%5+%6")
                     .arg(window.id, 0, 16)
                     .arg(window.name)
                     .arg(window.geometry.width())
                     .arg(window.geometry.height())
                     .arg(window.geometry.x())
                     .arg(window.geometry.y());
    }
    return found;
}

QList<QRect> shownWindowsOf(qint64 pid)
{
    QList<QRect> found;
    for (const ShownWindow& window : shownWindowList(pid))
        found << window.geometry;
    return found;
}

}  // namespace tevu::test
