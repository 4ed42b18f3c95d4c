/*
 * Keeps dictation statistics. recordSession counts the words, caps the duration at
 * maxSecondsPerWord per word and adds the result to the totals held in Preferences. It keeps up to
 * maxStoredSessions non-blank dictations and, for a signed-in user, queues a cloud update. Every
 * cloud write goes through runInTurn, a first-in-first-out queue where each step must call its
 * done callback before the next one starts. startListening first runs the one-time repair of
 * uncapped sessions, then copies the user's cloud totals over the local ones on each snapshot.
 * Observers hear of changes through onAnalyticsChanged, in a later scheduler turn.
 */
#include "VoiceAnalyticsService.h"

#include "StoredRecords.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"

#include <algorithm>
#include <cmath>

namespace tevu {

namespace {
// Snapshots are read inside this map by plain key. Writes use the dotted paths below, which change
// only that one field of the map and leave its other fields in place.
const QString mapField = QStringLiteral("voiceAnalytics");
const QString cloudTotalWords = QStringLiteral("voiceAnalytics.totalWords");
const QString cloudTotalSessions = QStringLiteral("voiceAnalytics.totalSessions");
const QString cloudTotalRecordingTime = QStringLiteral("voiceAnalytics.totalRecordingTime");
const QString cloudLongestSession = QStringLiteral("voiceAnalytics.longestSession");
}  // namespace

VoiceAnalyticsService& VoiceAnalyticsService::shared()
{
    return sharedInstance<VoiceAnalyticsService>();
}

VoiceAnalyticsService::VoiceAnalyticsService(Firestore* database) : database(database)
{
    // Sessions are read at construction, so wordsPerMinute and the repair see stored dictations
    // before any new take is recorded.
    loadSessions();
}

Preferences& VoiceAnalyticsService::defaults()
{
    return *env().preferences;
}

Firestore& VoiceAnalyticsService::db()
{
    // Falls back to the app-wide database when none was handed in. Because the field is a
    // QPointer, it also falls back when the given database has been destroyed.
    return database ? *database : Firestore::shared();
}

qint64 VoiceAnalyticsService::wordCount(const QString& text)
{
    return VoiceSession::countWords(text);
}

double VoiceAnalyticsService::cappedDuration(qint64 words, double duration)
{
    // The allowed duration is words × 6 s, counting at least one word, so a blank take may still
    // count up to 6 s. For example, 10 words over 120 s gives min(60, 120) = 60, and 0 words over
    // 4 s gives min(6, 4) = 4.
    return std::min(double(std::max<qint64>(words, 1)) * maxSecondsPerWord, duration);
}

void VoiceAnalyticsService::recordSession(const QString& transcription, double duration)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // durations.
    if (!(duration > 0))
        return;
    const qint64 words = wordCount(transcription);
    const double capped = cappedDuration(words, duration);

    Preferences& store = defaults();
    // Each new total is built from the value read here. The longest session is compared using the
    // capped duration, not the raw one.
    const VoiceAnalyticsData before = analytics();
    store.setInt(totalWordsKey, before.totalWords + words);
    store.setInt(totalSessionsKey, before.totalSessions + 1);
    store.setDouble(totalRecordingTimeKey, before.totalRecordingTime + capped);
    store.setDouble(longestSessionKey, std::max(before.longestSession, capped));

    // Every take counts toward the totals, but only a non-blank transcription becomes a stored
    // session. It goes in front, and trimming to the limit drops the oldest.
    if (!transcription.trimmed().isEmpty()) {
        sessions.prepend(VoiceSession::make(transcription, capped));
        if (sessions.size() > maxStoredSessions)
            sessions.resize(maxStoredSessions);
        saveSessions();
    }

    // The three counters are sent as increments. Whether the longest session is written is decided
    // later, inside the queued step, once the cloud document has been read.
    if (currentUserId) {
        const QVariantMap update{{cloudTotalWords, FieldValue::increment(words)},
                                 {cloudTotalSessions, FieldValue::increment(qint64(1))},
                                 {cloudTotalRecordingTime, FieldValue::increment(capped)}};
        // Reads back the value just stored, which is the larger of the previous local longest and
        // this capped take.
        const double localLongest = store.doubleValue(longestSessionKey);
        const QString path = QStringLiteral("users/") + *currentUserId;
        // The step reads the document and passes `done` along to the write's callback. The queue
        // is therefore released only after this dictation's read and write both finish, and the
        // next dictation's read cannot start earlier.
        runInTurn([this, path, localLongest, update](std::function<void()> done) {
            Firestore& database = db();
            database.getDocument(path, &database,
                                 [&database, path, localLongest, update, done](const std::optional<DocumentSnapshot>& snapshot,
                                                                               const std::optional<Error>&) {
                                     mergeLongestSession(database, path, localLongest, update, snapshot, done);
                                 });
        });
    }
    // The observer is told even when no cloud write happens, for example when no user is signed
    // in.
    notifyObserver();
}

