/*
 * Checks ShortcutManager and its free helpers against a FakeEnvironment that init builds fresh for
 * each test and each data row, and cleanup drops. Shortcuts go in as JSON data under
 * customShortcuts and come back through displayString, matches, chordText, dictationChordText and
 * withLinuxChords. The brute-force modifier goes in as text under its own key. Each data-driven
 * body fetches its row, writes the preference first and only then asks ShortcutManager::shared().
 * The reset and brute-force tests hook onShortcutsChanged to count notifications.
 */
#include "app/ShortcutManager.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// The configurable shortcuts: stored form, defaults, display strings, event matching, brute-force modifier.
class ShortcutManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before each test function and before each data row, so every row gets its
    // own fake preferences.
    void init() { fake = std::make_unique<test::FakeEnvironment>(); }
    void cleanup() { fake.reset(); }
    void storedShortcutsAreLoaded_data();
    void storedShortcutsAreLoaded();
    void eventsMatchShortcuts_data();
    void eventsMatchShortcuts();
    void displayStrings_data();
    void displayStrings();
    void chordTexts_data();
    void chordTexts();
    void chordsWithTheDictationKey_data();
    void chordsWithTheDictationKey();
    void symbolChordsInTexts_data();
    void symbolChordsInTexts();
    void resetStoresTheDefaultsAndNotifiesOnce();
    void bruteForceModifierIsReadAtEveryCall_data();
    void bruteForceModifierIsReadAtEveryCall();
    void settingTheBruteForceModifierStoresItsTextAndNotifies();

private:
    // Owns the fake for the current test; cleanup resets it so the next init starts from nothing.
    std::unique_ptr<test::FakeEnvironment> fake;
};

namespace {
// Preference key for the shortcut table, which must be stored as JSON data (a byte array, not
// text) to be read.
const QString key = QStringLiteral("customShortcuts");
// Display strings of the five defaults in allShortcutActions order. The five-stored row shows this
// order is Screenshot + AI, Download Video, Translate, Voice Chat Follow-up, Respond. The last two
// are modifiers-only.
const QStringList defaults{"⌥⇧S", "⌥⇧D", "⌥⇧T", "⌥", "⌥"};

// Collects each action's display string in allShortcutActions order, so a whole table compares as
// one list against defaults.
QStringList displayOfAll(const ShortcutManager& manager)
{
    QStringList result;
    for (ShortcutAction action : allShortcutActions)
        result << manager.shortcut(action).displayString();
    return result;
}

// Builds a key-down event that carries the same text in both of its character fields, so a row
// only sets modifiers, key code and characters.
KeyEvent keyDown(ModifierFlags flags, quint16 keyCode, const QString& characters)
{
    return KeyEvent{KeyEvent::Type::keyDown, keyCode, flags, characters, characters, false};
}

// The two modifiers shared by the default screenshot, download and translate chords.
constexpr auto optionShift = ModifierFlags(ModifierFlag::option) | ModifierFlag::shift;
}  // namespace

