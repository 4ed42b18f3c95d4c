#pragma once

#include "platform/KeyEvent.h"

#include <QString>

#include <optional>

namespace tevu {

// What a key does to the modifier flags. Roles follow the product's mapping on Linux: Ctrl is Command,
// Alt (and AltGr) is Option, Super is Control; the dictation key plays Fn.
enum class ModifierRole { none, shift, control, option, command, function, capsLock };

// The fixed translation between X11 keysyms and the product's key codes, with no X server involved.
namespace X11KeyTable {

// The key code of the key whose unmodified keysym this is ("t" → 17, Control_L → 55, Prior → 116).
std::optional<quint16> keyCodeForKeysym(quint32 keysym);
// The keysym that stands for a key code on a US layout (17 → "t"); for synthesising keys.
std::optional<quint32> keysymForKeyCode(quint16 keyCode);
// The key code of a key by its position (the X11 keycode of an evdev keyboard), for keys whose keysym
// says nothing about them (a Cyrillic letter, a layout's own punctuation).
std::optional<quint16> keyCodeForPosition(quint32 x11Keycode);

// The role of a modifier keysym. Control_R only has the command role when it is not the dictation key;
// that choice belongs to the translator.
ModifierRole modifierRole(quint32 keysym);
// The role a key code has as a modifier key (55 → command, 63 → function).
ModifierRole modifierRoleForKeyCode(quint16 keyCode);
// The flags the product adds for the key itself: function keys carry function, arrows also numericPad,
// keypad keys numericPad.
ModifierFlags keyFlags(quint16 keyCode);

// "Control_R" → its keysym; empty for a name that is none.
std::optional<quint32> keysymFromName(const QString& name);
// The text a keysym types ("T" for XK_T, "\r" for Return); empty for keys that type nothing.
QString text(quint32 keysym);

}  // namespace X11KeyTable

}  // namespace tevu
