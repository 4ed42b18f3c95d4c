/*
 * Backs the Notifications tab with copies of the frequency, the four kind flags and the quiet
 * hours, all read once at construction. A frequency change goes through NotificationService. The
 * kinds are written back as one bitmask, and the quiet hours as two integers, under the service's
 * keys. Every setter ignores a value it already holds, then saves, then emits the single changed
 * signal.
 */
#include "NotificationsSettingsView.h"

#include "core/Environment.h"
#include "core/Preferences.h"

namespace tevu {

namespace {

Preferences& defaults()
{
    return *env().preferences;
}

// A stored hour edited by hand may lie outside the day: the picker shows it folded into 0–23.
int hourIn(qint64 stored)
{
    // The double modulo also folds negative values: -1 gives 23, and 25 gives 1.
    return int(((stored % 24) + 24) % 24);
}

}  // namespace

NotificationsSettingsView::NotificationsSettingsView(QObject* parent)
    : QObject(parent),
      // The service first: its creation stores the defaults a new installation reads here.
      frequency(NotificationService::shared().frequency()),
      tipsEnabled(defaults().intValue(NotificationService::shared().notificationTypesKey) & NotificationService::tipsBit),
      remindersEnabled(defaults().intValue(NotificationService::shared().notificationTypesKey)
                       & NotificationService::remindersBit),
      statsEnabled(defaults().intValue(NotificationService::shared().notificationTypesKey)
                   & NotificationService::weeklyStatisticsBit),
      onboardingEnabled(defaults().intValue(NotificationService::shared().notificationTypesKey)
                        & NotificationService::onboardingBit),
      quietStart(hourIn(defaults().intValue(NotificationService::shared().quietHoursStartKey))),
      quietEnd(hourIn(defaults().intValue(NotificationService::shared().quietHoursEndKey)))
{
}

QStringList NotificationsSettingsView::frequencies() const
{
    QStringList labels;
    // Labels follow the order of allFrequencies, the same array selectFrequency indexes.
    for (NotificationFrequency value : NotificationService::allFrequencies)
        labels << NotificationService::rawValue(value);
    return labels;
}

void NotificationsSettingsView::setFrequency(NotificationFrequency value)
{
    if (value == frequency)
        return;  // choosing the selected frequency again stores and reschedules nothing
    frequency = value;
    NotificationService::shared().setFrequency(value);
    Q_EMIT changed();
}

void NotificationsSettingsView::selectFrequency(int index)
{
    // An out-of-range index, such as -1 from a picker with nothing chosen, is ignored.
    if (index >= 0 && index < int(NotificationService::allFrequencies.size()))
        setFrequency(NotificationService::allFrequencies[size_t(index)]);
}

// Shared by the four toggle setters; field refers to the member flag being changed.
void NotificationsSettingsView::setToggle(bool& field, bool on)
{
    if (field == on)
        return;
    field = on;
    // The whole mask is written from all four flags, not only the one that changed.
    saveNotificationTypes();
    Q_EMIT changed();
}

void NotificationsSettingsView::setTipsEnabled(bool on)
{
    setToggle(tipsEnabled, on);
}

void NotificationsSettingsView::setRemindersEnabled(bool on)
{
    setToggle(remindersEnabled, on);
}

void NotificationsSettingsView::setStatsEnabled(bool on)
{
    setToggle(statsEnabled, on);
}

void NotificationsSettingsView::setOnboardingEnabled(bool on)
{
    setToggle(onboardingEnabled, on);
}

int NotificationsSettingsView::typesMask() const
{
    // The bits are distinct, so adding them equals OR-ing them: tips and weekly statistics give 1
    // + 4 = 5.
    return (tipsEnabled ? NotificationService::tipsBit : 0) + (remindersEnabled ? NotificationService::remindersBit : 0)
           + (statsEnabled ? NotificationService::weeklyStatisticsBit : 0)
           + (onboardingEnabled ? NotificationService::onboardingBit : 0);
}

void NotificationsSettingsView::saveNotificationTypes()
{
    defaults().setInt(NotificationService::shared().notificationTypesKey, typesMask());
}

void NotificationsSettingsView::setQuietStart(int hour)
{
    // Hours outside 0–23 are ignored, which keeps the stored values inside the range hourIn
    // produces.
    if (hour < 0 || hour > 23 || hour == quietStart)
        return;
    quietStart = hour;
    saveQuietHours();
    Q_EMIT changed();
}

void NotificationsSettingsView::setQuietEnd(int hour)
{
    if (hour < 0 || hour > 23 || hour == quietEnd)
        return;
    quietEnd = hour;
    saveQuietHours();
    Q_EMIT changed();
}

void NotificationsSettingsView::saveQuietHours()
{
    const NotificationService& service = NotificationService::shared();
    // Both keys are written even when only one hour changed.
    defaults().setInt(service.quietHoursStartKey, quietStart);
    defaults().setInt(service.quietHoursEndKey, quietEnd);
}

QString NotificationsSettingsView::hourLabel(int hour)
{
    // Zero-padded to two digits: 7 gives "07:00".
    return QString::asprintf("%02d:00", hour);
}

QStringList NotificationsSettingsView::hourLabels() const
{
    QStringList labels;
    // Twenty-four labels whose index equals the hour, so a picker index can be used directly as
    // quietStart or quietEnd.
    for (int hour = 0; hour < 24; ++hour)
        labels << hourLabel(hour);
    return labels;
}

}  // namespace tevu