// A single bad entry anywhere discards the whole table, even one sitting beside a valid entry. A
// valid table that lacks an action leaves just that action at its default.
void ShortcutManagerTest::storedShortcutsAreLoaded_data()
{
    QTest::addColumn<PreferenceValue>("stored");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("first run: nothing stored") << PreferenceValue() << defaults;
    // Only Translate changes; each of the four missing actions falls back to its own default.
    QTest::newRow("only translate stored: the others answer their defaults")
        << PreferenceValue(QByteArray(R"({"Translate":{"key":"y","keyCode":16,"modifiers":["control","command"]}})"))
        << QStringList{"⌥⇧S", "⌥⇧D", "⌃⌘Y", "⌥", "⌥"};
    // Member order inside an entry does not matter, and a doubled modifier shows once (⌥S). An
    // empty modifier list gives a bare key (T), and an empty key with key code 0 shows only its
    // modifiers (⌃).
    QTest::newRow("all five stored, members in any order")
        << PreferenceValue(QByteArray(R"({"Respond":{"modifiers":["shift"],"keyCode":15,"key":"r"},)"
                                      R"("Voice Chat Follow-up":{"key":"","keyCode":0,"modifiers":["control"]},)"
                                      R"("Translate":{"key":"t","keyCode":17,"modifiers":[]},)"
                                      R"("Download Video":{"key":"d","keyCode":2,"modifiers":["command"]},)"
                                      R"("Screenshot + AI":{"key":"s","keyCode":1,"modifiers":["option","option"]}})"))
        << QStringList{"⌥S", "⌘D", "T", "⌃", "⇧R"};
    QTest::newRow("an empty table: every action answers its default") << PreferenceValue(QByteArray("{}")) << defaults;
    // Translate lacks its modifiers member, so the valid Download Video entry beside it is dropped
    // too.
    QTest::newRow("an entry without modifiers: all defaults")
        << PreferenceValue(QByteArray(R"({"Translate":{"key":"y","keyCode":16},)"
                                      R"("Download Video":{"key":"x","keyCode":7,"modifiers":[]}})"))
        << defaults;
    // This row and the next three each break one rule for key codes: a whole JSON number from 0 to
    // 65535.
    QTest::newRow("a key code that is text: all defaults")
        << PreferenceValue(QByteArray(R"({"Translate":{"key":"y","keyCode":"16","modifiers":[]}})")) << defaults;
    QTest::newRow("a key code above 65535: all defaults")
        << PreferenceValue(QByteArray(R"({"Translate":{"key":"y","keyCode":65536,"modifiers":[]}})")) << defaults;
    QTest::newRow("a negative key code: all defaults")
        << PreferenceValue(QByteArray(R"({"Translate":{"key":"y","keyCode":-1,"modifiers":[]}})")) << defaults;
    QTest::newRow("a fractional key code: all defaults")
        << PreferenceValue(QByteArray(R"({"Translate":{"key":"y","keyCode":16.5,"modifiers":[]}})")) << defaults;
    QTest::newRow("a modifier that is not text: all defaults")
        << PreferenceValue(QByteArray(R"({"Translate":{"key":"y","keyCode":16,"modifiers":[1]}})")) << defaults;
    QTest::newRow("not JSON: all defaults") << PreferenceValue(QByteArray("{\"Translate\": ")) << defaults;
    QTest::newRow("a JSON list instead of a table: all defaults") << PreferenceValue(QByteArray("[]")) << defaults;
    // The same JSON is rejected when stored as a string, so the stored value's type matters as
    // well as its content.
    QTest::newRow("valid JSON stored as text, not data: all defaults")
        << PreferenceValue(QStringLiteral(R"({"Translate":{"key":"y","keyCode":16,"modifiers":["control"]}})"))
        << defaults;
    QTest::newRow("a number instead of data: all defaults") << PreferenceValue(qint64(42)) << defaults;
}

void ShortcutManagerTest::storedShortcutsAreLoaded()
{
    QFETCH(PreferenceValue, stored);
    QFETCH(QStringList, expected);
    fake->preferences().set(key, stored);
    const ShortcutManager& manager = ShortcutManager::shared();
    QCOMPARE(displayOfAll(manager), expected);
    // Loading never writes: an unreadable value stays as it was until a reset.
    QCOMPARE(fake->preferences().value(key), stored);
}

