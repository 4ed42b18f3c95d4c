#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>

namespace tevu {

// The five actions whose key combination the user can change. The raw value is the action's display name
// and its member name in the stored table.
enum class ShortcutAction { screenshot, download, translate, voiceChatFollowup, respond };

inline constexpr std::array<ShortcutAction, 5> allShortcutActions{
    ShortcutAction::screenshot, ShortcutAction::download, ShortcutAction::translate,
    ShortcutAction::voiceChatFollowup, ShortcutAction::respond};

QString rawValue(ShortcutAction action);

// A key combination: the key's character without modifiers (empty for a modifiers-only shortcut), its key
// code, and the modifier names "control", "option", "shift", "command" (order and repetition carry no
// meaning; other names are ignored).
struct KeyboardShortcut {
    QString key;
    quint16 keyCode = 0;
    QStringList modifiers;

    // "⌃⌥⇧⌘" for the modifiers held, always in that order, then the key upper-cased: "⌥⇧T".
    QString displayString() const;

    bool operator==(const KeyboardShortcut& other) const = default;
};

// The shortcut as a Linux user reads it: "Alt+Shift+S", "Ctrl+Super+Space", "Alt" for a modifier alone. The
// product's modifiers map to the keys that play them here (Command Ctrl, Option Alt, Control Super).
QString chordText(const KeyboardShortcut& shortcut);
// A chord held with the dictation key (the voice gestures: the dictation key with Alt is Respond), written once
// for every text that names one: the dictation key by its name, then the chord as chordText writes it
// ("Right Ctrl+Alt"). The dictation key never counts as the modifier it is a side of, so that modifier is
// the key of the other side: "Right Alt+Left Alt", not "Right Alt+Alt".
QString dictationChordText(const KeyboardShortcut& shortcut, const QString& dictationKeysym);
// A text with the product's chords written as symbols ("press ⌥⇧T") with each chord as chordText writes
// it ("press Alt+Shift+T").
QString withLinuxChords(const QString& text);
// The name of a key that types nothing readable ("Space", "F5", "Left"), by its key code; empty for others.
QString keyName(quint16 keyCode);

}  // namespace tevu
