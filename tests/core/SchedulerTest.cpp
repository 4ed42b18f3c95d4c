/*
 * Checks the two schedulers behind TimerHandle: VirtualScheduler, whose time moves only when a
 * test calls advance or advanceToNext, and RealScheduler, whose callbacks run on the test thread's
 * event loop. Timers are made with after or every, optionally tied to a context object whose
 * deletion cancels them, and each returns a TimerHandle whose copies share one state. The virtual
 * tests read now() inside callbacks to record the time each one ran at.
 */
#include "core/RealScheduler.h"
#include "core/VirtualScheduler.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace std::chrono_literals;

class SchedulerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firesInDueOrderThenScheduleOrder();
    void advanceRunsTimersScheduledOnTheWay();
    void cancelledTimerNeverRuns();
    void droppedContextDropsTheCall();
    void repeatingTimerUntilCancelled();
    void wallClockCanGoBackWhileMonotonicTimeDoesNot();
    void realSchedulerFiresAndCancels();
    void realSchedulerAcceptsCallsFromOtherThreads();
    void handleCancelledAfterItsSchedulerIsGone();
};

void SchedulerTest::firesInDueOrderThenScheduleOrder()
{
    VirtualScheduler clock;
    QStringList calls;
    // Scheduled out of due order; the 0 ms timer and the two at 100 ms test the tie-breaking.
    clock.after(300ms, [&] { calls << QStringLiteral("c@%1").arg(clock.now().count()); });
    clock.after(100ms, [&] { calls << QStringLiteral("a@%1").arg(clock.now().count()); });
    clock.after(100ms, [&] { calls << QStringLiteral("b@%1").arg(clock.now().count()); });
    clock.after(0ms, [&] { calls << QStringLiteral("now@%1").arg(clock.now().count()); });

    // Only the 0 ms timer is due by 99 ms, and it sees now() still at 0.
    clock.advance(99ms);
    QCOMPARE(calls, QStringList({"now@0"}));
    clock.advance(1000ms);
    // Each callback sees now() at its own due time, not the end of the advance; a and b, both due
    // at 100, run in the order scheduled.
    QCOMPARE(calls, QStringList({"now@0", "a@100", "b@100", "c@300"}));
    // Once all timers ran, now() ends at the full 99 + 1000 ms.
    QCOMPARE(clock.now(), 1099ms);
    QCOMPARE(clock.pendingCount(), 0);
}

void SchedulerTest::advanceRunsTimersScheduledOnTheWay()
{
    VirtualScheduler clock;
    QStringList calls;
    clock.after(100ms, [&] {
        calls << QStringLiteral("first@%1").arg(clock.now().count());
        // Scheduled at 100, so due at 150, inside the 200 ms advance, which runs it in the same
        // call.
        clock.after(50ms, [&] { calls << QStringLiteral("chained@%1").arg(clock.now().count()); });
        clock.after(500ms, [&] { calls << QStringLiteral("later@%1").arg(clock.now().count()); });
    });
    clock.advance(200ms);
    QCOMPARE(calls, QStringList({"first@100", "chained@150"}));
    // nextDue is absolute: 100 + 500 = 600 ms, not the 500 ms delay.
    QCOMPARE(clock.nextDue(), std::optional<Duration>(600ms));
    QVERIFY(clock.advanceToNext());
    QCOMPARE(calls.last(), QStringLiteral("later@600"));
    // false once nothing is pending.
    QVERIFY(!clock.advanceToNext());
}

void SchedulerTest::cancelledTimerNeverRuns()
{
    VirtualScheduler clock;
    int runs = 0;
    TimerHandle handle = clock.after(100ms, [&] { ++runs; });
    // Copies share one timer state, so cancelling either stops both.
    TimerHandle copy = handle;
    QVERIFY(handle.isActive());
    copy.cancel();
    QVERIFY(!handle.isActive());
    clock.advance(1s);
    QCOMPARE(runs, 0);

    TimerHandle fired = clock.after(10ms, [&] { ++runs; });
    clock.advance(10ms);
    QCOMPARE(runs, 1);
    // A one-shot handle goes inactive once it has fired.
    QVERIFY(!fired.isActive());
    fired.cancel();  // cancelling after the fact is harmless
    // A default handle has no timer and is never active.
    QVERIFY(!TimerHandle().isActive());
}