// Caps Lock, Fn, numeric pad and help are masked off before comparing, while any other extra or
// missing modifier fails the match. The key matches when either the key code or the characters
// (compared without case) agree.
void ShortcutManagerTest::eventsMatchShortcuts_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<KeyEvent>("event");
    QTest::addColumn<ShortcutAction>("action");
    QTest::addColumn<bool>("expected");

    const auto translate = ShortcutAction::translate;
    QTest::newRow("Option+Shift+T")
        << QByteArray() << keyDown(optionShift, KeyCode::t, "t") << translate << true;
    QTest::newRow("Caps Lock is ignored")
        << QByteArray() << keyDown(optionShift | ModifierFlag::capsLock, KeyCode::t, "t") << translate << true;
    QTest::newRow("Fn, numeric pad and help are ignored")
        << QByteArray()
        << keyDown(optionShift | ModifierFlag::function | ModifierFlag::numericPad | ModifierFlag::help, KeyCode::t, "t")
        << translate << true;
    QTest::newRow("Command added does not match")
        << QByteArray() << keyDown(optionShift | ModifierFlag::command, KeyCode::t, "t") << translate << false;
    QTest::newRow("Shift missing does not match")
        << QByteArray() << keyDown(ModifierFlag::option, KeyCode::t, "t") << translate << false;
    // The key code here is 99 rather than KeyCode::t, so the row rests on the characters "T"
    // matching the stored key regardless of case.
    QTest::newRow("upper-case characters match")
        << QByteArray() << keyDown(optionShift, 99, "T") << translate << true;
    QTest::newRow("the key code alone matches, whatever the characters")
        << QByteArray() << keyDown(optionShift, KeyCode::t, "x") << translate << true;
    QTest::newRow("a key with no characters matches by key code")
        << QByteArray() << keyDown(optionShift, KeyCode::t, "") << translate << true;
    // Both the key code and the characters differ from the default translate chord.
    QTest::newRow("neither characters nor key code")
        << QByteArray() << keyDown(optionShift, KeyCode::y, "y") << translate << false;
    QTest::newRow("screenshot is Option+Shift+S")
        << QByteArray() << keyDown(optionShift, KeyCode::s, "s") << ShortcutAction::screenshot << true;
    QTest::newRow("download is not Option+Shift+S")
        << QByteArray() << keyDown(optionShift, KeyCode::s, "s") << ShortcutAction::download << false;
    // A stored table replaces the default translate chord. The doubled "option" collapses to one
    // flag, so plain Option+Y matches.
    QTest::newRow("a modifier named twice counts once")
        << QByteArray(R"({"Translate":{"key":"y","keyCode":16,"modifiers":["option","option"]}})")
        << keyDown(ModifierFlag::option, KeyCode::y, "y") << translate << true;
    // "hyper" adds no flag, so Control+Y alone matches the entry.
    QTest::newRow("unknown modifier names are ignored")
        << QByteArray(R"({"Translate":{"key":"y","keyCode":16,"modifiers":["hyper","control"]}})")
        << keyDown(ModifierFlag::control, KeyCode::y, "y") << translate << true;
    // Respond keeps its default Option with an empty key and key code 0, so Option plus the key
    // whose code is 0 matches by key code.
    QTest::newRow("a modifiers-only shortcut: its key code 0 is the A key")
        << QByteArray() << keyDown(ModifierFlag::option, KeyCode::a, "a") << ShortcutAction::respond << true;
    // Up Arrow brings neither characters nor key code 0, so an empty stored key does not stand for
    // any key pressed with Option.
    QTest::newRow("a modifiers-only shortcut: a key without characters does not match")
        << QByteArray() << keyDown(ModifierFlag::option, KeyCode::upArrow, "") << ShortcutAction::respond << false;
}

void ShortcutManagerTest::eventsMatchShortcuts()
{
    QFETCH(QByteArray, stored);
    QFETCH(KeyEvent, event);
    QFETCH(ShortcutAction, action);
    QFETCH(bool, expected);
    // An empty column writes nothing, so the defaults answer.
    if (!stored.isEmpty())
        fake->preferences().setData(key, stored);
    QCOMPARE(ShortcutManager::shared().matches(event, action), expected);
}

// Display strings list ⌃⌥⇧⌘ in that fixed order, drop unknown and repeated names, and upper-case
// the key.
void ShortcutManagerTest::displayStrings_data()
{
    QTest::addColumn<KeyboardShortcut>("shortcut");
    QTest::addColumn<QString>("expected");

    QTest::newRow("symbols in fixed order whatever the list order")
        << KeyboardShortcut{"k", 40, {"command", "shift", "option", "control"}} << "⌃⌥⇧⌘K";
    QTest::newRow("control and command") << KeyboardShortcut{"y", 16, {"command", "control"}} << "⌃⌘Y";
    QTest::newRow("modifiers only") << KeyboardShortcut{"", 0, {"option"}} << "⌥";
    QTest::newRow("a bare key") << KeyboardShortcut{"t", 17, {}} << "T";
    QTest::newRow("repeated and unknown names") << KeyboardShortcut{"d", 2, {"shift", "hyper", "shift"}} << "⇧D";
}

void ShortcutManagerTest::displayStrings()
{
    QFETCH(KeyboardShortcut, shortcut);
    QFETCH(QString, expected);
    QCOMPARE(shortcut.displayString(), expected);
}

