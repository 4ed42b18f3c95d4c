/*
 * Checks the fixed table between X11 keysyms and the product's numeric key codes in both
 * directions, along with its fallbacks. Each data function fills columns that its runner fetches
 * by name; modifier keysyms also carry a ModifierRole, which must come out the same whether it is
 * looked up by keysym or by key code. The other slots cover the round trip over codes 0 to 127,
 * physical key positions that stand in when a keysym is unknown, and the text a keysym types.
 */
#include "platform/linux/X11KeyTable.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// The fixed translation between X11 keysyms and the product's key codes.
class X11KeyTableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysymsGiveTheProductsKeyCodes_data();
    void keysymsGiveTheProductsKeyCodes();
    void everyKeyCodeHasAKeysymThatLeadsBack();
    void positionsStandInForUnknownKeysyms_data();
    void positionsStandInForUnknownKeysyms();
    void keysymText_data();
    void keysymText();
};

void X11KeyTableTest::keysymsGiveTheProductsKeyCodes_data()
{
    QTest::addColumn<QString>("keysym");
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<int>("role");

    // Every key code the product names, and the modifier keys of the Linux mapping.
    const int none = int(ModifierRole::none);
    // The numbers are written out, so that a change to either the enum or the table makes these
    // rows fail.
    QTest::newRow("A is 0") << "a" << 0 << none;
    QTest::newRow("S is 1") << "s" << 1 << none;
    QTest::newRow("D is 2") << "d" << 2 << none;
    QTest::newRow("C is 8") << "c" << 8 << none;
    QTest::newRow("V is 9") << "v" << 9 << none;
    QTest::newRow("Y is 16") << "y" << 16 << none;
    QTest::newRow("T is 17") << "t" << 17 << none;
    // Key codes name keys, not characters, so "T" and "t" share 17.
    QTest::newRow("upper-case T is 17 too") << "T" << 17 << none;
    QTest::newRow("space is 49") << "space" << 49 << none;
    QTest::newRow("BackSpace is Delete, 51") << "BackSpace" << 51 << none;
    QTest::newRow("Escape is 53") << "Escape" << 53 << none;
    QTest::newRow("Return is 36") << "Return" << 36 << none;
    QTest::newRow("Tab is 48") << "Tab" << 48 << none;
    QTest::newRow("Home is 115") << "Home" << 115 << none;
    QTest::newRow("Prior is Page Up, 116") << "Prior" << 116 << none;
    QTest::newRow("End is 119") << "End" << 119 << none;
    QTest::newRow("Next is Page Down, 121") << "Next" << 121 << none;
    QTest::newRow("Left is 123") << "Left" << 123 << none;
    QTest::newRow("Right is 124") << "Right" << 124 << none;
    QTest::newRow("Down is 125") << "Down" << 125 << none;
    QTest::newRow("Up is 126") << "Up" << 126 << none;
    QTest::newRow("Delete is Forward Delete, 117") << "Delete" << 117 << none;
    // Both Ctrl keys take the command role, and both Alt and AltGr take option, each with its own
    // left or right code.
    QTest::newRow("Ctrl is Command, 55") << "Control_L" << 55 << int(ModifierRole::command);
    QTest::newRow("Right Ctrl is Right Command, 54") << "Control_R" << 54 << int(ModifierRole::command);
    QTest::newRow("Alt is Option, 58") << "Alt_L" << 58 << int(ModifierRole::option);
    QTest::newRow("AltGr is Right Option, 61") << "ISO_Level3_Shift" << 61 << int(ModifierRole::option);
    // Super takes the control role because Ctrl already stands for command.
    QTest::newRow("Super is Control, 59") << "Super_L" << 59 << int(ModifierRole::control);
    QTest::newRow("Shift is 56") << "Shift_L" << 56 << int(ModifierRole::shift);
    QTest::newRow("Right Shift is 60") << "Shift_R" << 60 << int(ModifierRole::shift);
    QTest::newRow("Caps Lock is 57") << "Caps_Lock" << 57 << int(ModifierRole::capsLock);
    QTest::newRow("F1 is 122") << "F1" << 122 << none;
    QTest::newRow("keypad Enter is 76") << "KP_Enter" << 76 << none;
}

