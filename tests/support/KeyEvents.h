#pragma once

#include "platform/InputMonitor.h"

namespace tevu::test {

// A key pressed with these modifiers, typing `text` (the same with and without the modifiers).
inline KeyEvent keyDown(quint16 keyCode, const QString& text, ModifierFlags flags)
{
    KeyEvent key;
    key.type = KeyEvent::Type::keyDown;
    key.keyCode = keyCode;
    key.characters = key.charactersIgnoringModifiers = text;
    key.modifierFlags = flags;
    return key;
}

// The key-down as the monitors receive it; typed in one of tevu's windows (its native id) for the local
// monitors.
inline InputEvent inputOf(const KeyEvent& key, quint64 window = 0)
{
    InputEvent event;
    event.type = InputEvent::Type::keyDown;
    event.key = key;
    event.modifierFlags = key.modifierFlags;
    event.window = window;
    return event;
}

}  // namespace tevu::test
