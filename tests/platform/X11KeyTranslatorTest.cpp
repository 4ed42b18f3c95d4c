/*
 * Runs X11KeyTranslator against a hand-built keymap instead of an X server, so each scenario is a
 * fixed list of steps with a fixed result. UsKeymap answers the X11Keymap queries the translator
 * makes: the keysym for a keycode under a core state, the current layout group, the mask of each
 * modifier role and each key's bits in the modifier mapping. keySequences turns each step into a
 * keycode, an optional state and press, release or repeat, passes it to translate and records
 * describe() of each event that comes back; steps that yield no event add nothing. Each expected
 * string gives the event kind, key code, flags and two character strings.
 */
#include "platform/linux/X11KeyTranslator.h"
#include "support/TestRegistry.h"

#include <QHash>
#include <QTest>

using namespace tevu;

namespace {

// A US layout with a Russian second group, keycodes as an evdev keyboard has them. AltGr is Mod5.
class UsKeymap final : public X11Keymap {
public:
    // Keysym names for each level of one key; a null pointer means the key has nothing at that
    // level.
    struct Key {
        const char* base;
        const char* shifted;
        const char* altGr = nullptr;
        const char* secondGroup = nullptr;
    };

    UsKeymap()
    {
        // Keycodes are evdev codes plus 8, as the comment above the class says; Alt_L gives Meta_L
        // when shifted.
        keys = {
            {24, {"q", "Q", nullptr, "Cyrillic_shorti"}}, {26, {"e", "E", "EuroSign", "Cyrillic_u"}},
            {28, {"t", "T", nullptr, "Cyrillic_ie"}},     {38, {"a", "A", nullptr, "Cyrillic_ef"}},
            {20, {"ssharp", "question"}},                  {65, {"space", "space"}},
            {37, {"Control_L", "Control_L"}},              {105, {"Control_R", "Control_R"}},
            {50, {"Shift_L", "Shift_L"}},                  {64, {"Alt_L", "Meta_L"}},
            {108, {"ISO_Level3_Shift", "ISO_Level3_Shift"}}, {133, {"Super_L", "Super_L"}},
            {66, {"Caps_Lock", "Caps_Lock"}},              {111, {"Up", "Up"}},
            {191, {"F13", "F13"}},                          {9, {"Escape", "Escape"}},
        };
    }

    // A linear search by base name; a name that is not found gives 0, which keySequences rejects
    // as a bad step.
    quint32 keycode(const QString& name) const
    {
        for (auto key = keys.begin(); key != keys.end(); ++key) {
            if (QLatin1String(key->base) == name)
                return key.key();
        }
        return 0;
    }

    // Ignores state and group; an unknown keycode gives a default Key whose null base turns into
    // keysym 0.
    quint32 baseKeysym(quint32 keycode) const override { return symbol(keys.value(keycode).base); }

    quint32 keysym(quint32 keycode, quint32 state) const override
    {
        const Key key = keys.value(keycode);
        // 0x6000 covers both bits of the group field in the core state, so any group other than
        // the first picks the second-group keysym; keys without one, such as ssharp, fall through
        // to the Latin levels.
        if ((state & 0x6000) && key.secondGroup)
            return symbol(key.secondGroup);
        // AltGr (128) is checked only after the group, so a group switch takes priority over
        // AltGr.
        if ((state & 128) && key.altGr)
            return symbol(key.altGr);
        const bool letter = QByteArray(key.base ? key.base : "").size() == 1;
        // Caps Lock flips Shift only for keys whose base name is one letter: for t, state 2 gives
        // 0 != true, so "T", and state 3 gives 1 != true, so "t"; space stays "space" under Caps
        // Lock.
        const bool shifted = (state & 1) != (letter && (state & 2));
        return symbol(shifted ? key.shifted : key.base);
    }

    // A public field, so that a "group N" step can switch the layout between events, as a user
    // would.
    quint32 currentGroup() const override { return group; }

