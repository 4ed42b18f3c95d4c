/*
 * Prepares texts for fast substring search: lowering, accent folding, horizontal trimming, and bit
 * masks of characters, adjacent pairs and triples that rule a text out before any text is
 * compared. A TextSketch lays its bits out in one vector as characters (256 bits), then pairs
 * (4096), then optionally triples (32768). A Probe hashes the query with the same functions, so a
 * probe bit missing from the sketch proves the query absent, and contains does the real comparison
 * only for texts the masks let through.
 */
#include "SearchText.h"

namespace tevu {

namespace {

constexpr quint32 characterBits = 256;
constexpr quint32 pairBits = 4096;
constexpr quint32 tripleBits = 32768;
constexpr quint32 pairOffset = characterBits;
constexpr quint32 tripleOffset = characterBits + pairBits;

// Multiplicative hash. Each bit function keeps only the top bits of the product, so its index
// stays inside its own region: >>24 gives 0–255, >>20 gives 0–4095 and >>17 gives 0–32767.
inline quint32 mix(quint32 value)
{
    return value * 0x9E3779B1u;
}

inline quint32 characterBit(char16_t c)
{
    return mix(c) >> 24;
}

inline quint32 pairBit(char16_t first, char16_t second)
{
    return pairOffset + ((mix(first) ^ (quint32(second) * 0x85EBCA77u)) >> 20);
}

inline quint32 tripleBit(char16_t first, char16_t second, char16_t third)
{
    return tripleOffset + ((mix(first) ^ (quint32(second) * 0x85EBCA77u) ^ (quint32(third) * 0xC2B2AE3Du)) >> 17);
}

}  // namespace

namespace searchText {

QString lowered(const QString& text)
{
    return text.toLower();
}

QString folded(const QString& text)
{
    // Compatibility decomposition splits a letter from its accents so the loop can drop the marks;
    // lower-casing and recomposition to NFC follow.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        result.append(c);
    }
    return result.toLower().normalized(QString::NormalizationForm_C);
}

QString trimmedHorizontally(QStringView text)
{
    // The tab and every Unicode space separator (no-break and ideographic spaces too).
    const auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && horizontal(text[begin]))
        ++begin;
    while (end > begin && horizontal(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

quint64 characterMask(QStringView text)
{
    quint64 mask = 0;
    for (const QChar c : text)
        mask |= quint64(1) << (c.unicode() & 63);
    return mask;
}

void addPairs(PairMask& mask, QStringView text)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        // This is pairBit's hash shifted by 24 instead of 20, so a PairMask has 256 buckets; its
        // bits do not line up with a TextSketch's pair bits.
        const quint32 bit = (mix(text[i - 1].unicode()) ^ (quint32(text[i].unicode()) * 0x85EBCA77u)) >> 24;
        mask[bit / 64] |= quint64(1) << (bit % 64);
    }
}

PairMask pairMask(QStringView text)
{
    PairMask mask{};
    addPairs(mask, text);
    return mask;
}

bool contains(QStringView text, QStringView part)
{
    if (part.isEmpty())
        return true;
    // A part longer than the text makes last negative, so the loop never runs and the result is
    // false. After a failed comparison, the search resumes one past the candidate.
    const qsizetype last = text.size() - part.size();
    const QChar first = part.front();
    const QStringView rest = part.mid(1);
    for (qsizetype at = 0; at <= last; ++at) {
        at = text.indexOf(first, at);
        if (at < 0 || at > last)
            return false;
        if (text.mid(at + 1, rest.size()) == rest)
            return true;
    }
    return false;
}

}  // namespace searchText

TextSketch::TextSketch(Detail detail)
    : words(((detail == Detail::triples ? tripleOffset + tripleBits : tripleOffset)) / 64, 0)
{
}

void TextSketch::add(QStringView text)
{
    const bool triples = words.size() * 64 > tripleOffset;
    const auto set = [&](quint32 bit) { words[bit / 64] |= quint64(1) << (bit % 64); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        set(characterBit(text[i].unicode()));
        if (i >= 1)
            set(pairBit(text[i - 1].unicode(), text[i].unicode()));
        if (triples && i >= 2)
            set(tripleBit(text[i - 2].unicode(), text[i - 1].unicode(), text[i].unicode()));
    }
}

TextSketch::Probe::Probe(QStringView query, Detail detail)
{
    const auto take = [&](quint32 bit) {
        if (count < maxBits)
            bits[size_t(count++)] = bit;
    };
    // Triples come first, then pairs, then characters, so when a long query exceeds maxBits the
    // least selective bits are the ones dropped.
    if (detail == Detail::triples) {
        for (qsizetype i = 2; i < query.size(); ++i)
            take(tripleBit(query[i - 2].unicode(), query[i - 1].unicode(), query[i].unicode()));
    }
    for (qsizetype i = 1; i < query.size(); ++i)
        take(pairBit(query[i - 1].unicode(), query[i].unicode()));
    for (const QChar c : query)
        take(characterBit(c.unicode()));
}

bool TextSketch::mayContain(const Probe& probe) const
{
    for (int i = 0; i < probe.count; ++i) {
        const quint32 bit = probe.bits[size_t(i)];
        // Bits beyond the sketch's words, such as triples checked against a pairs-detail sketch,
        // are skipped. A probe with no bits, from an empty query, passes every text.
        if (bit / 64 < words.size() && !(words[bit / 64] & (quint64(1) << (bit % 64))))
            return false;
    }
    return true;
}

}  // namespace tevu
