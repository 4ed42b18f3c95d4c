#include "X11KeyGrab.h"

#include "X11Connection.h"
#include "X11KeyTable.h"
#include "X11TypedKeys.h"
#include "XkbKeymap.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tevu {

namespace {
// The core modifier bits of a key event's state (the rest are pointer buttons and the layout group).
constexpr quint32 modifierBits = 0xff;

template <typename Reply>
struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};
}  // namespace

// The grab's side on its own thread and connection (xcb, whose requests report their own errors). Every
// method but the constructor runs on that thread.
class X11KeyGrab::Holder final : public QObject {
public:
    Holder(X11KeyGrab& owner, std::chrono::milliseconds holdLimit) : owner(&owner), holdLimit(holdLimit) {}

    std::atomic<bool> holding{false};

    bool open()
    {
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        root = screens.data->root;
        notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
        // The real clock, not the app's scheduler: this bound must hold when the main thread is stuck.
        limit = new QTimer(this);
        limit->setSingleShot(true);
        limit->setInterval(holdLimit);
        connect(limit, &QTimer::timeout, this, [this] { endHold(); });
        return true;
    }

    void close()
    {
        if (!c)
            return;
        ungrab();
        delete notifier;
        delete limit;
        xcb_disconnect(c);
        c = nullptr;
    }

    bool grab(const Keys& keys)
    {
        ungrab();
        // Synchronous for the keyboard: at the chord the server waits for us before it handles the next key.
        if (!c || !grabVariants(keys, XCB_GRAB_MODE_SYNC))
            return false;
        grabbed = keys;
        return true;
    }

    void ungrab()
    {
        drop();
        if (grabbed)
            ungrabVariants(*grabbed);
        grabbed.reset();
        xcb_flush(c);
    }

    // A trial grab: X refuses it exactly when another client holds the chord.
    bool isHeldElsewhere(const Keys& keys)
    {
        if (!c)
            return false;
        if (!grabVariants(keys, XCB_GRAB_MODE_ASYNC))
            return true;
        ungrabVariants(keys);
        xcb_flush(c);
        return false;
    }

    // The keys go to `window` once the server gives it the focus; the owner hears when it does. False when
    // nothing is kept and the keyboard is not held: the window takes its keys itself.
    bool handTo(xcb_window_t window)
    {
        if (!c || (!holding && kept.empty()))
            return false;
        watch(window);
        const Freed<xcb_get_input_focus_reply_t> focus{xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)};
        if (focus && focus->focus == window)
            announceFocus();
        readEvents();
        return true;
    }

    // The keys kept so far, the keyboard frozen behind them: whatever comes next waits in the server until
    // finish() gives the keyboard back, so that nothing slips in between.
    QList<X11TypedKeys::Raw> take()
    {
        if (!c)
            return {};
        if (holding) {
            std::free(xcb_grab_keyboard_reply(
                c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC), nullptr));
        }
        // A round trip: every key the server sent before the freeze is here now.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        taking = true;
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) {
            handle(*event);
            std::free(event);
        }
        taking = false;
        QList<X11TypedKeys::Raw> keys;
        keys.reserve(qsizetype(kept.size()));
        for (const xcb_key_press_event_t& key : kept)
            keys.append({(key.response_type & ~0x80) == XCB_KEY_PRESS, key.detail, key.state});
        return keys;
    }

    // After take(): the last `unfinished` keys (a composition they began) go to the window as the server made
    // them, so that Qt finishes it with the keys that follow; then the keyboard goes back, to the window.
    void finish(qsizetype unfinished)
    {
        if (!c)
            return;
        const xcb_window_t window = target;
        for (size_t i = kept.size() - std::min(size_t(unfinished), kept.size()); window && i < kept.size(); ++i)
            forward(kept[i], window);
        kept.clear();
        endHold();
        watch(XCB_NONE);
        xcb_flush(c);
    }

    void drop()
    {
        endHold();
        kept.clear();
        watch(XCB_NONE);
    }

