#include "platform/InputMonitor.h"
#include "platform/KeySynth.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "support/DesktopEnvironment.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QRasterWindow>
#include <QTest>

using namespace tevu;

namespace {
QString describe(const InputEvent& event)
{
    switch (event.type) {
    case InputEvent::Type::leftMouseDown:
        return QStringLiteral("leftMouseDown %1").arg(event.clickCount);
    case InputEvent::Type::leftMouseUp:
        return QStringLiteral("leftMouseUp %1").arg(event.clickCount);
    case InputEvent::Type::rightMouseDown:
        return QStringLiteral("rightMouseDown %1").arg(event.clickCount);
    case InputEvent::Type::rightMouseUp:
        return QStringLiteral("rightMouseUp %1").arg(event.clickCount);
    default:
        return tevu::describe(event.key);
    }
}

// A window of ours that records the keys it gets.
class OwnWindow final : public QRasterWindow {
public:
    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << event->text(); }
};

constexpr InputEventMask everything = InputEventKind::leftMouseDown | InputEventKind::leftMouseUp
                                      | InputEventKind::rightMouseDown | InputEventKind::rightMouseUp
                                      | InputEventKind::keyDown | InputEventKind::keyUp
                                      | InputEventKind::flagsChanged;
// F9 ends each case: once its key-up is in, everything typed before it has been seen.
const QString marker = QStringLiteral("keyUp 101 [function] ''/''");
}  // namespace

// The global and local monitors on the real X server: XTest plays the user.
class X11InputMonitorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void keysInAnotherApplication_data();
    void keysInAnotherApplication();
    void clicksInAnotherApplication();
    void ourOwnWindowsAreForTheLocalMonitorsOnly();
    void keysTevuTypesItselfReachNoMonitor();
    void anotherDictationKeyTakesEffectAtOnce();

private:
    QStringList globalEvents;
    std::unique_ptr<test::DesktopEnvironment> desktop;
    std::unique_ptr<test::TargetApp> target;
    InputMonitor* monitor = nullptr;
    InputMonitor::Token token = 0;
};

void X11InputMonitorTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    desktop = std::make_unique<test::DesktopEnvironment>();
    monitor = desktop->platform().inputMonitor.get();
    globalEvents.clear();
    token = monitor->addGlobalMonitor(everything, [this](const InputEvent& event) { globalEvents << describe(event); });
    target = std::make_unique<test::TargetApp>();
    QVERIFY(target->startTextTarget({QStringLiteral("words to type into")}));
    QTRY_VERIFY_WITH_TIMEOUT(!target->fieldGeometry().isEmpty(), 10000);
}

void X11InputMonitorTest::cleanup()
{
    if (monitor)
        monitor->removeMonitor(token);
    target.reset();
    desktop.reset();
}

void X11InputMonitorTest::keysInAnotherApplication_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Shift+Right ends a keyboard selection")
        << QStringList{"down:Shift_L", "tap:Right", "up:Shift_L"}
        << QStringList{"flagsChanged 56 [shift] ''/''", "keyDown 124 [shift|numericPad|function] ''/''",
                       "keyUp 124 [shift|numericPad|function] ''/''", "flagsChanged 56 [] ''/''"};
    QTest::newRow("Ctrl+A is Command+A")
        << QStringList{"down:Control_L", "tap:a", "up:Control_L"}
        << QStringList{"flagsChanged 55 [command] ''/''", "keyDown 0 [command] 'a'/'a'", "keyUp 0 [command] 'a'/'a'",
                       "flagsChanged 55 [] ''/''"};
    QTest::newRow("the dictation key is Fn")
        << QStringList{"down:Control_R", "up:Control_R"}
        << QStringList{"flagsChanged 63 [function] ''/''", "flagsChanged 63 [] ''/''"};
}

void X11InputMonitorTest::keysInAnotherApplication()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, expected);
    QVERIFY(test::typeWithXTest(keys << "tap:F9"));
    expected << "keyDown 101 [function] ''/''" << marker;
    QTRY_COMPARE_WITH_TIMEOUT(globalEvents, expected, 10000);
}

