/*
 * Tests the Voice settings page against a fresh SettingsFixture in each case, checking what the
 * page shows from stored preferences and what it writes back. Each test seeds preferences or the
 * shared mode, dictionary and learner objects first, then builds a SettingsViewModel and a
 * VoiceSettingsView on it. The page's rows come back as QVariantLists of maps, which the helpers
 * reduce to plain lists of codes or ids for comparison. Tests that close a sheet call f.turn()
 * after it has closed.
 */
#include "SettingsFixture.h"

#include "core/Preferences.h"
#include "settings/VoiceSettingsView.h"
#include "support/TestRegistry.h"
#include "voice/DictationCorrectionLearner.h"
#include "voice/VoiceDictionaryManager.h"
#include "voice_ui/CreateModeSheet.h"
#include "voice_ui/DictionarySheet.h"
#include "voice_ui/LearnedTermsSheet.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// The preference key that holds the selected voice mode's id; tests both seed it and read it back.
const QString selectedKey = QStringLiteral("voiceMode_selectedId");

// Returns the "code" of each row whose "isSelected" is true, in row order. A selected row with an
// empty code gives one empty string, which is why "no translation" compares as {""}.
QStringList selectedCodes(const QVariantList& list)
{
    QStringList codes;
    for (const QVariant& entry : list) {
        if (entry.toMap()[QStringLiteral("isSelected")].toBool())
            codes << entry.toMap()[QStringLiteral("code")].toString();
    }
    return codes;
}

// Returns each mode's "id", or with a flag name only the ids whose map entry under that flag is
// true, such as "isSelected" or "deletable". A row without the flag reads as false.
QStringList ids(const QVariantList& modes, const QString& flag = {})
{
    QStringList list;
    for (const QVariant& mode : modes) {
        if (flag.isEmpty() || mode.toMap()[flag].toBool())
            list << mode.toMap()[QStringLiteral("id")].toString();
    }
    return list;
}

// Builds a custom mode from its id alone, so "A" gives the texts "Mode A" and "Do A" beside fixed
// values, ending in false. Tests then compare modes by id.
VoiceMode custom(const QString& id)
{
    return {id, QStringLiteral("Mode ") + id, QStringLiteral("sparkles"), QStringLiteral("sub"), QStringLiteral("Do ") + id,
            false};
}

}  // namespace

// The Voice tab: the languages, muting, the voice modes with their sheet and confirmation, and the two
// sheets it opens.
class VoiceSettingsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingStoredShowsTheDefaults();
    void storedLanguages_data();
    void storedLanguages();
    void choosingLanguagesStoresTheirCodes();
    void muteStoresOnlyOnAChange();
    void aNewModeIsAppendedAndNotSelected();
    void deletingAskedFirst_data();
    void deletingAskedFirst();
    void builtInModesCannotBeDeleted();
    void sheetsOpenOneAtATimeAndCloseClean();
    void countsReadWhenDrawn();
    void pageShowsTheDictationKey();
};

// With an empty store the page shows English for transcription and no translation. Sound is on,
// and it lists the three built-in modes in order with informal selected.
void VoiceSettingsViewTest::nothingStoredShowsTheDefaults()
{
    SettingsFixture f;
    SettingsViewModel model;
    VoiceSettingsView page(model);
    QCOMPARE(selectedCodes(page.transcriptionLanguages()), QStringList{"en"});
    QCOMPARE(selectedCodes(page.translationLanguages()), QStringList{""});
    QVERIFY(!page.soundMuted);
    QCOMPARE(ids(page.modes(), QStringLiteral("isSelected")), QStringList{"informal"});
    QCOMPARE(ids(page.modes()), (QStringList{"informal", "formal", "mail"}));
    QVERIFY(f.env.preferences().keys().isEmpty());  // building the page writes nothing
}

// Each row stores two codes and gives what the page should then mark as selected. Codes that are
// not offered, that differ in case, or that carry spaces fall back to English for transcription
// and to none for translation.
void VoiceSettingsViewTest::storedLanguages_data()
{
    QTest::addColumn<QString>("transcription");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("shownTranscription");
    QTest::addColumn<QString>("shownTranslation");
    QTest::newRow("German and Japanese") << "de" << "ja" << "de" << "ja";
    QTest::newRow("a translation-only code as transcription: English") << "pt" << "" << "en" << "";
    QTest::newRow("codes are case-sensitive") << "EN" << "ES" << "en" << "";
    QTest::newRow("untrimmed codes match nothing") << " en" << "fr " << "en" << "";
}

