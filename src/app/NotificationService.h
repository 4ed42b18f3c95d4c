#pragma once

#include "core/Scheduler.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace tevu {

// tevu's local engagement notifications: a welcome-and-discover series in the first seven days after
// installation, daily feature tips and usage reminders afterwards, and an hourly check that sends extra
// reminders and tips depending on when tevu was last used and when the last notification went out.
// Settings and dates live in the preferences; the settings window writes the frequency, the kinds and the
// quiet hours. Main thread only.
class NotificationService : public QObject {
    Q_OBJECT

public:
    using Message = std::pair<QString, QString>;  // title, body

    enum class NotificationFrequency { none, light, normal, frequent };
    static constexpr std::array<NotificationFrequency, 4> allFrequencies{
        NotificationFrequency::none, NotificationFrequency::light, NotificationFrequency::normal,
        NotificationFrequency::frequent};
    // "None", "Light (1/day)", "Normal (2/day)", "Frequent (3/day)": stored, and shown by the settings.
    static QString rawValue(NotificationFrequency frequency);
    static std::optional<NotificationFrequency> frequencyFromRawValue(const QString& rawValue);
    // The number of daily slots (0 for none).
    static int dailySlots(NotificationFrequency frequency);

    // Bits of the kinds mask.
    enum TypeBit { tipsBit = 1, remindersBit = 2, weeklyStatisticsBit = 4, onboardingBit = 8 };

    static NotificationService& shared();
    NotificationService();
    ~NotificationService() override;

    const QString installDateKey = QStringLiteral("tevu_install_date");
    const QString lastUsageDateKey = QStringLiteral("tevu_last_usage_date");
    const QString lastNotificationDateKey = QStringLiteral("tevu_last_notification_date");
    const QString notificationFrequencyKey = QStringLiteral("tevu_notification_frequency");
    const QString notificationTypesKey = QStringLiteral("tevu_notification_types");
    const QString quietHoursStartKey = QStringLiteral("tevu_quiet_hours_start");
    const QString quietHoursEndKey = QStringLiteral("tevu_quiet_hours_end");
    const QString featureTipIndexKey = QStringLiteral("tevu_feature_tip_index");
    const QString totalUsageCountKey = QStringLiteral("tevu_total_usage_count");
    static const QList<Message> featureTips;
    static const QList<Message> onboardingMessages;
    static const QList<Message> usageReminders;
    // The hourly check while the schedule runs.
    std::optional<TimerHandle> notificationTimer;

    static constexpr Duration checkInterval = std::chrono::hours(1);

    // (Re)starts the schedule: the day's onboarding message or the daily slots, and the hourly check.
    void scheduleNotifications();
    // A feature was used now.
    void recordUsage();
    NotificationFrequency frequency() const;
    void setFrequency(NotificationFrequency frequency);
    // Stops the hourly check (at quit).
    void stopTimer();

    // The steps of the schedule.
    void registerDefaults();
    void scheduleOnboardingNotification(int day);
    void scheduleDailyNotifications(int slots);
    void scheduleDailyNotification(int hour, const QString& kind);
    void checkAndNotify();
    void sendOnboardingNotification(int day);
    void sendUsageReminder();
    void sendFeatureTip();
    void sendNotification(const QString& title, const QString& body, const QString& identifier);
    bool isInQuietHours() const;
    bool hasUsedToday() const;
    int daysSinceInstall() const;

    // Whether the hour (0–23) lies in the quiet span from start to end; a span whose start is not before its
    // end wraps midnight, and equal hours make every hour quiet.
    static bool isQuietHour(int hour, int start, int end);
    // Whole days elapsed from `from` to `to` in the local calendar (negative when `to` is earlier).
    static int wholeDaysBetween(const QDateTime& from, const QDateTime& to);

    static const QString permissionGrantedLine;  // "Notification permission granted"
    static const QString permissionErrorLine;    // "Notification permission error: "
    static const QString sendErrorLine;          // "Error sending notification: "

private:
    int typesMask() const;
    bool allows(TypeBit bit) const { return (typesMask() & bit) != 0; }
    double hoursSinceLastNotification() const;
    // The onboarding message of the day went out, from the hourly check or from the scheduled 10:00 request.
    bool onboardingShown(int day) const;
    QDateTime now() const;
    // Identifiers of the requests this service adds with a trigger.
    QStringList scheduledIdentifiers() const;

    std::optional<int> onboardingShownDay;
};

}  // namespace tevu
