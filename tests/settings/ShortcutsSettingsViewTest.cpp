/*
 * Exercises the Shortcuts settings page through its view model and, in the last two tests, through
 * the real settings window. Each test builds a fresh SettingsFixture before creating a
 * ShortcutsSettingsView, and the view reads the fixture's preferences and the shared
 * ShortcutManager and BubbleMenuOrderManager. Key presses go through the fixture's fake input
 * monitor and key grab, so the tests can say which chords another program holds and whether a key
 * reached the window. Small helpers turn bubble menu lists and stored data into one-line strings,
 * so each expectation fits in a single comparison.
 */
#include "SettingsFixture.h"

#include "app/AppDelegate.h"
#include "app/ShortcutManager.h"
#include "core/DictationKey.h"
#include "core/Preferences.h"
#include "panels/RespondController.h"
#include "selection/BubbleMenuOrderManager.h"
#include "selection/BubbleWindow.h"
#include "services/OpenAIError.h"
#include "settings/ShortcutsSettingsView.h"
#include "support/KeyEvents.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>

// Registering these types lets the data tables carry key events and lists of chords through
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(tevu::KeyEvent)
Q_DECLARE_METATYPE(QList<tevu::KeyChord>)

using namespace tevu;
using namespace tevu::test;

namespace {

// Preference keys the page writes: the bubble menu order, stored encoded as data, and the
// force-bubble modifier, stored as its display string.
const QString orderKey = QStringLiteral("bubbleMenuOrder");
const QString modifierKey = QStringLiteral("bruteForceModifier");

// "Ask Rewrite … -Snippet": the ids in order, a minus before those switched off.
QString describe(const QList<BubbleMenuItem>& items)
{
    QStringList words;
    for (const BubbleMenuItem& item : items)
        words << (item.isEnabled ? item.id : u'-' + item.id);
    return words.join(u' ');
}

QString stored(Preferences& preferences)
{
    // Three outcomes keep the comparisons short: "nothing" when the key was never written or was
    // removed, "unreadable" when the data does not decode, and otherwise the same text describe()
    // gives for the page's live list.
    const auto data = preferences.dataValue(orderKey);
    if (!data)
        return QStringLiteral("nothing");
    const auto items = BubbleMenuOrderManager::decode(*data);
    return items ? describe(*items) : QStringLiteral("unreadable");
}

QStringList column(const QVariantList& rows, const QString& key)
{
    QStringList values;
    for (const QVariant& row : rows)
        values << row.toMap()[key].toString();
    return values;
}

int indexOf(const ShortcutsSettingsView& page, const QString& id)
{
    // Looks the id up in the page's current order, so after a move the same id yields a new index;
    // -1 when the id is absent.
    for (int i = 0; i < page.bubbleMenuItems.size(); ++i) {
        if (page.bubbleMenuItems.at(i).id == id)
            return i;
    }
    return -1;
}

// The built-in order in describe() form: six actions on, Snippet last and off.
const QString defaultOrder = QStringLiteral("Ask Rewrite Copy Translate Dictionary Search -Snippet");

// A window shown and active, as the settings window is when its pill is clicked.
std::unique_ptr<QWindow> activeWindow()
{
    auto window = std::make_unique<QWindow>();
    window->resize(200, 100);
    window->show();
    window->requestActivate();
    // Returns null when activation does not arrive within QTest's wait, and callers QVERIFY the
    // result before using it.
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    return window;
}

quint64 idOf(QWindow* window)
{
    // The native id as an unsigned 64-bit number, the form compared with
    // ShortcutManager::recordingWindow and the monitor's captured window, and passed with
    // simulated input.
    return quint64(window->winId());
}

}  // namespace

// The Shortcuts tab: the dictation key, the force-bubble modifier, the action shortcuts with their
// recording and reset, and the bubble menu's order editor.
class ShortcutsSettingsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingStoredShowsTheDefaults();
    void storedModifier_data();
    void storedModifier();
    void resetRestoresEverything_data();
    void resetRestoresEverything();
    void choosingTheDictationKeyRenamesItEverywhere();
    void recordingAShortcut_data();
    void recordingAShortcut();
    void recordingPausesTheHotkeysAndEndsWithTheTab();
    void recordingTakesOnlyItsWindowsKeysWhileItIsActive_data();
    void recordingTakesOnlyItsWindowsKeysWhileItIsActive();
    void bubbleOrderEditor_data();
    void bubbleOrderEditor();
    void previewAndBadgesFollowTheList();
    void theNextBubbleUsesTheSavedOrder();
    void dragARowInTheWindow_data();
    void dragARowInTheWindow();
    void aPillInTheWindowWaitsForKeys();
};

