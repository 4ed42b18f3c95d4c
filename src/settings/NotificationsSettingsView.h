#pragma once

#include "app/NotificationService.h"

#include <QObject>
#include <QStringList>

namespace tevu {

// The Notifications tab: how often the engagement notifications come, which kinds are sent, and the daily
// quiet hours. The frequency goes through NotificationService, which reschedules at once; the kinds and the
// quiet hours are written straight under the keys the service reads each time it decides to send. The
// values are read when the tab is built and only the user's changes are written.
// NotificationsSettingsView.qml shows it. Main thread only.
class NotificationsSettingsView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList frequencies READ frequencies CONSTANT)
    Q_PROPERTY(int frequencyIndex READ frequencyIndex WRITE selectFrequency NOTIFY changed)
    Q_PROPERTY(bool tipsEnabled READ isTipsEnabled WRITE setTipsEnabled NOTIFY changed)
    Q_PROPERTY(bool remindersEnabled READ isRemindersEnabled WRITE setRemindersEnabled NOTIFY changed)
    Q_PROPERTY(bool statsEnabled READ isStatsEnabled WRITE setStatsEnabled NOTIFY changed)
    Q_PROPERTY(bool onboardingEnabled READ isOnboardingEnabled WRITE setOnboardingEnabled NOTIFY changed)
    Q_PROPERTY(int quietStart READ quietStartHour WRITE setQuietStart NOTIFY changed)
    Q_PROPERTY(int quietEnd READ quietEndHour WRITE setQuietEnd NOTIFY changed)
    Q_PROPERTY(QStringList hourLabels READ hourLabels CONSTANT)

public:
    using NotificationFrequency = NotificationService::NotificationFrequency;

    explicit NotificationsSettingsView(QObject* parent = nullptr);

    NotificationFrequency frequency;
    bool tipsEnabled;
    bool remindersEnabled;
    bool statsEnabled;
    bool onboardingEnabled;
    int quietStart;
    int quietEnd;

    void setFrequency(NotificationFrequency value);
    void selectFrequency(int index);
    void setTipsEnabled(bool on);
    void setRemindersEnabled(bool on);
    void setStatsEnabled(bool on);
    void setOnboardingEnabled(bool on);
    void setQuietStart(int hour);
    void setQuietEnd(int hour);

    // The whole mask from the four toggles: bits above 8 of an earlier stored value are dropped.
    void saveNotificationTypes();
    // Both hours, start first, whichever changed.
    void saveQuietHours();
    // "07:00".
    static QString hourLabel(int hour);
    // The toggles' mask: 1 tips, 2 reminders, 4 weekly statistics, 8 onboarding.
    int typesMask() const;

    QStringList frequencies() const;
    int frequencyIndex() const { return int(frequency); }
    bool isTipsEnabled() const { return tipsEnabled; }
    bool isRemindersEnabled() const { return remindersEnabled; }
    bool isStatsEnabled() const { return statsEnabled; }
    bool isOnboardingEnabled() const { return onboardingEnabled; }
    int quietStartHour() const { return quietStart; }
    int quietEndHour() const { return quietEnd; }
    QStringList hourLabels() const;

Q_SIGNALS:
    void changed();

private:
    void setToggle(bool& field, bool on);
};

}  // namespace tevu
