#pragma once

#include "voice/VoiceAnalyticsService.h"

#include <QObject>
#include <QVariantList>

namespace tevu {

class MicrophoneSelectorView;
class PillPositionSelectorView;
class SettingsViewModel;

// The Home tab: the dictation figures (words, pace, time saved), the voice mode with a one-click switch,
// the five newest dictations, the microphone and pill cards and the footer. It reads the statistics and
// the voice modes, follows new dictations and cloud totals while it is on screen, and writes only the
// selected voice mode. HomeDashboardView.qml shows it. Main thread only.
class HomeDashboardView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString totalWordsText READ totalWordsText NOTIFY changed)
    Q_PROPERTY(QString paceText READ paceText NOTIFY changed)
    Q_PROPERTY(QString timeSavedText READ timeSavedText NOTIFY changed)
    Q_PROPERTY(QString modeName READ modeName NOTIFY changed)
    Q_PROPERTY(QVariantList modes READ modes NOTIFY changed)
    Q_PROPERTY(QVariantList recent READ recent NOTIFY changed)
    Q_PROPERTY(QString dictationKey READ dictationKey CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QObject* microphoneSelector READ microphoneSelectorObject CONSTANT)
    Q_PROPERTY(QObject* pillPositionSelector READ pillPositionSelectorObject CONSTANT)

public:
    explicit HomeDashboardView(SettingsViewModel& viewModel, QObject* parent = nullptr);
    ~HomeDashboardView() override;

    SettingsViewModel& viewModel;
    VoiceAnalyticsData analytics;
    QList<VoiceSession> recentSessions;  // newest first
    QString selectedModeId;
    const int recentLimit = 5;
    MicrophoneSelectorView* microphoneSelector;
    PillPositionSelectorView* pillPositionSelector;

    // On screen: the figures and records now, and again after every change the statistics report.
    Q_INVOKABLE void appear();
    // Off screen.
    Q_INVOKABLE void disappear();
    void loadAnalytics();
    void reloadAnalytics();
    void stopObservingAnalytics();
    // A mode chip: the highlight moves and the mode is stored as the one every dictation uses.
    Q_INVOKABLE void selectMode(const QString& id);
    // "Learn how it works": the website's documentation page.
    Q_INVOKABLE void openDocumentation();
    // "Manage": the Voice tab, where the modes are managed.
    Q_INVOKABLE void manage();

    QString totalWordsText() const;
    QString paceText() const;
    QString timeSavedText() const { return timeSavedText(analytics.totalWords, analytics.totalRecordingTime); }
    QString modeName() const;
    QVariantList modes() const;
    QVariantList recent() const;
    QString dictationKey() const;
    QString versionLine() const;
    QObject* microphoneSelectorObject() const;
    QObject* pillPositionSelectorObject() const;

    // What typing the words at 40 words a minute would have taken, less the time spent speaking.
    static QString timeSavedText(qint64 totalWords, double totalRecordingSeconds);
    // The pace to the nearest whole number, halves away from zero.
    static QString roundedPace(double wordsPerMinute);
    // A record's own pace, truncated; 0 without a duration.
    static qint64 recordPace(const VoiceSession& session);
    // The time of day of a record in the locale's short form.
    static QString timeOfDay(const QDateTime& timestamp);

Q_SIGNALS:
    void changed();

private:
    bool observing = false;
};

}  // namespace tevu
