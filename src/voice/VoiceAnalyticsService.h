#pragma once

#include "cloud/Firestore.h"

#include <QObject>

#include <functional>
#include <optional>

namespace tevu {

// The dictation statistics: while a user is signed in, the four totals of the cloud document's
// "voiceAnalytics" map are copied into the local statistics. What sign-in and sign-out need of it is here.
class VoiceAnalyticsService : public QObject {
    Q_OBJECT

public:
    static VoiceAnalyticsService& shared();

    const QString totalWordsKey = QStringLiteral("voiceAnalytics_totalWords");
    const QString totalSessionsKey = QStringLiteral("voiceAnalytics_totalSessions");
    const QString totalRecordingTimeKey = QStringLiteral("voiceAnalytics_totalRecordingTime");
    const QString longestSessionKey = QStringLiteral("voiceAnalytics_longestSession");

    Firestore& db();
    ListenerRegistration listener;
    bool isListening = false;
    std::optional<QString> currentUserId;
    std::function<void()> onAnalyticsChanged;

    void startListening(const QString& userId);
    void stopListening();

private:
    void handleSnapshot(const std::optional<DocumentSnapshot>& snapshot, const std::optional<Error>& error);
    void repairImplausibleSessions(const QString& documentPath);
};

}  // namespace tevu
