/*
 * Checks SerialQueue, which runs submitted tasks one after another and takes the times of delayed
 * tasks from a scheduler it is given. Three modes appear: the default, which runs tasks off the
 * submitting thread; Manual, which runs them only when runUntilIdle or sync drains it; and Caller,
 * which runs them on the submitting thread behind a lock. sync called from a task already on the
 * queue runs inline, and isCurrent tells whether code is running on the queue.
 */
#include "core/SerialQueue.h"
#include "core/VirtualScheduler.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace tevu;
using namespace std::chrono_literals;

class SerialQueueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threadQueueRunsInOrderOffTheCallersThread();
    void syncFromInsideTheQueueRunsInline();
    void delayedTasksFollowTheClock();
    void manualQueueRunsOnlyWhenAsked();
    void delayedTaskAfterTheQueueIsGoneIsDropped();
    void callerQueueRunsOnTheSubmittingThreadOneAtATime();
};

void SerialQueueTest::threadQueueRunsInOrderOffTheCallersThread()
{
    VirtualScheduler clock;
    SerialQueue queue(QStringLiteral("capture"), clock);
    std::vector<int> order;
    // Cleared by any task that finds itself on the test's thread.
    std::atomic<bool> offMainThread{true};
    const auto mainThread = std::this_thread::get_id();
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            // Tasks write without a lock; the checks below rely on the queue running them one at a
            // time and runUntilIdle waiting for all of them.
            order.push_back(i);
            if (std::this_thread::get_id() == mainThread)
                offMainThread = false;
        });
    }
    queue.runUntilIdle();
    QCOMPARE(int(order.size()), 100);
    QVERIFY(std::is_sorted(order.begin(), order.end()));
    QVERIFY(offMainThread);
    // From outside the queue's tasks, isCurrent is false.
    QVERIFY(!queue.isCurrent());
}

void SerialQueueTest::syncFromInsideTheQueueRunsInline()
{
    VirtualScheduler clock;
    SerialQueue queue(QStringLiteral("state"), clock);
    QStringList steps;
    bool wasCurrent = false;
    queue.sync([&] {
        steps << QStringLiteral("outer");
        // Waiting here for the queue would wait on its own running task; instead the inner block
        // runs at once, before outer goes on.
        queue.sync([&] { steps << QStringLiteral("inner"); });
        wasCurrent = queue.isCurrent();
    });
    QCOMPARE(steps, QStringList({"outer", "inner"}));
    QVERIFY(wasCurrent);
}

void SerialQueueTest::delayedTasksFollowTheClock()
{
    VirtualScheduler clock;
    SerialQueue queue(QStringLiteral("watchdog"), clock, SerialQueue::Mode::Manual);
    QStringList ran;
    queue.asyncAfter(500ms, [&] { ran << QStringLiteral("late"); });
    // Cancelled before the clock or the queue moves, so it never runs.
    TimerHandle cancelled = queue.asyncAfter(100ms, [&] { ran << QStringLiteral("cancelled"); });
    queue.async([&] { ran << QStringLiteral("now"); });
    cancelled.cancel();

    // Only the undelayed task runs; delayed ones wait for the clock.
    queue.runUntilIdle();
    QCOMPARE(ran, QStringList({"now"}));
    clock.advance(499ms);
    // At 499 ms the 500 ms task is still not due.
    queue.runUntilIdle();
    QCOMPARE(ran, QStringList({"now"}));
    // At 500 ms the task becomes due, but a Manual queue still needs runUntilIdle to run it.
    clock.advance(1ms);
    queue.runUntilIdle();
    QCOMPARE(ran, QStringList({"now", "late"}));
}

void SerialQueueTest::manualQueueRunsOnlyWhenAsked()
{
    VirtualScheduler clock;
    SerialQueue queue(QStringLiteral("manual"), clock, SerialQueue::Mode::Manual);
    QStringList ran;
    queue.async([&] {
        ran << QStringLiteral("a");
        queue.async([&] { ran << QStringLiteral("queued by a"); });
    });
    // In Manual mode async alone runs nothing.
    QVERIFY(ran.isEmpty());
    queue.sync([&] { ran << QStringLiteral("sync"); });  // runs what was queued first
    QCOMPARE(ran, QStringList({"a", "queued by a", "sync"}));
}

void SerialQueueTest::delayedTaskAfterTheQueueIsGoneIsDropped()
{
    VirtualScheduler clock;
    bool ran = false;
    {
        // Default mode; the queue is destroyed with its delayed task still pending.
        SerialQueue queue(QStringLiteral("short-lived"), clock);
        queue.asyncAfter(10ms, [&] { ran = true; });
    }
    clock.advance(1s);  // must not touch the destroyed queue
    QVERIFY(!ran);
}

void SerialQueueTest::callerQueueRunsOnTheSubmittingThreadOneAtATime()
{
    VirtualScheduler clock;
    SerialQueue queue(QStringLiteral("flag"), clock, SerialQueue::Mode::Caller);
    std::thread::id ranOn;
    queue.sync([&] { ranOn = std::this_thread::get_id(); });
    QCOMPARE(ranOn, std::this_thread::get_id());

    // Two threads bump a plain counter through the queue: the lock makes the increments take turns.
    int counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto bump = [&] {
        for (int i = 0; i < 20000; ++i) {
            queue.sync([&] {
                // fetch_add returns the count before adding, so a nonzero value means another
                // increment was inside at the same time.
                if (inside.fetch_add(1) != 0)
                    overlapped = true;
                ++counter;
                inside.fetch_sub(1);
            });
        }
    };
    std::thread other(bump);
    bump();
    other.join();
    // 20000 from each thread; any lost update would leave fewer.
    QCOMPARE(counter, 40000);
    QVERIFY(!overlapped);

    QStringList steps;
    queue.async([&] {
        // In Caller mode async runs before it returns.
        steps << QStringLiteral("async runs at once");
        queue.sync([&] { steps << QStringLiteral("nested sync inline"); });
    });
    queue.asyncAfter(100ms, [&] { steps << QStringLiteral("delayed"); });
    QCOMPARE(steps, QStringList({"async runs at once", "nested sync inline"}));
    clock.advance(100ms);
    // The delayed task ran during advance, with no call to drain the queue.
    QCOMPARE(steps.last(), QStringLiteral("delayed"));
}

TEVU_TEST(SerialQueueTest)
#include "SerialQueueTest.moc"
