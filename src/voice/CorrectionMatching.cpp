/*
 * Splits text into user-perceived characters, each with an integer key that makes canonically
 * equivalent characters compare as equal, and builds the correction finding on it. findCorrections
 * asks changedRange for the one edited span between the field at paste time and now, widens it to
 * whole words with expandToWordBoundaries, and hands both texts to correctionPairs, which pairs up
 * to three words by position. A pair is kept when the new word is unknown to the spelling
 * dictionary and close to the old word. uniqueRange finds where the pasted text sits in the field
 * with Knuth-Morris-Pratt.
 */
#include "CorrectionMatching.h"

#include "core/Log.h"

#include <QFileInfo>
#include <QHash>
#include <QTextBoundaryFinder>

#include <hunspell/hunspell.hxx>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>

namespace tevu {

namespace {

// Keys below this are one code point, compared exactly; keys with it set are a hash of the normal form.
constexpr quint64 hashedKey = quint64(1) << 63;

// An empty view gives 0; a surrogate without its partner is returned as the single unit it is.
char32_t firstCodePoint(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// The one code point of a character that is a single code point, else nothing.
std::optional<char32_t> singleCodePoint(QStringView text)
{
    if (text.size() == 1 && !text[0].isSurrogate())
        return text[0].unicode();
    if (text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return std::nullopt;
}

QString normalForm(QStringView text)
{
    return text.toString().normalized(QString::NormalizationForm_C);
}

quint64 keyOf(QStringView character)
{
    // A code point without a canonical decomposition is its own normal form: the common case costs nothing.
    if (const auto single = singleCodePoint(character)) {
        // Example: "é" as U+00E9 and "e" plus U+0301 both go through NFC and come out as the
        // single code point 0xE9, so both get key 0xE9 and compare equal by key alone.
        if (*single < 0x80 || QChar::decompositionTag(*single) != QChar::Canonical)
            return *single;
    }
    const QString normal = normalForm(character);
    if (const auto single = singleCodePoint(normal))
        return *single;
    // A cluster that is still several code points after NFC gets bit 63 plus a 63-bit hash; code
    // points never set that bit, so the two kinds of key cannot clash.
    return hashedKey | (quint64(qHash(normal, 0x7e7u)) & ~hashedKey);
}

}  // namespace

Characters::Characters(const QString& text) : source(text)
{
    // Empty text keeps one start and no keys, so size() is 0 and mid of [0, 0) still finds its
    // entries.
    if (source.isEmpty()) {
        starts.push_back(0);
        return;
    }
    starts.reserve(size_t(source.size()) + 1);
    keys.reserve(size_t(source.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, source);
    qsizetype start = 0;
    // toNextBoundary returns -1 once the text is exhausted, which ends the loop; the last push
    // then adds the end entry, leaving size() + 1 starts.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        starts.push_back(start);
        keys.push_back(keyOf(QStringView(source).mid(start, end - start)));
        start = end;
    }
    starts.push_back(start);
}

QStringView Characters::at(qsizetype i) const
{
    // i must lie in [0, size()); there is no bounds check.
    return QStringView(source).mid(starts[size_t(i)], starts[size_t(i) + 1] - starts[size_t(i)]);
}

QString Characters::mid(CharacterRange range) const
{
    // Clamping turns an out-of-range or inverted range into a shorter or empty result instead of
    // reading outside starts.
    const qsizetype lower = std::clamp<qsizetype>(range.lower, 0, size());
    const qsizetype upper = std::clamp<qsizetype>(range.upper, lower, size());
    return source.mid(starts[size_t(lower)], starts[size_t(upper)] - starts[size_t(lower)]);
}

bool Characters::equal(qsizetype i, const Characters& other, qsizetype j) const
{
    const quint64 key = keys[size_t(i)];
    if (key != other.keys[size_t(j)])
        return false;
    // Keys below hashedKey are exact code points, so equal keys settle equality.
    if (key < hashedKey)
        return true;
    const QStringView a = at(i);
    const QStringView b = other.at(j);
    // Equal hashed keys may be a hash collision, so the texts themselves decide, first as they
    // stand and then in NFC.
    return a == b || normalForm(a) == normalForm(b);
}

bool Characters::isWordCharacter(qsizetype i) const
{
    const auto c = UChar32(firstCodePoint(at(i)));
    // Only the first code point counts, so "e" with a combining accent is a word character.
    return c == U'\'' || u_isUAlphabetic(c) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

namespace correction {

namespace {

bool canonicallyEqual(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// The spelling dictionary, loaded on first use and kept for the run.
class SpellChecker {
public:
    static SpellChecker& instance()
    {
        static SpellChecker checker;
        return checker;
    }

    // Whether Hunspell finds the word misspelled; a missing dictionary knows every word, so that nothing
    // is learned rather than everything.
    bool isMisspelled(const QString& word)
    {
        // Without a dictionary no word is unknown, so correctionPairs drops every pair and nothing
        // is learned.
        if (!hunspell)
            return false;
        return !hunspell->spell(word.toStdString());
    }

private:
    SpellChecker()
    {
        // The folder comes from TEVU_HUNSPELL_DIR when it is set, else /usr/share/hunspell.
        const QString folder = qEnvironmentVariable("TEVU_HUNSPELL_DIR", QStringLiteral("/usr/share/hunspell"));
        const QString aff = folder + QStringLiteral("/en_US.aff");
        const QString dic = folder + QStringLiteral("/en_US.dic");
        if (!QFileInfo::exists(aff) || !QFileInfo::exists(dic)) {
            log(QStringLiteral("⚠️ The en_US spelling dictionary is missing in ") + folder
                + QStringLiteral(": no dictation corrections are learned"));
            return;
        }
        hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    }

    std::unique_ptr<Hunspell> hunspell;
};

}  // namespace

std::vector<CorrectionPair> findCorrections(const Characters& fieldAtPaste, const Characters& current,
                                            CharacterRange anchor)
{
    return findCorrections(fieldAtPaste, current, anchor, isUnknownWord);
}

std::vector<CorrectionPair> findCorrections(const Characters& fieldAtPaste, const Characters& current,
                                            CharacterRange anchor, const WordPredicate& isUnknown)
{
    const auto changed = changedRange(fieldAtPaste, current);
    if (!changed)
        return {};
    const CharacterRange old = expandToWordBoundaries(changed->first, fieldAtPaste);
    const CharacterRange now = expandToWordBoundaries(changed->second, current);
    // A pure insertion leaves old empty and gives nothing; the half-open overlap test keeps only
    // edits that touch where the paste sat, so changes elsewhere in the field are not learned.
    if (old.isEmpty() || anchor.isEmpty() || !(old.lower < anchor.upper && anchor.lower < old.upper))
        return {};
    return correctionPairs(fieldAtPaste.mid(old), current.mid(now), isUnknown);
}

std::optional<std::pair<CharacterRange, CharacterRange>> changedRange(const Characters& old, const Characters& now)
{
    const qsizetype shorter = std::min(old.size(), now.size());
    qsizetype prefix = 0;
    // The common prefix is counted in characters, compared by canonical equivalence.
    while (prefix < shorter && old.equal(prefix, now, prefix))
        ++prefix;
    if (old.size() == now.size() && prefix == old.size())
        return std::nullopt;
    // The suffix never reaches into the prefix, in either text.
    const qsizetype limit = std::min(old.size() - prefix, now.size() - prefix);
    qsizetype suffix = 0;
    while (suffix < limit && old.equal(old.size() - 1 - suffix, now, now.size() - 1 - suffix))
        ++suffix;
    // Example: "the cat" to "the bat" gives a prefix of 4 and a suffix of 2, so [4, 5) in both;
    // "abcab" to "ab" gives a prefix of 2, a limit of 0, so old [2, 5) and now [2, 2).
    return std::pair{CharacterRange{prefix, old.size() - suffix}, CharacterRange{prefix, now.size() - suffix}};
}

CharacterRange expandToWordBoundaries(CharacterRange range, const Characters& text)
{
    qsizetype lower = std::clamp<qsizetype>(range.lower, 0, text.size());
    qsizetype upper = std::clamp<qsizetype>(range.upper, lower, text.size());
    // Example: [4, 5) in "the cat" grows right over "at" to [4, 7), the whole word "cat".
    while (lower > 0 && text.isWordCharacter(lower - 1))
        --lower;
    while (upper < text.size() && text.isWordCharacter(upper))
        ++upper;
    return {lower, upper};
}

std::vector<CorrectionPair> correctionPairs(const QString& oldText, const QString& newText,
                                            const WordPredicate& isUnknown)
{
    const QStringList oldWords = wordTokens(oldText);
    const QStringList newWords = wordTokens(newText);
    // Words pair up by position only: a word split in two or two joined into one is never learned.
    if (oldWords.size() != newWords.size() || oldWords.size() < 1 || oldWords.size() > 3)
        return {};

    std::vector<CorrectionPair> similar;
    std::vector<CorrectionPair> caseOnly;
    for (qsizetype i = 0; i < oldWords.size(); ++i) {
        const QString& o = oldWords[i];
        const QString& n = newWords[i];
        if (canonicallyEqual(o, n))
            continue;
        // Words shorter than three characters on either side are never learned.
        if (Characters(o).size() < 3 || Characters(n).size() < 3)
            continue;
        // A replacement the dictionary knows counts as an ordinary edit, not a correction of a
        // misheard word.
        if (!isUnknown(n))
            continue;
        const QString lo = o.toLower();
        const QString ln = n.toLower();
        if (canonicallyEqual(lo, ln)) {
            caseOnly.push_back({o, n});
            continue;
        }
        const Characters a(lo);
        const Characters b(ln);
        // Example: "kat" to "cat" has distance 1 over a length of 3, a similarity of about 0.67,
        // and is kept; "dog" to "cat" has distance 3, similarity 0, and is dropped.
        const double similarity = 1.0 - double(editDistance(a, b)) / double(std::max(a.size(), b.size()));
        if (similarity >= 0.55)
            similar.push_back({o, n});
    }
    // A change of case alone is learned only alongside a real correction in the same edit.
    if (similar.empty())
        return {};
    // Case-only pairs follow the similar ones in the result.
    similar.insert(similar.end(), caseOnly.begin(), caseOnly.end());
    return similar;
}

QStringList wordTokens(const QString& text)
{
    QStringList words;
    qsizetype start = 0;
    qsizetype i = 0;
    auto cut = [&](qsizetype end) {
        if (end > start)
            words << text.mid(start, end - start);
    };
    while (i < text.size()) {
        const char32_t c = firstCodePoint(QStringView(text).mid(i));
        // A code point above U+FFFF takes two UTF-16 units, and the index steps over both.
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        // Letters, marks and numbers by general category, plus the apostrophe, form words;
        // anything else ends one, so "don't, go" gives "don't" and "go".
        const bool inWord = c == U'\''
                            || (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
        if (!inWord) {
            cut(i);
            start = i + width;
        }
        i += width;
    }
    cut(text.size());
    return words;
}

int editDistance(const Characters& a, const Characters& b)
{
    if (a.isEmpty())
        return int(b.size());
    if (b.isEmpty())
        return int(a.size());
    // Two rolling rows keep memory proportional to the length of b alone.
    std::vector<int> previous(size_t(b.size()) + 1);
    std::vector<int> row(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[size_t(j) - 1] + (a.equal(i - 1, b, j - 1) ? 0 : 1);
            row[size_t(j)] = std::min({previous[size_t(j)] + 1, row[size_t(j) - 1] + 1, substitution});
        }
        std::swap(previous, row);
    }
    // After the last swap, previous holds the final row, whose last cell is the distance.
    return previous[size_t(b.size())];
}

bool isUnknownWord(const QString& word)
{
    return SpellChecker::instance().isMisspelled(word);
}

std::optional<CharacterRange> uniqueRange(const Characters& value, const Characters& text)
{
    const qsizetype m = text.size();
    const qsizetype n = value.size();
    // Empty text, or text longer than value, cannot have one occurrence.
    if (m == 0 || m > n)
        return std::nullopt;
    // Knuth-Morris-Pratt: border[k] is the length of the longest proper border of text[0..k].
    std::vector<qsizetype> border(size_t(m), 0);
    for (qsizetype k = 1, b = 0; k < m; ++k) {
        while (b > 0 && !text.equal(k, text, b))
            b = border[size_t(b) - 1];
        // border[k] is the length of the longest proper prefix of text up to k that is also its
        // suffix.
        if (text.equal(k, text, b))
            ++b;
        border[size_t(k)] = b;
    }
    std::optional<CharacterRange> found;
    for (qsizetype i = 0, matched = 0; i < n; ++i) {
        while (matched > 0 && !value.equal(i, text, matched))
            matched = border[size_t(matched) - 1];
        if (value.equal(i, text, matched))
            ++matched;
        if (matched == m) {
            if (found)
                return std::nullopt;  // a second occurrence, overlapping ones included
            found = CharacterRange{i + 1 - m, i + 1};
            // Resuming from the border instead of from 0 catches overlapping occurrences: "aa" in
            // "aaa" matches at 0 and again at 1, so the result is none.
            matched = border[size_t(m) - 1];
        }
    }
    return found;
}

}  // namespace correction

}  // namespace tevu
