/*
 * Exports itself on a private session-bus connection as a notification server. start() registers
 * the object and claims the well-known name, Notify records or refuses each call, and click()
 * emits the action signal a desktop sends. The destructor releases the name and the connection.
 */
#include "NotificationServerStandIn.h"

#include <QDBusError>
#include <QDBusMessage>

namespace tevu::test {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
}  // namespace

NotificationServerStandIn::NotificationServerStandIn()
    : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-server-stand-in")))
{
}

NotificationServerStandIn::~NotificationServerStandIn()
{
    bus.unregisterService(service);
    bus.unregisterObject(path);
    QDBusConnection::disconnectFromBus(bus.name());
}

bool NotificationServerStandIn::start()
{
    // The object is exported before the name is taken, and the result is false if either step
    // fails.
    return bus.registerObject(path, this, QDBusConnection::ExportAllSlots) && bus.registerService(service);
}

void NotificationServerStandIn::click(uint id)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("ActionInvoked"));
    // Sends the notification id with the "default" action key.
    signal << id << QStringLiteral("default");
    bus.send(signal);
}

uint NotificationServerStandIn::Notify(const QString& appName, uint replacesId, const QString&, const QString& summary,
                                       const QString& body, const QStringList& actions, const QVariantMap& hints, int)
{
    if (refusal) {
        ++refused;
        // The error reaches the caller through QDBusContext, and the 0 returned below is not sent
        // as the answer.
        sendErrorReply(QDBusError::Failed, *refusal);
        return 0;
    }
    // Fresh ids count up from 7 (7, then 8, and so on). A non-zero replacesId is echoed back
    // instead, and that call is still recorded.
    const uint id = replacesId ? replacesId : nextId++;
    shown.append({appName, replacesId, summary, body, actions, hints, id});
    return id;
}

// The out parameters become extra D-Bus return values after the returned name.
QString NotificationServerStandIn::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("tevu tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("stand-in");
}

}  // namespace tevu::test