void X11KeyTableTest::keysymsGiveTheProductsKeyCodes()
{
    QFETCH(QString, keysym);
    QFETCH(int, keyCode);
    QFETCH(int, role);
    const auto symbol = X11KeyTable::keysymFromName(keysym);
    // keysymFromName gives an optional; this check ends the row when a name is not known, before
    // the dereference below.
    QVERIFY(symbol);
    QCOMPARE(X11KeyTable::keyCodeForKeysym(*symbol), std::optional<quint16>(keyCode));
    QCOMPARE(int(X11KeyTable::modifierRole(*symbol)), role);
    // The reverse lookup by key code must give the same role as the lookup by keysym.
    QCOMPARE(int(X11KeyTable::modifierRoleForKeyCode(quint16(keyCode))), role);
}

void X11KeyTableTest::everyKeyCodeHasAKeysymThatLeadsBack()
{
    // Synthesising a key code and reading it back must give the same code, for every code we know.
    int known = 0;
    // The range 0 to 127 covers every key code; codes without a keysym are skipped, not failed.
    for (quint16 code = 0; code < 128; ++code) {
        if (const auto keysym = X11KeyTable::keysymForKeyCode(code)) {
            ++known;
            QCOMPARE(X11KeyTable::keyCodeForKeysym(*keysym), std::optional<quint16>(code));
        }
    }
    // A lower bound, so that the loop cannot pass by finding almost nothing; the message shows the
    // real count.
    QVERIFY2(known > 110, qPrintable(QString::number(known)));
    QVERIFY(!X11KeyTable::keysymForKeyCode(KeyCode::function));  // Fn is a role, not a key of X11
}

void X11KeyTableTest::positionsStandInForUnknownKeysyms_data()
{
    // QFETCH must name the same quint32 type as this column, or the fetch fails.
    QTest::addColumn<quint32>("x11Keycode");
    QTest::addColumn<int>("keyCode");

    // Evdev keycodes plus 8: what an X server reports for the keys of a PC keyboard.
    QTest::newRow("the key of Q (Й on a Russian layout)") << quint32(24) << int(KeyCode::q);
    // 24 and 28 become q and t whatever letter the active layout prints on those keys, which is
    // how the Russian Й key still gives q.
    QTest::newRow("the key of T") << quint32(28) << int(KeyCode::t);
    QTest::newRow("the key of minus (ß on a German layout)") << quint32(20) << int(KeyCode::minus);
    QTest::newRow("the extra key of ISO keyboards") << quint32(94) << int(KeyCode::isoSection);
}

void X11KeyTableTest::positionsStandInForUnknownKeysyms()
{
    QFETCH(quint32, x11Keycode);
    QFETCH(int, keyCode);
    // The lookup takes the server's keycode, not a keysym.
    QCOMPARE(X11KeyTable::keyCodeForPosition(x11Keycode), std::optional<quint16>(keyCode));
}

void X11KeyTableTest::keysymText_data()
{
    QTest::addColumn<QString>("keysym");
    QTest::addColumn<QString>("text");

    // Text follows the keysym, so an upper-case keysym types the capital directly.
    QTest::newRow("a letter") << "T" << "T";
    QTest::newRow("a Cyrillic letter") << "Cyrillic_ie" << "е";
    QTest::newRow("a dead-key free accented letter") << "eacute" << "é";
    // Return types a carriage return, not a line feed.
    QTest::newRow("Return") << "Return" << "\r";
    // Keys that print nothing give an empty string, and the compare needs exactly that.
    QTest::newRow("an arrow types nothing") << "Left" << "";
    QTest::newRow("a modifier types nothing") << "Control_L" << "";
}

void X11KeyTableTest::keysymText()
{
    QFETCH(QString, keysym);
    QFETCH(QString, text);
    QCOMPARE(X11KeyTable::text(*X11KeyTable::keysymFromName(keysym)), text);
}

TEVU_TEST(X11KeyTableTest)
#include "X11KeyTableTest.moc"
