#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <vector>

namespace tevu {

// The command bar asks its providers on every keystroke. The texts they search are folded once, when
// they are stored, and carry a small sketch of their characters, so that a keystroke compares prepared
// texts, skips most entries without looking at their text and allocates nothing per entry.
namespace searchText {

// The default Unicode lower-case mapping; shares the data when nothing changes.
QString lowered(const QString& text);
// Case and accents folded: canonical decomposition, combining marks dropped, lower-cased ("Café" → "cafe").
QString folded(const QString& text);

// Spaces (every Unicode space separator) and tabs removed at both ends; line breaks stay (the command bar's trimming).
QString trimmedHorizontally(QStringView text);

// One bit per character (code unit modulo 64): a text that lacks a bit of the query cannot contain it.
quint64 characterMask(QStringView text);
// One bit per pair of adjacent characters (hashed into 256): selective for short texts such as names.
using PairMask = std::array<quint64, 4>;
PairMask pairMask(QStringView text);
void addPairs(PairMask& mask, QStringView text);

inline bool mayContain(quint64 textMask, quint64 queryMask)
{
    return (queryMask & ~textMask) == 0;
}
inline bool mayContain(const PairMask& text, const PairMask& query)
{
    return ((query[0] & ~text[0]) | (query[1] & ~text[1]) | (query[2] & ~text[2]) | (query[3] & ~text[3])) == 0;
}

// Whether `text` holds `part`: the first character is looked for with the vectorised character search, and
// only where it stands is the rest compared (several times faster over long texts than a rolling hash).
bool contains(QStringView text, QStringView part);

}  // namespace searchText

// The characters, the pairs and (for long texts) the triples of adjacent characters of a text, as bits: a
// query with a character, pair or triple that the text lacks cannot be in it. Long clipboard entries hold
// almost every character and pair, so the triples are what tells them apart.
class TextSketch {
public:
    enum class Detail {
        pairs,    // 544 bytes a text
        triples,  // 4.6 KB a text
    };

    // The bits a query must find in a text, made once per keystroke; at most `maxBits` of them (the most
    // selective first), which keeps it a necessary condition.
    class Probe {
    public:
        Probe(QStringView query, Detail detail);

    private:
        friend class TextSketch;
        static constexpr int maxBits = 48;
        std::array<quint32, maxBits> bits{};
        int count = 0;
    };

    explicit TextSketch(Detail detail = Detail::pairs);

    void add(QStringView text);
    // False only when the probe's text cannot occur in the text.
    bool mayContain(const Probe& probe) const;

private:
    std::vector<quint64> words;
};

}  // namespace tevu
