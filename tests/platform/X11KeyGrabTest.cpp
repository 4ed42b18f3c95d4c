#include "platform/linux/X11Connection.h"
#include "platform/linux/X11KeyGrab.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 20000;
const QStringList ctrlSpace{"down:Control_L", "tap:space", "up:Control_L"};

// Another application with a text field, in front with the keyboard: where keys go that are not held.
bool startTarget(TargetApp& target)
{
    return target.startTextTarget(TargetApp::Options{})
           && QTest::qWaitFor([&] { return !target.fieldGeometry().isEmpty(); }, wait) && activateWindowOf(target.pid())
           && QTest::qWaitFor([&] { return activeWindowPid() == target.pid(); }, wait);
}

}  // namespace

// Ctrl+Space taken away from the other applications with a passive grab on the real server.
class X11KeyGrabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void grabbedChordArrivesWhateverTheLockKeys_data();
    void grabbedChordArrivesWhateverTheLockKeys();
    void chordHeldByAnotherProgramFailsAndIsLeftAlone();
    void askingWhetherAnotherProgramHoldsAChord();
    void theKeysTypedAfterTheChordReachOnlyTheWindowTheyAreHandedTo_data();
    void theKeysTypedAfterTheChordReachOnlyTheWindowTheyAreHandedTo();
    void theKeyboardComesBackWithoutAHandOver_data();
    void theKeyboardComesBackWithoutAHandOver();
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

void X11KeyGrabTest::theKeysTypedAfterTheChordReachOnlyTheWindowTheyAreHandedTo_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("after");  // typed once the window has the keyboard
    QTest::addColumn<QString>("finally");
    QTest::addColumn<bool>("otherGrab");     // another program holds a chord of its own

    QTest::newRow("letters") << QStringList{"tap:v", "tap:i", "tap:m"} << "vim" << QStringList{"tap:k"} << "vimk"
                             << false;
    QTest::newRow("Shift and Backspace")
        << QStringList{"down:Shift_L", "tap:z", "up:Shift_L", "tap:o", "tap:x", "tap:BackSpace"} << "Zo"
        << QStringList{"tap:k"} << "Zok" << false;
    QTest::newRow("letters of the layout and a dead key, in the order typed")
        << QStringList{"tap:b", "tap:dead_stroke", "tap:o", "tap:r", "tap:space", "tap:eacute"} << "bør é"
        << QStringList{"tap:k"} << "bør ék" << false;
    QTest::newRow("a dead key last: the next key finishes it")
        << QStringList{"tap:b", "tap:dead_stroke"} << "b" << QStringList{"tap:o"} << "bø" << false;
    QTest::newRow("while another program holds a chord") << QStringList{"tap:a", "tap:b"} << "ab"
                                                         << QStringList{"tap:k"} << "abk" << true;
}

void X11KeyGrabTest::theKeysTypedAfterTheChordReachOnlyTheWindowTheyAreHandedTo()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QFETCH(QStringList, after);
    QFETCH(QString, finally);
    QFETCH(bool, otherGrab);
    QVERIFY(addToKeyboard({"oslash", "dead_stroke", "eacute"}));
    Display* other = XOpenDisplay(nullptr);
    QVERIFY(other);
    if (otherGrab) {
        XGrabKey(other, XKeysymToKeycode(other, XK_t), ControlMask | Mod1Mask, DefaultRootWindow(other), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(other, False);
    }
    // Our window, shown but not in front yet, as the bar is right after the chord.
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("tevu's window"));
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    TargetApp target;
    QVERIFY(startTarget(target));

    X11KeyGrab grab(X11Connection::open());
    QVERIFY(grab.grab(KeyChord{KeyCode::space, ModifierFlag::command}));
    QSignalSpy pressed(&grab, &KeyGrab::pressed);
    // The keys right behind the chord, as fast as XTest types them.
    QVERIFY(typeWithXTest(ctrlSpace + keys));
    QTRY_COMPARE_WITH_TIMEOUT(pressed.size(), 1, wait);
    QVERIFY(grab.isHoldingKeyboard());

    field.activateWindow();
    grab.handHeldKeysTo(quint64(field.winId()));
    QTRY_COMPARE_WITH_TIMEOUT(field.text(), text, wait);
    QVERIFY(!grab.isHoldingKeyboard());
    QVERIFY(!keyboardIsGrabbed());
    // From now on the keys go to the window directly.
    QVERIFY(typeWithXTest(after));
    QTRY_COMPARE_WITH_TIMEOUT(field.text(), finally, wait);
    QCOMPARE(target.text(), QString());  // the application behind got none of them
    XCloseDisplay(other);
}

void X11KeyGrabTest::theKeyboardComesBackWithoutAHandOver_data()
{
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("drop");

    // A limit longer than the test's wait: the keyboard came back because of the key or the drop.
    QTest::newRow("at Escape") << 600000 << QStringList{"tap:a", "tap:Escape"} << false;
    QTest::newRow("when the keys are dropped") << 600000 << QStringList{"tap:a"} << true;
    QTest::newRow("after the limit, when nothing takes the keys") << 300 << QStringList{"tap:a"} << false;
}

void X11KeyGrabTest::theKeyboardComesBackWithoutAHandOver()
{
    QFETCH(int, limitMs);
    QFETCH(QStringList, keys);
    QFETCH(bool, drop);
    TargetApp target;
    QVERIFY(startTarget(target));
    X11KeyGrab grab(X11Connection::open(), {}, std::chrono::milliseconds(limitMs));
    QVERIFY(grab.grab(KeyChord{KeyCode::space, ModifierFlag::command}));
    QSignalSpy pressed(&grab, &KeyGrab::pressed);
    QVERIFY(typeWithXTest(ctrlSpace + keys));
    QTRY_COMPARE_WITH_TIMEOUT(pressed.size(), 1, wait);
    if (drop)
        grab.dropHeldKeys();
    QTRY_VERIFY_WITH_TIMEOUT(!grab.isHoldingKeyboard(), wait);
    QVERIFY(!keyboardIsGrabbed());
    // The application in front has the keyboard again; what was typed for tevu did not reach it.
    QVERIFY(typeWithXTest({"tap:x"}));
    QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("x"), wait);
    // The chord still opens, and holds again.
    QVERIFY(typeWithXTest(ctrlSpace));
    QTRY_COMPARE_WITH_TIMEOUT(pressed.size(), 2, wait);
}

TEVU_TEST(X11KeyGrabTest)
#include "X11KeyGrabTest.moc"