private:
    bool grabVariants(const Keys& keys, quint8 keyboardMode)
    {
        std::vector<xcb_void_cookie_t> cookies;
        for (quint32 variant : keys.variants) {
            cookies.push_back(xcb_grab_key_checked(c, 0, root, quint16(keys.modifiers | variant),
                                                   xcb_keycode_t(keys.keycode), XCB_GRAB_MODE_ASYNC, keyboardMode));
        }
        bool refused = false;
        for (const xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
                refused = true;
                std::free(error);
            }
        }
        // Another program holds (some of) the combinations: give back those we did get (X lets a client
        // ungrab only its own grabs).
        if (refused)
            ungrabVariants(keys);
        readEvents();
        return !refused;
    }

    void ungrabVariants(const Keys& keys)
    {
        for (quint32 variant : keys.variants)
            xcb_ungrab_key(c, xcb_keycode_t(keys.keycode), root, quint16(keys.modifiers | variant));
    }

    bool isChord(const xcb_key_press_event_t& key) const
    {
        if (!grabbed || key.detail != grabbed->keycode)
            return false;
        quint32 locks = 0;
        for (quint32 variant : grabbed->variants)
            locks |= variant;
        return (key.state & modifierBits & ~locks) == grabbed->modifiers;
    }

    void readEvents()
    {
        if (!c)
            return;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            handle(*event);
            std::free(event);
        }
    }

    void handle(const xcb_generic_event_t& event)
    {
        switch (event.response_type & ~0x80) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
            const bool press = (event.response_type & ~0x80) == XCB_KEY_PRESS;
            if (press && isChord(key) && !taking) {
                chordPressed(key);
                return;
            }
            // Typed while the keyboard was ours (also those that were on their way when the hold ended).
            kept.push_back(key);
            if (press && grabbed && key.detail == grabbed->escape && !taking)
                endHold();
            return;
        }
        case XCB_FOCUS_IN: {
            const auto& focus = reinterpret_cast<const xcb_focus_in_event_t&>(event);
            if (target && focus.event == target && focus.detail != XCB_NOTIFY_DETAIL_POINTER)
                announceFocus();
            return;
        }
        default:
            return;  // errors about windows that went away while we watched them
        }
    }

    void chordPressed(const xcb_key_press_event_t& key)
    {
        // A new opening: what was typed for an earlier one is not for it.
        kept.clear();
        watch(XCB_NONE);
        if (!holding) {
            const Freed<xcb_grab_keyboard_reply_t> taken{xcb_grab_keyboard_reply(
                c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr)};
            if (taken && taken->status == XCB_GRAB_STATUS_SUCCESS) {
                holding = true;
                limit->start();
            } else {
                // The keyboard is not ours to take: it goes on as it would without the hold.
                xcb_allow_events(c, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
            }
            xcb_flush(c);
        } else {
            limit->start();
        }
        const quint32 state = key.state;
        X11KeyGrab* grab = owner;
        QMetaObject::invokeMethod(grab, [grab, state] { grab->chordPressed(state); }, Qt::QueuedConnection);
    }

    void endHold()
    {
        limit->stop();
        if (!holding)
            return;
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        holding = false;
    }

    // Follows the focus of the window that is to take the kept keys.
    void watch(xcb_window_t window)
    {
        if (window == target)
            return;
        const quint32 none = XCB_EVENT_MASK_NO_EVENT;
        const quint32 focus = XCB_EVENT_MASK_FOCUS_CHANGE;
        if (target)
            xcb_change_window_attributes(c, target, XCB_CW_EVENT_MASK, &none);
        target = window;
        if (target)
            xcb_change_window_attributes(c, target, XCB_CW_EVENT_MASK, &focus);
        xcb_flush(c);
    }

    void announceFocus()
    {
        X11KeyGrab* grab = owner;
        const xcb_window_t window = target;
        QMetaObject::invokeMethod(grab, [grab, window] { grab->windowFocused(window); }, Qt::QueuedConnection);
    }

    // The key as the server made it, sent to the window (Qt reads such an event with the modifier state it
    // carries).
    void forward(xcb_key_press_event_t key, xcb_window_t window)
    {
        const bool press = (key.response_type & ~0x80) == XCB_KEY_PRESS;
        key.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        key.event = window;
        key.child = XCB_NONE;
        key.same_screen = 1;
        xcb_send_event(c, 0, window, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&key));
    }

    X11KeyGrab* owner;
    std::chrono::milliseconds holdLimit;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    QSocketNotifier* notifier = nullptr;
    QTimer* limit = nullptr;
    std::optional<Keys> grabbed;
    // The keys typed since the chord (a release has the press's layout).
    std::vector<xcb_key_press_event_t> kept;
    xcb_window_t target = XCB_NONE;
    // take() is reading what came before the freeze.
    bool taking = false;
};

