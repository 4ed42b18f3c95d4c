#pragma once

#include "KeyHolderMessages.h"

#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tevu {

// The key holder: the program (tevu-key-holder) that holds the command bar's chord for tevu, started by
// X11KeyGrab as a process of its own. The chord is a passive grab with the keyboard in synchronous mode:
// at the press the server waits for this program, which takes the whole keyboard (XGrabKeyboard) before the
// server goes on, so that no key typed after the chord reaches another window; it keeps those keys until
// tevu's window has the focus and hands them over, or gives the keyboard back at Escape, when tevu drops
// them, and after the hold limit.
//
// A process of its own, so that the keyboard never waits for tevu: while tevu does not run (stopped by
// Ctrl+Z or a signal, or at a debugger's breakpoint) the chord takes nothing, and a hold under way ends
// within ownerCheckInterval; a hung tevu is bounded by the hold limit. It leads a session of its own (the
// terminal's Ctrl+Z stops tevu's process group, never this one) and ends with tevu: the kernel kills it
// when tevu ends (its parent-death signal), and it ends when tevu's end of the socket closes.
//
// Single-threaded: one poll loop over the socket and the X connection.
class KeyHolder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds ownerCheckInterval{100};

    // socket: the connection to tevu; owner: tevu's process id; holdLimit: how long the keyboard is held
    // at most.
    KeyHolder(int socket, pid_t owner, std::chrono::milliseconds holdLimit);
    ~KeyHolder();
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;

    // Connects to the X server of DISPLAY; false when there is none.
    bool open();
    // Serves tevu until its end of the socket closes or the X connection breaks.
    void run();

    // Whether the process whose /proc/<pid>/stat reads `stat` runs: it is neither stopped (by a signal,
    // or by a debugger) nor gone.
    static bool runs(std::string_view stat);

private:
    bool serve();
    void answer(keyholder::Message message, const std::vector<keyholder::Key>& keys = {});
    void tell(keyholder::Kind kind, std::uint64_t value = 0);
    bool ownerRuns() const;
    void checkHold();

    bool grab(const keyholder::Chord& chord);
    void ungrab();
    bool isHeldElsewhere(const keyholder::Chord& chord);
    bool handTo(xcb_window_t window);
    std::vector<keyholder::Key> take();
    void finish(std::uint32_t unfinished);
    void drop();

    bool grabVariants(const keyholder::Chord& chord, std::uint8_t keyboardMode);
    void ungrabVariants(const keyholder::Chord& chord);
    bool isChord(const xcb_key_press_event_t& key) const;
    void readEvents();
    void handle(const xcb_generic_event_t& event);
    void chordPressed(const xcb_key_press_event_t& key);
    void endHold();
    void roundTrip();
    void watch(xcb_window_t window);
    void forward(xcb_key_press_event_t key, xcb_window_t window);

    int socket;
    pid_t owner;
    std::chrono::milliseconds holdLimit;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    std::optional<keyholder::Chord> grabbed;
    bool holding = false;
    Clock::time_point holdEnds;
    Clock::time_point nextOwnerCheck;
    // The keys typed since the chord (a release has the press's layout).
    std::vector<xcb_key_press_event_t> kept;
    // The window that is to take them.
    xcb_window_t target = XCB_NONE;
    // take() is reading what came before the freeze.
    bool taking = false;
};

}  // namespace tevu