void ShortcutsSettingsViewTest::nothingStoredShowsTheDefaults()
{
    SettingsFixture f;
    ShortcutsSettingsView page;
    // With no stored modifier the picker sits at index 0, which names "None".
    QCOMPARE(page.bruteForceModifierIndex(), 0);
    QCOMPARE(page.modifierChoices().at(page.bruteForceModifierIndex()), QStringLiteral("None"));
    const QVariantList rows = page.shortcutRows();
    QCOMPARE(column(rows, "title"),
             (QStringList{"Screenshot + AI", "Download Video", "Translate", "Voice Chat Follow-up", "Respond"}));
    // The fifth row's chord is built from the dictation key, whose default is Right Ctrl, plus
    // Alt; its description below reuses the same words.
    QCOMPARE(column(rows, "chord"), (QStringList{"Alt+Shift+S", "Alt+Shift+D", "Alt+Shift+T", "Alt", "Right Ctrl+Alt"}));
    QCOMPARE(column(rows, "isLast"), (QStringList{"false", "false", "false", "false", "true"}));
    QCOMPARE(rows.last().toMap()["description"].toString(),
             QStringLiteral("Hold Right Ctrl+Alt to capture screen + voice; AI response is pasted at cursor"));
    QCOMPARE(page.dictationKeyChoices().at(page.dictationKeyIndex()).toString(), QStringLiteral("Right Ctrl"));
    QCOMPARE(describe(page.bubbleMenuItems), defaultOrder);
    // Opening the page and reading its defaults writes none of the three keys.
    QVERIFY(!f.env.preferences().contains(modifierKey));
    QVERIFY(!f.env.preferences().contains(orderKey));
    QVERIFY(!f.env.preferences().contains(QStringLiteral("customShortcuts")));
}

void ShortcutsSettingsViewTest::storedModifier_data()
{
    QTest::addColumn<QString>("storedValue");
    QTest::addColumn<QString>("shown");
    // Stored values keep the Option/Control/Command names with their symbols; the picker shows
    // them as Alt, Super and Ctrl. A stored value that matches no entry exactly, such as the
    // lower-case "option", shows as None.
    QTest::newRow("Option is played by Alt") << "Option (⌥)" << "Alt";
    QTest::newRow("Control is played by Super") << "Control (⌃)" << "Super";
    QTest::newRow("Command is played by Ctrl") << "Command (⌘)" << "Ctrl";
    QTest::newRow("Shift") << "Shift (⇧)" << "Shift";
    QTest::newRow("a lower-case name is none") << "option" << "None";
    QTest::newRow("an emoji is none") << "⌥🙂" << "None";
}

void ShortcutsSettingsViewTest::storedModifier()
{
    QFETCH(QString, storedValue);
    QFETCH(QString, shown);
    SettingsFixture f;
    f.env.preferences().setString(modifierKey, storedValue);
    ShortcutsSettingsView page;
    QCOMPARE(page.modifierChoices().at(page.bruteForceModifierIndex()), shown);
    // The picker passes on changes of its selection only; choosing None stores "None".
    page.selectBruteForceModifier(page.bruteForceModifierIndex());
    // Re-selecting the index already shown is not a change, so the stored text stays as written,
    // even "option" or the emoji, which the picker shows as None.
    QCOMPARE(f.env.preferences().stringValue(modifierKey), storedValue);
    page.selectBruteForceModifier(4);
    page.selectBruteForceModifier(0);
    // Moving away and then back to index 0 is two changes, so the second one writes the literal
    // "None".
    QCOMPARE(f.env.preferences().stringValue(modifierKey), QStringLiteral("None"));
}

void ShortcutsSettingsViewTest::resetRestoresEverything_data()
{
    QTest::addColumn<QString>("modifierBefore");
    QTest::addColumn<int>("refreshes");
    // Reset sets the modifier to Control (⌃), shown as Super. From None that is a change, and the
    // picker adds one refresh to the two that reset makes on its own; from Control it adds none.
    QTest::newRow("picker on none: the picker's change refreshes a third time") << "None" << 3;
    QTest::newRow("picker already on Super (Control)") << "Control (⌃)" << 2;
}

