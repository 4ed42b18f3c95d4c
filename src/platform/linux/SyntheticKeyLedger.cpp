#include "SyntheticKeyLedger.h"

namespace tevu {

void SyntheticKeyLedger::expect(quint32 keycode, bool pressed)
{
    // Full: the oldest expectation is the least likely to still come back.
    if (size == capacity) {
        head = (head + 1) % capacity;
        --size;
    }
    entries[(head + size) % capacity] = {keycode, pressed};
    ++size;
}

bool SyntheticKeyLedger::consume(quint32 keycode, bool pressed)
{
    for (int i = 0; i < size; ++i) {
        const Entry& entry = entries[(head + i) % capacity];
        if (entry.keycode == keycode && entry.pressed == pressed) {
            // Ours come back in the order they were sent: the ones before it are lost.
            head = (head + i + 1) % capacity;
            size -= i + 1;
            return true;
        }
    }
    return false;
}

}  // namespace tevu
