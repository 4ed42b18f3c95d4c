#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tevu::test {

// A notification server on the session bus, as a desktop's would be: it records every Notify call,
// answers with ids of its own, and says when the user clicks a notification. It lives on a connection of
// its own, so tevu's calls travel through the bus daemon. With a refusal set it answers Notify with an error,
// as a server does that will not show the notification.
class NotificationServerStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id;
    };

    NotificationServerStandIn();
    ~NotificationServerStandIn() override;

    // Takes the server's name on the bus; false when another holds it.
    bool start();
    void click(uint id);

    QList<Shown> shown;
    // Set: every Notify is answered with this error message, and nothing is shown; refused counts them.
    std::optional<QString> refusal;
    int refused = 0;
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions"), QStringLiteral("body-markup")};

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint) {}
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

private:
    QDBusConnection bus;
    uint nextId = 7;
};

}  // namespace tevu::test
