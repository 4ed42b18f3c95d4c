/*
 * Reads INI bytes the way QSettings splits them into lines, to recover each value's raw text by
 * key and to check whether every line has a recognised form. nextLine is the shared tokenizer: it
 * walks on from a position, tracking quotes and backslash escapes, and reports each logical line's
 * bounds and its first "=" outside quotes. readIniValueTexts carries the current section from line
 * to line and unescapes names with unescapedKey, while hasOnlyIniLines only classifies lines. Both
 * drop a leading UTF-8 byte order mark first.
 */
#include "IniValueText.h"

#include <QStringView>

namespace tevu {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// One line of settings as QSettings reads it: a quoted stretch goes on over line breaks, a backslash takes
// the character after it along (a line break too), and a ";" outside quotes ends the line. Lines that are
// comments as a whole are passed over.
struct Line {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype equals = -1;  // the first "=" outside quotes
};

// Advances `position` past one logical line and returns false once nothing but blanks remains;
// leading blanks, empty lines included, are skipped before the line starts.
bool nextLine(QByteArrayView data, qsizetype& position, Line& line)
{
    const qsizetype size = data.size();
    qsizetype start = position;
    while (start < size && isBlank(data.at(start)))
        ++start;
    qsizetype equals = -1;
    bool inQuotes = false;
    qsizetype i = start;
    while (i < size) {
        const char c = data.at(i++);
        if (c == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (isLineEnd(c)) {
            // A line break at the very start of the line is taken as leading space and moves the
            // start past it.
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            // A backslash as the last byte of the data takes nothing along.
            if (i < size) {
                const char escaped = data.at(i++);
                // Either order of CR and LF is one line break.
                if (i < size && isLineEnd(escaped) && isLineEnd(data.at(i)) && data.at(i) != escaped)
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            // A ";" first on the line makes the whole line a comment: it is skipped with the
            // blanks after it, and a new line begins there.
            if (i == start + 1) {
                while (i < size && !isLineEnd(data.at(i)))
                    ++i;
                while (i < size && isBlank(data.at(i)))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    position = i;
    line = {start, i, equals};
    // False when the line has no characters, which happens only at the end of the data.
    return i > start;
}

// A key or section name as QSettings writes it ("\" for "/", "%XX" and "%UXXXX" for other characters than
// letters, digits, "_", "-" and ".") back to the name.
QString unescapedKey(QByteArrayView key)
{
    // Decoded from UTF-8 first, so each "%XX" or "%UXXXX" escape yields one UTF-16 unit.
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    QString name;
    name.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const QChar c = decoded.at(i);
        if (c == u'\\') {
            name += u'/';
            ++i;
            continue;
        }
        // A "%" that is the name's last character stays as it is.
        if (c != u'%' || i == size - 1) {
            name += c;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        qsizetype digits = 2;
        // "%U" takes four hex digits ("%U00E9" gives "é"), a plain "%" two ("%2F" gives "/").
        if (decoded.at(first) == u'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits <= size ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
        // Too few characters left or a non-hex digit keep the "%" literal and go on with the
        // character after it.
        if (!ok) {
            name += u'%';
            ++i;
            continue;
        }
        name += QChar(code);
        i = first + digits;
    }
    return name;
}

QByteArrayView withoutByteOrderMark(QByteArrayView file)
{
    return file.startsWith("\xef\xbb\xbf") ? file.sliced(3) : file;
}

}  // namespace

std::map<QString, IniValueText> readIniValueTexts(QByteArrayView file)
{
    std::map<QString, IniValueText> values;
    const QByteArrayView data = withoutByteOrderMark(file);
    QString section;
    qsizetype position = 0;
    Line line;
    while (nextLine(data, position, line)) {
        const QByteArrayView text = data.sliced(line.start, line.end - line.start);
        // A section header: the text between "[" and the first "]", or the end of the line when
        // there is none, names it.
        if (text.startsWith('[')) {
            qsizetype close = text.indexOf(']');
            if (close < 0)
                close = text.size();
            const QByteArrayView name = text.sliced(1, close - 1).trimmed();
            // "General" holds the keys that belong to no section, so their names get no prefix;
            // "%General" is a section really named "General", kept without the "%".
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1)) + u'/';
            else
                section = unescapedKey(name) + u'/';
            continue;
        }
        // Lines with no "=" outside quotes give no value.
        if (line.equals < 0)
            continue;
        // The text before "=", trimmed and unescaped, behind the section prefix: "rate=..." under
        // "[audio]" gives "audio/rate".
        const QString key = section + unescapedKey(data.sliced(line.start, line.equals - line.start).trimmed());
        qsizetype from = line.equals + 1;
        while (from < line.end && (data.at(from) == ' ' || data.at(from) == '\t'))
            ++from;
        qsizetype to = line.end;
        // line.end stops at a ";" outside quotes; cut records that, while the text still runs to
        // the end of the physical line. "a=1 ; x" gives the text "1 ; x" with cutByComment true.
        const bool cut = to < data.size() && data.at(to) == ';';
        while (to < data.size() && !isLineEnd(data.at(to)))
            ++to;
        // A later line with the same key replaces the earlier value.
        values[key] = IniValueText{data.sliced(from, to - from).toByteArray(), cut};
    }
    return values;
}

bool hasOnlyIniLines(QByteArrayView file)
{
    const QByteArrayView data = withoutByteOrderMark(file);
    qsizetype position = 0;
    Line line;
    while (nextLine(data, position, line)) {
        const QByteArrayView text = data.sliced(line.start, line.end - line.start).trimmed();
        // ";" comment lines never get here, as nextLine passes over them; "#" lines are skipped
        // here.
        if (text.startsWith('#'))
            continue;
        // A section line needs its closing "]", every other line an "=" outside quotes.
        if (text.startsWith('[') ? !text.endsWith(']') : line.equals < 0)
            return false;
    }
    return true;
}

}  // namespace tevu