X11KeyGrab::X11KeyGrab(std::shared_ptr<X11Connection> connection, std::shared_ptr<XkbKeymap> keymap,
                       std::chrono::milliseconds holdLimit)
    : connection(std::move(connection)), keymap(std::move(keymap))
{
    if (!this->connection)
        return;
    if (!this->keymap)
        this->keymap = std::make_shared<XkbKeymap>(this->connection);
    typing = std::make_unique<X11TypedKeys>(*this->keymap);
    thread.setObjectName(QStringLiteral("tevu key grab"));
    holder = new Holder(*this, holdLimit);
    holder->moveToThread(&thread);
    thread.start();
    bool opened = false;
    onHolder([&] { opened = holder->open(); });
    if (!opened) {
        thread.quit();
        thread.wait();
        delete holder;
        holder = nullptr;
    }
}

X11KeyGrab::~X11KeyGrab()
{
    forgetHandOver();
    if (!holder)
        return;
    onHolder([this] { holder->close(); });
    thread.quit();
    thread.wait();
    delete holder;
}

void X11KeyGrab::onHolder(const std::function<void()>& work) const
{
    if (holder)
        QMetaObject::invokeMethod(holder, work, Qt::BlockingQueuedConnection);
}

quint32 X11KeyGrab::maskFor(ModifierFlags flags) const
{
    quint32 mask = 0;
    const std::pair<ModifierFlag, ModifierRole> roles[] = {{ModifierFlag::shift, ModifierRole::shift},
                                                           {ModifierFlag::control, ModifierRole::control},
                                                           {ModifierFlag::option, ModifierRole::option},
                                                           {ModifierFlag::command, ModifierRole::command}};
    for (const auto& [flag, role] : roles) {
        // A role that several modifier bits play (Alt on Mod1, AltGr on Mod5) is grabbed with its lowest
        // bit alone: X matches a grab's modifiers exactly, so all of them together would match no press.
        const quint32 bits = keymap->modifierMask(role);
        if (flags.testFlag(flag))
            mask |= bits & (~bits + 1);
    }
    return mask;
}

ModifierFlags X11KeyGrab::flagsFor(quint32 state) const
{
    ModifierFlags flags;
    const std::pair<ModifierRole, ModifierFlag> roles[] = {{ModifierRole::shift, ModifierFlag::shift},
                                                           {ModifierRole::control, ModifierFlag::control},
                                                           {ModifierRole::option, ModifierFlag::option},
                                                           {ModifierRole::command, ModifierFlag::command},
                                                           {ModifierRole::capsLock, ModifierFlag::capsLock}};
    for (const auto& [role, flag] : roles) {
        const quint32 mask = keymap->modifierMask(role);
        if (mask && (state & mask))
            flags |= flag;
    }
    return flags;
}

std::optional<X11KeyGrab::Keys> X11KeyGrab::keysFor(const KeyChord& chord) const
{
    if (!holder)
        return std::nullopt;
    Display* dpy = connection->display();
    const std::optional<quint32> keysym = X11KeyTable::keysymForKeyCode(chord.keyCode);
    const ::KeyCode keycode = keysym ? XKeysymToKeycode(dpy, *keysym) : 0;
    const quint32 modifiers = maskFor(chord.modifiers);
    if (!keycode || (chord.modifiers && !modifiers))
        return std::nullopt;
    // Caps Lock and Num Lock are part of X's modifier state: grab every combination of them.
    const quint32 capsLock = LockMask;
    const quint32 numLock = XkbKeysymToModifiers(dpy, XK_Num_Lock);
    QList<quint32> variants{0, capsLock};
    if (numLock && numLock != capsLock)
        variants << numLock << (capsLock | numLock);
    return Keys{keycode, modifiers, variants, XKeysymToKeycode(dpy, XK_Escape)};
}

