#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace tevu {

struct Notification {
    QString name;
    QVariantMap userInfo;
};

// Named notifications between components ("OpenSettings", "tevu_cmd_space_toggle", ...). Observers run on
// the main thread, synchronously when the post comes from the main thread; posts from other threads are
// delivered there later.
class NotificationCenter : public QObject {
    Q_OBJECT

public:
    using Observer = std::function<void(const Notification&)>;
    using Token = quint64;

    NotificationCenter();

    // The observer stops with removeObserver or when the context is destroyed.
    Token addObserver(const QString& name, QObject* context, Observer observer);
    void removeObserver(Token token);
    void post(const QString& name, const QVariantMap& userInfo = {});

    int observerCount(const QString& name) const;

private:
    struct Entry {
        Token token;
        QString name;
        QPointer<QObject> context;
        bool hasContext;
        std::shared_ptr<Observer> observer;
    };
    void deliver(const Notification& notification);

    std::vector<Entry> entries;
    Token nextToken = 1;
};

}  // namespace tevu
