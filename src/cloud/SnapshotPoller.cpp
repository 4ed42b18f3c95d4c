/*
 * Serves document listeners by polling, with at most one fetch in flight. `add` registers a
 * listener and asks for a round at once. `round` gets a token and fetches every watched path in
 * one `batchGet`. `roundFinished` hands on changes or one error, then schedules the next round on
 * the single `timer`. `inFlight` and `roundAgain` stop a second round from starting while one
 * runs, while keeping a request that came during it. `failures` drives the backoff in `interval`.
 */
#include "SnapshotPoller.h"

#include "CloudErrors.h"

#include "core/Environment.h"

#include <algorithm>

namespace tevu {

SnapshotPoller::SnapshotPoller(Firestore* firestore) : QObject(firestore), firestore(firestore) {}

ListenerRegistration SnapshotPoller::add(const QString& path, QObject* context, Firestore::SnapshotDone callback)
{
    const quint64 id = nextId++;
    Listener listener;
    listener.path = path;
    listener.context = context;
    listener.hasContext = context != nullptr;
    listener.callback = std::move(callback);
    // An invalid path is never stored: its error goes out from the event loop rather than inside
    // `add`, and the registration returned refers to no listener.
    if (!firestore::isValidDocumentPath(path)) {
        const Error error = cloud::firestoreError(cloud::firestoreCode::invalidArgument,
                                                  QStringLiteral("Invalid document path \"%1\".").arg(path));
        env().scheduler->after(Duration(0), context, [callback = listener.callback, error] { callback(std::nullopt, error); });
        return {};
    }
    listeners.emplace(id, std::move(listener));
    // The first snapshot goes out as soon as it is fetched, not a round later.
    scheduleRound(Duration(0));
    return ListenerRegistration(this, id);
}

void SnapshotPoller::remove(quint64 id)
{
    listeners.erase(id);
    // With no listeners left no round is pending; `round` would also stop on an empty path list.
    if (listeners.empty())
        timer.cancel();
}

void SnapshotPoller::setActive(bool isActive)
{
    if (active == isActive)
        return;
    active = isActive;
    // Coming back into use: catch up now rather than after the long pause.
    if (active && !listeners.empty() && failures == 0)
        scheduleRound(Duration(0));
}

Duration SnapshotPoller::interval() const
{
    const Duration base = active ? Firestore::activePollInterval : Firestore::idlePollInterval;
    if (failures == 0)
        return base;
    Duration backedOff = base;
    // The loop stops doubling once the limit is reached, so many failures cannot overflow: with
    // three failures the pause is base×8 unless the limit comes first.
    for (int i = 0; i < failures && backedOff < Firestore::maxPollInterval; ++i)
        backedOff *= 2;
    return std::min(backedOff, Firestore::maxPollInterval);
}

void SnapshotPoller::documentsWritten(const QStringList& paths)
{
    const QStringList watched = watchedPaths();
    if (std::any_of(paths.begin(), paths.end(), [&](const QString& path) { return watched.contains(path); }))
        scheduleRound(Duration(0));
}

QStringList SnapshotPoller::watchedPaths()
{
    QStringList paths;
    for (auto it = listeners.begin(); it != listeners.end();) {
        // Listeners whose context was destroyed are pruned here; a listener added with no context
        // is never pruned this way.
        if (it->second.hasContext && it->second.context.isNull()) {
            it = listeners.erase(it);
            continue;
        }
        // Each path appears once, so several listeners on one document cost one fetch.
        if (!paths.contains(it->second.path))
            paths.append(it->second.path);
        ++it;
    }
    return paths;
}

void SnapshotPoller::scheduleRound(Duration delay)
{
    if (inFlight) {
        // A delayed request is dropped while a round runs, because `roundFinished` always
        // schedules the next round itself.
        if (delay == Duration(0))
            roundAgain = true;
        return;
    }
    // Cancelling first keeps a single pending round; a zero-delay request replaces a longer wait.
    timer.cancel();
    timer = env().scheduler->after(delay, this, [this] { round(); });
}

void SnapshotPoller::round()
{
    const QStringList paths = watchedPaths();
    if (paths.isEmpty())
        return;
    // Set before the asynchronous calls, so requests arriving while the fetch runs become
    // `roundAgain`.
    inFlight = true;
    roundAgain = false;
    QPointer<SnapshotPoller> self(this);
    firestore->withToken(
        this,
        [self, paths](const QString& token) {
            // The poller may have been destroyed while the token was fetched; `self` guards each
            // asynchronous step.
            if (!self)
                return;
            self->firestore->batchGet(paths, {}, token, self,
                                      [self, paths](const std::optional<QList<DocumentSnapshot>>& snapshots,
                                                    const std::optional<Error>& error) {
                                          if (self)
                                              self->roundFinished(paths, snapshots, error);
                                      });
        },
        [self, paths](const Error& error) {
            if (self)
                self->roundFinished(paths, std::nullopt, error);
        });
}

void SnapshotPoller::roundFinished(const QStringList& paths, const std::optional<QList<DocumentSnapshot>>& snapshots,
                                   const std::optional<Error>& error)
{
    inFlight = false;
    if (error)
        ++failures;
    else
        failures = 0;

    // A callback may add or remove listeners: walk a copy of the ids and look each one up again.
    std::vector<quint64> ids;
    for (const auto& [id, listener] : listeners)
        ids.push_back(id);
    for (quint64 id : ids) {
        auto it = listeners.find(id);
        if (it == listeners.end())
            continue;
        Listener& listener = it->second;
        const qsizetype index = paths.indexOf(listener.path);
        // Listeners added during the round are skipped here and picked up by the immediate round
        // scheduled below.
        if (index < 0 || (listener.hasContext && listener.context.isNull()))
            continue;  // its document was not part of this round: the next round serves it
        if (error) {
            // A listener hears of a failure once per run of failures; a successful round clears
            // the flag.
            if (listener.errorReported)
                continue;
            listener.errorReported = true;
            // The callback is copied before the call because it may remove its own listener,
            // destroying the stored function.
            auto callback = listener.callback;
            callback(std::nullopt, error);
            continue;
        }
        // Relies on `batchGet` returning one snapshot per requested path, in the order of `paths`.
        const DocumentSnapshot& snapshot = snapshots->at(index);
        listener.errorReported = false;
        // Delivered on the first success, when the document appears or disappears, or when its
        // update time changes.
        const bool changed = !listener.delivered || listener.exists != snapshot.exists
            || listener.updateTime != snapshot.updateTime;
        if (!changed)
            continue;
        listener.delivered = true;
        listener.exists = snapshot.exists;
        listener.updateTime = snapshot.updateTime;
        auto callback = listener.callback;
        callback(snapshot, std::nullopt);
    }

    const bool pending = std::any_of(listeners.begin(), listeners.end(), [&](const auto& entry) {
        return !paths.contains(entry.second.path) || !entry.second.delivered;
    });
    // Unserved listeners get an immediate round only after a success; after an error the
    // backed-off interval applies.
    if (roundAgain || (pending && !error))
        scheduleRound(Duration(0));
    else
        scheduleRound(interval());
}

}  // namespace tevu