// chordText names command as Ctrl, option as Alt, shift as Shift and control as Super, in the
// order Ctrl, Alt, Shift, Super. A space key reads Space, and an empty key text falls back to a
// name from the key code (96 gives F5 here). Letters are upper-cased, accented ones included.
void ShortcutManagerTest::chordTexts_data()
{
    QTest::addColumn<KeyboardShortcut>("shortcut");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Ctrl, Alt, Shift, Super in that order")
        << KeyboardShortcut{"k", 40, {"control", "shift", "option", "command"}} << "Ctrl+Alt+Shift+Super+K";
    QTest::newRow("the default translate chord") << KeyboardShortcut{"t", 17, {"option", "shift"}} << "Alt+Shift+T";
    QTest::newRow("a modifier alone") << KeyboardShortcut{"", 0, {"option"}} << "Alt";
    QTest::newRow("Space by its name") << KeyboardShortcut{" ", 49, {"control"}} << "Super+Space";
    QTest::newRow("a key without text by its key code") << KeyboardShortcut{"", 96, {"command"}} << "Ctrl+F5";
    QTest::newRow("an accented letter") << KeyboardShortcut{"é", 19, {"option"}} << "Alt+É";
    QTest::newRow("unknown names are left out") << KeyboardShortcut{"d", 2, {"hyper", "shift"}} << "Shift+D";
}

void ShortcutManagerTest::chordTexts()
{
    QFETCH(KeyboardShortcut, shortcut);
    QFETCH(QString, expected);
    QCOMPARE(chordText(shortcut), expected);
}

// dictationChordText puts the dictation key's name first. When that key is one side of a modifier
// the shortcut also holds, the shortcut's modifier is named by the other side, e.g. Alt_R with
// option gives Right Alt+Left Alt. A key that is no modifier goes first as given, and blank text
// acts as Control_R.
void ShortcutManagerTest::chordsWithTheDictationKey_data()
{
    QTest::addColumn<QString>("dictationKey");
    QTest::addColumn<KeyboardShortcut>("shortcut");
    QTest::addColumn<QString>("expected");

    const KeyboardShortcut alt{"", 0, {"option"}};
    QTest::newRow("Right Ctrl with Alt") << "Control_R" << alt << "Right Ctrl+Alt";
    QTest::newRow("Right Alt with the other Alt") << "Alt_R" << alt << "Right Alt+Left Alt";
    QTest::newRow("Left Alt with the other Alt") << "Alt_L" << alt << "Left Alt+Right Alt";
    QTest::newRow("AltGr is no Alt") << "ISO_Level3_Shift" << alt << "AltGr+Alt";
    QTest::newRow("Right Super with Super")
        << "Super_R" << KeyboardShortcut{"", 0, {"control"}} << "Right Super+Left Super";
    // command maps to Ctrl, so beside Control_R it becomes Left Ctrl, while option's Alt has no
    // side to clash with.
    QTest::newRow("Right Ctrl with Ctrl and Alt")
        << "Control_R" << KeyboardShortcut{"", 0, {"option", "command"}} << "Right Ctrl+Left Ctrl+Alt";
    QTest::newRow("a key that is no modifier") << "Menu" << KeyboardShortcut{"", 0, {"shift"}} << "Menu+Shift";
    QTest::newRow("a key set by hand") << "F13" << alt << "F13+Alt";
    // An empty shortcut leaves only the dictation key's name.
    QTest::newRow("the dictation key alone") << "Pause" << KeyboardShortcut{} << "Pause";
    QTest::newRow("blanks are the default key") << "  " << alt << "Right Ctrl+Alt";
}

void ShortcutManagerTest::chordsWithTheDictationKey()
{
    QFETCH(QString, dictationKey);
    QFETCH(KeyboardShortcut, shortcut);
    QFETCH(QString, expected);
    QCOMPARE(dictationChordText(shortcut, dictationKey), expected);
}

// withLinuxChords rewrites a run of ⌃⌥⇧⌘ and the key after it into chordText form, e.g. ⌃⌥X into
// Alt+Super+X. A run with no key after it becomes the modifier names alone, and all other
// characters stay as they are.
void ShortcutManagerTest::symbolChordsInTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a tip") << "Select any text and press ⌥⇧T to translate instantly"
                           << "Select any text and press Alt+Shift+T to translate instantly";
    QTest::newRow("in brackets") << "Use voice input (⌥⇧V) to ask" << "Use voice input (Alt+Shift+V) to ask";
    QTest::newRow("two chords, CJK and an emoji") << "⌘C then ⌃⌥X 東京 🌻" << "Ctrl+C then Alt+Super+X 東京 🌻";
    QTest::newRow("a modifier alone at the end") << "hold ⌥" << "hold Alt";
    QTest::newRow("no chord") << "Chain features: Screenshot → Ask" << "Chain features: Screenshot → Ask";
}

void ShortcutManagerTest::symbolChordsInTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(withLinuxChords(text), expected);
}

