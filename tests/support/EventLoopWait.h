#pragma once

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <functional>

namespace tevu::test {

// Waits for done() inside a real event loop. QTest's waits sleep between rounds of events; the web engine
// runs its browser tasks on the main thread's event loop, so each of those sleeps delays every step of a
// page load and a load takes seconds. A bound, not a delay: it returns as soon as done() holds.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

}  // namespace tevu::test

// QTRY_VERIFY and QTRY_COMPARE over an event loop that never sleeps (see waitUntil).
#define TEVU_TRY_VERIFY(expr, timeoutMs)                                                                   \
    do {                                                                                                   \
        ::tevu::test::waitUntil([&] { return bool(expr); }, timeoutMs);                                    \
        QVERIFY(expr);                                                                                     \
    } while (false)

#define TEVU_TRY_COMPARE(actual, expected, timeoutMs)                                                      \
    do {                                                                                                   \
        ::tevu::test::waitUntil([&] { return (actual) == (expected); }, timeoutMs);                         \
        QCOMPARE(actual, expected);                                                                        \
    } while (false)
