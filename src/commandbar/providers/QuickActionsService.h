#pragma once

#include "platform/SystemInfo.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

class Calendar;

enum class WindowPosition { left, right, center, maximize };

// The case name, as the snap log line prints it.
QString windowPositionName(WindowPosition position);

// What a quick action does, with its payload.
struct QuickActionType {
    enum Kind { remind, calendarEvent, windowSnap, batteryInfo, ipAddress, storageInfo, wifiInfo };

    Kind kind = remind;
    // remind: the reminder's text; calendarEvent: the event's title.
    QString text;
    // The time phrase as typed ("5pm", "5:30 pm", "17:30"); empty when none was given.
    QString timeString;
    WindowPosition position = WindowPosition::left;

    bool operator==(const QuickActionType& other) const = default;
};

// One row of a quick action in the command bar.
struct QuickAction {
    QString id;
    QuickActionType type;
    QString title;
    QString subtitle;
    QString icon;

    bool operator==(const QuickAction& other) const = default;
};

struct StorageSummary {
    QString total;
    QString used;
    QString free;
};

// One-step actions typed as short phrases: "remind …", "event …" / "cal …", window snapping, and the
// battery, address, storage and Wi-Fi facts (shown in the row, copied when picked). Main thread.
class QuickActionsService : public QObject {
    Q_OBJECT

public:
    static QuickActionsService& shared();
    // Asks the desktop whether tevu may show notifications (the answer is not needed).
    QuickActionsService();
    ~QuickActionsService() override;

    // The reminders and events store.
    std::shared_ptr<Calendar> eventStore;

    // Zero or one action for the query. Keywords are compared lower-cased and trimmed of spaces and tabs;
    // reminder and event texts are cut from the query as passed, so callers pass it trimmed.
    QList<QuickAction> actions(const QString& query);
    // Performs one action; reminders and events finish later.
    void execute(const QuickAction& action);

    BatteryStatus batteryStatus();
    QString localIPAddress();  // "Unknown" when there is none
    StorageSummary storageSummary();
    static QString formatBytes(quint64 bytes);
    QString wifiNetwork();  // empty when not connected

    void snapWindow(WindowPosition position);

    // Reminders and calendar events.
    void addReminder(const QString& text, const QString& timeString);
    void addCalendarEvent(const QString& title, const QString& timeString);
    void saveReminder(const QString& text, const QString& timeString);
    void saveCalendarEvent(const QString& title, const QString& timeString);
    void showAlert(const QString& title, const QString& message);
    void showRemindersAccessDenied();
    void showCalendarAccessDenied();

    // The next moment (today, else tomorrow) the local clock shows the phrase's time; none when no format
    // reads it. Formats: "h:mma", "ha", "h:mm a", "h a", "HH:mm".
    static std::optional<QDateTime> parseTime(const QString& timeString, const QDateTime& now);
    // An event without a time starts at the first full hour at least an hour from now.
    static QDateTime defaultEventStart(const QDateTime& now);

    // A remainder split into its text and a trailing time phrase ("call mom at 5pm" → "call mom", "5pm").
    struct TextAndTime {
        QString text;
        QString timeString;
        bool operator==(const TextAndTime& other) const = default;
    };
    static TextAndTime splitTextAndTime(const QString& remainder);

    // The snapped frame within the visible frame, both with the origin at the bottom-left (y up).
    static QRectF snapTarget(WindowPosition position, const QRectF& visibleFrame);
    // A y-up frame in window coordinates (origin top-left, y down), for a screen `fullHeight` high.
    static QRectF topLeftFrame(const QRectF& frame, qreal fullHeight);

    static const QString logPrefix;  // "[QuickAction] "

private:
    // The answer to an access request, alike for reminders and events; `store` names them in the texts.
    // `save` and `denied` run on a later turn of the main loop, and not at all once the service is gone.
    std::function<void(bool, const std::optional<QString>&)> accessAnswer(const QString& store, std::function<void()> save,
                                                                         std::function<void()> denied);
    void copy(const QString& text);
    void notify(const QString& title, const QString& body);
};

}  // namespace tevu
