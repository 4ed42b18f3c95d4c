#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace tevu {

// Which command-bar rows the user picked after typing which text, so that they rank higher the next time
// that text, or a shorter beginning of it, is typed. A pick is stored under every beginning of the typed
// text up to 12 characters; at most 4 keys per beginning and 60 beginnings are kept. It lives in memory
// only: quitting forgets it. Main thread.
class SpotlightQueryMemory {
public:
    struct Pick {
        int count = 0;
        qint64 step = 0;  // the memory's step at the latest of these picks

        bool operator==(const Pick& other) const = default;
    };

    // Counts one pick of `key` after typing `query`. A query that is blank changes nothing.
    void record(const QString& key, const QString& query);
    // The beginnings of the normalised query, 1 to 12 user-perceived characters, shortest first.
    static QStringList prefixes(const QString& query);
    // Drops the beginnings whose latest pick is oldest until 60 are left.
    void trim();

    // How often `key` was picked under the whole normalised query (not cut to 12): 0 when never.
    int count(const QString& normalisedQuery, const QString& key) const;
    // Trimmed of white space and line breaks at both ends, lower-cased.
    static QString normalise(const QString& query);

    QHash<QString, QHash<QString, Pick>> picks;
    qint64 step = 0;

    static constexpr int maxPrefixLength = 12;
    static constexpr int maxKeysPerPrefix = 4;
    static constexpr int maxPrefixes = 60;
};

}  // namespace tevu
