#pragma once

#include "platform/KeyGrab.h"

#include <QList>

#include <optional>

namespace tevu {

// A grab in memory: the test presses the chord, or plays another program that holds it already.
class FakeKeyGrab final : public KeyGrab {
    Q_OBJECT

public:
    bool grab(const KeyChord& chord) override
    {
        release();
        ++grabs;
        if (heldByAnotherProgram)
            return false;
        grabbed = chord;
        return true;
    }
    void release() override { grabbed.reset(); }
    bool isGrabbed() const override { return grabbed.has_value(); }
    bool isHeldElsewhere(const KeyChord& chord) override { return heldElsewhere.contains(chord) && grabbed != chord; }

    // The user presses the grabbed chord (with these flags); false when nothing is grabbed, as then the
    // key would go to the focused application instead.
    bool press(ModifierFlags flags, bool isARepeat = false)
    {
        if (!grabbed)
            return false;
        KeyEvent event;
        event.type = KeyEvent::Type::keyDown;
        event.keyCode = grabbed->keyCode;
        event.modifierFlags = flags;
        event.isARepeat = isARepeat;
        Q_EMIT pressed(event);
        return true;
    }

    std::optional<KeyChord> grabbed;
    bool heldByAnotherProgram = false;
    // Chords other programs hold, for the settings' check of a new shortcut.
    QList<KeyChord> heldElsewhere;
    int grabs = 0;
};

}  // namespace tevu