void VoiceSettingsViewTest::storedLanguages()
{
    QFETCH(QString, transcription);
    QFETCH(QString, translation);
    QFETCH(QString, shownTranscription);
    QFETCH(QString, shownTranslation);
    SettingsFixture f;
    // Stored before the page is built, because the page reads these keys when it is constructed.
    f.env.preferences().setString(QStringLiteral("voice_transcription_language"), transcription);
    f.env.preferences().setString(QStringLiteral("voiceSecondLanguage"), translation);
    SettingsViewModel model;
    VoiceSettingsView page(model);
    QCOMPARE(selectedCodes(page.transcriptionLanguages()), QStringList{shownTranscription});
    QCOMPARE(selectedCodes(page.translationLanguages()), QStringList{shownTranslation});
    // What is stored stays until the user picks a language.
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("voice_transcription_language")), transcription);
}

// Each pick is written to preferences at once. The page's own rows then follow the stored value.
void VoiceSettingsViewTest::choosingLanguagesStoresTheirCodes()
{
    SettingsFixture f;
    SettingsViewModel model;
    VoiceSettingsView page(model);
    page.selectLanguage(QStringLiteral("it"));
    page.selectTranslationLanguage(QStringLiteral("ko"));
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("voice_transcription_language")), QStringLiteral("it"));
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("voiceSecondLanguage")), QStringLiteral("ko"));
    QCOMPARE(selectedCodes(page.translationLanguages()), QStringList{"ko"});
    // None is stored as the empty text, not removed.
    page.selectTranslationLanguage(QString());
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("voiceSecondLanguage")), QString(""));
    QVERIFY(f.env.preferences().contains(QStringLiteral("voiceSecondLanguage")));
    // A code that is not offered changes nothing.
    page.selectLanguage(QStringLiteral("pt"));
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("voice_transcription_language")), QStringLiteral("it"));
}

void VoiceSettingsViewTest::muteStoresOnlyOnAChange()
{
    SettingsFixture f;
    SettingsViewModel model;
    VoiceSettingsView page(model);
    page.setSoundMuted(false);  // the initial value again: nothing written
    QVERIFY(!f.env.preferences().contains(QStringLiteral("voiceSoundMuted")));
    page.setSoundMuted(true);
    // The flag is stored as a boolean value, not as text.
    QCOMPARE(f.env.preferences().value(QStringLiteral("voiceSoundMuted")), PreferenceValue(true));
    // Unmuting after a change writes false rather than removing the key.
    page.setSoundMuted(false);
    QCOMPARE(f.env.preferences().value(QStringLiteral("voiceSoundMuted")), PreferenceValue(false));
}

// Saving from the create sheet appends the new mode after the custom mode already stored. The
// selection stays on informal, and no selection key is written.
void VoiceSettingsViewTest::aNewModeIsAppendedAndNotSelected()
{
    SettingsFixture f;
    // Seeding one custom mode means a count of 2 afterwards proves the new mode was appended
    // rather than replacing the stored one.
    VoiceModeManager::shared().setCustomModes({custom(QStringLiteral("A"))});
    SettingsViewModel model;
    VoiceSettingsView page(model);
    page.newMode();
    auto* sheet = qobject_cast<CreateModeSheet*>(page.createModeSheetObject());
    QVERIFY(sheet);
    sheet->setModeName(QStringLiteral("Notes"));
    sheet->setModePrompt(QStringLiteral("Bullet points"));
    sheet->save();
    QVERIFY(!page.showCreateMode());  // the sheet closed itself
    const QList<VoiceMode> stored = VoiceModeManager::shared().customModes();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.last().name, QStringLiteral("Notes"));
    // The page's last row matches the manager's new id, so the page re-reads the modes after a
    // save.
    QCOMPARE(ids(page.modes()).last(), stored.last().id);
    QCOMPARE(ids(page.modes(), QStringLiteral("isSelected")), QStringList{"informal"});
    // std::nullopt means the key was never written at all, not even as "informal".
    QCOMPARE(f.env.preferences().stringValue(selectedKey), std::nullopt);
    f.turn();  // the closed sheet goes
}

// Columns are the selected id, the id asked to delete, confirm or cancel, the expected selection
// and the custom ids left. For example, B selected and B deleted with confirm leaves {"A"} and
// writes "informal".
void VoiceSettingsViewTest::deletingAskedFirst_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<QStringList>("customAfter");
    QTest::newRow("the selected custom mode: back to informal") << "B" << "B" << true << "informal" << QStringList{"A"};
    QTest::newRow("another custom mode: the selection stays") << "B" << "A" << true << "B" << QStringList{"B"};
    QTest::newRow("cancelled: nothing goes") << "B" << "B" << false << "B" << QStringList{"A", "B"};
}

