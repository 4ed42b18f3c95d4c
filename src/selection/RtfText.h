#pragma once

#include <QByteArray>
#include <QString>

namespace tevu {

// The plain text of an RTF document (what another application put on the pasteboard as rich text):
// paragraphs and line breaks as newlines, escaped and Unicode characters decoded, the font and colour
// tables, pictures and other hidden parts left out. Never fails: anything it does not understand is
// skipped.
QString plainTextFromRtf(const QByteArray& rtf);

}  // namespace tevu
