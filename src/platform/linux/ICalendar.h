#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tevu {

// The iCalendar form (RFC 5545) of tevu's reminders and events: one VTODO or VEVENT per calendar object,
// a reminder's alarm as its VALARM. Times are written in UTC.
namespace icalendar {

// One component of a calendar object, as far as tevu writes and reads it.
struct Item {
    enum Kind { todo, event };
    Kind kind = todo;
    QString uid;
    QString summary;
    QDateTime stamp;  // DTSTAMP
    std::optional<QDateTime> due;    // VTODO
    std::optional<QDateTime> start;  // VEVENT
    std::optional<QDateTime> end;    // VEVENT
    // The VALARM's absolute trigger, and when it went off (ACKNOWLEDGED, RFC 9074).
    std::optional<QDateTime> alarm;
    std::optional<QDateTime> acknowledged;

    bool operator==(const Item& other) const = default;
};

// TEXT values: backslash, semicolon, comma and line breaks escaped.
QString escapeText(const QString& text);
QString unescapeText(const QString& text);

// A whole VCALENDAR object: CRLF line ends, lines folded at 75 octets without splitting a character.
QByteArray write(const Item& item);
// The first VTODO or VEVENT of a calendar object; none when there is none or it has no UID.
std::optional<Item> read(const QByteArray& data);
// The same object with its first alarm marked as gone off at `when` (everything else kept as it was).
QByteArray acknowledge(const QByteArray& data, const QDateTime& when);

}  // namespace icalendar
}  // namespace tevu
