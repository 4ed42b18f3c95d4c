#pragma once

#include "voice/VoiceModeManager.h"
#include "voice_ui/LanguageChoices.h"

#include <QObject>
#include <QVariantList>

#include <memory>
#include <optional>

namespace tevu {

class CreateModeSheet;
class DictionarySheet;
class LearnedTermsSheet;
class SettingsViewModel;

// The Voice tab: the transcription language, the second language of spoken translation, muting the cue
// sounds, the voice mode with custom modes to create and delete, and the dictionary and learned-words
// sheets. Each choice is written at once under the key its owner reads at the moment of use; the tab's own
// copy of each value is read when the tab is built. VoiceSettingsView.qml shows it. Main thread only.
class VoiceSettingsView : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool soundMuted READ isSoundMuted WRITE setSoundMuted NOTIFY changed)
    Q_PROPERTY(QVariantList transcriptionLanguages READ transcriptionLanguages NOTIFY changed)
    Q_PROPERTY(QVariantList translationLanguages READ translationLanguages NOTIFY changed)
    Q_PROPERTY(QVariantList modes READ modes NOTIFY changed)
    Q_PROPERTY(int dictionaryCount READ dictionaryCount NOTIFY countsChanged)
    Q_PROPERTY(int learnedCount READ learnedCount NOTIFY countsChanged)
    Q_PROPERTY(QString dictationKey READ dictationKey CONSTANT)
    Q_PROPERTY(bool showDeleteConfirmation READ isDeleteConfirmationShown NOTIFY sheetsChanged)
    Q_PROPERTY(QObject* createModeSheet READ createModeSheetObject NOTIFY sheetsChanged)
    Q_PROPERTY(QObject* dictionarySheet READ dictionarySheetObject NOTIFY sheetsChanged)
    Q_PROPERTY(QObject* learnedTermsSheet READ learnedTermsSheetObject NOTIFY sheetsChanged)

public:
    explicit VoiceSettingsView(SettingsViewModel& viewModel, QObject* parent = nullptr);
    ~VoiceSettingsView() override;

    SettingsViewModel& viewModel;
    bool soundMuted;
    TranscriptionLanguage selectedLanguage;
    TranslationModeLanguage translationLanguage;
    QString selectedModeId;
    QList<VoiceMode> customModes;
    std::optional<VoiceMode> modeToDelete;
    bool showDeleteConfirmation = false;
    // A sheet is open exactly while its object exists.
    bool showCreateMode() const { return createMode != nullptr; }
    bool showDictionarySheet() const { return dictionary != nullptr; }
    bool showLearnedTermsSheet() const { return learnedTerms != nullptr; }

    Q_INVOKABLE void selectLanguage(const QString& code);
    // The empty code is None.
    Q_INVOKABLE void selectTranslationLanguage(const QString& code);
    void setSoundMuted(bool muted);
    Q_INVOKABLE void selectMode(const QString& id);
    // "New mode".
    Q_INVOKABLE void newMode();
    // The new-mode sheet's save action: the mode joins the custom modes, last, unselected.
    void saveNewMode(const VoiceMode& mode);
    // A custom mode card's trash button: asks before deleting.
    Q_INVOKABLE void requestDeleteMode(const QString& id);
    // The confirmation's "Delete" and "Cancel".
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void openDictionary();
    Q_INVOKABLE void openLearnedTerms();
    // Closes whichever sheet is open (its own buttons, Escape).
    Q_INVOKABLE void closeSheet();

    bool isSoundMuted() const { return soundMuted; }
    QVariantList transcriptionLanguages() const;
    QVariantList translationLanguages() const;
    QVariantList modes() const;
    int dictionaryCount() const;
    int learnedCount() const;
    QString dictationKey() const;
    bool isDeleteConfirmationShown() const { return showDeleteConfirmation; }
    QObject* createModeSheetObject() const;
    QObject* dictionarySheetObject() const;
    QObject* learnedTermsSheetObject() const;

    static inline const QString soundMutedKey = QStringLiteral("voiceSoundMuted");

Q_SIGNALS:
    void changed();
    void countsChanged();
    void sheetsChanged();

private:
    void closeSheets();

    // A closed sheet is deleted on a later turn: its own button's action may still be running.
    struct DeleteLater {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    std::unique_ptr<CreateModeSheet, DeleteLater> createMode;
    std::unique_ptr<DictionarySheet, DeleteLater> dictionary;
    std::unique_ptr<LearnedTermsSheet, DeleteLater> learnedTerms;
};

}  // namespace tevu
