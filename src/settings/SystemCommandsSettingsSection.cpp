/*
 * Backs the settings block for system-command keywords. Each row shows the keywords that apply to
 * a command, which are the store's own when it has any and otherwise the command's built-in ones.
 * An inline editor works on one command at a time: editingCommand names it and editText holds the
 * typed list. Each action writes through the store and ends editing with setEditing, which emits
 * changed. The store's own storeChanged is forwarded to the same signal, so the rows are read
 * again after every store change.
 */
#include "SystemCommandsSettingsSection.h"

#include "commandbar/providers/SystemCommandKeywordStore.h"

namespace tevu {

namespace {
// Used both to fill the editor and to show the rows. Since keywordPieces splits only at the comma,
// "a, b" comes back as "a" and " b", and the store is left to deal with the leading space.
const QString joiner = QStringLiteral(", ");
}

SystemCommandsSettingsSection::SystemCommandsSettingsSection(SystemCommandKeywordStore& keywordStore, QObject* parent)
    : QObject(parent), keywordStore(keywordStore)
{
    // Forwarding the store's signal means writes made through the store, including this section's
    // own, redraw the rows.
    connect(&keywordStore, &SystemCommandKeywordStore::storeChanged, this, &SystemCommandsSettingsSection::changed);
}

QStringList SystemCommandsSettingsSection::keywordPieces(const QString& text)
{
    // For example, "a,,b," gives ["a", "b"], while ", " gives [" "], because a piece that holds
    // only a space is not empty and is kept.
    return text.split(u',', Qt::SkipEmptyParts);
}

QStringList SystemCommandsSettingsSection::applyingKeywords(SystemCommand command) const
{
    const QStringList own = keywordStore.keywords(command);
    return own.isEmpty() ? command.defaultKeywords() : own;
}

bool SystemCommandsSettingsSection::isCustomised(SystemCommand command) const
{
    return !keywordStore.keywords(command).isEmpty();
}

void SystemCommandsSettingsSection::startEditing(const QString& rawValue)
{
    const std::optional<SystemCommand> command = SystemCommand::fromRawValue(rawValue);
    // A raw value that names no command leaves the field and the editing state as they were.
    if (!command)
        return;
    // editText is set and announced before the command becomes the edited one, so the field
    // already holds the text when the row redraws as an editor.
    editText = applyingKeywords(*command).join(joiner);
    Q_EMIT editTextChanged();
    setEditing(command);
}

void SystemCommandsSettingsSection::saveKeywords(const QString& rawValue)
{
    const std::optional<SystemCommand> command = SystemCommand::fromRawValue(rawValue);
    // An unknown raw value returns before touching the store and leaves the editor open.
    if (!command)
        return;
    // The keywords come from editText, which the field writes through its property, not from an
    // argument.
    keywordStore.setKeywords(keywordPieces(editText), *command);
    setEditing(std::nullopt);
}

void SystemCommandsSettingsSection::resetKeywords(const QString& rawValue)
{
    const std::optional<SystemCommand> command = SystemCommand::fromRawValue(rawValue);
    if (!command)
        return;
    keywordStore.resetKeywords(*command);
    setEditing(std::nullopt);
}

void SystemCommandsSettingsSection::cancelEditing()
{
    setEditing(std::nullopt);
}

void SystemCommandsSettingsSection::resetAllKeywords()
{
    keywordStore.resetAll();
    setEditing(std::nullopt);
}

void SystemCommandsSettingsSection::setEditing(std::optional<SystemCommand> command)
{
    editingCommand = command;
    Q_EMIT changed();
}

QVariantList SystemCommandsSettingsSection::rows() const
{
    QVariantList list;
    // Rows follow allCases order, so the list has one entry per command.
    for (const SystemCommand command : SystemCommand::allCases()) {
        list << QVariantMap{{QStringLiteral("rawValue"), command.rawValue()},
                            {QStringLiteral("title"), command.title()},
                            {QStringLiteral("icon"), command.icon()},
                            {QStringLiteral("keywords"), applyingKeywords(command).join(joiner)},
                            {QStringLiteral("isCustom"), isCustomised(command)},
                            {QStringLiteral("isEditing"), editingCommand == command},
                            {QStringLiteral("defaults"), command.defaultKeywords().join(joiner)}};
    }
    return list;
}

}  // namespace tevu
