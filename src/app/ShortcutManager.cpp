/*
 * Holds the table from action raw value to shortcut. The constructor fills it from the
 * preferences' JSON, or with the defaults when that is absent or unreadable, and each save writes
 * it back through storedRecords::replace together with the strict decoder as its check. matches()
 * requires the event's four modifier flags to agree exactly with the shortcut's modifier names,
 * then compares the typed characters or else the key code. The brute-force modifier is a separate
 * string preference holding its display title. Each save and each change of that modifier calls
 * the single onShortcutsChanged listener.
 */
#include "ShortcutManager.h"

#include "core/Environment.h"
#include "core/Shared.h"
#include "voice/StoredRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tevu {

// These titles are also the stored values, so changing one makes an existing preference
// unreadable, and it then reads back as none.
QString ShortcutManager::rawValue(BruteForceModifier modifier)
{
    switch (modifier) {
    case BruteForceModifier::none:
        return QStringLiteral("None");
    case BruteForceModifier::control:
        return QStringLiteral("Control (⌃)");
    case BruteForceModifier::option:
        return QStringLiteral("Option (⌥)");
    case BruteForceModifier::command:
        return QStringLiteral("Command (⌘)");
    case BruteForceModifier::shift:
        return QStringLiteral("Shift (⇧)");
    }
    return {};
}

// Searches the five cases by their title; an unknown or empty string yields nullopt.
std::optional<ShortcutManager::BruteForceModifier> ShortcutManager::bruteForceModifier(const QString& raw)
{
    for (BruteForceModifier modifier : allBruteForceModifiers) {
        if (rawValue(modifier) == raw)
            return modifier;
    }
    return std::nullopt;
}

ModifierFlags ShortcutManager::modifierFlag(BruteForceModifier modifier)
{
    switch (modifier) {
    case BruteForceModifier::none:
        return {};
    case BruteForceModifier::control:
        return ModifierFlag::control;
    case BruteForceModifier::option:
        return ModifierFlag::option;
    case BruteForceModifier::command:
        return ModifierFlag::command;
    case BruteForceModifier::shift:
        return ModifierFlag::shift;
    }
    return {};
}

ShortcutManager& ShortcutManager::shared()
{
    return sharedInstance<ShortcutManager>();
}

ShortcutManager::ShortcutManager()
{
    loadShortcuts();
}

// Screenshot, download and translate default to Option+Shift with their letter.
KeyboardShortcut ShortcutManager::defaultShortcut(ShortcutAction action)
{
    const QStringList optionShift{QStringLiteral("option"), QStringLiteral("shift")};
    switch (action) {
    case ShortcutAction::screenshot:
        return {QStringLiteral("s"), KeyCode::s, optionShift};
    case ShortcutAction::download:
        return {QStringLiteral("d"), KeyCode::d, optionShift};
    case ShortcutAction::translate:
        return {QStringLiteral("t"), KeyCode::t, optionShift};
    // Both voice actions default to Option alone with an empty key and key code 0. Traced through
    // matches(), such an entry succeeds only for an event with exactly Option held and key code 0.
    case ShortcutAction::voiceChatFollowup:
    case ShortcutAction::respond:
        return {QString(), 0, {QStringLiteral("option")}};
    }
    return {};
}

std::optional<std::map<QString, KeyboardShortcut>> ShortcutManager::decodeShortcuts(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Unparsable JSON or a top level that is not an object rejects the whole table.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    std::map<QString, KeyboardShortcut> table;
    const QJsonObject object = document.object();
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (!member->isObject())
            return std::nullopt;
        const QJsonObject entry = member->toObject();
        const QJsonValue key = entry.value(u"key");
        const QJsonValue keyCode = entry.value(u"keyCode");
        const QJsonValue modifiers = entry.value(u"modifiers");
        if (!key.isString() || !keyCode.isDouble() || !modifiers.isArray())
            return std::nullopt;
        const double code = keyCode.toDouble();
        // The code must be a whole number in the quint16 range so that the cast below is exact.
        // For example, 1.5 or 70000 makes the whole stored table unreadable, not just that entry.
        if (code < 0 || code > 65535 || std::floor(code) != code)
            return std::nullopt;
        KeyboardShortcut shortcut{key.toString(), quint16(code), {}};
        for (const QJsonValue& modifier : modifiers.toArray()) {
            if (!modifier.isString())
                return std::nullopt;
            shortcut.modifiers << modifier.toString();
        }
        // Any member name is kept, including one no action uses; shortcut() simply never looks it
        // up.
        table[member.key()] = shortcut;
    }
    return table;
}

