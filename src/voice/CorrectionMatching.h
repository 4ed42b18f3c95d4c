#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tevu {

// A half-open range [lower, upper) of character positions.
struct CharacterRange {
    qsizetype lower = 0;
    qsizetype upper = 0;

    qsizetype length() const { return upper - lower; }
    bool isEmpty() const { return upper <= lower; }
    bool operator==(const CharacterRange&) const = default;
};

// Text as user-perceived characters (extended grapheme clusters). Two characters are equal when they are
// canonically equivalent ("é" typed as one code point or as "e" plus a combining accent). Each character
// gets a key once, so that comparing two characters is one integer comparison in the common case.
class Characters {
public:
    Characters() = default;
    explicit Characters(const QString& text);

    qsizetype size() const { return qsizetype(keys.size()); }
    bool isEmpty() const { return keys.empty(); }
    const QString& text() const { return source; }
    QStringView at(qsizetype i) const;
    // The text of the characters in range, exactly as it stood.
    QString mid(CharacterRange range) const;

    // Canonical equivalence of character i of this text and character j of other.
    bool equal(qsizetype i, const Characters& other, qsizetype j) const;
    // A letter (Alphabetic), a number (any numeric type) or the apostrophe, judged by the first code point.
    bool isWordCharacter(qsizetype i) const;

private:
    QString source;
    std::vector<qsizetype> starts;  // where each character begins in source; one more entry for the end
    std::vector<quint64> keys;
};

// (the word as the transcription wrote it, the word the user replaced it with)
struct CorrectionPair {
    QString misheardAs;
    QString term;
    bool operator==(const CorrectionPair&) const = default;
};

// Decides which word replacements inside a pasted dictation count as corrections of misheard words. Pure
// functions of their arguments (and, for isUnknownWord, the en_US spelling dictionary).
namespace correction {

// Whether a word is missing from the spelling dictionary.
using WordPredicate = std::function<bool(const QString& word)>;

// The correction pairs between the field's text at paste time and now, given where the paste sat.
std::vector<CorrectionPair> findCorrections(const Characters& fieldAtPaste, const Characters& current,
                                            CharacterRange anchor);
std::vector<CorrectionPair> findCorrections(const Characters& fieldAtPaste, const Characters& current,
                                            CharacterRange anchor, const WordPredicate& isUnknown);

// The changed region between two texts, as one range in each; none when they are equal.
std::optional<std::pair<CharacterRange, CharacterRange>> changedRange(const Characters& old, const Characters& now);
// Grows a range to whole words on both sides.
CharacterRange expandToWordBoundaries(CharacterRange range, const Characters& text);
std::vector<CorrectionPair> correctionPairs(const QString& oldText, const QString& newText,
                                            const WordPredicate& isUnknown);
QStringList wordTokens(const QString& text);
// Levenshtein distance over characters.
int editDistance(const Characters& a, const Characters& b);
bool isUnknownWord(const QString& word);

// Where text occurs exactly once in value; none when it does not occur, occurs more than once (overlapping
// occurrences too) or is empty. Linear in the length of value.
std::optional<CharacterRange> uniqueRange(const Characters& value, const Characters& text);

}  // namespace correction

}  // namespace tevu