    quint32 modifierMask(ModifierRole role) const override
    {
        switch (role) {
        case ModifierRole::shift:
            return 1;
        case ModifierRole::capsLock:
            return 2;
        case ModifierRole::command:
            return 4;
        case ModifierRole::option:
            // Option stands for both Alt (8) and AltGr (128), matching the two keysyms that take
            // that role.
            return 8 | 128;
        case ModifierRole::control:
            return 64;
        default:
            return 0;
        }
    }

    // The bits of the server's modifier mapping: AltGr has Mod5 to itself, apart from Alt's Mod1.
    quint32 modifierBits(quint32 keycode) const override
    {
        // Built once for all calls; keys not listed, such as letters, Up, F13 and Escape, give 0.
        // Control_R shares bit 4 with Control_L, which is why the rows speak of its Ctrl bit
        // showing.
        static const QHash<QString, quint32> bits{{"Shift_L", 1}, {"Caps_Lock", 2}, {"Control_L", 4}, {"Control_R", 4},
                                                  {"Alt_L", 8}, {"Super_L", 64}, {"ISO_Level3_Shift", 128}};
        return bits.value(QLatin1String(keys.value(keycode).base));
    }

    quint32 group = 0;

private:
    // A null name gives 0, which X11 uses for NoSymbol.
    static quint32 symbol(const char* name) { return name ? *X11KeyTable::keysymFromName(QLatin1String(name)) : 0; }

    // Keyed by X keycode.
    QHash<quint32, Key> keys;
};

}  // namespace

// X11 key presses and releases as the app receives them: key codes, flags and characters.
class X11KeyTranslatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keySequences_data();
    void keySequences();
    void keysHeldBeforeMonitoringCount();
};