void VoiceSettingsViewTest::deletingAskedFirst()
{
    QFETCH(QString, selected);
    QFETCH(QString, deleted);
    QFETCH(bool, confirmed);
    QFETCH(QString, selectedAfter);
    QFETCH(QStringList, customAfter);
    SettingsFixture f;
    VoiceModeManager::shared().setCustomModes({custom(QStringLiteral("A")), custom(QStringLiteral("B"))});
    f.env.preferences().setString(selectedKey, selected);
    SettingsViewModel model;
    VoiceSettingsView page(model);
    // A request only raises the confirmation flag; the store changes on confirmDelete alone.
    page.requestDeleteMode(deleted);
    QVERIFY(page.showDeleteConfirmation);
    QCOMPARE(VoiceModeManager::shared().customModes().size(), 2);  // only asked so far
    // Both paths must clear the confirmation flag checked next.
    confirmed ? page.confirmDelete() : page.cancelDelete();
    QVERIFY(!page.showDeleteConfirmation);
    QStringList stored;
    for (const VoiceMode& mode : VoiceModeManager::shared().customModes())
        stored << mode.id;
    QCOMPARE(stored, customAfter);
    QCOMPARE(f.env.preferences().stringValue(selectedKey), selectedAfter);
    // The page's selected row has to agree with the stored key after the deletion.
    QCOMPARE(ids(page.modes(), QStringLiteral("isSelected")), QStringList{selectedAfter});
}

// Only custom modes are marked deletable. A request for a built-in mode raises no confirmation,
// and a confirmDelete with nothing pending leaves the one custom mode in place.
void VoiceSettingsViewTest::builtInModesCannotBeDeleted()
{
    SettingsFixture f;
    VoiceModeManager::shared().setCustomModes({custom(QStringLiteral("A"))});
    SettingsViewModel model;
    VoiceSettingsView page(model);
    QCOMPARE(ids(page.modes(), QStringLiteral("deletable")), QStringList{"A"});
    page.requestDeleteMode(QStringLiteral("formal"));
    QVERIFY(!page.showDeleteConfirmation);
    page.confirmDelete();
    QCOMPARE(VoiceModeManager::shared().customModes().size(), 1);
}

// Opening the learned terms sheet closes the dictionary sheet. A shared manager's change callback
// is set only while its own sheet is open, and it is cleared when that sheet closes.
void VoiceSettingsViewTest::sheetsOpenOneAtATimeAndCloseClean()
{
    SettingsFixture f;
    SettingsViewModel model;
    VoiceSettingsView page(model);
    page.openDictionary();
    QVERIFY(page.showDictionarySheet());
    // A set callback shows the open sheet has hooked the shared dictionary manager.
    QVERIFY(VoiceDictionaryManager::shared().onWordsChanged);
    page.openLearnedTerms();
    QVERIFY(!page.showDictionarySheet());
    QVERIFY(page.showLearnedTermsSheet());
    QVERIFY(!VoiceDictionaryManager::shared().onWordsChanged);  // the closed sheet hears nothing more
    QVERIFY(DictationCorrectionLearner::shared().onTermsChanged);
    // done() on the sheet itself closes it, and that also clears the learner's callback.
    qobject_cast<LearnedTermsSheet*>(page.learnedTermsSheetObject())->done();
    QVERIFY(!page.showLearnedTermsSheet());
    QVERIFY(!DictationCorrectionLearner::shared().onTermsChanged);
    f.turn();
}

void VoiceSettingsViewTest::countsReadWhenDrawn()
{
    SettingsFixture f;
    DictationCorrectionLearner& learner = DictationCorrectionLearner::shared();
    // The third field is how often each term was seen: 3, 2 and 1, so two terms pass the "more
    // than once" rule.
    learner.terms = {{QStringLiteral("cube control"), QStringLiteral("kubectl"), 3, QDateTime::currentDateTimeUtc()},
                     {QStringLiteral("post gress"), QStringLiteral("Postgres"), 2, QDateTime::currentDateTimeUtc()},
                     {QStringLiteral("jason"), QStringLiteral("JSON"), 1, QDateTime::currentDateTimeUtc()}};
    SettingsViewModel model;
    VoiceSettingsView page(model);
    QCOMPARE(page.learnedCount(), 2);  // only the terms seen more than once
    QCOMPARE(page.dictionaryCount(), 0);  // not loaded yet
    // Words set after the page was built still count, so dictionaryCount reads the manager on each
    // call. Non-ASCII words count as one each.
    VoiceDictionaryManager::shared().words = {QStringLiteral("Zoë"), QStringLiteral("東京")};
    QCOMPARE(page.dictionaryCount(), 2);
}

// The stored key name is turned into a display label: "ISO_Level3_Shift" is shown as "AltGr".
void VoiceSettingsViewTest::pageShowsTheDictationKey()
{
    SettingsFixture f;
    f.env.preferences().setString(QStringLiteral("tevu_dictation_key"), QStringLiteral("ISO_Level3_Shift"));
    SettingsViewModel model;
    VoiceSettingsView page(model);
    QCOMPARE(page.dictationKey(), QStringLiteral("AltGr"));
}

TEVU_TEST(VoiceSettingsViewTest)
#include "VoiceSettingsViewTest.moc"
