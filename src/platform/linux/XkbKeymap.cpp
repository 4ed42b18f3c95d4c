/*
 * Keeps a client-side copy of the server's XKB keyboard description and answers keysym and
 * modifier questions from it. The constructor selects new-keyboard, map and group-state
 * notifications and registers one handler on the connection: a group notification only updates the
 * stored group, while any other XKB event or a core MappingNotify calls reload. reload fetches the
 * description again and rebuilds the per-role masks and per-keycode bits from the core modifier
 * mapping. Lookups read only these cached tables; heldKeys and capsLockOn ask the server on each
 * call.
 */
#include "XkbKeymap.h"

#include "X11Connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace tevu {

XkbKeymap::XkbKeymap(std::shared_ptr<X11Connection> x11) : connection(std::move(x11))
{
    Display* dpy = connection->display();
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    // The event base it returns is what the handler adds XkbEventCode to in order to recognise XKB
    // events.
    XkbQueryExtension(dpy, &opcode, &eventBase, &error, &major, &minor);
    XkbSelectEvents(dpy, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    // Of the state notifications only group changes are selected, so a modifier press sends
    // nothing and the handler's first branch sees only layout switches.
    XkbSelectEventDetails(dpy, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
    handler = connection->addEventHandler([this](XEvent& event) {
        if (event.type == eventBase + XkbEventCode
            && reinterpret_cast<const XkbEvent&>(event).any.xkb_type == XkbStateNotify) {
            // A group switch only moves the stored group; the early return keeps it from reaching
            // reload.
            group = quint32(reinterpret_cast<const XkbEvent&>(event).state.group);
            return;
        }
        if (event.type == MappingNotify || event.type == eventBase + XkbEventCode)
            reload();
    });
    // Notifications report only later changes, so the group in force now is read once, after the
    // first load.
    reload();
    XkbStateRec state{};
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) == Success)
        group = state.group;
}

XkbKeymap::~XkbKeymap()
{
    connection->removeEventHandler(handler);
    if (desc)
        XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
}

void XkbKeymap::reload()
{
    Display* dpy = connection->display();
    // The previous description is freed before the new one replaces it; XkbGetMap may return null,
    // and every lookup checks for that.
    if (desc)
        XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
    desc = XkbGetMap(dpy, XkbAllClientInfoMask, XkbUseCoreKbd);

    // Cleared first, so a key dropped from the modifier mapping loses its bits.
    masks.fill(0);
    keyBits.fill(0);
    if (XModifierKeymap* map = XGetModifierMapping(dpy)) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                // The core mapping lists up to max_keypermod keycodes for each of the 8 modifiers,
                // with 0 in unused slots. A keycode under modifier index 3 adds 1 << 3 = 8 both to
                // its role's mask and to its own entry in keyBits.
                const ::KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + k];
                if (keycode == 0)
                    continue;
                masks[size_t(X11KeyTable::modifierRole(baseKeysym(keycode)))] |= 1u << modifier;
                keyBits[keycode] |= quint8(1u << modifier);
            }
        }
        XFreeModifiermap(map);
    }
}

quint32 XkbKeymap::baseKeysym(quint32 keycode) const
{
    // The base keysym is the entry at group 0, level 0; a keycode outside the description's range,
    // or one with no groups or a zero-width first group, gives NoSymbol.
    if (!desc || keycode < desc->min_key_code || keycode > desc->max_key_code)
        return NoSymbol;
    if (XkbKeyNumGroups(desc, keycode) == 0 || XkbKeyGroupWidth(desc, keycode, 0) == 0)
        return NoSymbol;
    return quint32(XkbKeySymEntry(desc, keycode, 0, 0));
}

quint32 XkbKeymap::keysym(quint32 keycode, quint32 state) const
{
    unsigned int consumed = 0;
    KeySym result = NoSymbol;
    // The state's modifiers and group select the level and group; with no description the result
    // stays NoSymbol.
    if (desc)
        XkbTranslateKeyCode(desc, ::KeyCode(keycode), state, &consumed, &result);
    return quint32(result);
}

quint32 XkbKeymap::modifierMask(ModifierRole role) const
{
    return masks[size_t(role)];
}

quint32 XkbKeymap::modifierBits(quint32 keycode) const
{
    // keycode is 32-bit, so anything past the 256 entries reads as no bits.
    return keycode < keyBits.size() ? keyBits[keycode] : 0;
}

QList<quint32> XkbKeymap::heldKeys() const
{
    // XQueryKeymap fills 32 bytes, one bit per keycode: keycode 38 is bit 38 % 8 = 6 of byte 38 /
    // 8 = 4. The scan starts at 8, the lowest keycode X uses.
    char keys[32] = {};
    XQueryKeymap(connection->display(), keys);
    QList<quint32> held;
    for (quint32 keycode = 8; keycode < 256; ++keycode) {
        if (keys[keycode / 8] & (1 << (keycode % 8)))
            held << keycode;
    }
    return held;
}

bool XkbKeymap::capsLockOn() const
{
    XkbStateRec state{};
    XkbGetState(connection->display(), XkbUseCoreKbd, &state);
    // The locked modifiers, not the effective ones: Caps Lock counts as on while it is locked, not
    // while its key is merely held.
    return state.locked_mods & LockMask;
}

}  // namespace tevu
