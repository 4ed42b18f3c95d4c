#pragma once

#include "core/Scheduler.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace tevu {

// A wall-clock time of day at which a request is delivered: the next moment the local clock shows
// hour:minute, and every day at that time when it repeats.
struct CalendarTrigger {
    int hour = 0;
    int minute = 0;
    bool repeats = false;

    bool operator==(const CalendarTrigger& other) const = default;
};

// One local notification for the user: a title, a body and the desktop's notification sound.
struct NotificationRequest {
    NotificationRequest(QString identifier = {}, QString title = {}, QString body = {},
                        std::optional<CalendarTrigger> trigger = std::nullopt, std::function<bool()> stillWanted = {},
                        std::optional<QDateTime> date = std::nullopt)
        : identifier(std::move(identifier)), title(std::move(title)), body(std::move(body)), trigger(std::move(trigger)),
          stillWanted(std::move(stillWanted)), date(std::move(date))
    {
    }

    QString identifier;
    QString title;
    QString body;
    // No trigger (and no date): delivered at once.
    std::optional<CalendarTrigger> trigger;
    // Asked just before a triggered delivery; false skips that one (a repeating request stays scheduled).
    std::function<bool()> stillWanted;
    // Without a trigger: delivered once, when the wall clock reaches this moment (at once when it has).
    std::optional<QDateTime> date;
    // Hears how a triggered delivery went: no error once the desktop accepted the notification, else the
    // reason it did not.
    std::function<void(const std::optional<QString>& error)> delivered;
};

// The desktop's notification centre. Requests with a calendar trigger or a date wait here, on the app's
// Scheduler, until their time; a request under an identifier that is already pending or shown replaces it.
class Notifications : public QObject {
    Q_OBJECT

public:
    using AuthorizationAnswer = std::function<void(bool granted, const std::optional<QString>& error)>;
    using Completion = std::function<void(const std::optional<QString>& error)>;

    ~Notifications() override;

    // Whether the desktop will show tevu's notifications; the answer comes later, on the main thread.
    virtual void requestAuthorization(AuthorizationAnswer answer) = 0;

    // Delivers now or arms the trigger. The completion hears of an immediate delivery's failure.
    void add(const NotificationRequest& request, Completion completion = {});
    void removePendingRequests(const QStringList& identifiers);
    QList<NotificationRequest> pendingRequests() const;
    // When a pending request is next delivered.
    std::optional<QDateTime> nextDeliveryDate(const QString& identifier) const;

    // The first moment after `now` at which the local clock shows the trigger's time.
    static QDateTime nextTriggerDate(const CalendarTrigger& trigger, const QDateTime& now);

Q_SIGNALS:
    // The user clicked a notification of tevu's.
    void activated(const QString& identifier);

protected:
    // Shows the request now. The completion gets the reason when the desktop refused it.
    virtual void deliver(const NotificationRequest& request, Completion completion) = 0;

private:
    struct Pending {
        NotificationRequest request;
        QDateTime due;
        TimerHandle timer;
    };
    void arm(const QString& identifier);
    void fire(const QString& identifier);

    std::map<QString, Pending> pending;
};

}  // namespace tevu
