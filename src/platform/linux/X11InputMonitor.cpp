#include "X11InputMonitor.h"

#include "SyntheticKeyLedger.h"
#include "X11Connection.h"
#include "XkbKeymap.h"
#include "core/Environment.h"
#include "platform/Screens.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QtGui/qguiapplication_platform.h>
#include <QMouseEvent>
#include <QSet>
#include <QStyleHints>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <xcb/xproto.h>
// Xlib's event names would hide Qt's in the event filter below.
#undef KeyPress
#undef KeyRelease

#include <cstring>

namespace tevu {

namespace {
constexpr int leftButton = 1;
constexpr int rightButton = 3;

InputEvent::Type typeOf(KeyEvent::Type type)
{
    switch (type) {
    case KeyEvent::Type::keyDown:
        return InputEvent::Type::keyDown;
    case KeyEvent::Type::keyUp:
        return InputEvent::Type::keyUp;
    case KeyEvent::Type::flagsChanged:
        break;
    }
    return InputEvent::Type::flagsChanged;
}
}  // namespace

X11InputMonitor::X11InputMonitor(std::shared_ptr<Screens> screens, std::shared_ptr<SyntheticKeyLedger> ledger)
    : screens(std::move(screens)),
      ledger(std::move(ledger)),
      clicks(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
             QGuiApplication::styleHints()->mouseDoubleClickDistance())
{
    connection = X11Connection::open();
    if (!connection)
        return;
    Display* dpy = connection->display();
    // Raw events reach a client that speaks XInput 2.1 or later even while another client holds a grab
    // (every button press makes one until the release).
    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error) || XIQueryVersion(dpy, &major, &minor) != Success) {
        opcode = -1;
        return;
    }
    keymap = std::make_unique<XkbKeymap>(connection);
    rawKeys = std::make_unique<X11KeyTranslator>(*keymap);
    localKeys = std::make_unique<X11KeyTranslator>(*keymap);

    // Keys typed through XTest (ours among them) come from its virtual devices.
    int count = 0;
    if (XIDeviceInfo* devices = XIQueryDevice(dpy, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i) {
            if (std::strstr(devices[i].name, "XTEST"))
                xtestDevices << devices[i].deviceid;
        }
        XIFreeDeviceInfo(devices);
    }

    // Keys held while one of our windows takes the focus went down elsewhere: start from what the server knows.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus && hasLocalMonitors())
            localKeys->setHeldKeys(keymap->heldKeys(), keymap->capsLockOn());
    });

    handler = connection->addEventHandler([this](XEvent& xevent) {
        XGenericEventCookie& cookie = xevent.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != opcode)
            return;
        // Xlib has already decoded the event into the cookie's data; claiming it costs nothing more.
        if (!XGetEventData(connection->display(), &cookie))
            return;
        const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
        const bool fromXTest = xtestDevices.contains(raw->sourceid);
        switch (cookie.evtype) {
        case XI_RawKeyPress:
        case XI_RawKeyRelease:
            handleRawKey(cookie.evtype == XI_RawKeyPress, quint32(raw->detail), fromXTest);
            break;
        case XI_RawButtonPress:
        case XI_RawButtonRelease:
            handleRawButton(cookie.evtype == XI_RawButtonPress, raw->detail, raw->time);
            break;
        default:
            break;
        }
        XFreeEventData(connection->display(), &cookie);
    });
}

X11InputMonitor::~X11InputMonitor()
{
    if (connection)
        connection->removeEventHandler(handler);
    releaseKeyboard();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void X11InputMonitor::followDictationKey()
{
    if (!Environment::isInstalled() || !rawKeys)
        return;
    Preferences& preferences = *env().preferences;
    const auto apply = [this, &preferences] {
        const QString name = X11KeyTranslator::dictationKeyIn(preferences);
        rawKeys->setDictationKey(name);
        localKeys->setDictationKey(name);
    };
    apply();
    if (preferencesWatch != &preferences) {
        preferencesWatch = &preferences;
        connect(&preferences, &Preferences::changed, this, [apply](const QString& key) {
            if (key == X11KeyTranslator::dictationKeyPreference)
                apply();
        });
    }
}

void X11InputMonitor::globalMonitoringChanged(bool active)
{
    if (opcode < 0)
        return;
    Display* dpy = connection->display();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (active) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        followDictationKey();
        // Keys already down when watching starts must not look like new presses when they come up.
        rawKeys->setHeldKeys(keymap->heldKeys(), keymap->capsLockOn());
    }
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(dpy, connection->rootWindow(), &mask, 1);
    XFlush(dpy);
}

