#pragma once

#include "platform/KeyGrab.h"

#include <QList>

#include <memory>
#include <optional>

namespace tevu {

class X11Connection;
class XkbKeymap;

// A passive key grab on the root window (XGrabKey) on tevu's private X connection. The chord is grabbed once
// for each combination of the lock modifiers (Caps Lock, Num Lock), since X matches a grab's modifiers
// exactly; a grab that another client holds fails as a whole.
class X11KeyGrab final : public KeyGrab {
    Q_OBJECT

public:
    // keymap: the layout of the connection's server, shared with the other parts on that connection;
    // without one the grab loads its own.
    explicit X11KeyGrab(std::shared_ptr<X11Connection> connection, std::shared_ptr<XkbKeymap> keymap = {});
    ~X11KeyGrab() override;

    bool grab(const KeyChord& chord) override;
    void release() override;
    bool isGrabbed() const override { return grabbed.has_value(); }
    bool isHeldElsewhere(const KeyChord& chord) override;

private:
    struct Grabbed {
        KeyChord chord;
        quint32 keysym = 0;
        quint32 keycode = 0;
        quint32 modifiers = 0;
        QList<quint32> variants;
    };
    // Grabs every lock variant of the chord; nothing (and no grab left behind) when one of them fails,
    // with `refused` set when another client holds it.
    std::optional<Grabbed> grabVariants(const KeyChord& chord, bool* refused = nullptr);
    void ungrab(const Grabbed& grab);
    quint32 maskFor(ModifierFlags flags) const;
    ModifierFlags flagsFor(quint32 state) const;

    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<XkbKeymap> keymap;
    std::optional<Grabbed> grabbed;
    int handler = 0;
};

}  // namespace tevu
