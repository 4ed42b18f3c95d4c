/*
 * Backs the voice settings page: the transcription and translation languages, the muted sound, the
 * selected voice mode, the custom modes, and three sheets for creating a mode, the dictionary and
 * the learned terms. Choices are written to the preferences or the shared mode manager as they are
 * made, and the page reads them back from fields through the list getters. The changed signal
 * redraws those lists, sheetsChanged redraws the sheets, and countsChanged redraws the dictionary
 * and learned-term counts. Every sheet is opened only after closeSheets, so at most one exists at
 * a time. Sheet callbacks hold a weak pointer, so they do nothing once the view is gone.
 */
#include "VoiceSettingsView.h"

#include "core/DictationKey.h"
#include "SettingsViewModel.h"
#include "core/Environment.h"
#include "core/Preferences.h"
#include "voice/DictationCorrectionLearner.h"
#include "voice/VoiceDictionaryManager.h"
#include "voice_ui/CreateModeSheet.h"
#include "voice_ui/DictionarySheet.h"
#include "voice_ui/LearnedTermsSheet.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace tevu {

namespace {
const QString informalId = QStringLiteral("informal");

// Reads the preferences from env() on each call rather than keeping a reference.
Preferences& defaults()
{
    return *env().preferences;
}

// One language of a choice list as its view draws it.
QVariantMap languageRow(const QString& code, const QString& name, const QString& flag, bool isSelected)
{
    return {{QStringLiteral("code"), code},
            {QStringLiteral("name"), name},
            {QStringLiteral("flag"), flag},
            {QStringLiteral("isSelected"), isSelected}};
}
}  // namespace

// The fields start from the stored preferences and the shared mode manager, and nothing is written
// back while the view is built.
VoiceSettingsView::VoiceSettingsView(SettingsViewModel& viewModel, QObject* parent)
    : QObject(parent),
      viewModel(viewModel),
      soundMuted(defaults().boolValue(soundMutedKey)),
      // A stored code that names no language shows the default, and the key keeps it until the user picks.
      selectedLanguage(transcriptionlanguage::fromRawValue(
                           defaults().stringValue(transcriptionlanguage::preferenceKey).value_or(QStringLiteral("en")))
                           .value_or(TranscriptionLanguage::english)),
      translationLanguage(translationmodelanguage::fromRawValue(
                              defaults().stringValue(translationmodelanguage::preferenceKey).value_or(QString()))
                              .value_or(TranslationModeLanguage::none)),
      selectedModeId(VoiceModeManager::shared().selectedModeId()),
      customModes(VoiceModeManager::shared().customModes())
{
}

VoiceSettingsView::~VoiceSettingsView() = default;

void VoiceSettingsView::selectLanguage(const QString& code)
{
    const auto language = transcriptionlanguage::fromRawValue(code);
    // An unknown code is ignored, so neither the field nor the stored preference changes.
    if (!language)
        return;
    selectedLanguage = *language;
    defaults().setString(transcriptionlanguage::preferenceKey, code);
    Q_EMIT changed();
}

void VoiceSettingsView::selectTranslationLanguage(const QString& code)
{
    const auto language = translationmodelanguage::fromRawValue(code);
    if (!language)
        return;
    translationLanguage = *language;
    // None is stored as the empty text, not removed: the gesture treats both alike.
    defaults().setString(translationmodelanguage::preferenceKey, code);
    Q_EMIT changed();
}

void VoiceSettingsView::setSoundMuted(bool muted)
{
    // Setting the value it already has neither writes the preference nor emits changed.
    if (soundMuted == muted)
        return;
    soundMuted = muted;
    defaults().setBool(soundMutedKey, muted);
    Q_EMIT changed();
}

void VoiceSettingsView::selectMode(const QString& id)
{
    // The id is stored as given, both in the field and in the manager.
    selectedModeId = id;
    VoiceModeManager::shared().setSelectedModeId(id);
    Q_EMIT changed();
}

void VoiceSettingsView::newMode()
{
    closeSheets();
    // A QPointer becomes null when the view is destroyed, so callbacks that outlive the view check
    // it before calling in.
    const QPointer<VoiceSettingsView> weak(this);
    // Saving only appends the mode; the sheet stays open until its dismiss callback runs
    // closeSheet.
    createMode.reset(new CreateModeSheet([weak](const VoiceMode& mode) {
        if (weak)
            weak->saveNewMode(mode);
    }));
    createMode->dismiss = [weak] {
        if (weak)
            weak->closeSheet();
    };
    Q_EMIT sheetsChanged();
}

void VoiceSettingsView::saveNewMode(const VoiceMode& mode)
{
    VoiceModeManager& manager = VoiceModeManager::shared();
    // The manager's list is copied, extended and written back whole. It is then read again, so the
    // field holds what the manager kept rather than the local copy.
    QList<VoiceMode> modes = manager.customModes();
    modes.append(mode);
    manager.setCustomModes(modes);
    customModes = manager.customModes();
    Q_EMIT changed();
}

void VoiceSettingsView::requestDeleteMode(const QString& id)
{
    // Built-in modes are not in customModes, so their ids find nothing here and no confirmation
    // appears.
    const auto found = std::find_if(customModes.cbegin(), customModes.cend(), [&](const VoiceMode& m) { return m.id == id; });
    if (found == customModes.cend())
        return;  // built-in modes offer no deletion
    modeToDelete = *found;
    showDeleteConfirmation = true;
    Q_EMIT sheetsChanged();
}