void ShortcutsSettingsViewTest::resetRestoresEverything()
{
    QFETCH(QString, modifierBefore);
    QFETCH(int, refreshes);
    SettingsFixture f;
    Preferences& preferences = f.env.preferences();
    preferences.setString(modifierKey, modifierBefore);
    QList<BubbleMenuItem> custom = BubbleMenuOrderManager::defaultItems();
    std::reverse(custom.begin(), custom.end());
    BubbleMenuOrderManager::shared().saveItems(custom);
    ShortcutManager& shortcuts = ShortcutManager::shared();
    // Gives the screenshot action a custom chord, so the first row's chord after reset shows it
    // was put back.
    shortcuts.shortcuts[rawValue(ShortcutAction::screenshot)] = {QStringLiteral("x"), KeyCode::x, {QStringLiteral("command")}};
    int calls = 0;
    // Counts every refresh the shortcut manager announces, whoever triggers it.
    shortcuts.onShortcutsChanged = [&calls] { ++calls; };

    ShortcutsSettingsView page;
    // The reversed default list is read back from storage, with Snippet first and still off,
    // before reset runs.
    QCOMPARE(describe(page.bubbleMenuItems), QStringLiteral("-Snippet Search Dictionary Translate Copy Rewrite Ask"));
    page.resetAllToDefaults();

    QCOMPARE(calls, refreshes);
    QCOMPARE(preferences.stringValue(modifierKey), QStringLiteral("Control (⌃)"));
    QCOMPARE(page.modifierChoices().at(page.bruteForceModifierIndex()), QStringLiteral("Super"));
    QCOMPARE(column(page.shortcutRows(), "chord").first(), QStringLiteral("Alt+Shift+S"));
    // Reset writes the default shortcuts back under customShortcuts instead of deleting them,
    // while the bubble order key is removed, so stored() would report "nothing".
    QVERIFY(preferences.contains(QStringLiteral("customShortcuts")));
    QVERIFY(!preferences.contains(orderKey));
    QCOMPARE(describe(page.bubbleMenuItems), defaultOrder);
}

void ShortcutsSettingsViewTest::choosingTheDictationKeyRenamesItEverywhere()
{
    SettingsFixture f;
    ShortcutsSettingsView page;
    QSignalSpy changed(&page, &ShortcutsSettingsView::changed);
    // The index is looked up in the same choice list the picker uses, so the test does not depend
    // on where AltGr sits in it.
    const int altGr = int(dictationkey::choices().indexOf(QStringLiteral("ISO_Level3_Shift")));
    page.selectDictationKey(altGr);
    QCOMPARE(f.env.preferences().stringValue(dictationkey::preferenceKey), QStringLiteral("ISO_Level3_Shift"));
    QCOMPARE(page.dictationKeyIndex(), altGr);
    // At least one change, since selecting a key may emit more than one.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(column(page.shortcutRows(), "chord").last(), QStringLiteral("AltGr+Alt"));
    // The texts that would name the Fn key name the chosen key from now on.
    QCOMPARE(AppDelegate::holdHint(), QStringLiteral("Hold AltGr while speaking, release to transcribe."));
    // The Respond hint names the whole held chord, while the dictation hint and the no-audio error
    // name the key alone.
    QCOMPARE(RespondController::holdHint(), QStringLiteral("Hold AltGr+Alt while speaking."));
    QCOMPARE(OpenAIError::noAudioDetected().description(),
             QStringLiteral("No audio captured. Hold AltGr and speak into the microphone."));
    // Right Alt: the Alt of the chord is the other one, named so wherever the chord is written.
    page.selectDictationKey(int(dictationkey::choices().indexOf(QStringLiteral("Alt_R"))));
    QCOMPARE(column(page.shortcutRows(), "chord").last(), QStringLiteral("Right Alt+Left Alt"));
    QCOMPARE(column(page.shortcutRows(), "description").last(),
             QStringLiteral("Hold Right Alt+Left Alt to capture screen + voice; AI response is pasted at cursor"));
    QCOMPARE(RespondController::holdHint(), QStringLiteral("Hold Right Alt+Left Alt while speaking."));
    // A key set by hand outside the list stays shown and choosable.
    f.env.preferences().setString(dictationkey::preferenceKey, QStringLiteral("F13"));
    QCOMPARE(page.dictationKeyChoices().at(page.dictationKeyIndex()).toString(), QStringLiteral("F13"));
}

