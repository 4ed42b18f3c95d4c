#include "platform/InputMonitor.h"
#include "platform/Platform.h"
#include "selection/SelectionEngine.h"
#include "support/DesktopEnvironment.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "support/Xclip.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

// The selection engine on the real desktop: selections made with XTest's mouse and keys in a Qt field
// (AT-SPI), in xterm (PRIMARY) and in a window that only copies (the simulated copy).
class SelectionEngineX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void selectionsInAQtField();
    void selectionsInATerminalComeFromPrimaryWithoutCtrlC();
    void theSimulatedCopyReadsAWindowWithoutAtspiOrPrimary();

private:
    // Waits until the engine has run one more check than before (it reads synchronously within it).
    bool waitForCheck(int before);
    // Presses at the first point and, once the press has reached the monitors (as a hand is slower than
    // XTest), moves through the others and releases.
    bool drag(const QStringList& moves);

    std::unique_ptr<test::DesktopEnvironment> desktop;
    std::unique_ptr<test::TargetApp> target;
    std::unique_ptr<SelectionEngine> engine;
    QStringList reported;
    int checks = 0;
};

void SelectionEngineX11Test::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    QVERIFY(test::setDesktopAccessibility(true));
    desktop = std::make_unique<test::DesktopEnvironment>();
    target = std::make_unique<test::TargetApp>();
    reported.clear();
    checks = 0;
    engine = std::make_unique<SelectionEngine>(
        [this] {
            ++checks;
            return false;
        },
        [this](const QString& text) { reported << text; });
}

void SelectionEngineX11Test::cleanup()
{
    engine.reset();
    target.reset();
    desktop.reset();
    test::setDesktopAccessibility(false);
}

bool SelectionEngineX11Test::waitForCheck(int before)
{
    return QTest::qWaitFor([&] { return checks > before; }, 10000);
}

bool SelectionEngineX11Test::drag(const QStringList& moves)
{
    InputMonitor& monitor = *desktop->platform().inputMonitor;
    bool pressed = false;
    const InputMonitor::Token token =
        monitor.addGlobalMonitor(InputEventKind::leftMouseDown, [&](const InputEvent&) { pressed = true; });
    const bool dragged = test::pointerWithXTest({moves.first(), "down:1"})
                         && QTest::qWaitFor([&] { return pressed; }, 10000)
                         && test::pointerWithXTest(moves.mid(1) << "up:1");
    monitor.removeMonitor(token);
    return dragged;
}

void SelectionEngineX11Test::selectionsInAQtField()
{
    QVERIFY(target->startTextTarget({QStringLiteral("alpha beta gamma")}));
    QTRY_VERIFY_WITH_TIMEOUT(!target->fieldGeometry().isEmpty(), 10000);
    const QRect field = target->fieldGeometry();
    const int y = field.center().y();

    // A drag over the whole text.
    QVERIFY(drag({QStringLiteral("move:%1,%2").arg(field.left() + 2).arg(y),
                  QStringLiteral("move:%1,%2").arg(field.left() + 60).arg(y),
                  QStringLiteral("move:%1,%2").arg(field.right() - 2).arg(y)}));
    QTRY_COMPARE_WITH_TIMEOUT(reported, QStringList{"alpha beta gamma"}, 10000);

    // A click in place: its mouse-up schedules nothing.
    std::optional<bool> checkPending;
    const InputMonitor::Token after = desktop->platform().inputMonitor->addGlobalMonitor(
        InputEventKind::leftMouseUp, [&](const InputEvent&) { checkPending = engine->selectionCheckTimer.isActive(); });
    QVERIFY(test::pointerWithXTest({QStringLiteral("move:%1,%2").arg(field.left() + 30).arg(y), "down:1", "up:1"}));
    QTRY_COMPARE_WITH_TIMEOUT(checkPending, std::optional<bool>(false), 10000);
    desktop->platform().inputMonitor->removeMonitor(after);

    // Shift with an arrow (Ctrl+Shift+Left selects the last word), then Ctrl+A (Command+A).
    QVERIFY(test::typeWithXTest({"tap:End", "down:Shift_L", "down:Control_L", "tap:Left", "up:Control_L", "up:Shift_L"}));
    QTRY_COMPARE_WITH_TIMEOUT(reported, (QStringList{"alpha beta gamma", "gamma"}), 10000);
    QVERIFY(test::typeWithXTest({"down:Control_L", "tap:a", "up:Control_L"}));
    QTRY_COMPARE_WITH_TIMEOUT(reported, (QStringList{"alpha beta gamma", "gamma", "alpha beta gamma"}), 10000);

    // The same selection again, without a click between, is not reported twice.
    const int before = checks;
    QVERIFY(test::typeWithXTest({"down:Control_L", "tap:a", "up:Control_L"}));
    QVERIFY(waitForCheck(before));
    QCOMPARE(reported.size(), 3);
}