void X11InputMonitorTest::anotherDictationKeyTakesEffectAtOnce()
{
    // The settings store the choice while the monitors run: Right Alt plays Fn from the next key on, and
    // Right Ctrl is an ordinary Ctrl (Command) again.
    desktop->preferences().setString(QStringLiteral("tevu_dictation_key"), QStringLiteral("Alt_R"));
    QVERIFY(test::typeWithXTest({"down:Alt_R", "up:Alt_R", "down:Control_R", "up:Control_R", "tap:F9"}));
    QTRY_COMPARE_WITH_TIMEOUT(globalEvents,
                              (QStringList{"flagsChanged 63 [function] ''/''", "flagsChanged 63 [] ''/''",
                                           "flagsChanged 54 [command] ''/''", "flagsChanged 54 [] ''/''",
                                           "keyDown 101 [function] ''/''", marker}),
                              10000);
}

void X11InputMonitorTest::clicksInAnotherApplication()
{
    const QPoint field = target->fieldGeometry().center();
    const QString at = QStringLiteral("move:%1,%2").arg(field.x()).arg(field.y());
    QVERIFY(test::pointerWithXTest({at, "down:1", "up:1", "down:1", "up:1", "down:3", "up:3"}));
    QTRY_COMPARE_WITH_TIMEOUT(globalEvents,
                              (QStringList{"leftMouseDown 1", "leftMouseUp 1", "leftMouseDown 2", "leftMouseUp 2",
                                           "rightMouseDown 1", "rightMouseUp 1"}),
                              10000);
    // The position is the pointer's, in the product's coordinates (y up).
    QPointF location;
    const InputMonitor::Token where = monitor->addGlobalMonitor(
        InputEventKind::leftMouseDown, [&](const InputEvent& event) { location = event.location; });
    QVERIFY(test::pointerWithXTest({QStringLiteral("move:%1,%2").arg(field.x() + 20).arg(field.y()), "down:1", "up:1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!location.isNull(), 10000);
    monitor->removeMonitor(where);
    QCOMPARE(desktop->platform().screens->toQt(location), QPointF(field.x() + 20, field.y()));
}

void X11InputMonitorTest::ourOwnWindowsAreForTheLocalMonitorsOnly()
{
    QStringList localEvents;
    const InputMonitor::Token local = monitor->addLocalMonitor(
        InputEventKind::keyDown | InputEventKind::leftMouseDown, [&](const InputEvent& event) {
            localEvents << describe(event);
            // The window never sees an x.
            return event.type != InputEvent::Type::keyDown || event.key.keyCode != KeyCode::x;
        });
    OwnWindow window;
    window.setGeometry(300, 600, 200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, 10000));

    QVERIFY(test::typeWithXTest({"tap:w", "tap:x"}));
    QTRY_COMPARE_WITH_TIMEOUT(localEvents, (QStringList{"keyDown 13 [] 'w'/'w'", "keyDown 7 [] 'x'/'x'"}), 10000);
    QCOMPARE(window.keys, QStringList{"w"});
    const QPoint inside = window.geometry().center();
    QVERIFY(test::pointerWithXTest({QStringLiteral("move:%1,%2").arg(inside.x()).arg(inside.y()), "down:1", "up:1"}));
    QTRY_COMPARE_WITH_TIMEOUT(localEvents.size(), 3, 10000);
    QCOMPARE(localEvents.last(), QStringLiteral("leftMouseDown 1"));

    // Back in the other application, the marker is all the global monitors saw of this.
    QVERIFY(test::activateWindowOf(target->pid()));
    QTRY_COMPARE_WITH_TIMEOUT(test::activeWindowPid(), target->pid(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::focusWindow(), 10000);
    QVERIFY(test::typeWithXTest({"tap:F9"}));
    QTRY_COMPARE_WITH_TIMEOUT(globalEvents.value(globalEvents.size() - 1), marker, 10000);
    QCOMPARE(globalEvents, (QStringList{"keyDown 101 [function] ''/''", marker}));
    monitor->removeMonitor(local);
}

void X11InputMonitorTest::keysTevuTypesItselfReachNoMonitor()
{
    bool posted = false;
    desktop->platform().keySynth->post({KeyCode::end, {}}, [&](bool ok) { posted = ok; });
    QVERIFY(posted);
    QVERIFY(test::typeWithXTest({"tap:F9"}));
    QTRY_COMPARE_WITH_TIMEOUT(globalEvents, (QStringList{"keyDown 101 [function] ''/''", marker}), 10000);
}

TEVU_TEST(X11InputMonitorTest)
#include "X11InputMonitorTest.moc"
