/*
 * Checks key translation end to end on a live X server: XTest presses reach a window the test
 * owns, and the translator turns each QKeyEvent into the same event strings the hand-built keymap
 * test uses. Each row opens a fresh X connection, builds an XkbKeymap from it and seeds the
 * translator with the keys and Caps Lock state already in effect, so leftovers from an earlier row
 * do not skew the flags. Only the active window gets the keys, hence the wait for activation
 * before anything is typed.
 */
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11KeyTranslator.h"
#include "platform/linux/XkbKeymap.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QKeyEvent>
#include <QRasterWindow>
#include <QTest>

using namespace tevu;

namespace {
// A window of ours that hands every key it gets to the translator.
class KeyWindow final : public QRasterWindow {
public:
    // Holds the translator by reference; the test declares the translator first, so it outlives
    // the window.
    explicit KeyWindow(X11KeyTranslator& translator) : translator(translator) {}

    // Public so that the test can poll it while events arrive.
    QStringList events;

protected:
    // Presses and releases take the same path; events the translator drops add nothing to events.
    void keyPressEvent(QKeyEvent* event) override { record(*event); }
    void keyReleaseEvent(QKeyEvent* event) override { record(*event); }

private:
    void record(const QKeyEvent& event)
    {
        if (const auto translated = translator.translate(event))
            events << describe(*translated);
    }

    X11KeyTranslator& translator;
};
}  // namespace

// Keys typed with XTest reach one of our windows and are translated with the server's real keymap.
class X11KeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void typedKeysArriveAsKeyEvents_data();
    void typedKeysArriveAsKeyEvents();
};

void X11KeysTest::typedKeysArriveAsKeyEvents_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("Ctrl+T is Command+T")
        << QStringList{"down:Control_L", "tap:t", "up:Control_L"}
        << QStringList{"flagsChanged 55 [command] ''/''", "keyDown 17 [command] 't'/'t'",
                       "keyUp 17 [command] 't'/'t'", "flagsChanged 55 [] ''/''"};
    // This row depends on the default dictation key being Right Ctrl, the key that is reported as
    // function and never as command.
    QTest::newRow("Right Ctrl is the dictation key: Fn, not Command")
        << QStringList{"down:Control_R", "tap:a", "up:Control_R"}
        << QStringList{"flagsChanged 63 [function] ''/''", "keyDown 0 [function] 'a'/'a'",
                       "keyUp 0 [function] 'a'/'a'", "flagsChanged 63 [] ''/''"};
    QTest::newRow("Left Ctrl with the dictation key held is Command")
        << QStringList{"down:Control_R", "down:Control_L", "tap:space", "up:Control_L", "up:Control_R"}
        << QStringList{"flagsChanged 63 [function] ''/''", "flagsChanged 55 [command|function] ''/''",
                       "keyDown 49 [command|function] ' '/' '", "keyUp 49 [command|function] ' '/' '",
                       "flagsChanged 55 [function] ''/''", "flagsChanged 63 [] ''/''"};
    QTest::newRow("Alt+Shift+T is Option+Shift+T")
        << QStringList{"down:Alt_L", "down:Shift_L", "tap:t", "up:Shift_L", "up:Alt_L"}
        << QStringList{"flagsChanged 58 [option] ''/''", "flagsChanged 56 [shift|option] ''/''",
                       "keyDown 17 [shift|option] 'T'/'T'", "keyUp 17 [shift|option] 'T'/'T'",
                       "flagsChanged 56 [option] ''/''", "flagsChanged 58 [] ''/''"};
    // Home carries the function flag, has code 115 and types nothing.
    QTest::newRow("Shift+Home ends a keyboard selection")
        << QStringList{"down:Shift_L", "tap:Home", "up:Shift_L"}
        << QStringList{"flagsChanged 56 [shift] ''/''", "keyDown 115 [shift|function] ''/''",
                       "keyUp 115 [shift|function] ''/''", "flagsChanged 56 [] ''/''"};
    QTest::newRow("Escape") << QStringList{"tap:Escape"}
                            << QStringList{"keyDown 53 [] '\x1b'/'\x1b'", "keyUp 53 [] '\x1b'/'\x1b'"};
}

void X11KeysTest::typedKeysArriveAsKeyEvents()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, expected);
    const auto connection = X11Connection::open();
    QVERIFY(connection);
    XkbKeymap keymap(connection);
    X11KeyTranslator translator(keymap);
    translator.setDictationKey(X11KeyTranslator::defaultDictationKey);
    // Without this seeding, a key or Caps Lock left on by an earlier row would show up in these
    // flags.
    translator.setHeldKeys(keymap.heldKeys(), keymap.capsLockOn());

    KeyWindow window(translator);
    window.resize(200, 100);
    window.show();
    // Keys typed before the window is active would go to another window.
    QVERIFY(QTest::qWaitForWindowActive(&window, 10000));

    QVERIFY(test::typeWithXTest(keys));
    // Events come through the event loop after the XTest calls return, so the list is polled.
    QTRY_COMPARE_WITH_TIMEOUT(window.events, expected, 10000);
}

TEVU_TEST(X11KeysTest)
#include "X11KeysTest.moc"
