#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace tevu {

// The command bar asks its providers on every keystroke. The texts they search are folded once, when
// they are stored, and carry a small sketch of their characters, so that a keystroke compares prepared
// texts, skips most entries without looking at their text and allocates nothing per entry.
namespace searchText {

// The default Unicode lower-case mapping; shares the data when nothing changes.
QString lowered(const QString& text);
// Case and accents folded: canonical decomposition, combining marks dropped, lower-cased ("Café" → "cafe").
QString folded(const QString& text);

// One bit per character (code unit modulo 64): a text that lacks a bit of the query cannot contain it.
quint64 characterMask(QStringView text);
inline bool mayContain(quint64 textMask, quint64 queryMask)
{
    return (queryMask & ~textMask) == 0;
}

}  // namespace searchText

// The characters and adjacent pairs of characters of a (long) text, as bits: a query with a character or
// pair that the text lacks cannot be in it. Long clipboard entries hold almost every character, so the
// pairs are what tells them apart. 544 bytes per text.
class TextSketch {
public:
    TextSketch() = default;
    explicit TextSketch(QStringView text) { add(text); }

    void add(QStringView text);
    // False only when `query` (sketched the same way) cannot occur in the text.
    bool mayContain(const TextSketch& query) const;

private:
    static constexpr int pairBits = 4096;
    static constexpr int characterBits = 256;
    std::array<quint64, pairBits / 64> pairs{};
    std::array<quint64, characterBits / 64> characters{};
};

}  // namespace tevu
