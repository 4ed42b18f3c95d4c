#pragma once

#include "platform/Notifications.h"

#include <QList>

namespace tevu {

// The notification centre in memory: records what was shown and when (on the current Environment's
// clock); the test decides the authorisation answer and whether the desktop refuses deliveries.
class FakeNotifications final : public Notifications {
    Q_OBJECT

public:
    struct Delivery {
        NotificationRequest request;
        QDateTime at;
    };

    void requestAuthorization(AuthorizationAnswer answer) override;

    // What the user clicked, as the desktop would report it.
    void click(const QString& identifier) { Q_EMIT activated(identifier); }

    QList<Delivery> delivered;
    bool granted = true;
    std::optional<QString> authorizationError;
    // While set, every delivery fails with this reason; refused counts them.
    std::optional<QString> refusal;
    int refused = 0;
    int authorizationRequests = 0;

protected:
    void deliver(const NotificationRequest& request, Completion completion) override;
};

}  // namespace tevu
