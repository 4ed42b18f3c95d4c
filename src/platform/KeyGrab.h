#pragma once

#include "platform/KeySynth.h"

#include <QObject>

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

Q_SIGNALS:
    // The grabbed chord went down (also at each auto-repeat). The event carries the modifiers held then.
    void pressed(const KeyEvent& event);
};

}  // namespace tevu