void VoiceSettingsView::confirmDelete()
{
    // The dialog is hidden before the check, so a confirm with nothing pending still closes it.
    showDeleteConfirmation = false;
    Q_EMIT sheetsChanged();
    if (!modeToDelete)
        return;
    // std::exchange takes the pending mode and clears it in one step, so a repeated confirm finds
    // nothing to delete.
    const VoiceMode mode = *std::exchange(modeToDelete, std::nullopt);
    VoiceModeManager& manager = VoiceModeManager::shared();
    manager.deleteCustomMode(mode.id);
    customModes = manager.customModes();
    // If the selected mode was the one deleted, the selection falls back to the informal mode in
    // both the field and the manager.
    if (selectedModeId == mode.id) {
        selectedModeId = informalId;
        manager.setSelectedModeId(informalId);
    }
    Q_EMIT changed();
}

void VoiceSettingsView::cancelDelete()
{
    showDeleteConfirmation = false;
    modeToDelete.reset();
    Q_EMIT sheetsChanged();
}

void VoiceSettingsView::openDictionary()
{
    closeSheets();
    dictionary.reset(new DictionarySheet);
    const QPointer<VoiceSettingsView> weak(this);
    dictionary->dismiss = [weak] {
        if (weak)
            weak->closeSheet();
    };
    Q_EMIT sheetsChanged();
    // appear is called only after the views have been told that the new sheet exists.
    dictionary->appear();
}

void VoiceSettingsView::openLearnedTerms()
{
    closeSheets();
    learnedTerms.reset(new LearnedTermsSheet);
    const QPointer<VoiceSettingsView> weak(this);
    learnedTerms->dismiss = [weak] {
        if (weak)
            weak->closeSheet();
    };
    Q_EMIT sheetsChanged();
    learnedTerms->appear();
}

void VoiceSettingsView::closeSheet()
{
    closeSheets();
    Q_EMIT sheetsChanged();
    Q_EMIT countsChanged();  // the counts are read again as the page is drawn again
}

void VoiceSettingsView::closeSheets()
{
    // The views let go of a sheet before it goes: the pointers are emptied first, then the sheets deleted.
    auto* oldCreate = createMode.release();
    auto* oldDictionary = dictionary.release();
    auto* oldLearned = learnedTerms.release();
    // When no sheet was open, this returns without emitting or deleting anything.
    if (!oldCreate && !oldDictionary && !oldLearned)
        return;
    Q_EMIT sheetsChanged();
    // Only the sheets that were actually open are handed to DeleteLater; the null entries are
    // skipped.
    for (QObject* sheet : {static_cast<QObject*>(oldCreate), static_cast<QObject*>(oldDictionary),
                           static_cast<QObject*>(oldLearned)}) {
        if (sheet)
            DeleteLater()(sheet);
    }
    // A closing sheet leaves the screen at once: its callbacks stop before it is deleted.
    if (oldDictionary)
        VoiceDictionaryManager::shared().onWordsChanged = nullptr;
    if (oldLearned)
        DictationCorrectionLearner::shared().onTermsChanged = nullptr;
}

QVariantList VoiceSettingsView::transcriptionLanguages() const
{
    QVariantList list;
    // One row per language in allCases order; only the row whose language equals the current
    // choice has isSelected set.
    for (TranscriptionLanguage language : transcriptionlanguage::allCases) {
        list << languageRow(transcriptionlanguage::rawValue(language), transcriptionlanguage::displayName(language),
                            transcriptionlanguage::flag(language), language == selectedLanguage);
    }
    return list;
}

QVariantList VoiceSettingsView::translationLanguages() const
{
    QVariantList list;
    for (TranslationModeLanguage language : translationmodelanguage::allCases) {
        list << languageRow(translationmodelanguage::rawValue(language), translationmodelanguage::displayName(language),
                            translationmodelanguage::flag(language), language == translationLanguage);
    }
    return list;
}

QVariantList VoiceSettingsView::modes() const
{
    QVariantList list;
    // Built-in modes are added first and marked not deletable, followed by the custom modes, which
    // are deletable.
    const auto add = [&](const VoiceMode& mode, bool deletable) {
        list << QVariantMap{{QStringLiteral("id"), mode.id},
                            {QStringLiteral("name"), mode.name},
                            {QStringLiteral("icon"), mode.icon},
                            {QStringLiteral("subtitle"), mode.subtitle},
                            {QStringLiteral("deletable"), deletable},
                            {QStringLiteral("isSelected"), mode.id == selectedModeId}};
    };
    for (const VoiceMode& mode : VoiceModeManager::builtInModes())
        add(mode, false);
    for (const VoiceMode& mode : customModes)
        add(mode, true);
    return list;
}

int VoiceSettingsView::dictionaryCount() const
{
    // The count is read live from the shared manager on every call, which is why closing a sheet
    // emits countsChanged.
    return int(VoiceDictionaryManager::shared().words.size());
}

int VoiceSettingsView::learnedCount() const
{
    return int(DictationCorrectionLearner::shared().confirmedTerms().size());
}

QString VoiceSettingsView::dictationKey() const
{
    // The name is worked out from the preferences each time it is read.
    return dictationkey::displayName(defaults());
}

QObject* VoiceSettingsView::createModeSheetObject() const
{
    // Null while the sheet is closed, since closeSheets releases the pointer before deleting the
    // sheet.
    return createMode.get();
}

QObject* VoiceSettingsView::dictionarySheetObject() const
{
    return dictionary.get();
}

QObject* VoiceSettingsView::learnedTermsSheetObject() const
{
    return learnedTerms.get();
}

}  // namespace tevu
