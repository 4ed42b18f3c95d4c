#include "platform/linux/X11Connection.h"
#include "platform/linux/X11KeyGrab.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QSignalSpy>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tevu;
using namespace tevu::test;

// Ctrl+Space taken away from the other applications with a passive grab on the real server.
class X11KeyGrabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void grabbedChordArrivesWhateverTheLockKeys_data();
    void grabbedChordArrivesWhateverTheLockKeys();
    void chordHeldByAnotherProgramFailsAndIsLeftAlone();
    void askingWhetherAnotherProgramHoldsAChord();
};

void X11KeyGrabTest::grabbedChordArrivesWhateverTheLockKeys_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("presses");

    QTest::newRow("Ctrl+Space") << QStringList{"down:Control_L", "tap:space", "up:Control_L"} << 1;
    QTest::newRow("Ctrl+Space with Caps Lock on")
        << QStringList{"tap:Caps_Lock", "down:Control_L", "tap:space", "up:Control_L", "tap:Caps_Lock"} << 1;
    QTest::newRow("Space alone is not taken") << QStringList{"tap:space"} << 0;
    QTest::newRow("Ctrl+Shift+Space is not taken")
        << QStringList{"down:Control_L", "down:Shift_L", "tap:space", "up:Shift_L", "up:Control_L"} << 0;
}

void X11KeyGrabTest::grabbedChordArrivesWhateverTheLockKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(int, presses);

    const std::shared_ptr<X11Connection> x11 = X11Connection::open();
    QVERIFY(x11);
    X11KeyGrab grab(x11);
    QVERIFY(grab.grab(KeyChord{KeyCode::space, ModifierFlag::command}));
    QVERIFY(grab.isGrabbed());
    QSignalSpy pressed(&grab, &KeyGrab::pressed);

    QVERIFY(typeWithXTest(keys));
    // A marker chord that is always grabbed tells when the server has handled the keys above.
    QVERIFY(typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    QTRY_COMPARE_WITH_TIMEOUT(pressed.size(), presses + 1, 5000);
    const KeyEvent first = pressed.first().first().value<KeyEvent>();
    QCOMPARE(first.keyCode, KeyCode::space);
    QVERIFY(first.modifierFlags.testFlag(ModifierFlag::command));

    grab.release();
    QVERIFY(!grab.isGrabbed());
    // Released, the chord goes to the focused window; a new grab and a marker show that nothing came to us.
    QVERIFY(typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    QVERIFY(grab.grab(KeyChord{KeyCode::space, ModifierFlag::command}));
    QVERIFY(typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    QTRY_COMPARE_WITH_TIMEOUT(pressed.size(), presses + 2, 5000);
    x11->sync();
    QCOMPARE(pressed.size(), presses + 2);
}

void X11KeyGrabTest::chordHeldByAnotherProgramFailsAndIsLeftAlone()
{
    // Another client holds Ctrl+Space (without the lock keys: one variant is enough to make ours fail).
    Display* other = XOpenDisplay(nullptr);
    QVERIFY(other);
    const ::KeyCode space = XKeysymToKeycode(other, XK_space);
    XGrabKey(other, space, ControlMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    const std::shared_ptr<X11Connection> x11 = X11Connection::open();
    QVERIFY(x11);
    X11KeyGrab grab(x11);
    QVERIFY(!grab.grab(KeyChord{KeyCode::space, ModifierFlag::command}));
    QVERIFY(!grab.isGrabbed());

    // The other program keeps its chord: our failed attempt gave back what it got, not theirs.
    QVERIFY(typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    XEvent event;
    bool otherGotIt = false;
    for (int i = 0; i < 50 && !otherGotIt; ++i) {
        while (XPending(other) > 0) {
            XNextEvent(other, &event);
            otherGotIt = otherGotIt || event.type == KeyPress;
        }
        if (!otherGotIt)
            QTest::qWait(20);
    }
    QVERIFY(otherGotIt);

    // Once the other program lets go, the chord is ours.
    XUngrabKey(other, space, ControlMask, DefaultRootWindow(other));
    XCloseDisplay(other);
    QVERIFY(grab.grab(KeyChord{KeyCode::space, ModifierFlag::command}));
}

void X11KeyGrabTest::askingWhetherAnotherProgramHoldsAChord()
{
    // Another client holds Ctrl+Alt+T (a terminal's desktop shortcut, say).
    Display* other = XOpenDisplay(nullptr);
    QVERIFY(other);
    const ::KeyCode t = XKeysymToKeycode(other, XK_t);
    XGrabKey(other, t, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    const std::shared_ptr<X11Connection> x11 = X11Connection::open();
    QVERIFY(x11);
    X11KeyGrab grab(x11);
    QVERIFY(grab.grab(KeyChord{KeyCode::space, ModifierFlag::command}));
    QVERIFY(grab.isHeldElsewhere(KeyChord{KeyCode::t, ModifierFlag::command | ModifierFlag::option}));
    // A free chord is free, and the trial leaves no grab behind: another program can take it at once.
    const KeyChord free{KeyCode::k, ModifierFlag::command | ModifierFlag::option};
    QVERIFY(!grab.isHeldElsewhere(free));
    X11KeyGrab second(X11Connection::open());
    QVERIFY(second.grab(free));
    QVERIFY(grab.isHeldElsewhere(free));
    // Our own chord is not another program's, and asking keeps our grab.
    QVERIFY(!grab.isHeldElsewhere(KeyChord{KeyCode::space, ModifierFlag::command}));
    QSignalSpy pressed(&grab, &KeyGrab::pressed);
    QVERIFY(typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    QTRY_VERIFY_WITH_TIMEOUT(pressed.count() >= 1, 10000);

    XUngrabKey(other, t, ControlMask | Mod1Mask, DefaultRootWindow(other));
    XCloseDisplay(other);
}

TEVU_TEST(X11KeyGrabTest)
#include "X11KeyGrabTest.moc"
