/*
 * Runs tevu's engagement notifications from settings and dates kept in the preferences.
 * scheduleNotifications cancels the hourly timer and withdraws earlier calendar requests. It then
 * adds either the 10:00 onboarding request of the current first-week day or the first N daily
 * slots, and starts checkAndNotify every hour. Each calendar request carries a stillWanted
 * callback that rereads the kinds mask and the quiet hours when it fires. The hourly check sends
 * notifications with no trigger, spaced by the last-notification date, and that date together with
 * onboardingShownDay keeps a day's onboarding message from going out twice.
 */
#include "NotificationService.h"

#include "app/KeyboardShortcut.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QWindow>

#include <limits>

namespace tevu {

namespace {

// Null when the environment has no platform; callers then skip the desktop step, but the
// preference writes and the hourly timer still go ahead.
Notifications* centre()
{
    return env().platform ? env().platform->notifications.get() : nullptr;
}

struct DailySlot {
    int hour;
    const char* kind;
};
// The slots in the order a frequency takes them: one a day is the morning tip, three add the evening tip.
constexpr std::array<DailySlot, 3> dailySlotTable{{{10, "tip"}, {14, "reminder"}, {18, "tip"}}};
constexpr int onboardingHour = 10;
constexpr int onboardingDays = 7;

// Picks uniformly; it is called only with featureTips or usageReminders, both non-empty, so the
// bound is at least 1.
const NotificationService::Message& randomRow(const QList<NotificationService::Message>& rows)
{
    return rows.at(QRandomGenerator::global()->bounded(int(rows.size())));
}

// A counter edited by hand may be negative: it still picks a row.
qsizetype rowOf(qint64 counter, qsizetype rows)
{
    // For example, counter -3 with 10 rows: -3 % 10 = -3, plus 10 is 7, and 7 % 10 = 7. The second
    // modulo also keeps non-negative counters in range.
    return qsizetype(((counter % rows) + rows) % rows);
}

// A click on a notification brings tevu's own window to the front, when it has one open.
void bringApplicationToFront()
{
    // Only the first visible window that can take focus is raised and activated; tool windows and
    // windows that refuse focus are skipped, and if none is left nothing happens.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->flags().testAnyFlags(Qt::Tool | Qt::WindowDoesNotAcceptFocus))
            continue;
        window->raise();
        window->requestActivate();
        return;
    }
}

}  // namespace

const QString NotificationService::permissionGrantedLine = QStringLiteral("Notification permission granted");
const QString NotificationService::permissionErrorLine = QStringLiteral("Notification permission error: ");
const QString NotificationService::sendErrorLine = QStringLiteral("Error sending notification: ");

const QList<NotificationService::Message> NotificationService::featureTips{
    {QStringLiteral("Quick Tip"), QStringLiteral("Select any text and press ⌥⇧T to translate instantly")},
    {QStringLiteral("Pro Tip"), QStringLiteral("Press ⌥⇧S to screenshot and ask AI anything about it")},
    {QStringLiteral("Did you know?"), QStringLiteral("Use ⌥⇧V for instant voice input to AI")},
    {QStringLiteral("Quick Tip"), QStringLiteral("Select text and press ⌥⇧A for instant AI assistance")},
    {QStringLiteral("Pro Tip"), QStringLiteral("Press ⌥⇧D to download any video from your clipboard")},
    {QStringLiteral("Power User Tip"), QStringLiteral("Customize all shortcuts in Settings → Keyboard Shortcuts")},
    {QStringLiteral("Smart Feature"), QStringLiteral("Ask follow-up questions on screenshots without re-uploading")},
    {QStringLiteral("Productivity Boost"), QStringLiteral("Voice input works in any app - just press ⌥⇧V")},
    {QStringLiteral("Hidden Gem"), QStringLiteral("Copy any selected text directly from the tevu bubble menu")},
    {QStringLiteral("Advanced Tip"), QStringLiteral("Chain multiple features: Screenshot → Ask → Copy response")},
};

const QList<NotificationService::Message> NotificationService::onboardingMessages{
    {QStringLiteral("Welcome to tevu!"), QStringLiteral("Let's get started! Press ⌥⇧A to try your first AI query")},
    {QStringLiteral("Day 2: Discover More"), QStringLiteral("Try screenshot + AI: Select an area and press ⌥⇧S")},
    {QStringLiteral("Day 3: Voice Input"), QStringLiteral("Speak your queries! Press ⌥⇧V and start talking")},
    {QStringLiteral("Day 4: Instant Translation"), QStringLiteral("Select any text and press ⌥⇧T to translate")},
    {QStringLiteral("Day 5: Download Videos"), QStringLiteral("Copy a video URL and press ⌥⇧D to download")},
    {QStringLiteral("Day 6: Customize"), QStringLiteral("Make tevu yours! Customize shortcuts in settings")},
    {QStringLiteral("Day 7: You're a Pro!"), QStringLiteral("You've unlocked all features! Check stats in the menu")},
};

