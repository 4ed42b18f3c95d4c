#pragma once

#include "platform/KeyGrab.h"

#include <QList>
#include <QStringList>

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
    void release() override
    {
        grabbed.reset();
        dropHeldKeys();
    }
    bool isGrabbed() const override { return grabbed.has_value(); }
    bool isHeldElsewhere(const KeyChord& chord) override { return heldElsewhere.contains(chord) && grabbed != chord; }
    void handHeldKeysTo(quint64 window) override
    {
        if (!holding && kept.isEmpty())
            return;
        handedTo << std::pair{window, kept};
        kept.clear();
        holding = false;
    }
    void dropHeldKeys() override
    {
        if (holding || !kept.isEmpty())
            ++drops;
        kept.clear();
        holding = false;
    }
    bool isHoldingKeyboard() const override { return holding; }

    // The user presses the grabbed chord (with these flags); false when nothing is grabbed, as then the
    // key would go to the focused application instead. The keyboard is held from then on unless another
    // program holds it.
    bool press(ModifierFlags flags, bool isARepeat = false)
    {
        if (!grabbed)
            return false;
        holding = !keyboardHeldByAnotherProgram;
        kept.clear();
        KeyEvent event;
        event.type = KeyEvent::Type::keyDown;
        event.keyCode = grabbed->keyCode;
        event.modifierFlags = flags;
        event.isARepeat = isARepeat;
        Q_EMIT pressed(event);
        return true;
    }

    // The user types while the keyboard is held: kept for the window it is handed to.
    void type(const QString& text)
    {
        if (holding)
            kept << text;
    }

    std::optional<KeyChord> grabbed;
    bool heldByAnotherProgram = false;
    bool keyboardHeldByAnotherProgram = false;
    bool holding = false;
    QStringList kept;
    // The windows the kept keys went to, with the keys.
    QList<std::pair<quint64, QStringList>> handedTo;
    int drops = 0;
    // Chords other programs hold, for the settings' check of a new shortcut.
    QList<KeyChord> heldElsewhere;
    int grabs = 0;
};

}  // namespace tevu
