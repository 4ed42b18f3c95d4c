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
    // The settings wait for the keys of a new shortcut: chords go to them, not to the actions.
    bool recordingShortcut = false;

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
