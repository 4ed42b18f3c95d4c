#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace tevu::providerText {

// The text without its first `count` user-perceived characters (grapheme clusters).
QString dropGraphemes(const QString& text, int count);
// The first `count` user-perceived characters of the text.
QString firstGraphemes(const QString& text, int count);

// The decimal id part of a suggestion built from a text: equal texts give equal values within one run.
QString textHash(const QString& text);

// How long ago (or how far ahead) `date` is from `now`, abbreviated in the language of the default QLocale
// (the user's: "5 min. ago", "in 2 hr.", "vor 5 Min."), or in `locale` ("de_DE") when one is given. Empty when the language's data is
// missing.
QString relativeTime(const QDateTime& date, const QDateTime& now, const QByteArray& locale = {});

// What an alert says when tevu may not write the files of its calendar (`items`: "reminders", "events")
// into `folder`, the nearest folder that exists on the way to it.
QString calendarWriteRefused(const QString& items, const QUrl& folder);

}  // namespace tevu::providerText
