#pragma once

#include "platform/KeyEvent.h"

#include <QObject>

#include <functional>

namespace tevu {

// A key with the modifiers to hold while it is tapped: Command+C, Shift+Insert.
struct KeyChord {
    quint16 keyCode = 0;
    ModifierFlags modifiers;

    bool operator==(const KeyChord& other) const = default;
};

// Types keys into whichever application has the keyboard focus, as if the user had pressed them.
class KeySynth : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(bool posted)>;

    // Presses the chord's modifier keys, taps the key and releases the modifiers, then calls done with
    // true. A modifier key that the user still holds and the chord does not use would change the chord in
    // the target: the keys wait until the user has let go of it, for a short while at most. done is
    // called with false when the keys could not be typed (no way to type, a key missing from the keyboard,
    // modifiers held too long); it may be called before post returns.
    virtual void post(const KeyChord& chord, Completion done) = 0;
};

}  // namespace tevu