// The counters change only by the database's own increments, so machines add up without reading first;
// only the longest recording is compared with the cloud's before it is written.
void VoiceAnalyticsService::mergeLongestSession(Firestore& database, const QString& documentPath, double localLongest,
                                                QVariantMap update, const std::optional<DocumentSnapshot>& snapshot,
                                                std::function<void()> written)
{
    // A missing document, a missing map or a non-numeric value all count as 0, so any positive
    // local longest is written.
    double cloud = 0.0;
    if (snapshot && snapshot->exists) {
        const QVariant map = snapshot->data.value(mapField);
        if (map.typeId() == QMetaType::QVariantMap)
            cloud = firestore::asDouble(map.toMap().value(QStringLiteral("longestSession"))).value_or(0.0);
    }
    // This can only raise the cloud value. If another machine recorded something longer (say local
    // 42 s, cloud 50 s), the field is left out and only the increments are sent.
    if (localLongest > cloud)
        update.insert(cloudLongestSession, localLongest);
    // A write error is only logged. written() runs either way, so the queue moves on to the next
    // step.
    database.updateData(documentPath, update, &database, [written](const std::optional<Error>& error) {
        if (error)
            log(QStringLiteral("VoiceAnalytics: Firestore write error ") + excerpt(error->description()));
        written();
    });
}

void VoiceAnalyticsService::runInTurn(CloudStep step)
{
    // A new step starts at once only when no other step is running; otherwise it waits its turn.
    cloudSteps.append(std::move(step));
    if (!cloudStepRunning)
        runNextCloudStep();
}

void VoiceAnalyticsService::runNextCloudStep()
{
    // Once the queue drains, the flag is cleared so the next runInTurn starts its step directly.
    if (cloudSteps.isEmpty()) {
        cloudStepRunning = false;
        return;
    }
    // The flag is set before the step runs, so a runInTurn made from inside the step only appends.
    cloudStepRunning = true;
    const CloudStep step = cloudSteps.takeFirst();
    // The completion can arrive after the service is destroyed. The QPointer turns the
    // continuation into a no-op in that case, so steps still queued are not run.
    QPointer<VoiceAnalyticsService> self(this);
    step([self] {
        if (self)
            self->runNextCloudStep();
    });
}

void VoiceAnalyticsService::startListening(const QString& userId)
{
    // Stops first, so the previous user's listener and id are gone before the new ones are set.
    stopListening();
    currentUserId = userId;
    isListening = true;
    const QString path = QStringLiteral("users/") + userId;
    // The repair runs before the listener is attached. Its cloud write goes into the same queue as
    // the dictation writes.
    repairImplausibleSessions(path);
    listener = db().addSnapshotListener(path, this, [this](const std::optional<DocumentSnapshot>& snapshot,
                                                           const std::optional<Error>& error) {
        handleSnapshot(snapshot, error);
    });
}

void VoiceAnalyticsService::stopListening()
{
    // With the flag cleared, any snapshot already on its way is ignored by handleSnapshot.
    isListening = false;
    listener.remove();
    listener = {};
    currentUserId.reset();
}