void ShortcutsSettingsViewTest::recordingAShortcut_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<KeyEvent>("key");
    QTest::addColumn<QList<KeyChord>>("heldElsewhere");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("chord");  // the row's chord afterwards
    QTest::addColumn<bool>("stillRecording");

    // Flag names differ from the labels: command is shown as Ctrl, option as Alt, control as
    // Super, so command|option reads "Ctrl+Alt".
    const ModifierFlags ctrlAlt = ModifierFlag::command | ModifierFlag::option;
    QTest::newRow("Ctrl+Alt+K becomes the screenshot shortcut")
        << 0 << keyDown(KeyCode::k, "k", ctrlAlt) << QList<KeyChord>{} << "" << "Ctrl+Alt+K" << false;
    QTest::newRow("Super+Space is named by its key")
        << 2 << keyDown(KeyCode::space, " ", ModifierFlag::control) << QList<KeyChord>{} << "" << "Super+Space" << false;
    // Shift alone does not count; the chord needs Ctrl, Alt or Super. The row keeps its old chord
    // and keeps waiting.
    QTest::newRow("a plain key needs a modifier")
        << 0 << keyDown(KeyCode::k, "k", ModifierFlag::shift) << QList<KeyChord>{}
        << "Hold Ctrl, Alt or Super with the key." << "Alt+Shift+S" << true;
    // Conflicts are checked against the other rows' current chords, and the message names that
    // row's title.
    QTest::newRow("another action's chord is tevu's already")
        << 0 << keyDown(KeyCode::d, "D", ModifierFlag::option | ModifierFlag::shift) << QList<KeyChord>{}
        << "Alt+Shift+D is already tevu's shortcut for Download Video." << "Alt+Shift+S" << true;
    QTest::newRow("Ctrl+Space opens the command bar")
        << 1 << keyDown(KeyCode::space, " ", ModifierFlag::command) << QList<KeyChord>{}
        << "Ctrl+Space is already tevu's shortcut for the command bar." << "Alt+Shift+D" << true;
    QTest::newRow("Alt+Shift+V opens the Voice settings")
        << 2 << keyDown(KeyCode::v, "V", ModifierFlag::option | ModifierFlag::shift) << QList<KeyChord>{}
        << "Alt+Shift+V is already tevu's shortcut for the Voice settings." << "Alt+Shift+T" << true;
    // heldElsewhere makes the fake key grab report this chord as owned by another program, which
    // is refused like a tevu conflict.
    QTest::newRow("a chord another program grabbed")
        << 0 << keyDown(KeyCode::t, "t", ctrlAlt) << QList<KeyChord>{KeyChord{KeyCode::t, ctrlAlt}}
        << "Ctrl+Alt+T is taken by another program. Choose another chord." << "Alt+Shift+S" << true;
    // Escape stops the recording and keeps the old chord, with or without modifiers, and leaves no
    // message.
    QTest::newRow("Escape ends without a change")
        << 0 << keyDown(KeyCode::escape, "\x1b", {}) << QList<KeyChord>{} << "" << "Alt+Shift+S" << false;
    QTest::newRow("Escape with modifiers held is never recorded")
        << 0 << keyDown(KeyCode::escape, "\x1b", ctrlAlt) << QList<KeyChord>{} << "" << "Alt+Shift+S" << false;
    // Row 4 is Respond, the held Right Ctrl+Alt chord: its pill refuses the recording and stops at
    // once, so stillRecording is false even though the key was not taken.
    QTest::newRow("the held voice shortcuts cannot change")
        << 4 << keyDown(KeyCode::k, "k", ctrlAlt) << QList<KeyChord>{}
        << "Voice shortcuts are held keys and cannot be changed." << "Right Ctrl+Alt" << false;
}

void ShortcutsSettingsViewTest::recordingAShortcut()
{
    QFETCH(int, row);
    QFETCH(KeyEvent, key);
    QFETCH(QList<KeyChord>, heldElsewhere);
    QFETCH(QString, message);
    QFETCH(QString, chord);
    QFETCH(bool, stillRecording);
    SettingsFixture f;
    // Must be set before the key is simulated, because the check happens as the key arrives.
    f.env.platform().keyGrab->heldElsewhere = heldElsewhere;
    const auto window = activeWindow();
    QVERIFY(window);
    ShortcutsSettingsView page;
    page.toggleRecording(row, window.get());
    QCOMPARE(page.shortcutRows().at(row).toMap()["isRecording"].toBool(), true);
    QVERIFY(!f.env.preferences().contains(QStringLiteral("customShortcuts")));  // the click alone stores nothing

    // The key is pressed in the settings window: the recorder takes it, the window does not get it.
    QVERIFY(!f.env.platform().inputMonitor->simulateLocal(inputOf(key, idOf(window.get()))));
    QCOMPARE(page.recordingMessage(), message);
    // The row the keys were for says what went wrong; the others keep their descriptions.
    QStringList messages(qsizetype(allShortcutActions.size()));
    messages[row] = message;
    QCOMPARE(column(page.shortcutRows(), "message"), messages);
    QCOMPARE(page.shortcutRows().at(row).toMap()["chord"].toString(), chord);
    QCOMPARE(page.shortcutRows().at(row).toMap()["isRecording"].toBool(), stillRecording);
    // A new chord is stored at once, and a new tab reads it back.
    ShortcutsSettingsView again;
    QCOMPARE(again.shortcutRows().at(row).toMap()["chord"].toString(), chord);
}

