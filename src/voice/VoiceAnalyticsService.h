#pragma once

#include "VoiceSession.h"

#include "cloud/Firestore.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace tevu {

class Preferences;

struct VoiceAnalyticsData {
    qint64 totalWords = 0;
    qint64 totalSessions = 0;
    double totalRecordingTime = 0.0;
    double longestSession = 0.0;
};

// The dictation statistics: words, dictations, recording time (at most six seconds per word, so that a
// microphone left open does not count) and the longest recording, the last 100 dictations and the typical
// pace. The totals live in the preferences and, while a user is signed in, in the "voiceAnalytics" map of
// the user's cloud document, whose snapshots bring the figures of every machine back here. Main thread only.
class VoiceAnalyticsService : public QObject {
    Q_OBJECT

public:
    static VoiceAnalyticsService& shared();
    // The shared instance uses the app's database; a test can hand another one (a second machine).
    explicit VoiceAnalyticsService(Firestore* database = nullptr);

    Preferences& defaults();
    const QString totalWordsKey = QStringLiteral("voiceAnalytics_totalWords");
    const QString totalSessionsKey = QStringLiteral("voiceAnalytics_totalSessions");
    const QString totalRecordingTimeKey = QStringLiteral("voiceAnalytics_totalRecordingTime");
    const QString longestSessionKey = QStringLiteral("voiceAnalytics_longestSession");
    const QString sessionsKey = QStringLiteral("voiceAnalytics_sessions");
    Firestore& db();
    ListenerRegistration listener;
    bool isListening = false;
    std::optional<QString> currentUserId;
    QList<VoiceSession> sessions;  // newest first
    std::function<void()> onAnalyticsChanged;
    const QString repairKey = QStringLiteral("voiceAnalytics_repairedImplausibleSessions");
    // Open-mic time the repair took off locally but could not yet take off the cloud totals.
    const QString pendingRepairKey = QStringLiteral("voiceAnalytics_pendingRepairSeconds");
    static constexpr int recentSessionLimit = 20;
    static constexpr int minimumWordsForPace = 3;
    static constexpr int maxStoredSessions = 100;
    static constexpr double maxSecondsPerWord = 6.0;

    void recordSession(const QString& transcription, double duration);
    void startListening(const QString& userId);
    void stopListening();
    VoiceAnalyticsData analytics();
    double wordsPerMinute() const;

    static qint64 wordCount(const QString& text);
    static double cappedDuration(qint64 words, double duration);

private:
    void handleSnapshot(const std::optional<DocumentSnapshot>& snapshot, const std::optional<Error>& error);
    void repairImplausibleSessions(const QString& documentPath);
    static void mergeLongestSession(Firestore& database, const QString& documentPath, double localLongest,
                                    QVariantMap update, const std::optional<DocumentSnapshot>& snapshot,
                                    std::function<void()> written);
    // This machine's cloud updates run one after another, so that a later dictation's longest recording is
    // never overwritten by an earlier one whose write arrived last.
    using CloudStep = std::function<void(std::function<void()> done)>;
    void runInTurn(CloudStep step);
    void runNextCloudStep();
    void loadSessions();
    void saveSessions();
    void notifyObserver();

    QPointer<Firestore> database;
    QList<CloudStep> cloudSteps;
    bool cloudStepRunning = false;
};

}  // namespace tevu