// Starts from an unreadable stored value and an in-memory table with one action removed and one
// changed. The reset must therefore rewrite the preference and restore every action.
void ShortcutManagerTest::resetStoresTheDefaultsAndNotifiesOnce()
{
    fake->preferences().setData(key, "not json");
    ShortcutManager& manager = ShortcutManager::shared();
    int notified = 0;
    manager.onShortcutsChanged = [&] { ++notified; };
    // Edits the in-memory table directly, without touching preferences.
    manager.shortcuts.erase(rawValue(ShortcutAction::respond));
    manager.shortcuts[rawValue(ShortcutAction::translate)] = {"y", 16, {"control"}};

    manager.resetToDefaults();
    // One notification for the whole reset, not one per action.
    QCOMPARE(notified, 1);
    QCOMPARE(displayOfAll(manager), defaults);
    // Decodes what reset wrote, proving all five entries were stored as data and not only restored
    // in memory.
    const auto table = ShortcutManager::decodeShortcuts(*fake->preferences().dataValue(key));
    QVERIFY(table);
    QCOMPARE(table->size(), size_t(5));
    QCOMPARE(table->at("Translate"), (KeyboardShortcut{"t", 17, {"option", "shift"}}));
    QCOMPARE(table->at("Respond"), (KeyboardShortcut{"", 0, {"option"}}));
}

// Only the exact stored texts, symbol in brackets included, select a modifier. A bare name, a
// non-string or an absent value all give none.
void ShortcutManagerTest::bruteForceModifierIsReadAtEveryCall_data()
{
    QTest::addColumn<PreferenceValue>("stored");
    QTest::addColumn<ShortcutManager::BruteForceModifier>("expected");

    using M = ShortcutManager::BruteForceModifier;
    QTest::newRow("absent") << PreferenceValue() << M::none;
    QTest::newRow("None") << PreferenceValue(QStringLiteral("None")) << M::none;
    QTest::newRow("Control") << PreferenceValue(QStringLiteral("Control (⌃)")) << M::control;
    QTest::newRow("Option") << PreferenceValue(QStringLiteral("Option (⌥)")) << M::option;
    QTest::newRow("Command") << PreferenceValue(QStringLiteral("Command (⌘)")) << M::command;
    QTest::newRow("Shift") << PreferenceValue(QStringLiteral("Shift (⇧)")) << M::shift;
    QTest::newRow("a value without its symbol") << PreferenceValue(QStringLiteral("Option")) << M::none;
    QTest::newRow("not text") << PreferenceValue(true) << M::none;
}

void ShortcutManagerTest::bruteForceModifierIsReadAtEveryCall()
{
    QFETCH(PreferenceValue, stored);
    QFETCH(ShortcutManager::BruteForceModifier, expected);
    const ShortcutManager& manager = ShortcutManager::shared();
    // Read before and after the write on the same manager: the second answer differs, so the value
    // comes from preferences at each call rather than from a cache.
    QCOMPARE(manager.currentBruteForceModifier(), ShortcutManager::BruteForceModifier::none);
    fake->preferences().set(manager.bruteForceModifierKey, stored);
    QCOMPARE(manager.currentBruteForceModifier(), expected);
}

// Each set writes the choice's display text under bruteForceModifier and notifies, including when
// the choice is none, so two sets give two notifications.
void ShortcutManagerTest::settingTheBruteForceModifierStoresItsTextAndNotifies()
{
    ShortcutManager& manager = ShortcutManager::shared();
    int notified = 0;
    manager.onShortcutsChanged = [&] { ++notified; };
    manager.setBruteForceModifier(ShortcutManager::BruteForceModifier::option);
    QCOMPARE(fake->preferences().stringValue("bruteForceModifier"), std::optional<QString>("Option (⌥)"));
    // modifierFlag turns the choice into the flag a key event would carry.
    QCOMPARE(ShortcutManager::modifierFlag(manager.currentBruteForceModifier()), ModifierFlags(ModifierFlag::option));

    manager.setBruteForceModifier(ShortcutManager::BruteForceModifier::none);
    QCOMPARE(fake->preferences().stringValue("bruteForceModifier"), std::optional<QString>("None"));
    QCOMPARE(manager.currentBruteForceModifier(), ShortcutManager::BruteForceModifier::none);
    QCOMPARE(notified, 2);
}

TEVU_TEST(ShortcutManagerTest)
#include "ShortcutManagerTest.moc"
