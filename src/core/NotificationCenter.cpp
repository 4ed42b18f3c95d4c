/*
 * Keeps observers by notification name and calls the matching ones when a notification is posted,
 * on the center's own thread. addObserver and removeObserver assert that thread; post from
 * elsewhere queues delivery to it. Entries whose context was destroyed stay listed until the next
 * delivery drops them, and are never counted or called.
 */
#include "NotificationCenter.h"

#include <QThread>

#include <algorithm>

namespace tevu {

NotificationCenter::NotificationCenter() = default;

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context, Observer observer)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Tokens start at 1 and only grow, so a removed token is never handed out again.
    const Token token = nextToken++;
    // hasContext tells an observer added without a context, which lives until removed, from one
    // whose context has since died: the QPointer reads null in both cases.
    entries.push_back({token, name, context, context != nullptr, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    Q_ASSERT(QThread::currentThread() == thread());
    std::erase_if(entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo)
{
    Notification notification{name, userInfo};
    if (QThread::currentThread() == thread()) {
        deliver(notification);
        return;
    }
    // Queued to this object, so the lambda runs on the center's thread with its own copy of the
    // notification.
    QMetaObject::invokeMethod(this, [this, notification] { deliver(notification); }, Qt::QueuedConnection);
}

int NotificationCenter::observerCount(const QString& name) const
{
    return int(std::count_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.name == name && !(e.hasContext && e.context.isNull());
    }));
}

void NotificationCenter::deliver(const Notification& notification)
{
    std::erase_if(entries, [](const Entry& e) { return e.hasContext && e.context.isNull(); });
    // Observers may add or remove observers while being told: work on a copy, and skip those removed.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> targets;
    for (const Entry& e : entries) {
        if (e.name == notification.name)
            targets.emplace_back(e.token, e.observer);
    }
    for (const auto& target : targets) {
        // An observer removed earlier in this round is skipped; one added during the round is not
        // among the targets and is first called on a later post.
        const bool stillThere = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.token == target.first && !(e.hasContext && e.context.isNull());
        });
        if (stillThere)
            (*target.second)(notification);
    }
}

}  // namespace tevu
