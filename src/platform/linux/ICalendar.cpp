/*
 * Converts one reminder or event to and from iCalendar text. write emits each content line through
 * appendLine, which folds it by UTF-8 octets. read unfolds and splits the text with contentLines,
 * then tracks the open components in a stack to take properties only from the first VTODO or
 * VEVENT and its first VALARM. acknowledge edits the raw bytes instead, so everything but the
 * first alarm's ACKNOWLEDGED line stays as written. escapeText and unescapeText handle TEXT values
 * in both directions.
 */
#include "ICalendar.h"

#include <QStringList>

namespace tevu::icalendar {

namespace {

constexpr int foldOctets = 75;

QString utcStamp(const QDateTime& date)
{
    // The Z is literal in the format, which is right only because the time is converted to UTC
    // first.
    return date.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// DATE-TIME in UTC ("...Z"), local ("floating") or with a TZID we do not resolve (read as local), or a DATE.
std::optional<QDateTime> parseDateTime(const QString& value)
{
    const QString text = value.trimmed();
    // Eight characters make a DATE, read as local midnight; any other value must be
    // yyyyMMddTHHmmss with an optional Z, else none.
    if (text.size() == 8) {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        return date.isValid() ? std::optional(QDateTime(date, QTime(0, 0), Qt::LocalTime)) : std::nullopt;
    }
    const bool utc = text.endsWith(u'Z');
    const QDateTime parsed = QDateTime::fromString(utc ? text.chopped(1) : text, QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (!parsed.isValid())
        return std::nullopt;
    // Rebuilt from date and time so that the Z alone decides between UTC and local time.
    return QDateTime(parsed.date(), parsed.time(), utc ? Qt::UTC : Qt::LocalTime);
}

// Appends one content line, folded: a line longer than 75 octets continues on lines that begin with a space.
void appendLine(QByteArray& out, const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype start = 0;
    int limit = foldOctets;
    // Example: 160 ASCII bytes give 75, then a space plus 74, then a space plus the last 11, so no
    // written line exceeds 75 octets.
    while (bytes.size() - start > limit) {
        qsizetype cut = start + limit;
        // Never inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
        while (cut > start && (uchar(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        // Backing up to a lead byte moves a whole multi-byte character to the next line.
        out += bytes.mid(start, cut - start) + "\r\n ";
        start = cut;
        limit = foldOctets - 1;  // the leading space counts
    }
    out += bytes.mid(start) + "\r\n";
}

struct ContentLine {
    QString name;
    QString parameters;
    QString value;
};

QList<ContentLine> contentLines(const QByteArray& data)
{
    // Unfolding: a line break followed by a space or a tab joins the lines.
    QString text = QString::fromUtf8(data);
    // CRLF becomes LF first, so the unfolding below also joins CRLF-folded lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\n "), QString()).replace(QLatin1String("\n\t"), QString());
    QList<ContentLine> lines;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // The name and parameters end at the first colon outside a quoted parameter value.
        bool quoted = false;
        qsizetype colon = -1;
        for (qsizetype i = 0; i < line.size(); ++i) {
            // Quotes toggle, so in X-P;A="a:b":v the colon inside the quotes is passed over and
            // the value is v.
            if (line.at(i) == u'"')
                quoted = !quoted;
            else if (line.at(i) == u':' && !quoted) {
                colon = i;
                break;
            }
        }
        // No colon (-1) or an empty name (colon at 0) drops the line.
        if (colon <= 0)
            continue;
        const QString head = line.first(colon);
        const qsizetype semicolon = head.indexOf(u';');
        // Only the name is upper-cased: "trigger;VALUE=DATE-TIME:x" gives TRIGGER,
        // "VALUE=DATE-TIME" and "x".
        lines << ContentLine{(semicolon < 0 ? head : head.first(semicolon)).toUpper(),
                             semicolon < 0 ? QString() : head.sliced(semicolon + 1), line.sliced(colon + 1)};
    }
    return lines;
}

}  // namespace

QString escapeText(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' || c == u';' || c == u',') {
            result.append(u'\\').append(c);
        } else if (c == u'\r') {
            // A CRLF pair is consumed whole, so it and a lone CR or LF each become one \n.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            result.append(QLatin1String("\\n"));
        } else if (c == u'\n') {
            result.append(QLatin1String("\\n"));
        } else {
            result.append(c);
        }
    }
    return result;
}

QString unescapeText(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end is kept as it is.
        if (c != u'\\' || i + 1 == text.size()) {
            result.append(c);
            continue;
        }
        const QChar next = text.at(++i);
        // \n and \N give a line break; any other escaped character stands for itself, so "\;"
        // gives ";" and "\\" one backslash.
        result.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
    }
    return result;
}

QByteArray write(const Item& item)
{
    QByteArray out;
    const QString component = item.kind == Item::todo ? QStringLiteral("VTODO") : QStringLiteral("VEVENT");
    appendLine(out, QStringLiteral("BEGIN:VCALENDAR"));
    appendLine(out, QStringLiteral("VERSION:2.0"));
    appendLine(out, QStringLiteral("PRODID:-//tevu//tevu//EN"));
    appendLine(out, QStringLiteral("BEGIN:") + component);
    appendLine(out, QStringLiteral("UID:") + item.uid);
    appendLine(out, QStringLiteral("DTSTAMP:") + utcStamp(item.stamp));
    appendLine(out, QStringLiteral("SUMMARY:") + escapeText(item.summary));
    if (item.kind == Item::todo) {
        if (item.due)
            appendLine(out, QStringLiteral("DUE:") + utcStamp(*item.due));
        appendLine(out, QStringLiteral("STATUS:NEEDS-ACTION"));
    } else {
        if (item.start)
            appendLine(out, QStringLiteral("DTSTART:") + utcStamp(*item.start));
        if (item.end)
            appendLine(out, QStringLiteral("DTEND:") + utcStamp(*item.end));
    }
    // RFC 5545 requires DESCRIPTION in a DISPLAY alarm; the absolute UTC trigger is the form
    // read() takes as tevu's.
    if (item.alarm) {
        appendLine(out, QStringLiteral("BEGIN:VALARM"));
        appendLine(out, QStringLiteral("ACTION:DISPLAY"));
        appendLine(out, QStringLiteral("DESCRIPTION:") + escapeText(item.summary));
        appendLine(out, QStringLiteral("TRIGGER;VALUE=DATE-TIME:") + utcStamp(*item.alarm));
        if (item.acknowledged)
            appendLine(out, QStringLiteral("ACKNOWLEDGED:") + utcStamp(*item.acknowledged));
        appendLine(out, QStringLiteral("END:VALARM"));
    }
    appendLine(out, QStringLiteral("END:") + component);
    appendLine(out, QStringLiteral("END:VCALENDAR"));
    return out;
}

std::optional<Item> read(const QByteArray& data)
{
    Item item;
    // The components we are in, innermost last; only the first VTODO or VEVENT is read.
    QStringList open;
    bool inItem = false, done = false, alarmRead = false;
    for (const ContentLine& line : contentLines(data)) {
        if (done)
            break;
        const QString value = line.value.trimmed().toUpper();
        if (line.name == QLatin1String("BEGIN")) {
            // Only the first VTODO or VEVENT sets inItem and kind; every BEGIN is pushed so nested
            // components are tracked.
            if (!inItem && (value == QLatin1String("VTODO") || value == QLatin1String("VEVENT"))) {
                inItem = true;
                item.kind = value == QLatin1String("VTODO") ? Item::todo : Item::event;
            }
            open << value;
            continue;
        }
        if (line.name == QLatin1String("END")) {
            // Only a matching END pops; a stray END leaves the stack unchanged.
            if (!open.isEmpty() && open.last() == value)
                open.removeLast();
            // Reading stops after the item's END, and the first END:VALARM seen sets alarmRead so
            // any later alarm is skipped.
            if (inItem && (value == QLatin1String("VTODO") || value == QLatin1String("VEVENT")))
                done = true;
            // Only the first alarm is read (the one tevu writes and marks).
            if (value == QLatin1String("VALARM"))
                alarmRead = true;
            continue;
        }
        if (!inItem)
            continue;
        const bool inAlarm = !open.isEmpty() && open.last() == QLatin1String("VALARM");
        if (inAlarm) {
            if (alarmRead)
                continue;
            // Only an absolute trigger is tevu's; a relative one (a duration) is left to other programs.
            if (line.name == QLatin1String("TRIGGER") && line.parameters.toUpper().contains(QLatin1String("VALUE=DATE-TIME")))
                item.alarm = parseDateTime(line.value);
            else if (line.name == QLatin1String("ACKNOWLEDGED"))
                item.acknowledged = parseDateTime(line.value);
            continue;
        }
        // Properties count only when the item itself is innermost, so those of other nested
        // components are passed over.
        if (open.isEmpty() || (open.last() != QLatin1String("VTODO") && open.last() != QLatin1String("VEVENT")))
            continue;
        // A repeated property ends with its last value; an unparsable DTSTAMP gives a null
        // QDateTime.
        if (line.name == QLatin1String("UID"))
            item.uid = line.value.trimmed();
        else if (line.name == QLatin1String("SUMMARY"))
            item.summary = unescapeText(line.value);
        else if (line.name == QLatin1String("DTSTAMP"))
            item.stamp = parseDateTime(line.value).value_or(QDateTime());
        else if (line.name == QLatin1String("DUE"))
            item.due = parseDateTime(line.value);
        else if (line.name == QLatin1String("DTSTART"))
            item.start = parseDateTime(line.value);
        else if (line.name == QLatin1String("DTEND"))
            item.end = parseDateTime(line.value);
    }
    // A component without UID yields none even when its other properties were read.
    if (!inItem || item.uid.isEmpty())
        return std::nullopt;
    return item;
}

QByteArray acknowledge(const QByteArray& data, const QDateTime& when)
{
    // Lines are kept byte for byte; only the first alarm's end gains the ACKNOWLEDGED line (an older one goes).
    const QByteArray stamp = "ACKNOWLEDGED:" + utcStamp(when).toLatin1();
    QByteArray out;
    bool inAlarm = false, marked = false, droppingOldMark = false;
    qsizetype start = 0;
    while (start < data.size()) {
        // Lines split at LF keep their ends, so CRLF and LF text alike is copied unchanged; the
        // last line may have no end.
        qsizetype end = data.indexOf('\n', start);
        end = end < 0 ? data.size() : end + 1;
        const QByteArray line = data.mid(start, end - start);
        const QByteArray bare = line.trimmed().toUpper();
        start = end;
        // A folded line goes with the one it continues: left behind, it would join the line before.
        const bool continues = line.startsWith(' ') || line.startsWith('\t');
        // A continuation of a dropped ACKNOWLEDGED line goes too; any other line ends the
        // dropping.
        if (continues && droppingOldMark)
            continue;
        droppingOldMark = false;
        // Once marked, no later VALARM is entered, so only the first alarm changes.
        if (!marked && bare == "BEGIN:VALARM")
            inAlarm = true;
        // A continuation line is never taken for a property start, even if its text begins with
        // ACKNOWLEDGED.
        if (inAlarm && !continues && (bare.startsWith("ACKNOWLEDGED:") || bare.startsWith("ACKNOWLEDGED;"))) {
            droppingOldMark = true;
            continue;
        }
        if (inAlarm && bare == "END:VALARM") {
            // The stamp goes with CRLF right before END:VALARM; text with no VALARM comes back
            // unchanged.
            out += stamp + "\r\n";
            inAlarm = false;
            marked = true;
        }
        out += line;
    }
    return out;
}

}  // namespace tevu::icalendar
