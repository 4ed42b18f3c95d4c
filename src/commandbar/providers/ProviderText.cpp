#include "ProviderText.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <cmath>

namespace tevu::providerText {

namespace {
bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The position after the first `count` grapheme clusters (the text's length when it has fewer).
qsizetype graphemeBoundary(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (int i = 0; i < count; ++i) {
        position = finder.toNextBoundary();
        if (position < 0)
            return text.size();
    }
    return position;
}

const QDateTime referenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}  // namespace

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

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

QString relativeTime(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    const qint64 magnitude = std::llabs(seconds);
    struct Unit {
        qint64 seconds;
        const char* one;
        const char* many;
    };
    static constexpr Unit units[] = {
        {365LL * 86400, "yr.", "yr."}, {30LL * 86400, "mo.", "mo."}, {7LL * 86400, "wk.", "wk."},
        {86400, "day", "days"},        {3600, "hr.", "hr."},         {60, "min.", "min."},
        {1, "sec.", "sec."},
    };
    if (magnitude == 0)
        return QStringLiteral("now");
    for (const Unit& unit : units) {
        if (magnitude < unit.seconds)
            continue;
        const qint64 count = magnitude / unit.seconds;
        const QString amount = QString::number(count) + u' ' + QLatin1String(count == 1 ? unit.one : unit.many);
        return seconds > 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

double secondsSinceReferenceDate(const QDateTime& date)
{
    return double(referenceDate.msecsTo(date)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    return referenceDate.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

}  // namespace tevu::providerText
