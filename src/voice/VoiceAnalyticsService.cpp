#include "VoiceAnalyticsService.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"

namespace tevu {

VoiceAnalyticsService& VoiceAnalyticsService::shared()
{
    return sharedInstance<VoiceAnalyticsService>();
}

Firestore& VoiceAnalyticsService::db()
{
    return Firestore::shared();
}

void VoiceAnalyticsService::startListening(const QString& userId)
{
    stopListening();
    currentUserId = userId;
    isListening = true;
    const QString path = QStringLiteral("users/") + userId;
    repairImplausibleSessions(path);
    listener = db().addSnapshotListener(path, this, [this](const std::optional<DocumentSnapshot>& snapshot,
                                                           const std::optional<Error>& error) {
        handleSnapshot(snapshot, error);
    });
}

void VoiceAnalyticsService::stopListening()
{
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
        log(QStringLiteral("VoiceAnalytics: listener error ") + error->description());
        return;
    }
    if (!snapshot || !snapshot->exists)
        return;
    const QVariant map = snapshot->data.value(QStringLiteral("voiceAnalytics"));
    if (map.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap totals = map.toMap();
    Preferences& defaults = *env().preferences;
    defaults.setInt(totalWordsKey, firestore::asInteger(totals.value(QStringLiteral("totalWords"))).value_or(0));
    defaults.setInt(totalSessionsKey, firestore::asInteger(totals.value(QStringLiteral("totalSessions"))).value_or(0));
    defaults.setDouble(totalRecordingTimeKey,
                       firestore::asDouble(totals.value(QStringLiteral("totalRecordingTime"))).value_or(0.0));
    defaults.setDouble(longestSessionKey, firestore::asDouble(totals.value(QStringLiteral("longestSession"))).value_or(0.0));
    env().scheduler->after(Duration(0), this, [this] {
        if (onAnalyticsChanged)
            onAnalyticsChanged();
    });
}

// The once-per-installation repair works on the locally recorded dictations, which the dictation
// statistics' own part of the app keeps; until it is there, this step only says so.
void VoiceAnalyticsService::repairImplausibleSessions(const QString&)
{
    logNotAvailableYet(QStringLiteral("VoiceAnalyticsService.repairImplausibleSessions"));
}

}  // namespace tevu