void VoiceAnalyticsService::handleSnapshot(const std::optional<DocumentSnapshot>& snapshot,
                                           const std::optional<Error>& error)
{
    if (!isListening)
        return;
    if (error) {
        log(QStringLiteral("VoiceAnalytics: listener error ") + excerpt(error->description()));
        return;
    }
    // An absent document, or a document without the map, leaves the local totals untouched.
    if (!snapshot || !snapshot->exists)
        return;
    const QVariant map = snapshot->data.value(mapField);
    if (map.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap totals = map.toMap();
    Preferences& store = defaults();
    // The cloud figures replace the local ones outright, because they already hold every machine's
    // increments. A key missing from the map resets that local total to 0.
    store.setInt(totalWordsKey, firestore::asInteger(totals.value(QStringLiteral("totalWords"))).value_or(0));
    store.setInt(totalSessionsKey, firestore::asInteger(totals.value(QStringLiteral("totalSessions"))).value_or(0));
    store.setDouble(totalRecordingTimeKey,
                    firestore::asDouble(totals.value(QStringLiteral("totalRecordingTime"))).value_or(0.0));
    store.setDouble(longestSessionKey, firestore::asDouble(totals.value(QStringLiteral("longestSession"))).value_or(0.0));
    notifyObserver();
}

// Once per installation: dictations recorded before the per-word cap existed are capped now, and the time
// taken off them comes off the local and cloud totals. Time that could not yet come off the cloud is kept
// and sent again at the next sign-in, so a failed write does not leave the cloud totals inflated for good.
void VoiceAnalyticsService::repairImplausibleSessions(const QString& documentPath)
{
    Preferences& store = defaults();
    // repairKey is set only when there was nothing to correct or when the cloud write succeeded.
    if (store.boolValue(repairKey))
        return;
    // Clamped at 0, so a negative stored amount is never added to the correction.
    const double pending = std::max(0.0, store.doubleValue(pendingRepairKey));
    double excess = 0.0;
    // Each stored session is capped in place, and excess sums the time cut off. For example, a
    // 5-word session lasting 100 s is capped to 30 s and adds 70 s to excess.
    for (VoiceSession& session : sessions) {
        const double capped = cappedDuration(session.wordCount, session.duration);
        excess += session.duration - capped;
        session.duration = capped;
    }
    // Nothing is cut now and nothing is pending, so the repair is marked done without any cloud
    // write.
    if (!(excess > 0) && !(pending > 0)) {
        store.setBool(repairKey, true);
        return;
    }
    // The longest session is recomputed from the capped sessions, because the stored longest may
    // come from an uncapped one.
    double longest = 0.0;
    for (const VoiceSession& session : std::as_const(sessions))
        longest = std::max(longest, session.duration);
    // Local totals change only by the excess found now. A pending amount was already taken off
    // locally by the earlier run that recorded it.
    if (excess > 0) {
        saveSessions();
        store.setDouble(totalRecordingTimeKey, std::max(0.0, store.doubleValue(totalRecordingTimeKey) - excess));
        store.setDouble(longestSessionKey, longest);
    }
    // The cloud gets both amounts. For example, 70 s found now plus 20 s pending lowers the cloud
    // total by 90 s.
    const double correction = excess + pending;
    log(QStringLiteral("VoiceAnalytics: repairing totals, removing %1s of open-mic time").arg(qint64(correction)));

    QVariantMap update{{cloudTotalRecordingTime, FieldValue::increment(-correction)}};
    // Unlike mergeLongestSession, this overwrites the cloud's longest with the local capped value,
    // even if that is lower. It is skipped when no sessions are stored.
    if (!sessions.isEmpty())
        update.insert(cloudLongestSession, longest);
    runInTurn([this, documentPath, update, correction](std::function<void()> done) {
        db().updateData(documentPath, update, this, [this, correction, done](const std::optional<Error>& error) {
            Preferences& store = defaults();
            if (error) {
                log(QStringLiteral("VoiceAnalytics: repair write failed ") + excerpt(error->description()));
                // The whole correction replaces the old pending amount. The correction already
                // includes that amount, so nothing is counted twice on the next attempt.
                store.setDouble(pendingRepairKey, correction);
            } else {
                store.remove(pendingRepairKey);
                store.setBool(repairKey, true);
            }
            done();
        });
    });
}

VoiceAnalyticsData VoiceAnalyticsService::analytics()
{
    const Preferences& store = defaults();
    // The values are read from the preferences on every call; there is no cached copy.
    return {store.intValue(totalWordsKey), store.intValue(totalSessionsKey), store.doubleValue(totalRecordingTimeKey),
            store.doubleValue(longestSessionKey)};
}

double VoiceAnalyticsService::wordsPerMinute() const
{
    // Works on a copy sorted newest-first by timestamp (stable, so equal timestamps keep their
    // stored order), limited to the 20 most recent.
    QList<VoiceSession> recent = sessions;
    std::stable_sort(recent.begin(), recent.end(),
                     [](const VoiceSession& a, const VoiceSession& b) { return a.timestamp > b.timestamp; });
    if (recent.size() > recentSessionLimit)
        recent.resize(recentSessionLimit);
    QList<double> paces;
    for (const VoiceSession& session : std::as_const(recent)) {
        // Sessions under 3 words or without a positive duration are skipped. Re-capping means a
        // pace never falls below 10 words per minute. For example, 12 words in 30 s gives 12 / 0.5
        // = 24.
        if (session.wordCount < minimumWordsForPace || !(session.duration > 0))
            continue;
        paces.append(double(session.wordCount) / (cappedDuration(session.wordCount, session.duration) / 60.0));
    }
    if (paces.isEmpty())
        return 0.0;
    std::sort(paces.begin(), paces.end());
    // Takes the median; with an even count it takes the upper middle value. For example, [20, 30,
    // 40, 50] gives index 2, which is 40.
    return paces.at(paces.size() / 2);
}

void VoiceAnalyticsService::loadSessions()
{
    sessions = storedRecords::load(defaults(), sessionsKey, &VoiceSession::decodeList, QStringLiteral("Failed to load voice sessions: "));
}

void VoiceAnalyticsService::saveSessions()
{
    // The whole list is rewritten on every save.
    defaults().setData(sessionsKey, VoiceSession::encodeList(sessions));
}

void VoiceAnalyticsService::notifyObserver()
{
    // The call is deferred to a later scheduler turn with this object as context. The observer is
    // called only if one is set when that turn runs.
    env().scheduler->after(Duration(0), this, [this] {
        if (onAnalyticsChanged)
            onAnalyticsChanged();
    });
}

}  // namespace tevu
