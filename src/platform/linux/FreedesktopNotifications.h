#pragma once

#include "platform/Notifications.h"

#include <QHash>
#include <QStringList>

namespace tevu {

// Notifications shown by the desktop's notification server (org.freedesktop.Notifications on the session
// bus). Every call is asynchronous: a server that hangs never holds up the main thread.
class FreedesktopNotifications final : public Notifications {
    Q_OBJECT

public:
    FreedesktopNotifications();

    // Linux has no per-application permission: granted when a notification server answers.
    void requestAuthorization(AuthorizationAnswer answer) override;

    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

protected:
    void deliver(const NotificationRequest& request, Completion completion) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    // The server's id of what is on screen under each identifier, so that a new request replaces it.
    QHash<QString, uint> shownIds;
    // Whether the server reads the body as markup (then <, > and & must be escaped).
    bool bodyMarkup = false;
};

}  // namespace tevu
