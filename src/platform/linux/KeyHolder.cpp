#include "KeyHolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tevu {

namespace {

using namespace keyholder;

// The core modifier bits of a key event's state (the rest are pointer buttons and the layout group).
constexpr std::uint32_t modifierBits = 0xff;

template <typename Reply>
struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

bool isPress(const xcb_key_press_event_t& key)
{
    return (key.response_type & ~0x80) == XCB_KEY_PRESS;
}

}  // namespace

KeyHolder::KeyHolder(int socket, pid_t owner, std::chrono::milliseconds holdLimit)
    : socket(socket), owner(owner), holdLimit(holdLimit)
{
}

KeyHolder::~KeyHolder()
{
    if (!c)
        return;
    // What this program grabbed is given back before anyone hears it ended: a grab of the same chord right
    // afterwards (a new holder's) finds it free.
    ungrab();
    roundTrip();
    xcb_disconnect(c);
}

bool KeyHolder::open()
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
    return true;
}

bool KeyHolder::runs(std::string_view stat)
{
    // "pid (name) state ...": the name may hold spaces and parentheses, so the state follows the last ')'.
    const size_t afterName = stat.rfind(')');
    if (afterName == std::string_view::npos || afterName + 2 >= stat.size())
        return false;
    switch (stat[afterName + 2]) {
    case 'T':  // stopped by a signal (Ctrl+Z, SIGSTOP)
    case 't':  // stopped by a debugger
    case 'Z':
    case 'X':
        return false;
    default:
        return true;
    }
}

bool KeyHolder::ownerRuns() const
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(owner));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char stat[512];
    const ssize_t size = ::read(fd, stat, sizeof stat);
    ::close(fd);
    return size > 0 && runs(std::string_view(stat, size_t(size)));
}

void KeyHolder::run()
{
    for (;;) {
        // Events xcb read while it waited for a reply are not on the socket any more: handle them first.
        readEvents();
        if (xcb_connection_has_error(c))
            return;
        int timeout = -1;
        if (holding) {
            const Clock::time_point next = std::min(holdEnds, nextOwnerCheck);
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            timeout = int(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
        }
        pollfd fds[2] = {{socket, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
            return;
        if (fds[0].revents && !serve())
            return;
        checkHold();
    }
}

void KeyHolder::checkHold()
{
    if (!holding)
        return;
    const Clock::time_point now = Clock::now();
    if (now >= holdEnds) {
        endHold();
        return;
    }
    if (now < nextOwnerCheck)
        return;
    nextOwnerCheck = now + ownerCheckInterval;
    // A tevu that stopped cannot take the keys: the keyboard is the session's again.
    if (!ownerRuns())
        drop();
}

bool KeyHolder::serve()
{
    Message request;
    const ssize_t size = ::recv(socket, &request, sizeof request, MSG_DONTWAIT);
    if (size < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (size != ssize_t(sizeof request))
        return false;  // tevu closed its end (or speaks another version: it is not ours)
    Message reply;
    switch (request.kind) {
    case Kind::grab:
        reply.value = grab(request.chord);
        break;
    case Kind::ungrab:
        ungrab();
        break;
    case Kind::heldElsewhere:
        reply.value = isHeldElsewhere(request.chord);
        break;
    case Kind::handTo:
        reply.value = handTo(xcb_window_t(request.value));
        break;
    case Kind::take: {
        const std::vector<Key> keys = take();
        reply.value = keys.size();
        answer(reply, keys);
        return true;
    }
    case Kind::finish:
        finish(std::uint32_t(request.value));
        break;
    case Kind::drop:
        drop();
        break;
    default:
        return false;
    }
    answer(reply);
    return true;
}

void KeyHolder::answer(Message message, const std::vector<Key>& keys)
{
    message.kind = Kind::answer;
    message.holding = holding;
    std::vector<char> packet(sizeof message + keys.size() * sizeof(Key));
    std::memcpy(packet.data(), &message, sizeof message);
    if (!keys.empty())
        std::memcpy(packet.data() + sizeof message, keys.data(), keys.size() * sizeof(Key));
    ::send(socket, packet.data(), packet.size(), MSG_NOSIGNAL);
}

void KeyHolder::tell(Kind kind, std::uint64_t value)
{
    Message message;
    message.kind = kind;
    message.holding = holding;
    message.value = value;
    ::send(socket, &message, sizeof message, MSG_NOSIGNAL);
}

bool KeyHolder::grab(const Chord& chord)
{
    ungrab();
    // Synchronous for the keyboard: at the chord the server waits for us before it handles the next key.
    if (!grabVariants(chord, XCB_GRAB_MODE_SYNC))
        return false;
    grabbed = chord;
    return true;
}

void KeyHolder::ungrab()
{
    drop();
    if (grabbed)
        ungrabVariants(*grabbed);
    grabbed.reset();
    xcb_flush(c);
}

// A trial grab: X refuses it exactly when another client holds the chord.
bool KeyHolder::isHeldElsewhere(const Chord& chord)
{
    if (!grabVariants(chord, XCB_GRAB_MODE_ASYNC))
        return true;
    ungrabVariants(chord);
    xcb_flush(c);
    return false;
}

// The keys go to `window` once the server gives it the focus; tevu hears when it does. False when nothing is
// kept and the keyboard is not held: the window takes its keys itself.
bool KeyHolder::handTo(xcb_window_t window)
{
    if (!holding && kept.empty())
        return false;
    watch(window);
    const Freed<xcb_get_input_focus_reply_t> focus{xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)};
    if (focus && focus->focus == window)
        tell(Kind::focused, window);
    readEvents();
    return true;
}

// The keys kept so far, the keyboard frozen behind them: whatever comes next waits in the server until
// finish() gives the keyboard back, so that nothing slips in between.
std::vector<Key> KeyHolder::take()
{
    if (holding) {
        std::free(xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC), nullptr));
    }
    // A round trip: every key the server sent before the freeze is here now.
    roundTrip();
    taking = true;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) {
        handle(*event);
        std::free(event);
    }
    taking = false;
    std::vector<Key> keys;
    keys.reserve(kept.size());
    for (const xcb_key_press_event_t& key : kept)
        keys.push_back({std::uint8_t(isPress(key)), key.detail, key.state});
    return keys;
}

