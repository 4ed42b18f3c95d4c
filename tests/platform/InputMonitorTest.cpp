/*
 * Checks, through the fake monitor, that global and local monitors see only the event kinds in
 * their masks, in the order they were added. It also checks that a local monitor returning false
 * stops an event, and that removing or adding monitors during a delivery takes effect only where
 * the expected lists show. It then checks that the base class calls its two hooks as monitoring of
 * each kind starts and stops, and it checks ClickCounter's counts. Each test builds its own
 * monitor, records what the handlers saw in a QStringList and compares that list at the end.
 */
#include "platform/ClickCounter.h"
#include "platform/fake/FakeInputMonitor.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

namespace {
// Builds an event with only its type set, since the tests here vary nothing else.
InputEvent inputOf(InputEvent::Type type)
{
    InputEvent e;
    e.type = type;
    return e;
}
}  // namespace

// What every monitor implementation shares: masks, order, consuming, removal; and the click counting.
class InputMonitorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void monitorsSeeTheKindsTheyAskForInOrder();
    void aLocalMonitorConsumesAndTheRestDoNotSeeIt();
    void aMonitorRemovedWhileAnEventIsDeliveredSeesNoMore();
    void implementationsListenOnlyWhileSomeoneWatches();
    void clicks_data();
    void clicks();
};

void InputMonitorTest::monitorsSeeTheKindsTheyAskForInOrder()
{
    FakeInputMonitor monitor;
    QStringList seen;
    monitor.addGlobalMonitor(InputEventKind::keyUp, [&](const InputEvent&) { seen << "first keyUp"; });
    // This mask joins two kinds with |, so this one monitor gets both the key-up and the mouse-up,
    // and its handler tells them apart by type.
    monitor.addGlobalMonitor(InputEventKind::keyUp | InputEventKind::leftMouseUp,
                             [&](const InputEvent& e) { seen << (e.type == InputEvent::Type::keyUp ? "second keyUp" : "second mouseUp"); });
    monitor.addLocalMonitor(InputEventKind::keyUp, [&](const InputEvent&) {
        seen << "local";
        return true;
    });
    // simulate delivers globally: the local monitor matches keyUp yet records nothing, and
    // flagsChanged matches no mask at all, as the expected list shows.
    monitor.simulate(inputOf(InputEvent::Type::keyUp));
    monitor.simulate(inputOf(InputEvent::Type::leftMouseUp));
    monitor.simulate(inputOf(InputEvent::Type::flagsChanged));
    QCOMPARE(seen, (QStringList{"first keyUp", "second keyUp", "second mouseUp"}));
}

void InputMonitorTest::aLocalMonitorConsumesAndTheRestDoNotSeeIt()
{
    FakeInputMonitor monitor;
    QStringList seen;
    // Returning false consumes the event: simulateLocal then returns false and the later monitor
    // for the same kind is never called.
    monitor.addLocalMonitor(InputEventKind::keyDown, [&](const InputEvent&) {
        seen << "consumer";
        return false;
    });
    monitor.addLocalMonitor(InputEventKind::keyDown, [&](const InputEvent&) {
        seen << "later";
        return true;
    });
    QVERIFY(!monitor.simulateLocal(inputOf(InputEvent::Type::keyDown)));
    // No local mask holds keyUp, so nothing consumes it and simulateLocal returns true without
    // adding to seen.
    QVERIFY(monitor.simulateLocal(inputOf(InputEvent::Type::keyUp)));
    QCOMPARE(seen, QStringList{"consumer"});
}

void InputMonitorTest::aMonitorRemovedWhileAnEventIsDeliveredSeesNoMore()
{
    FakeInputMonitor monitor;
    QStringList seen;
    InputMonitor::Token second = 0;
    // While the first event is delivered, this handler removes the second monitor and adds a new
    // one; the removed one is skipped at once, and the new one first hears the next event.
    const InputMonitor::Token first = monitor.addGlobalMonitor(InputEventKind::keyUp, [&](const InputEvent&) {
        seen << "first";
        monitor.removeMonitor(second);
        monitor.addGlobalMonitor(InputEventKind::keyUp, [&](const InputEvent&) { seen << "added"; });
    });
    second = monitor.addGlobalMonitor(InputEventKind::keyUp, [&](const InputEvent&) { seen << "second"; });
    monitor.simulate(inputOf(InputEvent::Type::keyUp));
    QCOMPARE(seen, QStringList{"first"});
    monitor.removeMonitor(first);
    // Removing the same token twice must be harmless; the count below still ends at one.
    monitor.removeMonitor(first);
    seen.clear();
    monitor.simulate(inputOf(InputEvent::Type::keyUp));
    QCOMPARE(seen, QStringList{"added"});
    // Only the monitor added inside the handler remains, since first and second are both gone.
    QCOMPARE(monitor.monitorCount(), 1);
}