void SelectionEngineX11Test::selectionsInATerminalComeFromPrimaryWithoutCtrlC()
{
    QTemporaryDir dir;
    const QString keys = dir.filePath(QStringLiteral("keys"));
    QVERIFY(target->startXterm(QStringLiteral("alpha beta gamma"), keys));
    QTRY_VERIFY_WITH_TIMEOUT(target->xtermReady(), 10000);
    const QRect window = test::windowGeometryOf(target->pid());
    const int cell = (window.width() - 4) / 80;
    const auto at = [&](int column) {
        return QStringLiteral("move:%1,%2").arg(window.x() + 2 + cell * column + cell / 2).arg(window.y() + 2 + 6);
    };

    // A drag from the first letter to the end of "beta".
    QVERIFY(drag({at(0), at(4), at(10)}));
    QTRY_COMPARE_WITH_TIMEOUT(reported, QStringList{"alpha beta"}, 10000);
    // A double click on "gamma".
    QVERIFY(test::pointerWithXTest({at(13), "down:1", "up:1", "down:1", "up:1"}));
    QTRY_COMPARE_WITH_TIMEOUT(reported, (QStringList{"alpha beta", "gamma"}), 10000);

    // Forced reads copy the terminal's selection without typing into it.
    desktop->preferences().setString(QStringLiteral("bruteForceModifier"), QStringLiteral("Shift (⇧)"));
    QVERIFY(test::typeWithXTest({"down:Shift_L", "up:Shift_L"}));
    QTRY_COMPARE_WITH_TIMEOUT(reported, (QStringList{"alpha beta", "gamma", "gamma"}), 10000);

    // Nothing reached the terminal's program: no Ctrl+C (byte 3), no text.
    QFile file(keys);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray());
}

void SelectionEngineX11Test::theSimulatedCopyReadsAWindowWithoutAtspiOrPrimary()
{
    test::Xclip xclip;
    xclip.take(QStringLiteral("clipboard"), "the user's own words");
    QTRY_COMPARE_WITH_TIMEOUT(test::Xclip::read(QStringLiteral("clipboard")), QByteArray("the user's own words"), 10000);
    QVERIFY(target->startTextTarget({QStringLiteral("copy only words"), false, true}));
    QTRY_VERIFY_WITH_TIMEOUT(!target->fieldGeometry().isEmpty(), 10000);

    QVERIFY(test::typeWithXTest({"down:Control_L", "tap:a", "up:Control_L"}));
    QTRY_COMPARE_WITH_TIMEOUT(reported, QStringList{"copy only words"}, 10000);
    QVERIFY(target->lines().contains(QStringLiteral("copy")));
    // The user's clipboard is back 0.2 s later.
    QTRY_COMPARE_WITH_TIMEOUT(test::Xclip::read(QStringLiteral("clipboard")), QByteArray("the user's own words"), 10000);
}

TEVU_TEST(SelectionEngineX11Test)
#include "SelectionEngineX11Test.moc"