void X11KeyTranslatorTest::keySequences_data()
{
    // Steps: "press t", "release t", "repeat t" (the server's auto-repeat), "press t@4" (with that core
    // modifier state: 1 Shift, 2 Lock, 4 Control, 8 Alt, 64 Super, 128 AltGr, 0x2000 second group), "group 1"
    // (the user switches the layout).
    QTest::addColumn<QString>("dictationKey");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    // X reports the state from before the event, so the release of Control_L still carries 4, yet
    // the translator reports no flags once it is up.
    QTest::newRow("Ctrl+T is Command+T")
        << "Control_R" << QStringList{"press Control_L", "press t@4", "release t@4", "release Control_L@4"}
        << QStringList{"flagsChanged 55 [command] ''/''", "keyDown 17 [command] 't'/'t'",
                       "keyUp 17 [command] 't'/'t'", "flagsChanged 55 [] ''/''"};
    // The held dictation key is reported as function with code 63, even though state 4 carries the
    // same bit that Left Ctrl sets.
    QTest::newRow("the dictation key is Fn, never Command, also when its Ctrl bit shows")
        << "Control_R" << QStringList{"press Control_R", "press a@4", "release a@4", "release Control_R@4"}
        << QStringList{"flagsChanged 63 [function] ''/''", "keyDown 0 [function] 'a'/'a'",
                       "keyUp 0 [function] 'a'/'a'", "flagsChanged 63 [] ''/''"};
    // Control_R and Control_L share bit 4, so command here comes from Control_L's press, not from
    // the bit.
    QTest::newRow("Ctrl with the dictation key held is Command")
        << "Control_R" << QStringList{"press Control_R", "press Control_L@4", "press space@4"}
        << QStringList{"flagsChanged 63 [function] ''/''", "flagsChanged 55 [command|function] ''/''",
                       "keyDown 49 [command|function] ' '/' '"};
    // With F13 as the dictation key, Right Ctrl is command with code 54; releasing F13 keeps
    // command and drops function.
    QTest::newRow("another dictation key leaves Right Ctrl as Command")
        << "F13" << QStringList{"press F13", "press Control_R", "release F13"}
        << QStringList{"flagsChanged 63 [function] ''/''", "flagsChanged 54 [command|function] ''/''",
                       "flagsChanged 63 [command] ''/''"};
    QTest::newRow("AltGr as the dictation key is Fn, never Option, also when its bit shows")
        << "ISO_Level3_Shift" << QStringList{"press ISO_Level3_Shift", "press a@128"}
        << QStringList{"flagsChanged 63 [function] ''/''", "keyDown 0 [function] 'a'/'a'"};
    QTest::newRow("Alt with an AltGr dictation key held is Option")
        << "ISO_Level3_Shift" << QStringList{"press ISO_Level3_Shift", "press Alt_L@128", "press space@136"}
        << QStringList{"flagsChanged 63 [function] ''/''", "flagsChanged 58 [option|function] ''/''",
                       "keyDown 49 [option|function] ' '/' '"};
    // The Escape press carries state 0 although both modifiers were pressed and never released
    // here; the state wins, both flags drop, and the next Control_L press counts as a fresh one.
    QTest::newRow("modifiers whose release another program took are up at the next key")
        << "Control_R" << QStringList{"press Control_L", "press Alt_L@4", "press Escape@0", "press Control_L@0"}
        << QStringList{"flagsChanged 55 [command] ''/''", "flagsChanged 58 [option|command] ''/''",
                       "keyDown 53 [] '\x1b'/'\x1b'", "flagsChanged 55 [command] ''/''"};
    // Falls back to Right Ctrl, the same result as naming Control_R.
    QTest::newRow("an unknown dictation key name means Right Ctrl")
        << "NoSuchKey" << QStringList{"press Control_R"} << QStringList{"flagsChanged 63 [function] ''/''"};
    QTest::newRow("Shift types capitals")
        << "Control_R" << QStringList{"press Shift_L", "press t@1"}
        << QStringList{"flagsChanged 56 [shift] ''/''", "keyDown 17 [shift] 'T'/'T'"};
    // The release of Caps_Lock gives no event; Lock stays on until the next press, and 'T'/'t'
    // shows the first string with Caps Lock and the second without it.
    QTest::newRow("Caps Lock turns on at one press and off at the next")
        << "Control_R" << QStringList{"press Caps_Lock", "release Caps_Lock@2", "press t@2", "press Caps_Lock@2"}
        << QStringList{"flagsChanged 57 [capsLock] ''/''", "keyDown 17 [capsLock] 'T'/'t'",
                       "flagsChanged 57 [] ''/''"};
    // A second press of a held Shift_L gives no event, while a held letter reports each repeat
    // with the repeat mark.
    QTest::newRow("a held key repeats; a held modifier reports nothing more")
        << "Control_R" << QStringList{"press Shift_L", "press Shift_L@1", "press a@1", "repeat a@1"}
        << QStringList{"flagsChanged 56 [shift] ''/''", "keyDown 0 [shift] 'A'/'A'",
                       "keyDown 0 [shift] 'A'/'A' repeat"};
    // With no state, the translator works the flags out from the modifier presses and releases it
    // has seen.
    QTest::newRow("raw events without state: held keys alone give the flags")
        << "Control_R" << QStringList{"press Alt_L", "press Shift_L", "press t", "release Shift_L", "release Alt_L"}
        << QStringList{"flagsChanged 58 [option] ''/''", "flagsChanged 56 [shift|option] ''/''",
                       "keyDown 17 [shift|option] 'T'/'T'", "flagsChanged 56 [option] ''/''",
                       "flagsChanged 58 [] ''/''"};
    // No modifier presses come first, so the flags come only from each state; a second press of
    // the same key with no release between is reported as a repeat, and 9 is Shift (1) plus Alt
    // (8).
    QTest::newRow("modifiers already down when the window got the key")
        << "Control_R" << QStringList{"press t@4", "press t@8", "press a@64", "press a@9"}
        << QStringList{"keyDown 17 [command] 't'/'t'", "keyDown 17 [option] 't'/'t' repeat",
                       "keyDown 0 [control] 'a'/'a'", "keyDown 0 [shift|option] 'A'/'A' repeat"};
    QTest::newRow("Super is Control")
        << "Control_R" << QStringList{"press Super_L", "press a@64"}
        << QStringList{"flagsChanged 59 [control] ''/''", "keyDown 0 [control] 'a'/'a'"};
    // AltGr picks the third level, so the first string is € while the second keeps e; 14 is the
    // key code of e.
    QTest::newRow("AltGr is Option and picks the character")
        << "Control_R" << QStringList{"press ISO_Level3_Shift", "press e@128"}
        << QStringList{"flagsChanged 61 [option] ''/''", "keyDown 14 [option] '€'/'e'"};
    QTest::newRow("arrows carry numeric pad and function and type nothing")
        << "Control_R" << QStringList{"press Up"} << QStringList{"keyDown 126 [numericPad|function] ''/''"};
    // 8192 is 0x2000, the second group: the letters come out Cyrillic but keep the Latin key
    // codes, 17 for t and 12 for q. Shift (8193) sets the flag but UsKeymap gives the same
    // second-group keysym either way.
    QTest::newRow("a second layout types its letters and keeps the Latin key codes")
        << "Control_R" << QStringList{"press t@8192", "press q@8193"}
        << QStringList{"keyDown 17 [] 'е'/'е'", "keyDown 12 [shift] 'й'/'й'"};
    // With no state, the translator asks currentGroup: the first string follows group 1, and the
    // second follows the first group, so shortcuts keep the Latin letters.
    QTest::newRow("raw events type the letters of the layout the user switched to; shortcuts keep the first")
        << "Control_R" << QStringList{"group 1", "press t", "press Shift_L", "press q", "group 0", "press e"}
        << QStringList{"keyDown 17 [] 'е'/'t'", "flagsChanged 56 [shift] ''/''", "keyDown 12 [shift] 'й'/'Q'",
                       "keyDown 14 [shift] 'E'/'E'"};
    // ssharp sits at keycode 20, the position of minus, so it gets minus's key code 27.
    QTest::newRow("a key the table does not know is found by its position")
        << "Control_R" << QStringList{"press ssharp"} << QStringList{"keyDown 27 [] 'ß'/'ß'"};
}

