#include "platform/linux/X11Connection.h"
#include "platform/linux/X11KeyGrab.h"
#include "support/ProcessTree.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <csignal>
#include <unistd.h>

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

// The key holders this process started.
QList<qint64> keyHolders()
{
    const ProcessTree tree;
    QList<qint64> holders = tree.below(QCoreApplication::applicationPid(), true);
    holders.removeIf([&](qint64 pid) { return tree[pid].program != "tevu-key-holder" || tree[pid].ended; });
    return holders;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A program of ours that another program started and reads the lines of.
struct Program {
    QProcess process;
    QByteArray said;

    // ownGroup: as a shell starts a job, the leader of a process group of its own.
    bool start(const QString& program, const QStringList& arguments, bool ownGroup = false)
    {
        if (ownGroup)
            process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { said += process.readAllStandardOutput(); });
        process.start(program, arguments);
        return process.waitForStarted(wait);
    }
    int count(const char* line) const { return int(said.split('\n').count(line)); }
};

}  // namespace

// How a program that holds Ctrl+Space stops running.
enum class Stop { ctrlZ, debugger, stuckMainThread };
Q_DECLARE_METATYPE(Stop)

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
    void theKeyboardIsTheSessionsWhileTheProgramDoesNotRun_data();
    void theKeyboardIsTheSessionsWhileTheProgramDoesNotRun();
    void aKeyHolderThatEndsOrStopsIsReplaced_data();
    void aKeyHolderThatEndsOrStopsIsReplaced();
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

void X11KeyGrabTest::theKeyboardIsTheSessionsWhileTheProgramDoesNotRun_data()
{
    QTest::addColumn<Stop>("stop");
    QTest::addColumn<bool>("whileHolding");     // stopped while it holds the keyboard, else before the chord
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("typeAtOnce");       // keys typed right after the stop (and the chord)
    QTest::addColumn<bool>("theyReachTheTerminal");
    QTest::addColumn<int>("backWithinMs");      // the keyboard is free again within this after the stop
    QTest::addColumn<int>("pressesHeard");      // by the program once it runs again, the last chord's included

    // A stopped program cannot take the keys: the keyboard is the session's within a bound that does not
    // need it (its own limit, 10 minutes in these rows, plays no part). Keys typed in the first moment of a
    // stop under way are the program's, and lost with the hold: none is typed then.
    constexpr int stoppedBound = 5000;
    QTest::newRow("stopped by Ctrl+Z in its terminal, then the chord")
        << Stop::ctrlZ << false << 600000 << true << true << stoppedBound << 1;
    QTest::newRow("stopped by Ctrl+Z while it holds the keyboard")
        << Stop::ctrlZ << true << 600000 << false << false << stoppedBound << 2;
    QTest::newRow("at a debugger's stop, then the chord")
        << Stop::debugger << false << 600000 << true << true << stoppedBound << 1;
    QTest::newRow("at a debugger's stop while it holds the keyboard")
        << Stop::debugger << true << 600000 << false << false << stoppedBound << 2;
    // Running but stuck, it still looks able to take the keys: they are kept for it until the limit, then
    // dropped (never handed to the terminal behind).
    QTest::newRow("main thread stuck, then the chord")
        << Stop::stuckMainThread << false << 1500 << true << false << wait << 2;
    QTest::newRow("main thread stuck while it holds the keyboard")
        << Stop::stuckMainThread << true << 1500 << true << false << wait << 2;
}