void ShortcutsSettingsViewTest::recordingPausesTheHotkeysAndEndsWithTheTab()
{
    SettingsFixture f;
    const auto window = activeWindow();
    QVERIFY(window);
    const quint64 id = idOf(window.get());
    auto page = std::make_unique<ShortcutsSettingsView>();
    FakeInputMonitor& input = *f.env.platform().inputMonitor;
    page->toggleRecording(0, window.get());
    // While a pill waits, the shortcut manager records the window it belongs to by native id.
    QCOMPARE(ShortcutManager::shared().recordingWindow, id);
    // The keyboard is the pill's window's while it waits, so that chords other programs grabbed come here too.
    QVERIFY(input.keyboardCaptured);
    QCOMPARE(input.capturedWindow, id);
    page->toggleRecording(0, window.get());  // the second click shows the shortcut again
    // Zero means no window is recording.
    QCOMPARE(ShortcutManager::shared().recordingWindow, 0u);
    QVERIFY(!input.keyboardCaptured);
    QCOMPARE(page->shortcutRows().at(0).toMap()["chord"].toString(), QStringLiteral("Alt+Shift+S"));
    page->toggleRecording(1, window.get());
    // Starting row 3 stops row 1, so only one isRecording cell is "true".
    page->toggleRecording(3, window.get());  // one pill waits at a time
    QCOMPARE(column(page->shortcutRows(), "isRecording"), (QStringList{"false", "false", "false", "true", "false"}));
    QVERIFY(input.keyboardCaptured);
    // Leaving the tab stops recording and releases the keyboard.
    page->disappear();
    QCOMPARE(ShortcutManager::shared().recordingWindow, 0u);
    QVERIFY(!input.keyboardCaptured);
    // Now true: with no pill waiting, the window gets the key again.
    QVERIFY(input.simulateLocal(inputOf(keyDown(KeyCode::k, "k", ModifierFlag::command), id)));
    page->toggleRecording(2, window.get());
    // Destroying the view ends the recording just as disappear() does.
    page.reset();  // the tab goes while a pill waits
    QCOMPARE(ShortcutManager::shared().recordingWindow, 0u);
    QVERIFY(!input.keyboardCaptured);
    QVERIFY(input.simulateLocal(inputOf(keyDown(KeyCode::k, "k", ModifierFlag::command), id)));
}

void ShortcutsSettingsViewTest::recordingTakesOnlyItsWindowsKeysWhileItIsActive_data()
{
    QTest::addColumn<QString>("step");  // what happens while the Download pill waits
    QTest::addColumn<bool>("stillRecording");
    // Only the first step leaves the pill waiting; losing activity, visibility or the window
    // itself each ends the recording.
    QTest::newRow("a chord typed in another of tevu's windows (the command bar)") << "other window's key" << true;
    QTest::newRow("its window minimized") << "minimize" << false;
    QTest::newRow("another window activated") << "activate another" << false;
    QTest::newRow("its window hidden") << "hide" << false;
    QTest::newRow("its window destroyed") << "destroy" << false;
}

void ShortcutsSettingsViewTest::recordingTakesOnlyItsWindowsKeysWhileItIsActive()
{
    QFETCH(QString, step);
    QFETCH(bool, stillRecording);
    SettingsFixture f;
    FakeInputMonitor& input = *f.env.platform().inputMonitor;
    auto window = activeWindow();
    QVERIFY(window);
    const quint64 id = idOf(window.get());
    ShortcutsSettingsView page;
    QSignalSpy changes(&page, &ShortcutsSettingsView::changed);
    page.toggleRecording(1, window.get());
    const KeyEvent selectAll = keyDown(KeyCode::a, "a", ModifierFlag::command);

    std::unique_ptr<QWindow> other;
    if (step == QLatin1String("other window's key")) {
        // Never shown; it only needs a native id other than the pill's window's.
        other = std::make_unique<QWindow>();
        // Not the pill's: the other window gets the key, and the pill still waits.
        QVERIFY(input.simulateLocal(inputOf(selectAll, idOf(other.get()))));
    } else if (step == QLatin1String("minimize")) {
        window->showMinimized();
        QTRY_COMPARE(window->visibility(), QWindow::Minimized);
    } else if (step == QLatin1String("activate another")) {
        other = activeWindow();
        QVERIFY(other);
        // Activating the second window must have taken activity away from the pill's window for
        // this row to mean anything.
        QVERIFY(!window->isActive());
    } else if (step == QLatin1String("hide")) {
        window->hide();
    } else {
        // Destroys the pill's window while the view still refers to it.
        window.reset();
    }
    QCOMPARE(page.isRecording(), stillRecording);
    QCOMPARE(column(page.shortcutRows(), "isRecording"),
             (QStringList{"false", stillRecording ? "true" : "false", "false", "false", "false"}));
    QCOMPARE(input.keyboardCaptured, stillRecording);
    // The manager's recording window is cleared to 0 whenever the wait ends.
    QCOMPARE(ShortcutManager::shared().recordingWindow, stillRecording ? id : 0u);
    if (!stillRecording) {
        // One change for starting the wait and at least one for ending it.
        QVERIFY(changes.count() >= 2);  // the pill showed the wait, then its chord again
        // Typed in that window later, a chord is no longer the pill's.
        QVERIFY(input.simulateLocal(inputOf(selectAll, id)));
    }
    // Nothing was recorded in any case: the Download row keeps its default chord and nothing is
    // stored.
    QCOMPARE(page.shortcutRows().at(1).toMap()["chord"].toString(), QStringLiteral("Alt+Shift+D"));
    QVERIFY(!f.env.preferences().contains(QStringLiteral("customShortcuts")));
}