void X11KeyTranslatorTest::keySequences()
{
    QFETCH(QString, dictationKey);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    UsKeymap keymap;
    // The translator holds the keymap by reference, so the group steps below reach it.
    X11KeyTranslator translator(keymap);
    translator.setDictationKey(dictationKey);
    QStringList events;
    for (const QString& step : steps) {
        const QStringList words = step.split(u' ');
        if (words.at(0) == u"group") {
            keymap.group = words.at(1).toUInt();
            continue;
        }
        const QStringList keyAndState = words.at(1).split(u'@');
        const quint32 keycode = keymap.keycode(keyAndState.at(0));
        QVERIFY2(keycode != 0, qPrintable(step));
        // A step without "@" has no state and takes the translator's raw-event path.
        const auto state = keyAndState.size() > 1 ? std::optional<quint32>(keyAndState.at(1).toUInt()) : std::nullopt;
        // Only "release" is a key up; "repeat" is a press that carries the repeat flag.
        const auto event = translator.translate(words.at(0) != u"release", keycode, state, words.at(0) == u"repeat");
        if (event)
            events << describe(*event);
    }
    QCOMPARE(events, expected);
}

void X11KeyTranslatorTest::keysHeldBeforeMonitoringCount()
{
    UsKeymap keymap;
    X11KeyTranslator translator(keymap);
    // Seeds Control_L as down and Caps Lock as on before any event, so the first key without state
    // already carries command and capsLock.
    translator.setHeldKeys({keymap.keycode("Control_L")}, true);
    const auto event = translator.translate(true, keymap.keycode("t"), std::nullopt);
    QVERIFY(event);
    QCOMPARE(describe(*event), QStringLiteral("keyDown 17 [capsLock|command] 'T'/'t'"));
}

TEVU_TEST(X11KeyTranslatorTest)
#include "X11KeyTranslatorTest.moc"
