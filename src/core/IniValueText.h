#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <map>

namespace tevu {

// The text of one value in an INI file, exactly as the file holds it: from after the "=" (and the blanks
// that follow it) to the end of the line the value ends on, which may be a later line (a quoted value over
// several lines, a line continued with a backslash). QSettings gives a value only as it understands it: a
// list split at its commas, quotes and escapes undone, and nothing of what follows a ";" (a comment to it).
struct IniValueText {
    QByteArray text;
    // QSettings' value stops at a ";" before the end of the line: the file holds more than it reads.
    bool cutByComment = false;
    bool operator==(const IniValueText& other) const = default;
};

// The value texts of an INI file by key, the keys named as QSettings names them ("Section/key", escapes
// undone; a key of the General section alone). Lines are read the way QSettings reads them; where a key
// comes twice, its last value counts, as with QSettings.
std::map<QString, IniValueText> readIniValueTexts(QByteArrayView file);

// Whether every line of an INI file, its lines read as QSettings reads them (a value may go on over line
// breaks), is a section, a comment (";" or "#") or a key=value pair.
bool hasOnlyIniLines(QByteArrayView file);

}  // namespace tevu