bool X11KeyGrab::grab(const KeyChord& chord)
{
    release();
    const std::optional<Keys> keys = keysFor(chord);
    bool taken = false;
    if (keys)
        onHolder([&] { taken = holder->grab(*keys); });
    if (taken)
        grabbed = chord;
    return taken;
}

bool X11KeyGrab::isHeldElsewhere(const KeyChord& chord)
{
    if (grabbed && *grabbed == chord)
        return false;  // a second grab of our own chord would succeed, and ungrabbing it would drop ours
    const std::optional<Keys> keys = keysFor(chord);
    bool held = false;
    if (keys)
        onHolder([&] { held = holder->isHeldElsewhere(*keys); });
    return held;
}

void X11KeyGrab::release()
{
    if (!grabbed)
        return;
    forgetHandOver();
    onHolder([this] { holder->ungrab(); });
    grabbed.reset();
}

void X11KeyGrab::handHeldKeysTo(quint64 window)
{
    forgetHandOver();
    QWindow* qtWindow = nullptr;
    for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
        if (candidate->handle() && quint64(candidate->winId()) == window)
            qtWindow = candidate;
    }
    bool waiting = false;
    if (qtWindow)
        onHolder([&] { waiting = holder->handTo(xcb_window_t(window)); });
    if (!waiting)
        return;
    handOver = HandOver{window, qtWindow, false, {}};
    // Qt hears of the focus after the server: the window's field takes keys once Qt calls it active.
    handOver->activated = connect(qtWindow, &QWindow::activeChanged, this, &X11KeyGrab::deliverWhenReady,
                                  Qt::QueuedConnection);
}

void X11KeyGrab::dropHeldKeys()
{
    forgetHandOver();
    onHolder([this] { holder->drop(); });
}

void X11KeyGrab::forgetHandOver()
{
    if (handOver)
        disconnect(handOver->activated);
    handOver.reset();
}

void X11KeyGrab::windowFocused(quint64 window)
{
    if (!handOver || handOver->window != window)
        return;
    handOver->serverFocused = true;
    deliverWhenReady();
}

void X11KeyGrab::deliverWhenReady()
{
    if (!handOver || !handOver->serverFocused || !handOver->qtWindow || !handOver->qtWindow->isActive())
        return;
    const QPointer<QWindow> window = handOver->qtWindow;
    forgetHandOver();
    QList<X11TypedKeys::Raw> keys;
    onHolder([&] { keys = holder->take(); });
    qsizetype unfinished = 0;
    const QList<X11TypedKeys::Typed> typed = typing->type(keys, &unfinished);
    for (const X11TypedKeys::Typed& key : typed) {
        // A key before these may have closed the window (Return, Escape): the rest was typed for it.
        if (!window || !window->isVisible())
            break;
        QKeyEvent event(key.type, key.key, key.modifiers, key.keycode, key.keysym, key.state, key.text);
        QGuiApplication::sendEvent(window, &event);
    }
    onHolder([&] { holder->finish(window && window->isVisible() ? unfinished : 0); });
}

bool X11KeyGrab::isHoldingKeyboard() const
{
    return holder && holder->holding;
}

void X11KeyGrab::chordPressed(quint32 state)
{
    if (!grabbed)
        return;
    KeyEvent key;
    key.type = KeyEvent::Type::keyDown;
    key.keyCode = grabbed->keyCode;
    key.modifierFlags = flagsFor(state);
    if (const std::optional<quint32> keysym = X11KeyTable::keysymForKeyCode(grabbed->keyCode))
        key.characters = key.charactersIgnoringModifiers = X11KeyTable::text(*keysym);
    Q_EMIT pressed(key);
}

}  // namespace tevu