QByteArray ShortcutManager::encodeShortcuts(const std::map<QString, KeyboardShortcut>& table)
{
    QJsonObject object;
    for (const auto& [action, shortcut] : table) {
        // keyCode is written as an int, and decodeShortcuts reads it back as a double and
        // range-checks it, so each quint16 value survives a round trip.
        object.insert(action, QJsonObject{{QStringLiteral("key"), shortcut.key},
                                          {QStringLiteral("keyCode"), int(shortcut.keyCode)},
                                          {QStringLiteral("modifiers"), QJsonArray::fromStringList(shortcut.modifiers)}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void ShortcutManager::loadShortcuts()
{
    // Absent, not data, or unreadable: the defaults, silently; the stored value stays until the next save,
    // which moves it aside first.
    if (const auto data = env().preferences->dataValue(userDefaultsKey)) {
        // A decoded table replaces the defaults whole. An action missing from it gets no entry
        // here, and shortcut() answers that action's default instead.
        if (auto table = decodeShortcuts(*data)) {
            shortcuts = std::move(*table);
            return;
        }
    }
    // The defaults are set in memory only; the preferences stay untouched until the next
    // saveShortcuts.
    for (ShortcutAction action : allShortcutActions)
        shortcuts[tevu::rawValue(action)] = defaultShortcut(action);
}

void ShortcutManager::saveShortcuts()
{
    // Passing the decode check lets the stored bytes be judged by the same strict rules that
    // loadShortcuts applies.
    storedRecords::replace(*env().preferences, userDefaultsKey, encodeShortcuts(shortcuts),
                           [](const QByteArray& data) { return decodeShortcuts(data).has_value(); });
    if (onShortcutsChanged)
        onShortcutsChanged();
}

KeyboardShortcut ShortcutManager::shortcut(ShortcutAction action) const
{
    const auto entry = shortcuts.find(tevu::rawValue(action));
    return entry != shortcuts.end() ? entry->second : defaultShortcut(action);
}

void ShortcutManager::resetToDefaults()
{
    for (ShortcutAction action : allShortcutActions)
        shortcuts[tevu::rawValue(action)] = defaultShortcut(action);
    saveShortcuts();
}

bool ShortcutManager::matches(const KeyEvent& event, ShortcutAction action) const
{
    const KeyboardShortcut wanted = shortcut(action);
    // Each of the four flags must agree in both directions. A held modifier the shortcut lacks
    // fails just as a missing one does: Control+Option+Shift+S does not match Option+Shift+S.
    // Other names in the modifier list are ignored.
    static const std::pair<const char16_t*, ModifierFlag> order[] = {
        {u"control", ModifierFlag::control},
        {u"option", ModifierFlag::option},
        {u"shift", ModifierFlag::shift},
        {u"command", ModifierFlag::command},
    };
    for (const auto& [name, flag] : order) {
        if (event.modifierFlags.testFlag(flag) != wanted.modifiers.contains(QString::fromUtf16(name)))
            return false;
    }
    // A key that types nothing has no characters to compare; its key code still can match.
    const QString characters = event.charactersIgnoringModifiers.toLower();
    // Characters are compared case-insensitively first, so the letter matches by what it types.
    // Only when they differ, or the key types nothing, does the key code decide.
    if (!characters.isEmpty() && characters == wanted.key.toLower())
        return true;
    return event.keyCode == wanted.keyCode;
}

void ShortcutManager::setBruteForceModifier(BruteForceModifier modifier)
{
    // Only the preference changes; the shortcut table is not saved here.
    env().preferences->setString(bruteForceModifierKey, rawValue(modifier));
    if (onShortcutsChanged)
        onShortcutsChanged();
}

ShortcutManager::BruteForceModifier ShortcutManager::currentBruteForceModifier() const
{
    const auto stored = env().preferences->stringValue(bruteForceModifierKey);
    // A missing preference or an unrecognised title reads as none.
    return stored ? bruteForceModifier(*stored).value_or(BruteForceModifier::none) : BruteForceModifier::none;
}

}  // namespace tevu
