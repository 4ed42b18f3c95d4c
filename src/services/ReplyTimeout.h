#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QString>

class QNetworkReply;

namespace tevu {

// Ends a request that shows no sign of life (no byte sent or received) for the limit, as a request time-out
// does, on the scheduler's clock. The reply then finishes as aborted and hasTimedOut() tells why.
class ReplyTimeout : public QObject {
    Q_OBJECT

public:
    // Every request of the request layer and the update check.
    static constexpr Duration requestLimit{60000};

    static void attach(QNetworkReply* reply, Duration limit = requestLimit);
    static bool hasTimedOut(const QNetworkReply* reply);
    // True when the server answered with a status (also an error status) and the whole answer arrived;
    // false for a request that failed on the way (no connection, cut, timed out).
    static bool answered(const QNetworkReply* reply);

private:
    ReplyTimeout(QNetworkReply* reply, Duration limit);
    void noteActivity();
    void check();

    QNetworkReply* reply;
    Duration limit;
    Duration lastActivity{0};
    TimerHandle timer;
};

}  // namespace tevu
