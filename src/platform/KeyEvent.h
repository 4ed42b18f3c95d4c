#pragma once

#include <QFlags>
#include <QString>
#include <QtGlobal>

namespace tevu {

// Modifier flags of a key event, with the product's bit values so that its masks (0x1E0000, 0x160000, ...)
// keep their meaning. On Linux: Command is Ctrl, Option is Alt (and AltGr), Control is Super, and Function
// is the dictation key (the Fn key never reaches X11). As on the product's platform, arrow keys also carry
// numericPad and function, and the other navigation and F keys carry function.
enum class ModifierFlag : quint32 {
    capsLock = 0x10000,
    shift = 0x20000,
    control = 0x40000,
    option = 0x80000,
    command = 0x100000,
    numericPad = 0x200000,
    help = 0x400000,
    function = 0x800000,
};
Q_DECLARE_FLAGS(ModifierFlags, ModifierFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ModifierFlags)

// The product's virtual key codes: positions on the keyboard, named after the key of a US layout.
namespace KeyCode {
inline constexpr quint16 a = 0;
inline constexpr quint16 s = 1;
inline constexpr quint16 d = 2;
inline constexpr quint16 f = 3;
inline constexpr quint16 h = 4;
inline constexpr quint16 g = 5;
inline constexpr quint16 z = 6;
inline constexpr quint16 x = 7;
inline constexpr quint16 c = 8;
inline constexpr quint16 v = 9;
inline constexpr quint16 isoSection = 10;
inline constexpr quint16 b = 11;
inline constexpr quint16 q = 12;
inline constexpr quint16 w = 13;
inline constexpr quint16 e = 14;
inline constexpr quint16 r = 15;
inline constexpr quint16 y = 16;
inline constexpr quint16 t = 17;
inline constexpr quint16 digit1 = 18;
inline constexpr quint16 digit2 = 19;
inline constexpr quint16 digit3 = 20;
inline constexpr quint16 digit4 = 21;
inline constexpr quint16 digit6 = 22;
inline constexpr quint16 digit5 = 23;
inline constexpr quint16 equal = 24;
inline constexpr quint16 digit9 = 25;
inline constexpr quint16 digit7 = 26;
inline constexpr quint16 minus = 27;
inline constexpr quint16 digit8 = 28;
inline constexpr quint16 digit0 = 29;
inline constexpr quint16 rightBracket = 30;
inline constexpr quint16 o = 31;
inline constexpr quint16 u = 32;
inline constexpr quint16 leftBracket = 33;
inline constexpr quint16 i = 34;
inline constexpr quint16 p = 35;
inline constexpr quint16 returnKey = 36;
inline constexpr quint16 l = 37;
inline constexpr quint16 j = 38;
inline constexpr quint16 quote = 39;
inline constexpr quint16 k = 40;
inline constexpr quint16 semicolon = 41;
inline constexpr quint16 backslash = 42;
inline constexpr quint16 comma = 43;
inline constexpr quint16 slash = 44;
inline constexpr quint16 n = 45;
inline constexpr quint16 m = 46;
inline constexpr quint16 period = 47;
inline constexpr quint16 tab = 48;
inline constexpr quint16 space = 49;
inline constexpr quint16 grave = 50;
inline constexpr quint16 deleteKey = 51;  // Backspace
inline constexpr quint16 escape = 53;
inline constexpr quint16 rightCommand = 54;
inline constexpr quint16 command = 55;
inline constexpr quint16 shift = 56;
inline constexpr quint16 capsLock = 57;
inline constexpr quint16 option = 58;
inline constexpr quint16 control = 59;
inline constexpr quint16 rightShift = 60;
inline constexpr quint16 rightOption = 61;
inline constexpr quint16 rightControl = 62;
inline constexpr quint16 function = 63;
inline constexpr quint16 f17 = 64;
inline constexpr quint16 keypadDecimal = 65;
inline constexpr quint16 keypadMultiply = 67;
inline constexpr quint16 keypadPlus = 69;
inline constexpr quint16 keypadClear = 71;
inline constexpr quint16 volumeUp = 72;
inline constexpr quint16 volumeDown = 73;
inline constexpr quint16 mute = 74;
inline constexpr quint16 keypadDivide = 75;
inline constexpr quint16 keypadEnter = 76;
inline constexpr quint16 keypadMinus = 78;
inline constexpr quint16 f18 = 79;
inline constexpr quint16 f19 = 80;
inline constexpr quint16 keypadEquals = 81;
inline constexpr quint16 keypad0 = 82;
inline constexpr quint16 keypad1 = 83;
inline constexpr quint16 keypad2 = 84;
inline constexpr quint16 keypad3 = 85;
inline constexpr quint16 keypad4 = 86;
inline constexpr quint16 keypad5 = 87;
inline constexpr quint16 keypad6 = 88;
inline constexpr quint16 keypad7 = 89;
inline constexpr quint16 f20 = 90;
inline constexpr quint16 keypad8 = 91;
inline constexpr quint16 keypad9 = 92;
inline constexpr quint16 f5 = 96;
inline constexpr quint16 f6 = 97;
inline constexpr quint16 f7 = 98;
inline constexpr quint16 f3 = 99;
inline constexpr quint16 f8 = 100;
inline constexpr quint16 f9 = 101;
inline constexpr quint16 f11 = 103;
inline constexpr quint16 f13 = 105;
inline constexpr quint16 f16 = 106;
inline constexpr quint16 f14 = 107;
inline constexpr quint16 f10 = 109;
inline constexpr quint16 contextualMenu = 110;
inline constexpr quint16 f12 = 111;
inline constexpr quint16 f15 = 113;
inline constexpr quint16 help = 114;  // Insert on PC keyboards
inline constexpr quint16 home = 115;
inline constexpr quint16 pageUp = 116;
inline constexpr quint16 forwardDelete = 117;
inline constexpr quint16 f4 = 118;
inline constexpr quint16 end = 119;
inline constexpr quint16 f2 = 120;
inline constexpr quint16 pageDown = 121;
inline constexpr quint16 f1 = 122;
inline constexpr quint16 leftArrow = 123;
inline constexpr quint16 rightArrow = 124;
inline constexpr quint16 downArrow = 125;
inline constexpr quint16 upArrow = 126;
}  // namespace KeyCode

// A key event as the rest of the app sees it, whatever produced it.
struct KeyEvent {
    enum class Type { keyDown, keyUp, flagsChanged };

    Type type = Type::keyDown;
    quint16 keyCode = 0;
    // The modifiers held after this event (for flagsChanged: including the change it reports).
    ModifierFlags modifierFlags;
    // The text the key types with the modifiers that change text (Shift, Caps Lock, AltGr); empty for
    // modifier keys and keys that type nothing.
    QString characters;
    // The text the key types ignoring every modifier except Shift.
    QString charactersIgnoringModifiers;
    bool isARepeat = false;

    bool operator==(const KeyEvent& other) const = default;
};

// "keyDown 17 [command|shift] 't'/'T'": for test messages and diagnostics.
QString describe(const KeyEvent& event);

}  // namespace tevu
