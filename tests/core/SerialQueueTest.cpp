#include "core/SerialQueue.h"
#include "core/VirtualScheduler.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <atomic>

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
};

void SerialQueueTest::threadQueueRunsInOrderOffTheCallersThread()
{
    VirtualScheduler clock;
    SerialQueue queue(QStringLiteral("capture"), clock);
    std::vector<int> order;
    std::atomic<bool> offMainThread{true};
    const auto mainThread = std::this_thread::get_id();
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            order.push_back(i);
            if (std::this_thread::get_id() == mainThread)
                offMainThread = false;
        });
    }
    queue.runUntilIdle();
    QCOMPARE(int(order.size()), 100);
    QVERIFY(std::is_sorted(order.begin(), order.end()));
    QVERIFY(offMainThread);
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
    TimerHandle cancelled = queue.asyncAfter(100ms, [&] { ran << QStringLiteral("cancelled"); });
    queue.async([&] { ran << QStringLiteral("now"); });
    cancelled.cancel();

    queue.runUntilIdle();
    QCOMPARE(ran, QStringList({"now"}));
    clock.advance(499ms);
    queue.runUntilIdle();
    QCOMPARE(ran, QStringList({"now"}));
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
    QVERIFY(ran.isEmpty());
    queue.sync([&] { ran << QStringLiteral("sync"); });  // runs what was queued first
    QCOMPARE(ran, QStringList({"a", "queued by a", "sync"}));
}

void SerialQueueTest::delayedTaskAfterTheQueueIsGoneIsDropped()
{
    VirtualScheduler clock;
    bool ran = false;
    {
        SerialQueue queue(QStringLiteral("short-lived"), clock);
        queue.asyncAfter(10ms, [&] { ran = true; });
    }
    clock.advance(1s);  // must not touch the destroyed queue
    QVERIFY(!ran);
}

TEVU_TEST(SerialQueueTest)
#include "SerialQueueTest.moc"
