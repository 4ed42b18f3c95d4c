#pragma once

#include "core/Scheduler.h"
#include "platform/KeySynth.h"
#include "platform/linux/X11KeyTable.h"

#include <deque>
#include <memory>

namespace tevu {

class SyntheticKeyLedger;
class X11Connection;
class XkbKeymap;

// Types through XTest, with the key codes of the server's current layout. Each chord presses its modifier
// keys explicitly (leaving alone those the user already holds), taps the key and lets the modifiers go.
// While the user still holds another modifier (the dictation key after dictating, Alt, Super), the chord
// waits for its release, polling the server every 20 ms for 2 s at most; chords are typed in order.
class X11KeySynth final : public KeySynth {
    Q_OBJECT

public:
    // keymap: the layout of the connection's server, shared with the other parts on that connection;
    // without one the synthesiser loads its own.
    X11KeySynth(std::shared_ptr<X11Connection> connection, std::shared_ptr<SyntheticKeyLedger> ledger,
                std::shared_ptr<XkbKeymap> keymap = {});
    ~X11KeySynth() override;

    void post(const KeyChord& chord, Completion done) override;

    // Whether the server has XTest; without it nothing can be typed.
    bool isAvailable() const { return available; }

    static constexpr Duration releasePoll{20};
    static constexpr Duration releaseWait{2000};

private:
    struct Pending {
        KeyChord chord;
        Completion done;
        Duration since;
    };
    // The modifier roles of the keys held now; the dictation key counts as function.
    QList<ModifierRole> heldRoles(quint32 dictation) const;
    bool heldConflicts(const KeyChord& chord, const QList<ModifierRole>& held) const;
    // dictation: the dictation key's keysym; a modifier on that key is typed with its right twin.
    bool type(const KeyChord& chord, const QList<ModifierRole>& held, quint32 dictation);
    void drain();
    void press(unsigned int keycode, bool down);

    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<SyntheticKeyLedger> ledger;
    std::shared_ptr<XkbKeymap> keymap;
    bool available = false;
    std::deque<Pending> queue;
    TimerHandle retry;
};

}  // namespace tevu
