/*
 * Cuts output bytes into trimmed lines at each line feed or carriage return, keeps an unfinished
 * tail in the buffer for the next feed, and hands that tail out once through finish.
 */
#include "ToolOutputLines.h"

namespace tevu {

QString ToolOutputLines::trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

QStringList ToolOutputLines::feed(const QByteArray& block)
{
    buffer.append(block);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < buffer.size(); ++i) {
        const char c = buffer.at(i);
        if (c != '\n' && c != '\r')
            continue;
        const QString line = trimBlanks(QString::fromUtf8(buffer.constData() + start, i - start));
        if (!line.isEmpty())
            lines << line;
        start = i + 1;
    }
    // Only the bytes after the last line end stay; a CRLF yields an empty line between its two
    // bytes, which is dropped.
    buffer.remove(0, start);
    return lines;
}

QString ToolOutputLines::finish()
{
    const QString rest = QString::fromUtf8(buffer);
    buffer.clear();
    return trimBlanks(rest).isEmpty() ? QString() : rest;
}

}  // namespace tevu