void InputMonitorTest::implementationsListenOnlyWhileSomeoneWatches()
{
    // A bare InputMonitor that logs its hooks; the expected list shows that a hook fires only when
    // its kind goes from no monitors to some and back, and not for each add or remove.
    struct Counting final : InputMonitor {
        QStringList changes;
        void globalMonitoringChanged(bool active) override { changes << QStringLiteral("global %1").arg(active); }
        void localMonitoringChanged(bool active) override { changes << QStringLiteral("local %1").arg(active); }
    } monitor;
    const auto a = monitor.addGlobalMonitor(InputEventKind::keyUp, [](const InputEvent&) {});
    const auto b = monitor.addGlobalMonitor(InputEventKind::keyUp, [](const InputEvent&) {});
    const auto c = monitor.addLocalMonitor(InputEventKind::keyUp, [](const InputEvent&) { return true; });
    monitor.removeMonitor(a);
    monitor.removeMonitor(b);
    monitor.removeMonitor(c);
    // Trace: a gives global 1, b nothing, c local 1, removing a nothing, b global 0, c local 0.
    QCOMPARE(monitor.changes, (QStringList{"global 1", "local 1", "global 0", "local 0"}));
}

void InputMonitorTest::clicks_data()
{
    // Each press is a row of four ints, in the order of the comment, and expected holds the count
    // after each press.
    QTest::addColumn<QList<QList<int>>>("presses");  // button, time ms, x, y
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("two quick presses in place are a double click")
        << QList<QList<int>>{{1, 0, 10, 10}, {1, 200, 10, 10}} << QList<int>{1, 2};
    QTest::newRow("three make a triple click") << QList<QList<int>>{{1, 0, 10, 10}, {1, 150, 11, 10}, {1, 300, 12, 11}}
                                               << QList<int>{1, 2, 3};
    // With the 400 ms limit set below, presses 401 ms apart start over at 1, while 400 ms in the
    // next row still counts, so the limit is inclusive.
    QTest::newRow("too slow starts again") << QList<QList<int>>{{1, 0, 10, 10}, {1, 401, 10, 10}} << QList<int>{1, 1};
    QTest::newRow("just in time") << QList<QList<int>>{{1, 0, 10, 10}, {1, 400, 10, 10}} << QList<int>{1, 2};
    // A move of 6 pixels in x exceeds the distance of 5 given to the counter, while the
    // triple-click row's moves of 1 and 2 stay within it.
    QTest::newRow("too far starts again") << QList<QList<int>>{{1, 0, 10, 10}, {1, 100, 16, 10}} << QList<int>{1, 1};
    QTest::newRow("another button starts again") << QList<QList<int>>{{1, 0, 10, 10}, {3, 100, 10, 10}}
                                                 << QList<int>{1, 1};
    // Time runs from 500 back to 100 ms; the counter starts again rather than taking the negative
    // gap as short.
    QTest::newRow("a clock that went back starts again") << QList<QList<int>>{{1, 500, 10, 10}, {1, 100, 10, 10}}
                                                         << QList<int>{1, 1};
}

void InputMonitorTest::clicks()
{
    QFETCH(QList<QList<int>>, presses);
    QFETCH(QList<int>, expected);
    // 400 ms and 5 are the limits the rows are written against.
    ClickCounter counter(400, 5);
    QList<int> counts;
    for (const QList<int>& press : presses)
        counts << counter.press(press[0], press[1], QPointF(press[2], press[3]));
    QCOMPARE(counts, expected);
    // current() must still hold the count of the last press.
    QCOMPARE(counter.current(), expected.last());
}

TEVU_TEST(InputMonitorTest)
#include "InputMonitorTest.moc"
