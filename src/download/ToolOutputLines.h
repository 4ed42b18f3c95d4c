#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tevu {

// Cuts a program's output into lines as it arrives. Lines end at a line feed or a carriage return (a
// redrawn progress line gives one line per redraw); each is trimmed of spaces and tabs and dropped when
// empty. The bytes are split before they are decoded, so a character cut between two reads is whole
// again in its line, and bytes that are not UTF-8 become U+FFFD instead of losing the line.
class ToolOutputLines {
public:
    // The complete lines that this block finishes.
    QStringList feed(const QByteArray& block);
    // What is left after the end of output, as it stands (none when it holds only blanks).
    QString finish();

    // Spaces and tabs off both ends.
    static QString trimBlanks(const QString& text);

private:
    QByteArray buffer;
};

}  // namespace tevu
