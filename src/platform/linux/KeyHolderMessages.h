#pragma once

#include <cstdint>

// What tevu and its key holder (tevu-key-holder, see KeyHolder.h) say to each other over their socket pair
// (SOCK_SEQPACKET: one message per packet, in order). tevu asks, and waits for the answer; the holder also
// speaks on its own when the chord goes down, when the window it watches gets the focus and when a hold ends.
namespace tevu::keyholder {

enum class Kind : std::uint32_t {
    // Asked by tevu; each gets one `answer`.
    grab = 1,       // chord: take it; value of the answer: 1 when taken
    ungrab,         // give the chord back (and forget whatever is kept)
    heldElsewhere,  // chord: whether another program holds it; value of the answer: 1 when it does
    handTo,         // value: the window to take the kept keys; value of the answer: 1 when it is to wait for them
    take,           // the kept keys, the keyboard frozen behind them: the answer is followed by `value` Keys
    finish,         // value: how many of the last kept keys go to the window as they are; the keyboard goes back
    drop,           // give the keyboard back and forget the kept keys
    // Said by the holder.
    answer = 100,
    pressed,        // value: the core state of the chord's press
    focused,        // value: the window that was handed the keys has the focus
    holdEnded,      // the keyboard went back on its own (Escape, the limit, tevu stopped)
};

// A chord in X's terms: its keycode, its modifier mask and the lock-key variants to grab it with.
struct Chord {
    std::uint32_t keycode = 0;
    std::uint32_t modifiers = 0;
    std::uint32_t variantCount = 0;
    std::uint32_t variants[4] = {};
    std::uint32_t escape = 0;  // the key that ends a hold at once
};

struct Message {
    Kind kind = Kind::answer;
    // From the holder: whether it holds the keyboard now, after what the message says.
    std::uint32_t holding = 0;
    std::uint64_t value = 0;
    Chord chord;
};

// A kept key as the server sent it.
struct Key {
    std::uint8_t press = 0;
    std::uint8_t keycode = 0;
    std::uint16_t state = 0;
};

// More keys than anyone types in a hold's few seconds: those beyond are not kept.
constexpr std::uint32_t maxKeys = 4096;
constexpr std::uint32_t maxPacket = sizeof(Message) + maxKeys * sizeof(Key);

}  // namespace tevu::keyholder
