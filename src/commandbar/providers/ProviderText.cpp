/*
 * Small text helpers for the command-bar providers. They cut text at grapheme-cluster boundaries
 * through QTextBoundaryFinder and turn a text into a decimal hash id. relativeTime writes a short
 * relative-time phrase with ICU's RelativeDateTimeFormatter, cached per thread. The last helper
 * builds the alert text for a calendar folder tevu may not write.
 */
#include "ProviderText.h"

#include <QHash>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tevu::providerText {

namespace {
// The position after the first `count` grapheme clusters (the text's length when it has fewer).
qsizetype graphemeBoundary(const QString& text, int count)
{
    // The finder starts at position 0, and each toNextBoundary steps over one whole cluster, so
    // "e" plus a combining accent counts as one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    // A count of zero or less never enters the loop and gives position 0, so dropGraphemes keeps
    // everything and firstGraphemes gives empty text.
    for (int i = 0; i < count; ++i) {
        position = finder.toNextBoundary();
        // The finder returns -1 past the end, so asking for more clusters than exist gives the
        // text's length: dropGraphemes then yields empty text and firstGraphemes the whole text.
        if (position < 0)
            return text.size();
    }
    return position;
}
}  // namespace

QString dropGraphemes(const QString& text, int count)
{
    return text.sliced(graphemeBoundary(text, count));
}

QString firstGraphemes(const QString& text, int count)
{
    return text.first(graphemeBoundary(text, count));
}

QString textHash(const QString& text)
{
    return QString::number(qHash(text));
}

QString relativeTime(const QDateTime& date, const QDateTime& now, const QByteArray& locale)
{
    struct Unit {
        qint64 seconds;
        UDateRelativeUnit unit;
    };
    // Largest unit first: find_if picks the first unit that fits in the gap, with months counted
    // as 30 days and years as 365.
    static constexpr Unit units[] = {
        {365LL * 86400, UDAT_RELATIVE_YEARS}, {30LL * 86400, UDAT_RELATIVE_MONTHS}, {7LL * 86400, UDAT_RELATIVE_WEEKS},
        {86400, UDAT_RELATIVE_DAYS},          {3600, UDAT_RELATIVE_HOURS},          {60, UDAT_RELATIVE_MINUTES},
        {1, UDAT_RELATIVE_SECONDS},
    };
    // A formatter takes far longer to make than to use, and subtitles are written for every row shown: one per
    // thread, made again only when the locale changes.
    struct Formatter {
        QByteArray locale;
        std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
    };
    thread_local Formatter cached;
    // An empty locale falls back to the default QLocale's name, such as "de_DE", so the cache key
    // is never empty.
    const QByteArray wanted = locale.isEmpty() ? QLocale().name().toLatin1() : locale;
    UErrorCode status = U_ZERO_ERROR;
    // The formatter is made again only when the locale changes; a failed construction is reset so
    // the next call tries again.
    if (!cached.formatter || cached.locale != wanted) {
        cached.locale = wanted;
        cached.formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
            icu::Locale(wanted.constData()), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            cached.formatter.reset();
    }
    if (!cached.formatter)
        return {};

    // Positive seconds mean the date lies in the past. For example, 90 seconds ago: the magnitude
    // is 90, minutes is the first unit that fits, 90 / 60 gives 1 by integer division, and the
    // direction is LAST, so the result is about "1 min. ago".
    const qint64 seconds = date.secsTo(now);
    const qint64 magnitude = std::llabs(seconds);
    icu::UnicodeString text;
    // A gap of 0 seconds fits no unit, because the smallest unit is one second, so it is formatted
    // as "now".
    const auto unit = std::find_if(std::begin(units), std::end(units), [&](const Unit& u) { return magnitude >= u.seconds; });
    if (unit == std::end(units))
        cached.formatter->format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, text, status);
    else
        cached.formatter->format(double(magnitude / unit->seconds), seconds > 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT,
                                 unit->unit, text, status);
    if (U_FAILURE(status))
        return {};
    // UnicodeString keeps UTF-16 units, the same as QChar, so the buffer is copied over unit for
    // unit.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString calendarWriteRefused(const QString& items, const QUrl& folder)
{
    return QStringLiteral("tevu keeps ") + items + QStringLiteral(" as files in its calendar folder, and it may not write there. "
                                                                  "Allow your user to write into ")
           + folder.toLocalFile() + u'.';
}

}  // namespace tevu::providerText