void ShortcutsSettingsViewTest::bubbleOrderEditor_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");

    // Entering Copy's row (index 2) with Search (index 5) moves Search into index 2 and pushes
    // Copy down, but only a drop saves.
    QTest::newRow("dragging Search over Copy reorders at once, unsaved")
        << QStringList{"drag Search", "over Copy"} << "Ask Rewrite Search Copy Translate Dictionary -Snippet" << "nothing";
    QTest::newRow("… and the drop saves it")
        << QStringList{"drag Search", "over Copy", "drop Copy"}
        << "Ask Rewrite Search Copy Translate Dictionary -Snippet"
        << "Ask Rewrite Search Copy Translate Dictionary -Snippet";
    QTest::newRow("dragging Ask over Translate")
        << QStringList{"drag Ask", "over Translate", "drop Translate"}
        << "Rewrite Copy Translate Ask Dictionary Search -Snippet"
        << "Rewrite Copy Translate Ask Dictionary Search -Snippet";
    // Each entry moves the dragged row again: Snippet goes to index 5 over Search, to 4 over
    // Dictionary, then to 1 over Rewrite, ending after Ask.
    QTest::newRow("passing over several rows ends at the last")
        << QStringList{"drag Snippet", "over Search", "over Dictionary", "over Rewrite", "drop Rewrite"}
        << "Ask -Snippet Rewrite Copy Translate Dictionary Search" << "Ask -Snippet Rewrite Copy Translate Dictionary Search";
    QTest::newRow("entering its own row does nothing")
        << QStringList{"drag Copy", "over Copy"} << defaultOrder << "nothing";
    QTest::newRow("dropping a row onto itself saves the unchanged list")
        << QStringList{"drag Copy", "drop Copy"} << defaultOrder << defaultOrder;
    // Cancelling restores the order the drag started from and saves nothing.
    QTest::newRow("a drag that ends outside the rows puts the order back")
        << QStringList{"drag Search", "over Copy", "cancel"} << defaultOrder << "nothing";
    QTest::newRow("a drop without a drag of a row is refused")
        << QStringList{"drop Copy"} << defaultOrder << "nothing";
    QTest::newRow("moving Rewrite down swaps it with Copy and saves")
        << QStringList{"move Rewrite +1"} << "Ask Copy Rewrite Translate Dictionary Search -Snippet"
        << "Ask Copy Rewrite Translate Dictionary Search -Snippet";
    QTest::newRow("the first row's up arrow does nothing") << QStringList{"move Ask -1"} << defaultOrder << "nothing";
    QTest::newRow("the last row's down arrow does nothing") << QStringList{"move Snippet +1"} << defaultOrder << "nothing";
    // Seven actions exist and at most six may be on; with six on, switching Snippet on is refused
    // and nothing is stored.
    QTest::newRow("a seventh action cannot be switched on") << QStringList{"on Snippet"} << defaultOrder << "nothing";
    QTest::newRow("with one off, the seventh can be switched on")
        << QStringList{"off Copy", "on Snippet"} << "Ask Rewrite -Copy Translate Dictionary Search Snippet"
        << "Ask Rewrite -Copy Translate Dictionary Search Snippet";
    // Switching off the last enabled action is refused, though the five earlier switches are each
    // saved.
    QTest::newRow("the last action that is on stays on")
        << QStringList{"off Ask", "off Rewrite", "off Copy", "off Translate", "off Dictionary", "off Search"}
        << "-Ask -Rewrite -Copy -Translate -Dictionary Search -Snippet"
        << "-Ask -Rewrite -Copy -Translate -Dictionary Search -Snippet";
}