// After take(): the last `unfinished` keys (a composition they began) go to the window as the server made
// them, so that tevu finishes it with the keys that follow; then the keyboard goes back, to the window.
void KeyHolder::finish(std::uint32_t unfinished)
{
    const xcb_window_t window = target;
    for (size_t i = kept.size() - std::min(size_t(unfinished), kept.size()); window && i < kept.size(); ++i)
        forward(kept[i], window);
    kept.clear();
    endHold();
    watch(XCB_NONE);
    xcb_flush(c);
}

void KeyHolder::drop()
{
    endHold();
    kept.clear();
    watch(XCB_NONE);
}

bool KeyHolder::grabVariants(const Chord& chord, std::uint8_t keyboardMode)
{
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(chord.variantCount, 4); ++i) {
        cookies.push_back(xcb_grab_key_checked(c, 0, root, std::uint16_t(chord.modifiers | chord.variants[i]),
                                               xcb_keycode_t(chord.keycode), XCB_GRAB_MODE_ASYNC, keyboardMode));
    }
    bool refused = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    // Another program holds (some of) the combinations: give back those we did get (X lets a client ungrab
    // only its own grabs).
    if (refused)
        ungrabVariants(chord);
    readEvents();
    return !refused;
}

void KeyHolder::ungrabVariants(const Chord& chord)
{
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(chord.variantCount, 4); ++i)
        xcb_ungrab_key(c, xcb_keycode_t(chord.keycode), root, std::uint16_t(chord.modifiers | chord.variants[i]));
}

bool KeyHolder::isChord(const xcb_key_press_event_t& key) const
{
    if (!grabbed || key.detail != grabbed->keycode)
        return false;
    std::uint32_t locks = 0;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(grabbed->variantCount, 4); ++i)
        locks |= grabbed->variants[i];
    return (key.state & modifierBits & ~locks) == grabbed->modifiers;
}

void KeyHolder::readEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        handle(*event);
        std::free(event);
    }
}

void KeyHolder::handle(const xcb_generic_event_t& event)
{
    switch (event.response_type & ~0x80) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
        if (isPress(key) && isChord(key) && !taking) {
            chordPressed(key);
            return;
        }
        // Typed while the keyboard was ours (also those that were on their way when the hold ended).
        if (kept.size() < maxKeys)
            kept.push_back(key);
        if (isPress(key) && grabbed && key.detail == grabbed->escape && !taking)
            endHold();
        return;
    }
    case XCB_FOCUS_IN: {
        const auto& focus = reinterpret_cast<const xcb_focus_in_event_t&>(event);
        if (target && focus.event == target && focus.detail != XCB_NOTIFY_DETAIL_POINTER)
            tell(Kind::focused, target);
        return;
    }
    default:
        return;  // errors about windows that went away while we watched them
    }
}

void KeyHolder::chordPressed(const xcb_key_press_event_t& key)
{
    // A new opening: what was typed for an earlier one is not for it.
    kept.clear();
    watch(XCB_NONE);
    if (!ownerRuns()) {
        // tevu cannot open its bar now, and the keyboard must not wait for it: the keys typed from here on go
        // where they would without tevu. The chord itself stays tevu's, as while it runs (passed on, it would
        // act in the window in front).
        endHold();
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return;
    }
    if (!holding) {
        const Freed<xcb_grab_keyboard_reply_t> taken{xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr)};
        if (taken && taken->status == XCB_GRAB_STATUS_SUCCESS) {
            holding = true;
            nextOwnerCheck = Clock::now() + ownerCheckInterval;
        } else {
            // The keyboard is not ours to take: it goes on as it would without the hold.
            xcb_allow_events(c, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
        }
        xcb_flush(c);
    }
    holdEnds = Clock::now() + holdLimit;
    tell(Kind::pressed, key.state);
}

void KeyHolder::endHold()
{
    if (!holding)
        return;
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    // The server lets go before anyone hears that the hold ended.
    roundTrip();
    holding = false;
    tell(Kind::holdEnded);
}

void KeyHolder::roundTrip()
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Follows the focus of the window that is to take the kept keys.
void KeyHolder::watch(xcb_window_t window)
{
    if (window == target)
        return;
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    const std::uint32_t focus = XCB_EVENT_MASK_FOCUS_CHANGE;
    if (target)
        xcb_change_window_attributes(c, target, XCB_CW_EVENT_MASK, &none);
    target = window;
    if (target)
        xcb_change_window_attributes(c, target, XCB_CW_EVENT_MASK, &focus);
    xcb_flush(c);
}

// The key as the server made it, sent to the window (Qt reads such an event with the modifier state it
// carries).
void KeyHolder::forward(xcb_key_press_event_t key, xcb_window_t window)
{
    const bool press = isPress(key);
    key.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    key.event = window;
    key.child = XCB_NONE;
    key.same_screen = 1;
    xcb_send_event(c, 0, window, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&key));
}

}  // namespace tevu
