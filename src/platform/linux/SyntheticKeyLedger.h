#pragma once

#include <QtGlobal>

#include <array>

namespace tevu {

// The keys tevu typed itself, so that the input monitors can tell them from the user's: the key synthesiser
// notes each key event it sends, and the monitor crosses off the raw events that come back from the server.
// Both ends cost a few comparisons and never allocate.
class SyntheticKeyLedger {
public:
    void expect(quint32 keycode, bool pressed);
    // True when the event is one we sent (it is crossed off). Events that never came back are forgotten
    // once a later one of ours arrives.
    bool consume(quint32 keycode, bool pressed);
    int pending() const { return size; }

private:
    struct Entry {
        quint32 keycode = 0;
        bool pressed = false;
    };
    static constexpr int capacity = 32;
    std::array<Entry, capacity> entries;
    int head = 0;
    int size = 0;
};

}  // namespace tevu
