/*
 * Turns a command-bar query into quick-action rows and runs the chosen one. actions first checks
 * the "remind ", "event " and "cal " prefixes, which carry free text and an optional trailing
 * time, then looks the whole query up as a keyword. execute dispatches on the action's kind:
 * calendar requests, window snapping, or copying a system fact to the pasteboard. Facts are read
 * from the platform each time a row is built or run. Snapping works out the target in the screen's
 * y-up frame and converts it to top-left coordinates.
 */
#include "QuickActionsService.h"

#include "ProviderText.h"
#include "SearchText.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "platform/Calendar.h"
#include "platform/Notifications.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/WindowControl.h"

#include <QRegularExpression>
#include <QUuid>

namespace tevu {

const QString QuickActionsService::logPrefix = QStringLiteral("[QuickAction] ");

namespace {

// One row maps several exact keywords to one kind; the position matters only for window snaps, and
// other rows carry left as filler.
struct KeywordRow {
    QStringList keywords;
    QuickActionType::Kind kind;
    WindowPosition position;
};

const QList<KeywordRow>& keywordRows()
{
    // No keyword appears in two rows, so a query matches at most one row and the order of rows
    // does not change the result.
    static const QList<KeywordRow> rows = {
        {{QStringLiteral("battery"), QStringLiteral("bat")}, QuickActionType::batteryInfo, WindowPosition::left},
        {{QStringLiteral("ip"), QStringLiteral("ip address"), QStringLiteral("myip")}, QuickActionType::ipAddress,
         WindowPosition::left},
        {{QStringLiteral("storage"), QStringLiteral("disk"), QStringLiteral("space")}, QuickActionType::storageInfo,
         WindowPosition::left},
        {{QStringLiteral("wifi"), QStringLiteral("ssid")}, QuickActionType::wifiInfo, WindowPosition::left},
        {{QStringLiteral("left"), QStringLiteral("snap left")}, QuickActionType::windowSnap, WindowPosition::left},
        {{QStringLiteral("right"), QStringLiteral("snap right")}, QuickActionType::windowSnap, WindowPosition::right},
        {{QStringLiteral("center"), QStringLiteral("center window")}, QuickActionType::windowSnap,
         WindowPosition::center},
        {{QStringLiteral("max"), QStringLiteral("maximize"), QStringLiteral("fullscreen")}, QuickActionType::windowSnap,
         WindowPosition::maximize},
    };
    return rows;
}

QuickAction snapAction(WindowPosition position)
{
    // A snap carries no text or time; only its position is used.
    QuickActionType type{QuickActionType::windowSnap, {}, {}, position};
    switch (position) {
    case WindowPosition::left:
        return {QStringLiteral("qa-win-left"), type, QStringLiteral("Snap Window Left"),
                QStringLiteral("Move window to left half"), QStringLiteral("rectangle.lefthalf.filled")};
    case WindowPosition::right:
        return {QStringLiteral("qa-win-right"), type, QStringLiteral("Snap Window Right"),
                QStringLiteral("Move window to right half"), QStringLiteral("rectangle.righthalf.filled")};
    case WindowPosition::center:
        return {QStringLiteral("qa-win-center"), type, QStringLiteral("Center Window"),
                QStringLiteral("Center the current window"), QStringLiteral("rectangle.center.inset.filled")};
    case WindowPosition::maximize:
        return {QStringLiteral("qa-win-max"), type, QStringLiteral("Maximize Window"),
                QStringLiteral("Maximize the current window"), QStringLiteral("rectangle.fill")};
    }
    // Reached only with a value outside the four listed positions, giving an empty action.
    return {};
}

QString chargingText(bool charging)
{
    return charging ? QStringLiteral("Charging") : QStringLiteral("On Battery");
}

}  // namespace

QString windowPositionName(WindowPosition position)
{
    switch (position) {
    case WindowPosition::left:
        return QStringLiteral("left");
    case WindowPosition::right:
        return QStringLiteral("right");
    case WindowPosition::center:
        return QStringLiteral("center");
    case WindowPosition::maximize:
        return QStringLiteral("maximize");
    }
    return {};
}

QuickActionsService& QuickActionsService::shared()
{
    return sharedInstance<QuickActionsService>();
}

QuickActionsService::QuickActionsService() : eventStore(env().platform->calendar)
{
    // Notification permission is asked once, when the shared service is made, and the answer is
    // ignored.
    env().platform->notifications->requestAuthorization([](bool, const std::optional<QString>&) {});
}

QuickActionsService::~QuickActionsService() = default;

QuickActionsService::TextAndTime QuickActionsService::splitTextAndTime(const QString& remainder)
{
    // The patterns are built once and tried in order, and the order matters: "call mom at 5pm"
    // must meet the first pattern, since the second would leave "call mom at" as the text. "call
    // mom 5:30 pm" meets the second and "call mom at 17:30" the third; "call mom 17:30" meets none
    // and stays all text.
    static const QList<QRegularExpression> expressions = [] {
        const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
        return QList<QRegularExpression>{
            QRegularExpression(QStringLiteral(R"(\s+at\s+(\d{1,2}(?::\d{2})?\s*(?:am|pm))$)"), options),
            QRegularExpression(QStringLiteral(R"(\s+(\d{1,2}(?::\d{2})?\s*(?:am|pm))$)"), options),
            QRegularExpression(QStringLiteral(R"(\s+at\s+(\d{1,2}:\d{2})$)"), options),
        };
    }();
    for (const QRegularExpression& expression : expressions) {
        if (!expression.isValid())
            continue;
        const QRegularExpressionMatch match = expression.match(remainder);
        if (match.hasMatch())
            return {searchText::trimmedHorizontally(remainder.first(match.capturedStart())), match.captured(1)};
    }
    return {remainder, {}};
}

QList<QuickAction> QuickActionsService::actions(const QString& query)
{
    // The prefix and keyword tests use the lower-cased query, while the text of a reminder or
    // event is cut from the query as typed, so its case is kept.
    const QString q = searchText::trimmedHorizontally(query.toLower());

    const auto remainderAfter = [&](int length) {
        return searchText::trimmedHorizontally(providerText::dropGraphemes(query, length));
    };
    if (q.startsWith(QLatin1String("remind "))) {
        const QString remainder = remainderAfter(7);
        if (remainder.isEmpty())
            return {};
        const TextAndTime split = splitTextAndTime(remainder);
        // The id comes from a hash of the remainder, so the same text gives the same row id on
        // each keystroke within a run.
        return {{QStringLiteral("qa-remind-") + providerText::textHash(remainder),
                 {QuickActionType::remind, split.text, split.timeString, WindowPosition::left},
                 QStringLiteral("Remind: ") + split.text,
                 split.timeString.isEmpty() ? QStringLiteral("Add to tevu's reminders (in 5 min)")
                                            : QStringLiteral("Add to tevu's reminders at ") + split.timeString,
                 QStringLiteral("bell.fill")}};
    }
    const bool event = q.startsWith(QLatin1String("event "));
    if (event || q.startsWith(QLatin1String("cal "))) {
        // Skips the prefix together with its space: six clusters for "event " and four for "cal ".
        const QString remainder = remainderAfter(event ? 6 : 4);
        if (remainder.isEmpty())
            return {};
        const TextAndTime split = splitTextAndTime(remainder);
        return {{QStringLiteral("qa-event-") + providerText::textHash(remainder),
                 {QuickActionType::calendarEvent, split.text, split.timeString, WindowPosition::left},
                 QStringLiteral("Event: ") + split.text,
                 split.timeString.isEmpty() ? QStringLiteral("Add to tevu's calendar (today)")
                                            : QStringLiteral("Add to tevu's calendar at ") + split.timeString,
                 QStringLiteral("calendar.badge.plus")}};
    }

    for (const KeywordRow& row : keywordRows()) {
        // The whole lowered query must equal a keyword: "bat" matches, but "batt" and "battery
        // level" do not.
        if (!row.keywords.contains(q))
            continue;
        // The facts are read only once a keyword matched.
        const QuickActionType fact{row.kind, {}, {}, WindowPosition::left};
        switch (row.kind) {
        case QuickActionType::batteryInfo: {
            const BatteryStatus battery = batteryStatus();
            return {{QStringLiteral("qa-battery"), fact,
                     QStringLiteral("Battery: ") + QString::number(battery.level) + u'%', chargingText(battery.charging),
                     battery.charging ? QStringLiteral("battery.100.bolt") : QStringLiteral("battery.75")}};
        }
        case QuickActionType::ipAddress:
            return {{QStringLiteral("qa-ip"), fact, QStringLiteral("IP: ") + localIPAddress(),
                     QStringLiteral("Copy to clipboard"), QStringLiteral("network")}};
        case QuickActionType::storageInfo: {
            const StorageSummary storage = storageSummary();
            return {{QStringLiteral("qa-storage"), fact, QStringLiteral("Storage: ") + storage.free + QStringLiteral(" free"),
                     storage.used + QStringLiteral(" used of ") + storage.total, QStringLiteral("internaldrive.fill")}};
        }
        case QuickActionType::wifiInfo: {
            const QString network = wifiNetwork();
            return {{QStringLiteral("qa-wifi"), fact,
                     network.isEmpty() ? QStringLiteral("WiFi: Not Connected") : QStringLiteral("WiFi: ") + network,
                     network.isEmpty() ? QStringLiteral("No WiFi network") : QStringLiteral("Copy network name"),
                     QStringLiteral("wifi")}};
        }
        case QuickActionType::windowSnap:
            return {snapAction(row.position)};
        case QuickActionType::remind:
        case QuickActionType::calendarEvent:
            // Reminders and events never appear in the keyword rows; they are listed so that the
            // switch covers every kind.
            break;
        }
    }
    return {};
}

void QuickActionsService::execute(const QuickAction& action)
{
    switch (action.type.kind) {
    case QuickActionType::remind:
        addReminder(action.type.text, action.type.timeString);
        break;
    case QuickActionType::calendarEvent:
        addCalendarEvent(action.type.text, action.type.timeString);
        break;
    case QuickActionType::windowSnap:
        snapWindow(action.type.position);
        break;
    case QuickActionType::batteryInfo: {
        const BatteryStatus battery = batteryStatus();
        // A level of 80 while charging is copied as "80% — Charging".
        copy(QString::number(battery.level) + QStringLiteral("% — ") + chargingText(battery.charging));
        break;
    }
    case QuickActionType::ipAddress:
        copy(localIPAddress());
        break;
    case QuickActionType::storageInfo: {
        const StorageSummary storage = storageSummary();
        copy(storage.free + QStringLiteral(" free of ") + storage.total);
        break;
    }
    case QuickActionType::wifiInfo:
        copy(wifiNetwork());
        break;
    }
}

void QuickActionsService::copy(const QString& text)
{
    // Not registered as tevu's own write: the clipboard history records it like the user's copy.
    env().platform->pasteboard->setString(text);
}

BatteryStatus QuickActionsService::batteryStatus()
{
    return env().platform->systemInfo->batteryStatus();
}

QString QuickActionsService::localIPAddress()
{
    const QString address = env().platform->systemInfo->localIPAddress();
    // An empty address reads as "Unknown", both on the row and in what is copied.
    return address.isEmpty() ? QStringLiteral("Unknown") : address;
}

StorageSummary QuickActionsService::storageSummary()
{
    const std::optional<StorageSpace> space = env().platform->systemInfo->storage(QStringLiteral("/"));
    if (!space)
        return {QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
    // Free space is clamped to the total, so total minus free cannot wrap below zero: 500 GiB
    // total and 120 GiB free give 380 GiB used.
    const quint64 free = std::min(space->free, space->total);
    return {formatBytes(space->total), formatBytes(space->total - free), formatBytes(space->free)};
}

QString QuickActionsService::formatBytes(quint64 bytes)
{
    // Bytes are divided by 2^30, and 1000 or more of those units switch to TB by dividing by 1024:
    // 1536 gives "1.5 TB", 999.9 stays "999.9 GB".
    const double gibibytes = double(bytes) / 1073741824.0;
    if (gibibytes >= 1000.0)
        return QString::asprintf("%.1f TB", gibibytes / 1024.0);
    return QString::asprintf("%.1f GB", gibibytes);
}

QString QuickActionsService::wifiNetwork()
{
    return env().platform->systemInfo->wifiNetwork();
}

QRectF QuickActionsService::snapTarget(WindowPosition position, const QRectF& visibleFrame)
{
    const qreal x = visibleFrame.x(), y = visibleFrame.y(), w = visibleFrame.width(), h = visibleFrame.height();
    switch (position) {
    case WindowPosition::left:
        return {x, y, 0.5 * w, h};
    case WindowPosition::right:
        return {x + 0.5 * w, y, 0.5 * w, h};
    case WindowPosition::center:
        // Centre takes 60% of the width and 80% of the height: a frame of 1000 × 800 at 0,0 gives
        // 600 × 480 at 200,80.
        return {x + (w - 0.6 * w) * 0.5, y + (h - 0.8 * h) * 0.5, 0.6 * w, 0.8 * h};
    case WindowPosition::maximize:
        return {x, y, w, h};
    }
    return visibleFrame;
}

QRectF QuickActionsService::topLeftFrame(const QRectF& frame, qreal fullHeight)
{
    // Flips y-up to top-left: the top edge is fullHeight minus the frame's bottom, so with 1080 a
    // frame at y 0 and 1040 high gets a top of 40.
    return {frame.x(), fullHeight - frame.y() - frame.height(), frame.width(), frame.height()};
}

void QuickActionsService::snapWindow(WindowPosition position)
{
    // X11 lets any client ask the window manager to move windows: there is no permission to ask for.
    WindowControl& windows = *env().platform->windowControl;
    const std::optional<quint64> window = windows.focusedWindow();
    if (!window) {
        log(logPrefix + QStringLiteral("No focused app found"));
        return;
    }
    const std::optional<ScreenInfo> screen = windows.screenOfWindow(*window);
    if (!screen)
        return;
    // The product's y-up coordinates start at the primary screen's bottom edge.
    const QRectF primary = env().platform->screens->primaryQtGeometry();
    // The primary screen's bottom edge in Qt coordinates is the height that flips the y-up target.
    const QRectF frame = topLeftFrame(snapTarget(position, screen->visibleFrame), primary.bottom());
    if (!windows.setWindowFrame(*window, frame)) {
        log(logPrefix + QStringLiteral("No focused window found"));
        return;
    }
    log(logPrefix + QStringLiteral("Window snapped to ") + windowPositionName(position));
}

void QuickActionsService::notify(const QString& title, const QString& body)
{
    // A new UUID each time keeps every notification separate rather than replacing an earlier one.
    env().platform->notifications->add({QUuid::createUuid().toString(QUuid::WithoutBraces), title, body});
}

}  // namespace tevu