const QList<NotificationService::Message> NotificationService::usageReminders{
    {QStringLiteral("Hey there!"), QStringLiteral("Haven't used tevu today? Press ⌥⇧A for quick help")},
    {QStringLiteral("Need assistance?"), QStringLiteral("tevu is here! Try selecting text for instant AI help")},
    {QStringLiteral("Got a question?"), QStringLiteral("Use voice input (⌥⇧V) to ask anything hands-free")},
    {QStringLiteral("Learning something?"), QStringLiteral("Screenshot complex content (⌥⇧S) and ask AI to explain")},
    {QStringLiteral("Quick reminder"), QStringLiteral("tevu makes your workflow faster - try it now!")},
};

QString NotificationService::rawValue(NotificationFrequency frequency)
{
    switch (frequency) {
    case NotificationFrequency::none:
        return QStringLiteral("None");
    case NotificationFrequency::light:
        return QStringLiteral("Light (1/day)");
    case NotificationFrequency::normal:
        return QStringLiteral("Normal (2/day)");
    case NotificationFrequency::frequent:
        return QStringLiteral("Frequent (3/day)");
    }
    return {};
}

// Only an exact match with a raw value succeeds; any other text gives nullopt, which frequency()
// reads as normal.
std::optional<NotificationService::NotificationFrequency> NotificationService::frequencyFromRawValue(const QString& raw)
{
    for (NotificationFrequency frequency : allFrequencies) {
        if (rawValue(frequency) == raw)
            return frequency;
    }
    return std::nullopt;
}

int NotificationService::dailySlots(NotificationFrequency frequency)
{
    // Relies on the order of the enumerators: none 0, light 1, normal 2, frequent 3.
    // scheduleDailyNotifications takes this as the number of dailySlotTable rows.
    return int(frequency);
}

NotificationService& NotificationService::shared()
{
    return sharedInstance<NotificationService>();
}

NotificationService::NotificationService()
{
    // Without a notification centre there is no click handler and no permission request, but the
    // defaults are still registered.
    if (Notifications* notifications = centre()) {
        connect(notifications, &Notifications::activated, this, [] { bringApplicationToFront(); });
        // A refusal that comes with no error text logs nothing.
        notifications->requestAuthorization([](bool granted, const std::optional<QString>& error) {
            if (granted)
                log(permissionGrantedLine);
            else if (error)
                log(permissionErrorLine + *error);
        });
    }
    registerDefaults();
}

NotificationService::~NotificationService()
{
    stopTimer();
}

QDateTime NotificationService::now() const
{
    return env().scheduler->wallClock();
}

void NotificationService::registerDefaults()
{
    Preferences& preferences = *env().preferences;
    // A value already stored is kept, so the install date is set by the first construction with an
    // empty store and is never moved by later launches.
    const auto setIfAbsent = [&preferences](const QString& key, const PreferenceValue& value) {
        if (!preferences.contains(key))
            preferences.set(key, value);
    };
    setIfAbsent(installDateKey, now());
    setIfAbsent(notificationFrequencyKey, rawValue(NotificationFrequency::normal));
    // The default mask is 15, every kind on; the default quiet hours 22 to 8 wrap midnight.
    setIfAbsent(notificationTypesKey, qint64(tipsBit | remindersBit | weeklyStatisticsBit | onboardingBit));
    setIfAbsent(quietHoursStartKey, qint64(22));
    setIfAbsent(quietHoursEndKey, qint64(8));
}

NotificationService::NotificationFrequency NotificationService::frequency() const
{
    const std::optional<QString> stored = env().preferences->stringValue(notificationFrequencyKey);
    // A missing or unrecognised stored value reads as normal, the same as the registered default.
    return stored ? frequencyFromRawValue(*stored).value_or(NotificationFrequency::normal) : NotificationFrequency::normal;
}

void NotificationService::setFrequency(NotificationFrequency value)
{
    env().preferences->setString(notificationFrequencyKey, rawValue(value));
    // Rescheduling at once withdraws the old slots, so a lower frequency takes effect without a
    // restart.
    scheduleNotifications();
}

void NotificationService::recordUsage()
{
    Preferences& preferences = *env().preferences;
    preferences.setDate(lastUsageDateKey, now());
    preferences.setInt(totalUsageCountKey, preferences.intValue(totalUsageCountKey) + 1);
}

void NotificationService::stopTimer()
{
    if (notificationTimer)
        notificationTimer->cancel();
    // Reset after cancelling, so that notificationTimer holds a value only while the hourly check
    // runs.
    notificationTimer.reset();
}

