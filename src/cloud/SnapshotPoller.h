#pragma once

#include "Firestore.h"

#include <QObject>
#include <QPointer>

#include <map>

namespace tevu {

// The REST API has no listen call, so every live listener of a Firestore client is served by this one
// poller: each round fetches all watched documents in one request and hands a snapshot to a listener only
// when its document changed (its update time moved, or it appeared or went away). After a failed round
// the pause doubles up to a limit; the listeners hear of the failure once, not every round.
class SnapshotPoller : public QObject {
    Q_OBJECT

public:
    explicit SnapshotPoller(Firestore* firestore);

    ListenerRegistration add(const QString& path, QObject* context, Firestore::SnapshotDone callback);
    void remove(quint64 id);
    void setActive(bool active);
    Duration interval() const;
    // Our own write changed these documents: look again at once instead of at the next round.
    void documentsWritten(const QStringList& paths);

private:
    struct Listener {
        QString path;
        QPointer<QObject> context;
        bool hasContext = false;
        Firestore::SnapshotDone callback;
        bool delivered = false;  // the first snapshot went out
        bool exists = false;
        QString updateTime;
        bool errorReported = false;
    };

    void scheduleRound(Duration delay);
    void round();
    void roundFinished(const QStringList& paths, const std::optional<QList<DocumentSnapshot>>& snapshots,
                       const std::optional<Error>& error);
    QStringList watchedPaths();

    Firestore* firestore;
    std::map<quint64, Listener> listeners;
    quint64 nextId = 1;
    bool active = true;
    bool inFlight = false;
    bool roundAgain = false;  // something asked for a round while one was running
    int failures = 0;
    TimerHandle timer;
};

}  // namespace tevu
