/*
 * Shows notifications through the freedesktop notification server on the session bus.
 * requestAuthorization asks for the server's capabilities and records whether bodies are read as
 * markup. deliver sends Notify and, on the answer, keeps the server's id under the request's
 * identifier in shownIds, which the signal handlers map back and forget on close.
 */
#include "FreedesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tevu {

namespace {

constexpr int callTimeoutMs = 5000;
// The freedesktop sound naming's name for an arriving message: the desktop's usual notification sound.
const QString notificationSound = QStringLiteral("message-new-instant");

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(FreedesktopNotifications::service, FreedesktopNotifications::path,
                                          FreedesktopNotifications::service, method);
}

template <typename Reply, typename Done>
void whenAnswered(QObject* context, const QDBusMessage& message, Done done)
{
    // The watcher belongs to context and is deleted after its answer; a call left unanswered fails
    // after 5 seconds, so done still runs, with an error reply.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, callTimeoutMs), context);
    // With context as receiver, done never runs once context is destroyed.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(Reply(*watcher));
    });
}

}  // namespace

FreedesktopNotifications::FreedesktopNotifications()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

void FreedesktopNotifications::requestAuthorization(AuthorizationAnswer answer)
{
    whenAnswered<QDBusPendingReply<QStringList>>(this, call(QStringLiteral("GetCapabilities")),
        [this, answer = std::move(answer)](const QDBusPendingReply<QStringList>& reply) {
            if (reply.isError()) {
                answer(false, reply.error().message());
                return;
            }
            // bodyMarkup stays false until this answer arrives, so a body delivered before it is
            // sent unescaped.
            bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
            answer(true, std::nullopt);
        });
}

void FreedesktopNotifications::deliver(const NotificationRequest& request, Completion completion)
{
    QDBusMessage message = call(QStringLiteral("Notify"));
    const QString body = bodyMarkup ? request.body.toHtmlEscaped() : request.body;
    QVariantMap hints{{QStringLiteral("sound-name"), notificationSound}};
    // Notify's arguments in order: app name, replaces_id (0 for a new notification, a held id to
    // replace that one), no icon, summary, body, action key/label pairs, hints, and -1 for the
    // server's default timeout.
    message << QStringLiteral("tevu") << shownIds.value(request.identifier, 0u) << QString() << request.title << body
            << QStringList{QStringLiteral("default"), QStringLiteral("Open tevu")} << hints << -1;
    const QString identifier = request.identifier;
    whenAnswered<QDBusPendingReply<uint>>(this, message,
        [this, identifier, completion = std::move(completion)](const QDBusPendingReply<uint>& reply) {
            if (reply.isError()) {
                completion(reply.error().message());
                return;
            }
            shownIds.insert(identifier, reply.value());
            completion(std::nullopt);
        });
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString& actionKey)
{
    // key() searches linearly and gives an empty string for an id not in shownIds, such as another
    // client's notification.
    const QString identifier = shownIds.key(id);
    if (!identifier.isEmpty() && actionKey == QLatin1String("default"))
        Q_EMIT activated(identifier);
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint reason)
{
    const QString identifier = shownIds.key(id);
    if (!identifier.isEmpty())
        shownIds.remove(identifier);
}

}  // namespace tevu