void ShortcutsSettingsViewTest::bubbleOrderEditor()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    SettingsFixture f;
    ShortcutsSettingsView page;
    // Steps are "verb Id", plus a signed step for "move". The id is looked up in the current order
    // before each step, so it follows a row that has already moved.
    for (const QString& step : steps) {
        const QStringList words = step.split(u' ');
        const int index = indexOf(page, words.at(1));
        if (words[0] == "drag")
            page.startDrag(index);
        else if (words[0] == "over")
            page.dragEnter(index);
        else if (words[0] == "drop")
            page.drop(index);
        else if (words[0] == "cancel")
            page.cancelDrag();
        else if (words[0] == "move")
            page.moveBubbleItem(index, words.at(2).toInt());
        else
            page.toggleBubbleItem(index, words[0] == "on");
    }
    QCOMPARE(describe(page.bubbleMenuItems), shown);
    // Compares storage separately from the list shown, since drags reorder the list before
    // anything is saved.
    QCOMPARE(stored(f.env.preferences()), saved);
    // A drop or a cancel ends the drag: no row stays dimmed.
    if (steps.last().startsWith("drop") || steps.last() == "cancel")
        QVERIFY(!column(page.bubbleMenuRows(), "isDragged").contains("true"));
}

void ShortcutsSettingsViewTest::previewAndBadgesFollowTheList()
{
    SettingsFixture f;
    ShortcutsSettingsView page;
    QVariantList preview = page.bubbleMenuPreview();
    // The preview lists only enabled actions, six of the seven, and its first entry uses the app
    // icon.
    QCOMPARE(preview.size(), 6);
    QVERIFY(preview.first().toMap()["useAppIcon"].toBool());
    QCOMPARE(column(preview, "label"), (QStringList{"Ask", "Rewrite", "Copy", "Translate", "Dictionary", "Search"}));
    const QVariantList rows = page.bubbleMenuRows();
    // The editor rows list all seven actions, disabled Snippet included, numbered by position.
    QCOMPARE(column(rows, "index"), (QStringList{"0", "1", "2", "3", "4", "5", "6"}));
    QCOMPARE(column(rows, "description").at(6), QStringLiteral("Save selected text as a snippet"));
    page.toggleBubbleItem(0, false);
    page.startDrag(indexOf(page, "Search"));
    // Starting a drag does not reorder: the preview just drops the disabled Ask, and Search, at
    // index 5, is marked dragged.
    QCOMPARE(column(page.bubbleMenuPreview(), "label"), (QStringList{"Rewrite", "Copy", "Translate", "Dictionary", "Search"}));
    QCOMPARE(column(page.bubbleMenuRows(), "isDragged").at(5), QStringLiteral("true"));
}

void ShortcutsSettingsViewTest::theNextBubbleUsesTheSavedOrder()
{
    SettingsFixture f;
    ShortcutsSettingsView page;
    page.toggleBubbleItem(indexOf(page, "Copy"), false);
    page.toggleBubbleItem(indexOf(page, "Snippet"), true);
    page.startDrag(indexOf(page, "Snippet"));
    page.dragEnter(indexOf(page, "Ask"));
    // Snippet was moved to index 0 by entering Ask's row, so dropping at 0 saves Snippet first.
    page.drop(0);
    BubbleWindow bubble;
    // The sample text mixes accents, CJK and an emoji; the test checks only the order of actions.
    bubble.show(QStringLiteral("naïve café 東京 🌻"));
    // The new bubble takes the saved order and skips Copy, which is off, so six of the seven ids
    // appear.
    QCOMPARE(column(bubble.property("orderedItems").toList(), "id"),
             (QStringList{"Snippet", "Ask", "Rewrite", "Translate", "Dictionary", "Search"}));
}

void ShortcutsSettingsViewTest::dragARowInTheWindow_data()
{
    QTest::addColumn<bool>("releaseOnARow");
    QTest::addColumn<QString>("saved");
    QTest::newRow("dropped on Copy's row") << true << "Ask Rewrite Search Copy Translate Dictionary -Snippet";
    QTest::newRow("let go beside the list") << false << "nothing";
}