void SchedulerTest::droppedContextDropsTheCall()
{
    VirtualScheduler clock;
    int runs = 0;
    auto* owner = new QObject;
    TimerHandle once = clock.after(100ms, owner, [&] { ++runs; });
    TimerHandle repeating = clock.every(10ms, owner, [&] { ++runs; });
    clock.advance(25ms);
    // In 25 ms the repeating timer fired at 10 and 20; the one-shot at 100 is not due yet.
    QCOMPARE(runs, 2);
    delete owner;
    QVERIFY(!once.isActive());
    QVERIFY(!repeating.isActive());
    clock.advance(1s);
    QCOMPARE(runs, 2);
    // Zero shows the dropped context's timers no longer count as pending.
    QCOMPARE(clock.pendingCount(), 0);
}

void SchedulerTest::repeatingTimerUntilCancelled()
{
    VirtualScheduler clock;
    QList<qint64> at;
    TimerHandle tick;
    // tick is assigned when every returns, before any tick fires, so the callback's cancel reaches
    // the live timer.
    tick = clock.every(1000ms, nullptr, [&] {
        at << clock.now().count();
        if (at.size() == 3)
            tick.cancel();
    });
    clock.advance(10s);
    // Ten seconds would give ten ticks; cancelling from inside the third call stops the rest.
    QCOMPARE(at, QList<qint64>({1000, 2000, 3000}));
}

void SchedulerTest::wallClockCanGoBackWhileMonotonicTimeDoesNot()
{
    VirtualScheduler clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
    clock.advance(90s);
    // The wall clock moved the same 90 s as monotonic time.
    QCOMPARE(clock.wallClock(), QDateTime(QDate(2026, 3, 1), QTime(12, 1, 30), Qt::UTC));
    clock.setWallClock(QDateTime(QDate(2026, 2, 28), QTime(8, 0), Qt::UTC));
    // Setting the wall clock back leaves monotonic time where it was.
    QCOMPARE(clock.now(), 90s);
    clock.advance(10s);
    // After the jump, both clocks advance together again.
    QCOMPARE(clock.wallClock(), QDateTime(QDate(2026, 2, 28), QTime(8, 0, 10), Qt::UTC));
    QCOMPARE(clock.now(), 100s);
}

void SchedulerTest::realSchedulerFiresAndCancels()
{
    RealScheduler scheduler;
    QStringList calls;
    scheduler.after(1ms, [&] { calls << QStringLiteral("fired"); });
    TimerHandle cancelled = scheduler.after(1ms, [&] { calls << QStringLiteral("cancelled"); });
    // Cancelled before the event loop ran, so it must never fire.
    cancelled.cancel();
    auto* owner = new QObject;
    scheduler.after(1ms, owner, [&] { calls << QStringLiteral("orphan"); });
    // Deleting the context before the loop ran drops this call.
    delete owner;
    int ticks = 0;
    TimerHandle repeating;
    repeating = scheduler.every(1ms, nullptr, [&] {
        if (++ticks == 3)
            repeating.cancel();
    });
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 3, 5000);
    // Only the uncancelled, unowned one-shot may leave an entry.
    QTRY_COMPARE_WITH_TIMEOUT(calls, QStringList({"fired"}), 5000);
    QVERIFY(!repeating.isActive());
}

void SchedulerTest::realSchedulerAcceptsCallsFromOtherThreads()
{
    RealScheduler scheduler;
    QThread* ranOn = nullptr;
    // after is called from a thread with no event loop; the call must still run on this thread.
    std::thread worker([&] { scheduler.after(1ms, [&] { ranOn = QThread::currentThread(); }); });
    worker.join();
    QTRY_VERIFY_WITH_TIMEOUT(ranOn != nullptr, 5000);
    QCOMPARE(ranOn, QThread::currentThread());
}

void SchedulerTest::handleCancelledAfterItsSchedulerIsGone()
{
    bool ran = false;
    TimerHandle handle;
    {
        RealScheduler scheduler;
        // An hour keeps the timer pending when the scheduler is destroyed.
        handle = scheduler.after(1h, [&] { ran = true; });
        QVERIFY(handle.isActive());
    }
    // The handle outlives its scheduler, and cancelling it then does no harm.
    handle.cancel();
    QVERIFY(!handle.isActive());
    QVERIFY(!ran);
}

TEVU_TEST(SchedulerTest)
#include "SchedulerTest.moc"
