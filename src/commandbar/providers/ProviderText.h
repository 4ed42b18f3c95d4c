#pragma once

#include <QDateTime>
#include <QString>

namespace tevu::providerText {

// Removes the tab and every Unicode space separator from both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text);

// The text without its first `count` user-perceived characters (grapheme clusters).
QString dropGraphemes(const QString& text, int count);
// The first `count` user-perceived characters of the text.
QString firstGraphemes(const QString& text, int count);

// The decimal id part of a suggestion built from a text: equal texts give equal values within one run.
QString textHash(const QString& text);

// How long ago (or how far ahead) `date` is from `now`, abbreviated ("5 min. ago", "in 2 hr.").
QString relativeTime(const QDateTime& date, const QDateTime& now);

// Dates in the stored lists: seconds since 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);

}  // namespace tevu::providerText
