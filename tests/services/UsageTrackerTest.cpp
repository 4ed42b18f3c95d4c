/*
 * Checks UsageTracker's stored request counters against a fake clock and a fake preferences store.
 * Each test builds a fresh FakeEnvironment, seeds the wall clock and the tevu_* keys, and reaches
 * the tracker through UsageTracker::shared(). It then compares the tracker's count fields and the
 * values written back to preferences.
 */
#include "services/UsageTracker.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// Names a local moment by day, hour and minute within one fixed month; at(d, 0, 0) is the midnight
// that the tracker stores as its reset date.
QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::LocalTime);
}
}  // namespace

// The request counters: a running total and today's count, reset on the first count of a later day.
// (The tests run with TZ=UTC, so local midnight is UTC midnight.)
class UsageTrackerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstUseOnAFreshInstallation();
    void countsSurviveARestart();
    void countsAcrossMidnight();
    void aResetDateInTheFutureWaits();
    void aResetDateStoredAsTextIsReplaced();
};

void UsageTrackerTest::firstUseOnAFreshInstallation()
{
    FakeEnvironment environment;
    environment.clock().setWallClock(at(10, 14, 30));
    UsageTracker& tracker = UsageTracker::shared();
    QCOMPARE(tracker.totalRequestCount, 0);
    QCOMPARE(tracker.dailyRequestCount, 0);
    // Just obtaining the tracker on an empty store writes the reset date, so 14:30 on day 10
    // becomes at(10, 0, 0) before any request is recorded.
    QCOMPARE(*environment.preferences().dateValue(QStringLiteral("tevu_last_reset_date")), at(10, 0, 0));
    tracker.recordRequest();
    QCOMPARE(environment.preferences().intValue(QStringLiteral("tevu_request_count")), 1);
    QCOMPARE(environment.preferences().intValue(QStringLiteral("tevu_daily_request_count")), 1);
}

void UsageTrackerTest::countsSurviveARestart()
{
    FakeEnvironment environment;
    environment.clock().setWallClock(at(10, 9, 0));
    environment.preferences().setInt(QStringLiteral("tevu_request_count"), 41);
    environment.preferences().setInt(QStringLiteral("tevu_daily_request_count"), 3);
    environment.preferences().setDate(QStringLiteral("tevu_last_reset_date"), at(10, 0, 0));
    // The stored reset date is today, so the seeded counts carry over: 41 + 1 = 42 and 3 + 1 = 4,
    // not a fresh daily count of 1.
    UsageTracker::shared().recordRequest();
    QCOMPARE(UsageTracker::shared().totalRequestCount, 42);
    QCOMPARE(UsageTracker::shared().dailyRequestCount, 4);
}

void UsageTrackerTest::countsAcrossMidnight()
{
    FakeEnvironment environment;
    environment.clock().setWallClock(at(10, 23, 59));
    UsageTracker& tracker = UsageTracker::shared();
    tracker.recordRequest();
    tracker.recordRequest();
    // Two minutes past 23:59 falls on day 11, so the daily count restarts at 1 after the earlier
    // 2, while the total goes on to 3.
    environment.clock().advance(Duration(2 * 60 * 1000));  // 00:01 on the next day
    tracker.recordRequest();
    QCOMPARE(tracker.dailyRequestCount, 1);
    QCOMPARE(tracker.totalRequestCount, 3);
    QCOMPARE(environment.preferences().intValue(QStringLiteral("tevu_daily_request_count")), 1);
    QCOMPARE(*environment.preferences().dateValue(QStringLiteral("tevu_last_reset_date")), at(11, 0, 0));
}

void UsageTrackerTest::aResetDateInTheFutureWaits()
{
    FakeEnvironment environment;
    environment.clock().setWallClock(at(10, 12, 0));
    // A reset date later than today is kept: on day 10 the count goes on from 5 to 6, and only a
    // request on day 13, past that date, restarts it at 1.
    environment.preferences().setDate(QStringLiteral("tevu_last_reset_date"), at(12, 0, 0));
    environment.preferences().setInt(QStringLiteral("tevu_daily_request_count"), 5);
    UsageTracker& tracker = UsageTracker::shared();
    tracker.recordRequest();
    QCOMPARE(tracker.dailyRequestCount, 6);
    environment.clock().setWallClock(at(13, 8, 0));
    tracker.recordRequest();
    QCOMPARE(tracker.dailyRequestCount, 1);
}

void UsageTrackerTest::aResetDateStoredAsTextIsReplaced()
{
    FakeEnvironment environment;
    environment.clock().setWallClock(at(10, 12, 0));
    // A text value under the date key is overwritten with today's midnight as soon as the tracker
    // is obtained, yet the daily count of 5 is not reset in either the field or preferences.
    environment.preferences().setString(QStringLiteral("tevu_last_reset_date"), QStringLiteral("2026-03-01"));
    environment.preferences().setInt(QStringLiteral("tevu_daily_request_count"), 5);
    UsageTracker& tracker = UsageTracker::shared();
    QCOMPARE(*environment.preferences().dateValue(QStringLiteral("tevu_last_reset_date")), at(10, 0, 0));
    QCOMPARE(tracker.dailyRequestCount, 5);
    QCOMPARE(environment.preferences().intValue(QStringLiteral("tevu_daily_request_count")), 5);
}

TEVU_TEST(UsageTrackerTest)
#include "UsageTrackerTest.moc"
