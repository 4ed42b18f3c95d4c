/*
 * Supplies the voice modes dictation can choose from: three built-in modes kept in one static
 * list, plus custom modes stored as a compact JSON array under a single preference key. The chosen
 * mode's id is stored under its own key. currentMode uses the override id if one is set, looks it
 * up among built-in modes and then custom ones, and falls back to the first built-in mode. Every
 * change to the custom list is written back as a whole list, and decoding rejects the entire list
 * at its first malformed record.
 */
#include "VoiceModeManager.h"

#include "StoredRecords.h"

#include "core/Environment.h"
#include "core/Shared.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tevu {

namespace {
// This id is the selection when none is stored, and the one restored when the selected custom mode
// is deleted. It is also the first built-in mode, the fallback of currentMode.
const QString informalId = QStringLiteral("informal");
}  // namespace

VoiceModeManager& VoiceModeManager::shared()
{
    return sharedInstance<VoiceModeManager>();
}

Preferences& VoiceModeManager::defaults()
{
    return *env().preferences;
}

const QList<VoiceMode>& VoiceModeManager::builtInModes()
{
    // A function-local static is built once, on the first call, and every caller gets a reference
    // to the same list; its first entry is the fallback mode.
    static const QList<VoiceMode> modes{
        {informalId, QStringLiteral("Informal"), QStringLiteral("textformat.alt"),
         QStringLiteral("Uses symbols: €, ms, %, etc."),
         QStringLiteral("Transcribe naturally using informal notation. Use symbols like €, $, %, ms, km, etc. instead of "
                        "writing them out. Keep the transcription casual and concise."),
         true},
        {QStringLiteral("formal"), QStringLiteral("Formal"), QStringLiteral("textformat"),
         QStringLiteral("Uses full words: euros, milliseconds, percent"),
         QStringLiteral("Transcribe formally with complete words. Write out all units and symbols as full words (e.g., "
                        "'euros' instead of '€', 'percent' instead of '%', 'milliseconds' instead of 'ms'). Use proper "
                        "punctuation and grammar."),
         true},
        {QStringLiteral("mail"), QStringLiteral("Mail"), QStringLiteral("envelope"),
         QStringLiteral("Auto-formats as professional email"),
         QStringLiteral("Format the transcription as a professional email. Structure it with:\n"
                        "- A greeting line (Dear/Hi [name] or generic if no name mentioned)\n"
                        "- Well-organized body paragraphs with proper spacing\n"
                        "- Clear and professional tone\n"
                        "- A closing line (Best regards, Kind regards, Thanks, etc.)\n"
                        "- Proper punctuation and capitalization throughout\n"
                        "\n"
                        "If the user mentions who the email is to or from, include that context. Make the email ready "
                        "to send with minimal editing needed."),
         true},
    };
    return modes;
}

VoiceMode VoiceModeManager::currentMode()
{
    // An override wins without touching the stored choice: with override "mail" and stored
    // "formal", this returns Mail while selectedModeId still reads "formal".
    const QString wanted = overrideModeId ? *overrideModeId : selectedModeId();
    // Built-ins come first, so a custom mode that reuses a built-in id is never the one returned.
    const QList<VoiceMode> candidates = allModes();
    for (const VoiceMode& mode : candidates) {
        if (mode.id == wanted)
            return mode;
    }
    // An id that matches no mode, such as that of a deleted custom mode, gets Informal.
    return builtInModes().first();
}

QString VoiceModeManager::selectedModeId()
{
    return defaults().stringValue(selectedModeKey).value_or(informalId);
}

void VoiceModeManager::setSelectedModeId(const QString& id)
{
    defaults().setString(selectedModeKey, id);
}

QList<VoiceMode> VoiceModeManager::customModes()
{
    return storedRecords::load(defaults(), customModesKey, &decodeModes, QStringLiteral("Failed to load custom modes: "));
}

void VoiceModeManager::setCustomModes(const QList<VoiceMode>& modes)
{
    // An unreadable stored list is moved aside by the read that every change starts with; a caller that
    // writes without reading first must not overwrite it either.
    if (defaults().contains(customModesKey))
        customModes();
    // The whole stored list is replaced by the encoded one.
    defaults().setData(customModesKey, encodeModes(modes));
}

QList<VoiceMode> VoiceModeManager::allModes()
{
    return builtInModes() + customModes();
}

void VoiceModeManager::deleteCustomMode(const QString& id)
{
    QList<VoiceMode> modes = customModes();
    // Every mode with this id is removed, duplicates included; an unknown id leaves the list as it
    // was, yet it is still written back.
    modes.removeIf([&](const VoiceMode& mode) { return mode.id == id; });
    setCustomModes(modes);
    // The selection is reset only when it named the deleted mode.
    if (selectedModeId() == id)
        setSelectedModeId(informalId);
}

QByteArray VoiceModeManager::encodeModes(const QList<VoiceMode>& modes)
{
    QJsonArray array;
    for (const VoiceMode& mode : modes) {
        array.append(QJsonObject{{QStringLiteral("id"), mode.id},
                                 {QStringLiteral("name"), mode.name},
                                 {QStringLiteral("icon"), mode.icon},
                                 {QStringLiteral("subtitle"), mode.subtitle},
                                 {QStringLiteral("prompt"), mode.prompt},
                                 {QStringLiteral("isBuiltIn"), mode.isBuiltIn}});
    }
    // isBuiltIn is written as given, so a list containing built-in entries keeps that flag through
    // a round trip.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::variant<QList<VoiceMode>, QString> VoiceModeManager::decodeModes(const QByteArray& data)
{
    QString error;
    // When the data does not parse as an array, error holds the reason, which goes back as the
    // string alternative.
    const std::optional<QJsonArray> array = storedRecords::array(data, &error);
    if (!array)
        return error;
    QList<VoiceMode> modes;
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        // Any record with a missing or mistyped field fails the whole decode, and no partial list
        // is returned.
        if (auto wrong = storedRecords::check(element, i,
                                              {{"id", QJsonValue::String},
                                               {"name", QJsonValue::String},
                                               {"icon", QJsonValue::String},
                                               {"subtitle", QJsonValue::String},
                                               {"prompt", QJsonValue::String},
                                               {"isBuiltIn", QJsonValue::Bool}}))
            return *wrong;
        const QJsonObject record = element.toObject();
        modes.append({record.value(QStringLiteral("id")).toString(), record.value(QStringLiteral("name")).toString(),
                      record.value(QStringLiteral("icon")).toString(), record.value(QStringLiteral("subtitle")).toString(),
                      record.value(QStringLiteral("prompt")).toString(), record.value(QStringLiteral("isBuiltIn")).toBool()});
    }
    // A stored empty array decodes to an empty list.
    return modes;
}

}  // namespace tevu
