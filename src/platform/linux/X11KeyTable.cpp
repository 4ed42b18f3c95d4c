#include "X11KeyTable.h"

#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>

#include <QHash>

namespace tevu::X11KeyTable {

namespace {

struct Pair {
    quint32 from;
    quint16 keyCode;
};

// Keysyms of a US layout at their key's position. Upper and lower case letters both name their key.
constexpr Pair keysymTable[] = {
    {XKB_KEY_a, KeyCode::a}, {XKB_KEY_s, KeyCode::s}, {XKB_KEY_d, KeyCode::d}, {XKB_KEY_f, KeyCode::f},
    {XKB_KEY_h, KeyCode::h}, {XKB_KEY_g, KeyCode::g}, {XKB_KEY_z, KeyCode::z}, {XKB_KEY_x, KeyCode::x},
    {XKB_KEY_c, KeyCode::c}, {XKB_KEY_v, KeyCode::v}, {XKB_KEY_b, KeyCode::b}, {XKB_KEY_q, KeyCode::q},
    {XKB_KEY_w, KeyCode::w}, {XKB_KEY_e, KeyCode::e}, {XKB_KEY_r, KeyCode::r}, {XKB_KEY_y, KeyCode::y},
    {XKB_KEY_t, KeyCode::t}, {XKB_KEY_o, KeyCode::o}, {XKB_KEY_u, KeyCode::u}, {XKB_KEY_i, KeyCode::i},
    {XKB_KEY_p, KeyCode::p}, {XKB_KEY_l, KeyCode::l}, {XKB_KEY_j, KeyCode::j}, {XKB_KEY_k, KeyCode::k},
    {XKB_KEY_n, KeyCode::n}, {XKB_KEY_m, KeyCode::m},
    {XKB_KEY_A, KeyCode::a}, {XKB_KEY_S, KeyCode::s}, {XKB_KEY_D, KeyCode::d}, {XKB_KEY_F, KeyCode::f},
    {XKB_KEY_H, KeyCode::h}, {XKB_KEY_G, KeyCode::g}, {XKB_KEY_Z, KeyCode::z}, {XKB_KEY_X, KeyCode::x},
    {XKB_KEY_C, KeyCode::c}, {XKB_KEY_V, KeyCode::v}, {XKB_KEY_B, KeyCode::b}, {XKB_KEY_Q, KeyCode::q},
    {XKB_KEY_W, KeyCode::w}, {XKB_KEY_E, KeyCode::e}, {XKB_KEY_R, KeyCode::r}, {XKB_KEY_Y, KeyCode::y},
    {XKB_KEY_T, KeyCode::t}, {XKB_KEY_O, KeyCode::o}, {XKB_KEY_U, KeyCode::u}, {XKB_KEY_I, KeyCode::i},
    {XKB_KEY_P, KeyCode::p}, {XKB_KEY_L, KeyCode::l}, {XKB_KEY_J, KeyCode::j}, {XKB_KEY_K, KeyCode::k},
    {XKB_KEY_N, KeyCode::n}, {XKB_KEY_M, KeyCode::m},
    {XKB_KEY_1, KeyCode::digit1}, {XKB_KEY_2, KeyCode::digit2}, {XKB_KEY_3, KeyCode::digit3},
    {XKB_KEY_4, KeyCode::digit4}, {XKB_KEY_5, KeyCode::digit5}, {XKB_KEY_6, KeyCode::digit6},
    {XKB_KEY_7, KeyCode::digit7}, {XKB_KEY_8, KeyCode::digit8}, {XKB_KEY_9, KeyCode::digit9},
    {XKB_KEY_0, KeyCode::digit0},
    {XKB_KEY_equal, KeyCode::equal}, {XKB_KEY_minus, KeyCode::minus},
    {XKB_KEY_bracketright, KeyCode::rightBracket}, {XKB_KEY_bracketleft, KeyCode::leftBracket},
    {XKB_KEY_apostrophe, KeyCode::quote}, {XKB_KEY_semicolon, KeyCode::semicolon},
    {XKB_KEY_backslash, KeyCode::backslash}, {XKB_KEY_comma, KeyCode::comma}, {XKB_KEY_slash, KeyCode::slash},
    {XKB_KEY_period, KeyCode::period}, {XKB_KEY_grave, KeyCode::grave}, {XKB_KEY_less, KeyCode::isoSection},
    {XKB_KEY_Return, KeyCode::returnKey}, {XKB_KEY_Tab, KeyCode::tab}, {XKB_KEY_ISO_Left_Tab, KeyCode::tab},
    {XKB_KEY_space, KeyCode::space}, {XKB_KEY_BackSpace, KeyCode::deleteKey}, {XKB_KEY_Escape, KeyCode::escape},
    {XKB_KEY_Control_L, KeyCode::command}, {XKB_KEY_Control_R, KeyCode::rightCommand},
    {XKB_KEY_Shift_L, KeyCode::shift}, {XKB_KEY_Shift_R, KeyCode::rightShift},
    {XKB_KEY_Caps_Lock, KeyCode::capsLock},
    {XKB_KEY_Alt_L, KeyCode::option}, {XKB_KEY_Meta_L, KeyCode::option},
    {XKB_KEY_Alt_R, KeyCode::rightOption}, {XKB_KEY_Meta_R, KeyCode::rightOption},
    {XKB_KEY_ISO_Level3_Shift, KeyCode::rightOption},
    {XKB_KEY_Super_L, KeyCode::control}, {XKB_KEY_Hyper_L, KeyCode::control},
    {XKB_KEY_Super_R, KeyCode::rightControl}, {XKB_KEY_Hyper_R, KeyCode::rightControl},
    {XKB_KEY_F1, KeyCode::f1}, {XKB_KEY_F2, KeyCode::f2}, {XKB_KEY_F3, KeyCode::f3}, {XKB_KEY_F4, KeyCode::f4},
    {XKB_KEY_F5, KeyCode::f5}, {XKB_KEY_F6, KeyCode::f6}, {XKB_KEY_F7, KeyCode::f7}, {XKB_KEY_F8, KeyCode::f8},
    {XKB_KEY_F9, KeyCode::f9}, {XKB_KEY_F10, KeyCode::f10}, {XKB_KEY_F11, KeyCode::f11},
    {XKB_KEY_F12, KeyCode::f12}, {XKB_KEY_F13, KeyCode::f13}, {XKB_KEY_F14, KeyCode::f14},
    {XKB_KEY_F15, KeyCode::f15}, {XKB_KEY_F16, KeyCode::f16}, {XKB_KEY_F17, KeyCode::f17},
    {XKB_KEY_F18, KeyCode::f18}, {XKB_KEY_F19, KeyCode::f19}, {XKB_KEY_F20, KeyCode::f20},
    {XKB_KEY_Insert, KeyCode::help}, {XKB_KEY_Help, KeyCode::help},
    {XKB_KEY_Home, KeyCode::home}, {XKB_KEY_Prior, KeyCode::pageUp}, {XKB_KEY_Delete, KeyCode::forwardDelete},
    {XKB_KEY_End, KeyCode::end}, {XKB_KEY_Next, KeyCode::pageDown},
    {XKB_KEY_Left, KeyCode::leftArrow}, {XKB_KEY_Right, KeyCode::rightArrow},
    {XKB_KEY_Down, KeyCode::downArrow}, {XKB_KEY_Up, KeyCode::upArrow},
    {XKB_KEY_Menu, KeyCode::contextualMenu},
    {XKB_KEY_KP_Decimal, KeyCode::keypadDecimal}, {XKB_KEY_KP_Delete, KeyCode::keypadDecimal},
    {XKB_KEY_KP_Multiply, KeyCode::keypadMultiply}, {XKB_KEY_KP_Add, KeyCode::keypadPlus},
    {XKB_KEY_Num_Lock, KeyCode::keypadClear}, {XKB_KEY_KP_Divide, KeyCode::keypadDivide},
    {XKB_KEY_KP_Enter, KeyCode::keypadEnter}, {XKB_KEY_KP_Subtract, KeyCode::keypadMinus},
    {XKB_KEY_KP_Equal, KeyCode::keypadEquals},
    {XKB_KEY_KP_0, KeyCode::keypad0}, {XKB_KEY_KP_1, KeyCode::keypad1}, {XKB_KEY_KP_2, KeyCode::keypad2},
    {XKB_KEY_KP_3, KeyCode::keypad3}, {XKB_KEY_KP_4, KeyCode::keypad4}, {XKB_KEY_KP_5, KeyCode::keypad5},
    {XKB_KEY_KP_6, KeyCode::keypad6}, {XKB_KEY_KP_7, KeyCode::keypad7}, {XKB_KEY_KP_8, KeyCode::keypad8},
    {XKB_KEY_KP_9, KeyCode::keypad9},
    {XKB_KEY_KP_Insert, KeyCode::keypad0}, {XKB_KEY_KP_End, KeyCode::keypad1}, {XKB_KEY_KP_Down, KeyCode::keypad2},
    {XKB_KEY_KP_Next, KeyCode::keypad3}, {XKB_KEY_KP_Left, KeyCode::keypad4}, {XKB_KEY_KP_Begin, KeyCode::keypad5},
    {XKB_KEY_KP_Right, KeyCode::keypad6}, {XKB_KEY_KP_Home, KeyCode::keypad7}, {XKB_KEY_KP_Up, KeyCode::keypad8},
    {XKB_KEY_KP_Prior, KeyCode::keypad9},
    {XKB_KEY_XF86AudioRaiseVolume, KeyCode::volumeUp}, {XKB_KEY_XF86AudioLowerVolume, KeyCode::volumeDown},
    {XKB_KEY_XF86AudioMute, KeyCode::mute},
};

// The same keys by position: evdev codes (the X11 keycode less 8 on every evdev keyboard).
constexpr Pair positionTable[] = {
    {KEY_A, KeyCode::a}, {KEY_S, KeyCode::s}, {KEY_D, KeyCode::d}, {KEY_F, KeyCode::f}, {KEY_H, KeyCode::h},
    {KEY_G, KeyCode::g}, {KEY_Z, KeyCode::z}, {KEY_X, KeyCode::x}, {KEY_C, KeyCode::c}, {KEY_V, KeyCode::v},
    {KEY_102ND, KeyCode::isoSection}, {KEY_B, KeyCode::b}, {KEY_Q, KeyCode::q}, {KEY_W, KeyCode::w},
    {KEY_E, KeyCode::e}, {KEY_R, KeyCode::r}, {KEY_Y, KeyCode::y}, {KEY_T, KeyCode::t},
    {KEY_1, KeyCode::digit1}, {KEY_2, KeyCode::digit2}, {KEY_3, KeyCode::digit3}, {KEY_4, KeyCode::digit4},
    {KEY_6, KeyCode::digit6}, {KEY_5, KeyCode::digit5}, {KEY_EQUAL, KeyCode::equal}, {KEY_9, KeyCode::digit9},
    {KEY_7, KeyCode::digit7}, {KEY_MINUS, KeyCode::minus}, {KEY_8, KeyCode::digit8}, {KEY_0, KeyCode::digit0},
    {KEY_RIGHTBRACE, KeyCode::rightBracket}, {KEY_O, KeyCode::o}, {KEY_U, KeyCode::u},
    {KEY_LEFTBRACE, KeyCode::leftBracket}, {KEY_I, KeyCode::i}, {KEY_P, KeyCode::p},
    {KEY_ENTER, KeyCode::returnKey}, {KEY_L, KeyCode::l}, {KEY_J, KeyCode::j}, {KEY_APOSTROPHE, KeyCode::quote},
    {KEY_K, KeyCode::k}, {KEY_SEMICOLON, KeyCode::semicolon}, {KEY_BACKSLASH, KeyCode::backslash},
    {KEY_COMMA, KeyCode::comma}, {KEY_SLASH, KeyCode::slash}, {KEY_N, KeyCode::n}, {KEY_M, KeyCode::m},
    {KEY_DOT, KeyCode::period}, {KEY_TAB, KeyCode::tab}, {KEY_SPACE, KeyCode::space}, {KEY_GRAVE, KeyCode::grave},
    {KEY_BACKSPACE, KeyCode::deleteKey}, {KEY_ESC, KeyCode::escape},
};

const QHash<quint32, quint16>& byKeysym()
{
    static const QHash<quint32, quint16> map = [] {
        QHash<quint32, quint16> m;
        for (const Pair& pair : keysymTable)
            m.insert(pair.from, pair.keyCode);
        return m;
    }();
    return map;
}

const QHash<quint16, quint32>& byKeyCode()
{
    // The first keysym listed for a key code is the one a US layout has at its base level.
    static const QHash<quint16, quint32> map = [] {
        QHash<quint16, quint32> m;
        for (const Pair& pair : keysymTable) {
            if (!m.contains(pair.keyCode))
                m.insert(pair.keyCode, pair.from);
        }
        return m;
    }();
    return map;
}

}  // namespace

std::optional<quint16> keyCodeForKeysym(quint32 keysym)
{
    const auto found = byKeysym().constFind(keysym);
    return found != byKeysym().constEnd() ? std::optional<quint16>(*found) : std::nullopt;
}

std::optional<quint32> keysymForKeyCode(quint16 keyCode)
{
    const auto found = byKeyCode().constFind(keyCode);
    return found != byKeyCode().constEnd() ? std::optional<quint32>(*found) : std::nullopt;
}

std::optional<quint16> keyCodeForPosition(quint32 x11Keycode)
{
    if (x11Keycode < 8)
        return std::nullopt;
    for (const Pair& pair : positionTable) {
        if (pair.from == x11Keycode - 8)
            return pair.keyCode;
    }
    return std::nullopt;
}

ModifierRole modifierRole(quint32 keysym)
{
    switch (keysym) {
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R:
        return ModifierRole::shift;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R:
        return ModifierRole::command;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_Meta_R:
    case XKB_KEY_ISO_Level3_Shift:
        return ModifierRole::option;
    case XKB_KEY_Super_L:
    case XKB_KEY_Super_R:
    case XKB_KEY_Hyper_L:
    case XKB_KEY_Hyper_R:
        return ModifierRole::control;
    case XKB_KEY_Caps_Lock:
        return ModifierRole::capsLock;
    default:
        return ModifierRole::none;
    }
}

ModifierRole modifierRoleForKeyCode(quint16 keyCode)
{
    switch (keyCode) {
    case KeyCode::shift:
    case KeyCode::rightShift:
        return ModifierRole::shift;
    case KeyCode::command:
    case KeyCode::rightCommand:
        return ModifierRole::command;
    case KeyCode::option:
    case KeyCode::rightOption:
        return ModifierRole::option;
    case KeyCode::control:
    case KeyCode::rightControl:
        return ModifierRole::control;
    case KeyCode::function:
        return ModifierRole::function;
    case KeyCode::capsLock:
        return ModifierRole::capsLock;
    default:
        return ModifierRole::none;
    }
}

ModifierFlags keyFlags(quint16 keyCode)
{
    switch (keyCode) {
    case KeyCode::leftArrow:
    case KeyCode::rightArrow:
    case KeyCode::downArrow:
    case KeyCode::upArrow:
        return ModifierFlags(ModifierFlag::function) | ModifierFlag::numericPad;
    case KeyCode::f1: case KeyCode::f2: case KeyCode::f3: case KeyCode::f4: case KeyCode::f5:
    case KeyCode::f6: case KeyCode::f7: case KeyCode::f8: case KeyCode::f9: case KeyCode::f10:
    case KeyCode::f11: case KeyCode::f12: case KeyCode::f13: case KeyCode::f14: case KeyCode::f15:
    case KeyCode::f16: case KeyCode::f17: case KeyCode::f18: case KeyCode::f19: case KeyCode::f20:
    case KeyCode::help:
    case KeyCode::home:
    case KeyCode::end:
    case KeyCode::pageUp:
    case KeyCode::pageDown:
    case KeyCode::forwardDelete:
        return ModifierFlag::function;
    case KeyCode::keypadDecimal: case KeyCode::keypadMultiply: case KeyCode::keypadPlus:
    case KeyCode::keypadClear: case KeyCode::keypadDivide: case KeyCode::keypadEnter:
    case KeyCode::keypadMinus: case KeyCode::keypadEquals:
    case KeyCode::keypad0: case KeyCode::keypad1: case KeyCode::keypad2: case KeyCode::keypad3:
    case KeyCode::keypad4: case KeyCode::keypad5: case KeyCode::keypad6: case KeyCode::keypad7:
    case KeyCode::keypad8: case KeyCode::keypad9:
        return ModifierFlag::numericPad;
    default:
        return {};
    }
}

std::optional<quint32> keysymFromName(const QString& name)
{
    const xkb_keysym_t keysym = xkb_keysym_from_name(name.toUtf8().constData(), XKB_KEYSYM_NO_FLAGS);
    return keysym != XKB_KEY_NoSymbol ? std::optional<quint32>(keysym) : std::nullopt;
}

QString text(quint32 keysym)
{
    char buffer[16] = {};
    const int size = xkb_keysym_to_utf8(keysym, buffer, sizeof buffer);
    // size counts the terminating zero; 0 means the keysym types nothing.
    return size > 1 ? QString::fromUtf8(buffer, size - 1) : QString();
}

}  // namespace tevu::X11KeyTable