QStringList NotificationService::scheduledIdentifiers() const
{
    QStringList identifiers;
    // Gives onboarding_0 … onboarding_6, then tip_10, reminder_14 and tip_18. These are the
    // identifiers the two scheduling methods build; the notifications sent at once use other
    // identifiers and are not withdrawn here.
    for (int day = 0; day < onboardingDays; ++day)
        identifiers << QStringLiteral("onboarding_%1").arg(day);
    for (const DailySlot& slot : dailySlotTable)
        identifiers << QStringLiteral("%1_%2").arg(QLatin1String(slot.kind)).arg(slot.hour);
    return identifiers;
}

void NotificationService::scheduleNotifications()
{
    stopTimer();
    // A lower frequency, "None" or the end of the first week withdraw what the earlier schedule left waiting.
    if (Notifications* notifications = centre())
        notifications->removePendingRequests(scheduledIdentifiers());
    if (frequency() == NotificationFrequency::none)
        return;
    // Days 0 to 6 are the first week. A negative day (a clock set before the install date) also
    // takes the onboarding branch, where scheduleOnboardingNotification rejects it.
    const int day = daysSinceInstall();
    if (day <= onboardingDays - 1)
        scheduleOnboardingNotification(day);
    else
        scheduleDailyNotifications(dailySlots(frequency()));
    // The hourly check runs for every frequency except none, both in the first week and after it.
    notificationTimer = env().scheduler->every(checkInterval, this, [this] { checkAndNotify(); });
}

void NotificationService::scheduleOnboardingNotification(int day)
{
    Notifications* notifications = centre();
    if (!notifications || day < 0 || !allows(onboardingBit))
        return;
    // The min only guards the index; scheduleNotifications calls this with days 0 to 6.
    const Message& message = onboardingMessages.at(std::min(day, onboardingDays - 1));
    NotificationRequest request{QStringLiteral("onboarding_%1").arg(day), message.first, withLinuxChords(message.second),
                                CalendarTrigger{onboardingHour, 0, false}, {}};
    // The kinds and quiet hours may change before the trigger's time: they are read again then. The hourly
    // check may have shown the day's message already.
    request.stillWanted = [this, day] {
        if (!allows(onboardingBit) || isInQuietHours() || onboardingShown(day))
            return false;
        // Recorded so that the hourly check sees this day's message as sent, because this path
        // does not write the last-notification date.
        onboardingShownDay = day;
        return true;
    };
    notifications->add(request);
}

void NotificationService::scheduleDailyNotifications(int slots)
{
    // Takes the first slots in table order: normal (2) gives the 10:00 tip and the 14:00 reminder,
    // and any count above 3 is capped at the table size.
    for (int i = 0; i < std::min<int>(slots, int(dailySlotTable.size())); ++i)
        scheduleDailyNotification(dailySlotTable[i].hour, QLatin1String(dailySlotTable[i].kind));
}

void NotificationService::scheduleDailyNotification(int hour, const QString& kind)
{
    Notifications* notifications = centre();
    if (!notifications)
        return;
    const bool tip = kind == QLatin1String("tip");
    // The row is drawn when the request is built, not when it fires.
    const Message& message = randomRow(tip ? featureTips : usageReminders);
    NotificationRequest request{kind + u'_' + QString::number(hour), message.first, withLinuxChords(message.second),
                                CalendarTrigger{hour, 0, true}, {}};
    // A kind switched off or a quiet hour silences the slot on that day; the slot stays for the next.
    const TypeBit bit = tip ? tipsBit : remindersBit;
    request.stillWanted = [this, bit] { return allows(bit) && !isInQuietHours(); };
    notifications->add(request);
}

void NotificationService::checkAndNotify()
{
    // Quiet hours block every branch, the first-week message included, which then goes out at the
    // first check outside them on that day.
    if (isInQuietHours())
        return;
    const int day = daysSinceInstall();
    const double hours = hoursSinceLastNotification();
    // After the first week: not used today with 5 hours since the last notification sends a
    // reminder. Used today with 7 hours sends a tip. Not used today with 3 hours sends nothing,
    // because 3 is below both 4 and 6.
    if (day <= onboardingDays - 1) {
        // The check runs every hour, and the scheduled 10:00 message may have gone out: each day's message
        // is shown once.
        if (!onboardingShown(day))
            sendOnboardingNotification(day);
    } else if (!hasUsedToday() && hours >= 4) {
        sendUsageReminder();
    } else if (hours >= 6) {
        sendFeatureTip();
    }
}

void NotificationService::sendOnboardingNotification(int day)
{
    // A day out of range is dropped here, not clamped.
    if (!allows(onboardingBit) || day < 0 || day >= onboardingDays)
        return;
    const Message& message = onboardingMessages.at(day);
    sendNotification(message.first, message.second, QStringLiteral("onboarding_day_%1").arg(day));
}

