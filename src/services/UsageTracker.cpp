/*
 * Keeps two request counters in the preferences: a running total and one for the current local
 * calendar day. The constructor loads both and then runs the daily check, and every recorded
 * request runs that check again before counting. This way the first request after midnight starts
 * the new day at 1, not on top of yesterday's count. A reset writes the new reset date and both
 * counters back.
 */
#include "UsageTracker.h"

#include "core/Environment.h"
#include "core/Shared.h"

namespace tevu {

UsageTracker& UsageTracker::shared()
{
    return sharedInstance<UsageTracker>();
}

UsageTracker::UsageTracker()
{
    const Preferences& defaults = *env().preferences;
    totalRequestCount = defaults.intValue(requestCountKey);
    dailyRequestCount = defaults.intValue(dailyRequestCountKey);
    // Run after loading so that a daily count left over from an earlier day is cleared at startup.
    checkDailyReset();
}

void UsageTracker::checkDailyReset()
{
    Preferences& defaults = *env().preferences;
    // Midnight of today in the user's time zone.
    const QDateTime startOfToday = env().scheduler->wallClock().toLocalTime().date().startOfDay();
    const std::optional<QDateTime> lastReset = defaults.dateValue(lastResetDateKey);
    // The first run has no stored date: it only records today's midnight and leaves the counters
    // untouched.
    if (!lastReset || !lastReset->isValid()) {
        defaults.setDate(lastResetDateKey, startOfToday);
        return;
    }
    // The check compares whole local days, not elapsed time. A reset stored at 23:50 is cleared by
    // a check at 00:05 the next day, but not by one 23 hours later on the same day.
    if (startOfToday > lastReset->toLocalTime().date().startOfDay()) {
        dailyRequestCount = 0;
        defaults.setDate(lastResetDateKey, startOfToday);
        storeCounters();
    }
}

void UsageTracker::recordRequest()
{
    checkDailyReset();
    ++totalRequestCount;
    ++dailyRequestCount;
    storeCounters();
}

void UsageTracker::storeCounters()
{
    Preferences& defaults = *env().preferences;
    defaults.setInt(requestCountKey, totalRequestCount);
    defaults.setInt(dailyRequestCountKey, dailyRequestCount);
}

}  // namespace tevu
