/*
 * Counts which rows were picked after which typed text. record stores each pick under every
 * normalised beginning of the query and stamps it with a counter that grows by one per call. That
 * stamp decides what is evicted, both among the keys of one beginning and among all beginnings.
 * count reads back the total for one exact normalised text.
 */
#include "commandbar/SpotlightQueryMemory.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace tevu {

QString SpotlightQueryMemory::normalise(const QString& query)
{
    return query.trimmed().toLower();
}

QStringList SpotlightQueryMemory::prefixes(const QString& query)
{
    const QString text = normalise(query);
    QStringList result;
    if (text.isEmpty())
        return result;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // Steps by user-perceived characters, so a beginning never ends inside one; for "Abc" the loop
    // yields "a", "ab", "abc", and it stops at twelve or at the end, where the finder returns -1.
    graphemes.toNextBoundary();  // past the first character
    for (qsizetype end = graphemes.position(); end > 0 && result.size() < maxPrefixLength;
         end = graphemes.toNextBoundary())
        result << text.left(end);
    return result;
}

void SpotlightQueryMemory::record(const QString& key, const QString& query)
{
    const QStringList beginnings = prefixes(query);
    if (beginnings.isEmpty())
        return;
    // One step per call, shared by all of its beginnings, so steps order picks across the whole
    // memory.
    const qint64 now = ++step;
    for (const QString& prefix : beginnings) {
        QHash<QString, Pick>& keys = picks[prefix];
        Pick& pick = keys[key];
        pick.count += 1;
        pick.step = now;
        if (keys.size() > maxKeysPerPrefix) {
            // The least recently picked key goes; the one just picked carries the newest step.
            auto oldest = std::min_element(keys.begin(), keys.end(),
                                           [](const Pick& a, const Pick& b) { return a.step < b.step; });
            keys.erase(oldest);
        }
    }
    trim();
}

void SpotlightQueryMemory::trim()
{
    if (picks.size() <= maxPrefixes)
        return;
    // Each beginning is ranked by the newest step among its keys; equal steps keep no defined
    // order, because the hash's order is arbitrary and the sort is not stable.
    std::vector<std::pair<qint64, QString>> latest;
    latest.reserve(size_t(picks.size()));
    for (auto it = picks.cbegin(); it != picks.cend(); ++it) {
        qint64 newest = 0;
        for (const Pick& pick : it.value())
            newest = std::max(newest, pick.step);
        latest.emplace_back(newest, it.key());
    }
    std::sort(latest.begin(), latest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Every beginning after the 60 newest is removed.
    for (size_t i = maxPrefixes; i < latest.size(); ++i)
        picks.remove(latest[i].second);
}

int SpotlightQueryMemory::count(const QString& normalisedQuery, const QString& key) const
{
    const auto prefix = picks.constFind(normalisedQuery);
    if (prefix == picks.cend())
        return 0;
    const auto pick = prefix->constFind(key);
    return pick == prefix->cend() ? 0 : pick->count;
}

}  // namespace tevu