void NotificationService::sendUsageReminder()
{
    if (!allows(remindersBit) || hasUsedToday() || isInQuietHours())
        return;
    const Message& message = randomRow(usageReminders);
    sendNotification(message.first, message.second, QStringLiteral("usage_reminder"));
}

void NotificationService::sendFeatureTip()
{
    if (!allows(tipsBit) || isInQuietHours())
        return;
    Preferences& preferences = *env().preferences;
    // The counter walks the tips in order: a value of 12 with 10 tips shows row 2 under the
    // identifier feature_tip_12, then stores 13 for the next tip.
    const qint64 counter = preferences.intValue(featureTipIndexKey);
    const Message& message = featureTips.at(rowOf(counter, featureTips.size()));
    sendNotification(message.first, message.second, QStringLiteral("feature_tip_%1").arg(counter));
    preferences.setInt(featureTipIndexKey, counter + 1);
}

void NotificationService::sendNotification(const QString& title, const QString& body, const QString& identifier)
{
    if (Notifications* notifications = centre()) {
        // The texts write the product's chords as symbols: here they are read as this desktop names them.
        notifications->add({identifier, title, withLinuxChords(body), std::nullopt, {}}, [](const std::optional<QString>& error) {
            if (error)
                log(sendErrorLine + *error);
        });
    }
    // Counted as sent even when the desktop refuses it: the spacing rules count the attempt.
    env().preferences->setDate(lastNotificationDateKey, now());
}

bool NotificationService::isQuietHour(int hour, int start, int end)
{
    // For example, start 22 and end 8 wrap midnight, so 23 and 7 are quiet and 8 is not; start 9
    // and end 17 form a plain span in which 17 is no longer quiet.
    if (start >= end)
        return hour >= start || hour < end;
    return hour >= start && hour < end;
}

bool NotificationService::isInQuietHours() const
{
    const Preferences& preferences = *env().preferences;
    // The hour comes from the scheduler's clock in local time; the stored hours are passed on
    // unchecked.
    return isQuietHour(now().toLocalTime().time().hour(), int(preferences.intValue(quietHoursStartKey)),
                       int(preferences.intValue(quietHoursEndKey)));
}

bool NotificationService::hasUsedToday() const
{
    const std::optional<QDateTime> lastUse = env().preferences->dateValue(lastUsageDateKey);
    // Compares local calendar dates, so a use at 23:59 no longer counts once midnight has passed.
    return lastUse && lastUse->toLocalTime().date() == now().toLocalTime().date();
}

bool NotificationService::onboardingShown(int day) const
{
    if (onboardingShownDay == day)
        return true;
    // In the first week every notification the check sends is the onboarding message of its day.
    const std::optional<QDateTime> installed = env().preferences->dateValue(installDateKey);
    const std::optional<QDateTime> last = env().preferences->dateValue(lastNotificationDateKey);
    // For example, installed at 09:00 on day 0 with the last notification at 08:00 on day 3 gives
    // 2 whole days, so only day 2's message counts as shown.
    return installed && last && wholeDaysBetween(*installed, *last) == day;
}

int NotificationService::wholeDaysBetween(const QDateTime& from, const QDateTime& to)
{
    const QDateTime a = from.toLocalTime();
    const QDateTime b = to.toLocalTime();
    qint64 days = a.date().daysTo(b.date());
    // For example, from 20:00 to 09:00 two calendar days later: the dates are 2 apart, but 09:00
    // is earlier than 20:00, so one day is taken off, giving 1.
    if (days > 0 && b.time() < a.time())
        --days;
    else if (days < 0 && b.time() > a.time())
        ++days;
    // A moment before the installation (the clock was set back) never counts as its first day.
    if (days == 0 && b < a)
        days = -1;
    return int(days);
}

int NotificationService::daysSinceInstall() const
{
    const std::optional<QDateTime> installed = env().preferences->dateValue(installDateKey);
    // With no stored install date the service counts as being on day 0.
    return installed ? wholeDaysBetween(*installed, now()) : 0;
}

double NotificationService::hoursSinceLastNotification() const
{
    const std::optional<QDateTime> last = env().preferences->dateValue(lastNotificationDateKey);
    // Never notified: every spacing rule is met.
    if (!last)
        return std::numeric_limits<double>::infinity();
    // For example, 5,400,000 ms gives 1.5 hours. A last date in the future gives a negative value,
    // which meets no spacing rule.
    return double(last->msecsTo(now())) / 3600'000.0;
}

int NotificationService::typesMask() const
{
    return int(env().preferences->intValue(notificationTypesKey));
}

}  // namespace tevu