void X11InputMonitor::localMonitoringChanged(bool active)
{
    if (!QCoreApplication::instance())
        return;
    if (active) {
        followDictationKey();
        QCoreApplication::instance()->installEventFilter(this);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

InputEvent X11InputMonitor::keyInputEvent(KeyEvent&& key) const
{
    InputEvent event;
    event.type = typeOf(key.type);
    event.modifierFlags = key.modifierFlags;
    event.key = std::move(key);
    return event;
}

bool X11InputMonitor::captureKeyboard(quint64 window)
{
    releaseKeyboard();
    if (!window || !QCoreApplication::instance())
        return false;
    capturedWindow = window;
    QCoreApplication::instance()->installNativeEventFilter(this);
    return takeKeyboard();
}

void X11InputMonitor::releaseKeyboard()
{
    if (!capturedWindow)
        return;
    capturedWindow = 0;
    giveKeyboardBack();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11InputMonitor::takeKeyboard()
{
    QWindow* window = nullptr;
    for (QWindow* ours : QGuiApplication::allWindows()) {
        if (ours->handle() && quint64(ours->winId()) == capturedWindow)
            window = ours;
    }
    // Asked of the server: Qt still calls a window active for a moment after it lost the focus.
    Window focus = None;
    int revert = 0;
    if (connection)
        XGetInputFocus(connection->display(), &focus, &revert);
    if (!window || quint64(focus) != capturedWindow) {
        giveKeyboardBack();
        return false;
    }
    // An active grab of the whole keyboard: while it holds, the server activates no other client's passive
    // grab, so that their chords come here too. Taken again when the window got the focus back: the grab
    // went when it lost it.
    if (window->setKeyboardGrabEnabled(true))
        keyboardHolder = window;
    return keyboardHolder;
}

void X11InputMonitor::giveKeyboardBack()
{
    if (!keyboardHolder)
        return;
    keyboardHolder->setKeyboardGrabEnabled(false);
    keyboardHolder.clear();
    // Qt sends the release with its next batch of requests; the key the user types next must not wait for it.
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        xcb_flush(x11->connection());
}

bool X11InputMonitor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (!capturedWindow || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT)
        return false;
    const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
    // Focus events of a pointer over the window, or of a child of it, and those of another client's grab
    // (its chord held down) leave the typing where it was.
    if (quint64(focus->event) != capturedWindow || focus->detail == XCB_NOTIFY_DETAIL_POINTER
        || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR || focus->mode == XCB_NOTIFY_MODE_GRAB
        || focus->mode == XCB_NOTIFY_MODE_UNGRAB)
        return false;
    // At once, not when Qt calls the window inactive (a tenth of a second later and more): the keys the user
    // types in the window that took the focus are that window's.
    if (type == XCB_FOCUS_OUT)
        giveKeyboardBack();
    else
        takeKeyboard();
    return false;
}

void X11InputMonitor::handleRawKey(bool pressed, quint32 keycode, bool fromXTest)
{
    if (!rawKeys)
        return;
    const bool ours = fromXTest && ledger && ledger->consume(keycode, pressed);
    // Always translated, so that the held keys stay known while our own windows have the focus.
    std::optional<KeyEvent> key = rawKeys->translate(pressed, keycode, std::nullopt);
    // Keys aimed at our own windows are theirs (and the local monitors'), not the global monitors'.
    if (!key || ours || QGuiApplication::focusWindow())
        return;
    dispatchGlobal(keyInputEvent(std::move(*key)));
}

bool X11InputMonitor::pointerOverOwnWindow(QPointF* rootPosition) const
{
    Display* dpy = connection->display();
    Window root = None, child = None;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    Window window = connection->rootWindow();
    // Only windows that exist on the server: winId() would create the others.
    QSet<WId> ownWindows;
    for (QWindow* ours : QGuiApplication::allWindows()) {
        if (ours->handle())
            ownWindows.insert(ours->winId());
    }
    bool own = false;
    // Down the stack of windows under the pointer: the window manager's frame, then the client's windows.
    for (int depth = 0; depth < 8 && window != None && !own; ++depth) {
        if (!XQueryPointer(dpy, window, &root, &child, &rootX, &rootY, &x, &y, &mask))
            break;
        if (depth == 0)
            *rootPosition = QPointF(rootX, rootY);
        window = child;
        own = window != None && ownWindows.contains(WId(window));
    }
    return own;
}

void X11InputMonitor::handleRawButton(bool pressed, int button, unsigned long time)
{
    if (button != leftButton && button != rightButton)
        return;
    QPointF rootPosition;
    const bool own = pointerOverOwnWindow(&rootPosition);
    const int count = pressed ? clicks.press(button, qint64(time), rootPosition) : clicks.current();
    if (own)
        return;
    InputEvent event;
    if (button == leftButton)
        event.type = pressed ? InputEvent::Type::leftMouseDown : InputEvent::Type::leftMouseUp;
    else
        event.type = pressed ? InputEvent::Type::rightMouseDown : InputEvent::Type::rightMouseUp;
    event.clickCount = count;
    event.modifierFlags = rawKeys->heldFlags();
    event.location = screens ? screens->mouseLocation() : rootPosition;
    dispatchGlobal(event);
}

bool X11InputMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees every event of the application: the type is the cheapest test, so it comes first.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress
        && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    // An event reaches the window first and then each widget or item on its way: look at it once.
    if (!hasLocalMonitors() || !localKeys || !qobject_cast<QWindow*>(watched))
        return false;
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        std::optional<KeyEvent> key = localKeys->translate(*static_cast<QKeyEvent*>(event));
        if (!key)
            return false;
        InputEvent input = keyInputEvent(std::move(*key));
        input.window = quint64(static_cast<QWindow*>(watched)->winId());
        return !dispatchLocal(input);
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)
            return false;
        const bool left = mouse->button() == Qt::LeftButton;
        InputEvent input;
        if (event->type() == QEvent::MouseButtonRelease)
            input.type = left ? InputEvent::Type::leftMouseUp : InputEvent::Type::rightMouseUp;
        else
            input.type = left ? InputEvent::Type::leftMouseDown : InputEvent::Type::rightMouseDown;
        input.clickCount = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
        input.modifierFlags = localKeys->heldFlags();
        input.location = screens ? screens->fromQt(mouse->globalPosition()) : mouse->globalPosition();
        input.window = quint64(static_cast<QWindow*>(watched)->winId());
        return !dispatchLocal(input);
    }
    default:
        break;
    }
    return false;
}

}  // namespace tevu
