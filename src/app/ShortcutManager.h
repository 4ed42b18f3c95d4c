#pragma once

#include "app/KeyboardShortcut.h"
#include "platform/KeyEvent.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <optional>

namespace tevu {

// Keeps the key combination of each configurable action in the preferences, answers whether a key-down
// event is an action's shortcut, and stores the brute-force modifier (the key with which the user forces
// the selection bubble). Loaded once when first used; afterwards the table in memory governs. Main thread.
class ShortcutManager {
public:
    enum class BruteForceModifier { none, control, option, command, shift };
    static constexpr std::array<BruteForceModifier, 5> allBruteForceModifiers{
        BruteForceModifier::none, BruteForceModifier::control, BruteForceModifier::option,
        BruteForceModifier::command, BruteForceModifier::shift};
    // "None", "Control (⌃)", "Option (⌥)", "Command (⌘)", "Shift (⇧)": stored, and listed so by the settings.
    static QString rawValue(BruteForceModifier modifier);
    static std::optional<BruteForceModifier> bruteForceModifier(const QString& rawValue);
    // The event flag the modifier stands for; empty for none.
    static ModifierFlags modifierFlag(BruteForceModifier modifier);

    static ShortcutManager& shared();
    ShortcutManager();

    const QString userDefaultsKey = QStringLiteral("customShortcuts");
    const QString bruteForceModifierKey = QStringLiteral("bruteForceModifier");
    // Action raw value → shortcut. An action without an entry answers its default.
    std::map<QString, KeyboardShortcut> shortcuts;
    // One listener: runs after every save and every change of the brute-force modifier.
    std::function<void()> onShortcutsChanged;
    // The window in which a shortcut pill of the settings waits for keys (its native id), 0 while none
    // waits: the chords typed in that window are the pill's, not the actions'. Every other window of tevu's
    // and every other application keeps the shortcuts.
    quint64 recordingWindow = 0;

    static KeyboardShortcut defaultShortcut(ShortcutAction action);

    void loadShortcuts();
    void saveShortcuts();
    KeyboardShortcut shortcut(ShortcutAction action) const;
    void resetToDefaults();
    bool matches(const KeyEvent& event, ShortcutAction action) const;

    void setBruteForceModifier(BruteForceModifier modifier);
    BruteForceModifier currentBruteForceModifier() const;

    // The stored form: UTF-8 JSON, action → {"key", "keyCode", "modifiers"}. Decoding is strict: one bad
    // entry makes the whole table unreadable.
    static std::optional<std::map<QString, KeyboardShortcut>> decodeShortcuts(const QByteArray& data);
    static QByteArray encodeShortcuts(const std::map<QString, KeyboardShortcut>& table);
};

}  // namespace tevu
