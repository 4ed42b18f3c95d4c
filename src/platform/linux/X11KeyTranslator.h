#pragma once

#include "core/DictationKey.h"
#include "platform/KeyEvent.h"
#include "platform/linux/X11KeyTable.h"

#include <QList>

#include <array>
#include <bitset>
#include <optional>

class QKeyEvent;

namespace tevu {

class Preferences;

// What the translator needs to know of the keyboard's layout.
class X11Keymap {
public:
    virtual ~X11Keymap() = default;
    // The keysym of a key in the first group without modifiers: what the key is.
    virtual quint32 baseKeysym(quint32 keycode) const = 0;
    // The keysym a key types under a modifier state (its group, Shift, Caps Lock, Num Lock, AltGr).
    virtual quint32 keysym(quint32 keycode, quint32 state) const = 0;
    // The state bits (X11 modifier masks) that keys of this role set.
    virtual quint32 modifierMask(ModifierRole role) const = 0;
    // The state bits that this key sets while it is down (none for keys that are no modifier). By default
    // those of its role.
    virtual quint32 modifierBits(quint32 keycode) const;
    // The layout group in use (0 to 3), for key events that carry no state of their own (raw events).
    virtual quint32 currentGroup() const { return 0; }
};

// Turns X11 key presses and releases into KeyEvents. It follows which keys are held, so that it needs no
// modifier state of its own (raw events carry none) and so that the dictation key, even when it is a
// Ctrl key, is reported as Fn and never as Command. Modifier keys report flagsChanged, as on the product's
// platform; their repeats and the release of Caps Lock report nothing. Translating a key costs a bounded
// number of steps and, once each key's text has been seen, allocates nothing.
class X11KeyTranslator {
public:
    // The dictation key's keysym name in the preferences, and the default.
    static inline const QString dictationKeyPreference = dictationkey::preferenceKey;
    static inline const QString defaultDictationKey = dictationkey::defaultKeysym;

    // The dictation key's name as the preferences hold it, or the default.
    static QString dictationKeyIn(const Preferences& preferences);
    // The keysym of a dictation key name; an unknown name falls back to Right Ctrl.
    static quint32 dictationKeysymFor(const QString& keysymName);
    // The modifier role of a key by its keysym, the dictation key playing Fn.
    static ModifierRole roleOfKeysym(quint32 keysym, quint32 dictationKeysym);

    explicit X11KeyTranslator(const X11Keymap& keymap);

    // The key that plays Fn, by keysym name; an unknown name falls back to Right Ctrl.
    void setDictationKey(const QString& keysymName);
    // The keys held right now and the Caps Lock state, as the server reports them (monitoring starts, or
    // a window of ours takes the focus while keys are down).
    void setHeldKeys(const QList<quint32>& keycodes, bool capsLockOn);

    // state: the modifier state the event carries (events of our own windows); empty for raw events.
    std::optional<KeyEvent> translate(bool pressed, quint32 keycode, std::optional<quint32> state,
                                      bool autoRepeat = false);
    // A key event of one of our own windows (on X11, its native scan code is the keycode).
    std::optional<KeyEvent> translate(const QKeyEvent& event);

    // The modifiers the held keys stand for (what a mouse event carries).
    ModifierFlags heldFlags() const;

    bool isHeld(quint32 keycode) const { return keycode < held.size() && held.test(keycode); }

private:
    ModifierRole roleOf(quint32 keycode) const;
    bool roleHeld(ModifierRole role) const;
    void forgetModifiersUpInState(quint32 state);
    ModifierFlags flagsFromState(quint32 state) const;
    quint32 stateForText(std::optional<quint32> state) const;
    // The text a keysym types, from a small cache: a copy of a cached string shares its data.
    QString textOf(quint32 keysym);

    const X11Keymap& keymap;
    quint32 dictationKeysym;
    // X11 keycodes are 8..255.
    std::bitset<256> held;
    bool capsLockOn = false;
    struct CachedText {
        quint32 keysym = 0;
        QString text;
    };
    std::array<CachedText, 256> texts;
};

}  // namespace tevu
