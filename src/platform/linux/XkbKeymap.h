#pragma once

#include "platform/linux/X11KeyTranslator.h"

#include <array>
#include <memory>

struct _XkbDesc;

namespace tevu {

class X11Connection;

// The server's current keyboard layout, reloaded whenever the layout or the modifier mapping changes, and
// the layout group the user has switched to.
class XkbKeymap final : public X11Keymap {
public:
    explicit XkbKeymap(std::shared_ptr<X11Connection> connection);
    ~XkbKeymap() override;

    quint32 baseKeysym(quint32 keycode) const override;
    quint32 keysym(quint32 keycode, quint32 state) const override;
    quint32 modifierMask(ModifierRole role) const override;
    quint32 modifierBits(quint32 keycode) const override;
    quint32 currentGroup() const override { return group; }

    // The keys held now and whether Caps Lock is on, from the server.
    QList<quint32> heldKeys() const;
    bool capsLockOn() const;

private:
    void reload();

    std::shared_ptr<X11Connection> connection;
    _XkbDesc* desc = nullptr;
    std::array<quint32, 7> masks{};
    // By keycode: the modifier bits the server's modifier mapping gives the key.
    std::array<quint8, 256> keyBits{};
    int eventBase = 0;
    // Followed through the server's state notifications, which come before the keys typed after a switch.
    quint32 group = 0;
    int handler = 0;
};

}  // namespace tevu