void ShortcutsSettingsViewTest::dragARowInTheWindow()
{
    QFETCH(bool, releaseOnARow);
    QFETCH(QString, saved);
    SettingsFixture f;
    auto window = f.open(SettingsTab::shortcuts);
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    QQuickItem* scroller = item(window->window(), QStringLiteral("pageScroller"));
    // Scrolls to the bottom, clamped at 0 when the page fits, so the bubble rows are on screen
    // before they are pressed.
    scroller->setProperty("contentY", qMax(0.0, scroller->property("contentHeight").toDouble() - scroller->height()));
    QQuickItem* search = item(window->window(), QStringLiteral("bubbleRow_Search"));
    QQuickItem* copy = item(window->window(), QStringLiteral("bubbleRow_Copy"));
    QVERIFY(search && copy);
    // Pressed on the row's label side, away from its switch and arrows.
    const QPoint from = search->mapToScene(QPointF(80, search->height() / 2)).toPoint();
    const QPoint to = copy->mapToScene(QPointF(80, copy->height() / 2)).toPoint();
    QQuickWindow* view = window->window();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    // Eight moves let the drag start and pass over the rows between Search and Copy, as a real
    // mouse would.
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(view, from + (to - from) * step / 8);
    // Releasing 120 pixels to the left of Copy's row ends outside the list, which the page treats
    // as a cancel.
    const QPoint end = releaseOnARow ? to : QPoint(to.x() - 120, to.y());
    if (!releaseOnARow)
        QTest::mouseMove(view, end);
    QTest::mouseRelease(view, Qt::LeftButton, {}, end);
    QCOMPARE(stored(f.env.preferences()), saved);
    auto* page = qobject_cast<ShortcutsSettingsView*>(window->content().pageObject());
    QVERIFY(page);
    // Either way the drag is over once the button is up.
    QVERIFY(!page->draggingItem);
    // On a drop the view matches storage; a release beside the list restores the default order.
    QCOMPARE(describe(page->bubbleMenuItems), releaseOnARow ? saved : defaultOrder);
}

void ShortcutsSettingsViewTest::aPillInTheWindowWaitsForKeys()
{
    SettingsFixture f;
    auto window = f.open(SettingsTab::shortcuts);
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    QQuickWindow* view = window->window();
    QQuickItem* pill = item(view, QStringLiteral("shortcutPill"));
    QVERIFY(pill);
    const QPoint centre = pill->mapToScene(QPointF(pill->width() / 2, pill->height() / 2)).toPoint();
    QTest::mouseClick(view, Qt::LeftButton, {}, centre);
    // Clicking the pill starts recording: the pill shows the waiting text and the prompt names
    // Escape.
    QCOMPARE(item(view, QStringLiteral("pillText"))->property("text").toString(), QStringLiteral("Press keys…"));
    QCOMPARE(item(view, QStringLiteral("recordingMessage"))->property("text").toString(),
             QStringLiteral("Press the new chord, or Escape to keep the shortcut as it is."));
    // A chord another program holds: the row says so in red in place of its description, and waits on.
    const ModifierFlags ctrlAlt = ModifierFlag::command | ModifierFlag::option;
    f.env.platform().keyGrab->heldElsewhere = {KeyChord{KeyCode::j, ctrlAlt}};
    // The key is sent with the settings window's own id, so the recorder handles it as typed in
    // that window.
    f.env.platform().inputMonitor->simulateLocal(inputOf(keyDown(KeyCode::j, "j", ctrlAlt), quint64(view->winId())));
    // (the rows are made anew at each change: every look finds them again)
    const auto description = [view] { return item(view, QStringLiteral("rowDescription")); };
    QCOMPARE(description()->property("text").toString(),
             QStringLiteral("Ctrl+Alt+J is taken by another program. Choose another chord."));
    // The refusal replaces the row's description and turns its text red, while the pill keeps
    // waiting.
    QCOMPARE(description()->property("color").value<QColor>(), QColor(QStringLiteral("#DC2626")));
    QCOMPARE(item(view, QStringLiteral("pillText"))->property("text").toString(), QStringLiteral("Press keys…"));
    // The chord, typed in the window, becomes the shortcut.
    f.env.platform().inputMonitor->simulateLocal(
        inputOf(keyDown(KeyCode::j, "j", ModifierFlag::command | ModifierFlag::shift), quint64(view->winId())));
    QCOMPARE(item(view, QStringLiteral("pillText"))->property("text").toString(), QStringLiteral("Ctrl+Shift+J"));
    // Once recording ends the prompt is hidden, and the row shows its description again, here the
    // Screenshot action's.
    QVERIFY(!item(view, QStringLiteral("recordingMessage"))->isVisible());
    QCOMPARE(description()->property("text").toString(),
             QStringLiteral("Capture screenshots and analyze them with AI assistance"));
}

TEVU_TEST(ShortcutsSettingsViewTest)
#include "ShortcutsSettingsViewTest.moc"