void X11KeyGrabTest::theKeyboardIsTheSessionsWhileTheProgramDoesNotRun()
{
    QFETCH(Stop, stop);
    QFETCH(bool, whileHolding);
    QFETCH(int, limitMs);
    QFETCH(bool, typeAtOnce);
    QFETCH(bool, theyReachTheTerminal);
    QFETCH(int, backWithinMs);
    QFETCH(int, pressesHeard);
    const QString text = QStringLiteral("Grüße 東京 🎉");

    QTemporaryDir output;
    const QString typedIntoTerminal = output.filePath(QStringLiteral("terminal keys"));
    TargetApp terminal;
    QVERIFY(terminal.startXterm(QStringLiteral("a shell"), typedIntoTerminal));
    QTRY_VERIFY_WITH_TIMEOUT(terminal.xtermReady(), wait);
    Program subject;
    QVERIFY(subject.start(QStringLiteral(TEVU_KEY_GRAB_SUBJECT), {QString::number(limitMs)}, true));
    QTRY_VERIFY2_WITH_TIMEOUT(subject.count("grabbed") == 1, subject.said.constData(), wait);

    // Keys that are not held go where the server's focus is: the terminal in front has it before they are
    // typed (under load the window manager can name it active while the server's focus is on no window, and
    // keys typed then reach none).
    const auto typeInFront = [&](const QStringList& keys) {
        return QTest::qWaitFor([&] { return inputFocusIsIn(terminal.pid()); }, wait) && typeWithXTest(keys);
    };
    if (whileHolding) {
        QVERIFY(typeInFront(ctrlSpace));
        QTRY_COMPARE_WITH_TIMEOUT(subject.count("pressed"), 1, wait);
        QVERIFY(keyboardIsGrabbed());
    }

    const qint64 pid = subject.process.processId();
    Program tracer;
    QElapsedTimer sinceStop;
    sinceStop.start();
    switch (stop) {
    case Stop::ctrlZ:
        // What the terminal does at Ctrl+Z: its foreground job, the whole process group, stops.
        ::kill(-pid_t(pid), SIGTSTP);
        QTRY_COMPARE_WITH_TIMEOUT(processState(pid), 'T', wait);
        break;
    case Stop::debugger:
        QVERIFY(tracer.start(QStringLiteral(TEVU_TRACER), {QString::number(pid)}));
        QTRY_VERIFY2_WITH_TIMEOUT(tracer.count("stopped") == 1, tracer.said.constData(), wait);
        QCOMPARE(processState(pid), 't');
        break;
    case Stop::stuckMainThread:
        subject.process.write("hang\n");
        QTRY_COMPARE_WITH_TIMEOUT(subject.count("hanging"), 1, wait);
        break;
    }

    // Held, they are typed at once: the hold may end soon.
    if (typeAtOnce && whileHolding)
        QVERIFY(typeWithXTest({QStringLiteral("text:") + text}));
    else if (typeAtOnce)
        QVERIFY(typeInFront(ctrlSpace + QStringList{QStringLiteral("text:") + text}));
    if (theyReachTheTerminal) {
        QTRY_COMPARE_WITH_TIMEOUT(contents(typedIntoTerminal), text.toUtf8(), backWithinMs);
        qInfo("the keys typed at once reached the terminal after %lld ms", sinceStop.elapsed());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!keyboardIsGrabbed(), backWithinMs);
        qInfo("the keyboard was free again %lld ms after the stop (limit %d ms)", sinceStop.elapsed(), limitMs);
        // The terminal has the keyboard; what was typed for the program before did not reach it.
        QVERIFY(typeInFront({QStringLiteral("text:") + text}));
        QTRY_COMPARE_WITH_TIMEOUT(contents(typedIntoTerminal), text.toUtf8(), wait);
    }
    QVERIFY(!keyboardIsGrabbed());

    // Running again, the program has the chord as before.
    switch (stop) {
    case Stop::ctrlZ:
        ::kill(-pid_t(pid), SIGCONT);
        break;
    case Stop::debugger:
        tracer.process.write("\n");
        QVERIFY(tracer.process.waitForFinished(wait));
        QCOMPARE(tracer.process.exitCode(), 0);
        break;
    case Stop::stuckMainThread:
        subject.process.write("\n");
        break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(processState(pid) != 'T' && processState(pid) != 't', wait);
    QVERIFY(typeWithXTest(ctrlSpace));
    QTRY_COMPARE_WITH_TIMEOUT(subject.count("pressed"), pressesHeard, wait);

    // Ended, it gives the keyboard back at once, whatever it held.
    subject.process.kill();
    QVERIFY(subject.process.waitForFinished(wait));
    QTRY_VERIFY_WITH_TIMEOUT(!keyboardIsGrabbed(), wait);
    QVERIFY(typeInFront({"tap:x"}));
    QTRY_COMPARE_WITH_TIMEOUT(contents(typedIntoTerminal), text.toUtf8() + "x", wait);
}

void X11KeyGrabTest::aKeyHolderThatEndsOrStopsIsReplaced_data()
{
    QTest::addColumn<bool>("stopped");  // else killed
    QTest::newRow("killed: a new one takes the chord") << false;
    QTest::newRow("stopped with the keyboard frozen at the chord: ended when it does not answer") << true;
}

void X11KeyGrabTest::aKeyHolderThatEndsOrStopsIsReplaced()
{
    QFETCH(bool, stopped);
    TargetApp target;
    QVERIFY(startTarget(target));
    X11KeyGrab grab(X11Connection::open());
    QVERIFY(grab.grab(KeyChord{KeyCode::space, ModifierFlag::command}));
    QSignalSpy pressed(&grab, &KeyGrab::pressed);
    QCOMPARE(keyHolders().size(), 1);
    const qint64 first = keyHolders().constFirst();

    if (stopped) {
        ::kill(pid_t(first), SIGSTOP);
        QTRY_COMPARE_WITH_TIMEOUT(processState(first), 'T', wait);
        // The chord freezes the keyboard for a holder that does not run, until tevu hears nothing back.
        QVERIFY(typeWithXTest(ctrlSpace));
        QTRY_VERIFY_WITH_TIMEOUT(keyboardIsGrabbed(), wait);
        QElapsedTimer asking;
        asking.start();
        QVERIFY(!grab.isHeldElsewhere(KeyChord{KeyCode::k, ModifierFlag::command | ModifierFlag::option}));
        QVERIFY(asking.elapsed() < X11KeyGrab::answerWait.count() + 2000);
    } else {
        ::kill(pid_t(first), SIGKILL);
    }
    QTRY_VERIFY_WITH_TIMEOUT(keyHolders().size() == 1 && keyHolders().constFirst() != first, wait);
    QTRY_VERIFY_WITH_TIMEOUT(!keyboardIsGrabbed(), wait);
    QVERIFY(grab.isGrabbed());
    QVERIFY(typeWithXTest(ctrlSpace));
    QTRY_COMPARE_WITH_TIMEOUT(pressed.size(), 1, wait);
    grab.dropHeldKeys();
    QTRY_VERIFY_WITH_TIMEOUT(!grab.isHoldingKeyboard(), wait);
    QVERIFY(typeWithXTest({"tap:x"}));
    QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("x"), wait);
}

TEVU_TEST(X11KeyGrabTest)
#include "X11KeyGrabTest.moc"
