#pragma once

#include "platform/KeySynth.h"

#include <QObject>

#include <chrono>

namespace tevu {

// Takes one key combination away from every other application, so that tevu alone acts on it: the command
// bar's Command+Space (Ctrl+Space on Linux). While the grab holds, the combination reaches no other program,
// whichever window has the focus. Main thread.
class KeyGrab : public QObject {
    Q_OBJECT

public:
    // Takes the chord: its key with exactly its modifiers, whatever the state of Caps Lock and Num Lock. An
    // earlier grab of this object is released first. False when the chord cannot be taken: another program
    // holds it already, or there is no display.
    virtual bool grab(const KeyChord& chord) = 0;
    // Gives the chord back to the other applications; nothing happens without a grab.
    virtual void release() = 0;
    virtual bool isGrabbed() const = 0;
    // Whether another program has grabbed the chord (a desktop shortcut, say), so that pressing it acts
    // there too. Leaves this object's own grab as it is; false for the chord it holds itself.
    virtual bool isHeldElsewhere(const KeyChord& chord) = 0;

    // The chord's press takes the whole keyboard with it (unless another program holds the keyboard), so
    // that what the user types before tevu's window for the chord is up is kept, in order and as typed,
    // instead of reaching the window behind. The keyboard is given back when the kept keys are handed
    // over, at Escape, when they are dropped, with the grab, and after keyboardHoldLimit at the latest.
    // Another press of the chord forgets what was kept before it.
    //
    // Hands the kept keys to `window`, one of tevu's own, once it has the keyboard focus, and gives the
    // keyboard back then: the keys typed after that reach the window directly. Nothing happens when no
    // key is kept and the keyboard is not held.
    virtual void handHeldKeysTo(quint64 window) = 0;
    // Gives the keyboard back and forgets the kept keys: the window that was to take them closed.
    virtual void dropHeldKeys() = 0;
    virtual bool isHoldingKeyboard() const = 0;

    static constexpr std::chrono::milliseconds keyboardHoldLimit{5000};

Q_SIGNALS:
    // The grabbed chord went down (also at each auto-repeat). The event carries the modifiers held then.
    void pressed(const KeyEvent& event);
};

}  // namespace tevu
