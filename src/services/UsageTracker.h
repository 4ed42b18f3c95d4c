#pragma once

#include <QObject>
#include <QString>

namespace tevu {

// Counts the user's requests: a running total and a count for the current calendar day, kept in the
// preferences so that they survive restarts. Main thread only.
class UsageTracker : public QObject {
    Q_OBJECT

public:
    static UsageTracker& shared();
    UsageTracker();

    const QString requestCountKey = QStringLiteral("tevu_request_count");
    const QString dailyRequestCountKey = QStringLiteral("tevu_daily_request_count");
    const QString lastResetDateKey = QStringLiteral("tevu_last_reset_date");
    qint64 totalRequestCount = 0;
    qint64 dailyRequestCount = 0;

    void recordRequest();
    void checkDailyReset();

private:
    void storeCounters();
};

}  // namespace tevu
