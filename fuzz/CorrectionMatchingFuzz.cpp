// The correction matcher reads whatever another application's text field holds: any text, twice, and a
// pasted text to find in it. Whatever the texts, it must end without a fault, and its answers must hold
// what it promises: ranges inside the texts with equal text around them, a paste found exactly once,
// and pairs of one-for-one word replacements of at least three characters.
//
// Input: the field at paste time, the field now and the pasted text, separated by NUL bytes (UTF-8). The
// first byte's lowest bit asks for the real spelling dictionary instead of "every word is unknown".
#include "voice/CorrectionMatching.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace tevu;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Occurrences of text in value, counted the slow way (at most two).
int occurrences(const Characters& value, const Characters& text, qsizetype* first)
{
    int found = 0;
    for (qsizetype i = 0; i + text.size() <= value.size() && found < 2; ++i) {
        bool equal = true;
        for (qsizetype k = 0; k < text.size() && equal; ++k)
            equal = value.equal(i + k, text, k);
        if (equal && found++ == 0)
            *first = i;
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const bool realDictionary = data[0] & 1;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    const QList<QByteArray> parts = bytes.split('\0');
    const Characters field(QString::fromUtf8(parts.value(0)));
    const Characters current(QString::fromUtf8(parts.value(1)));
    const Characters pasted(QString::fromUtf8(parts.value(2)));

    check(field.mid({0, field.size()}) == field.text());

    // The changed range: inside both texts, with equal characters before and after it.
    if (const auto changed = correction::changedRange(field, current)) {
        const auto [old, now] = *changed;
        check(old.lower == now.lower && old.lower >= 0 && old.upper <= field.size() && now.upper <= current.size());
        check(old.lower <= old.upper && now.lower <= now.upper);
        check(field.size() - old.upper == current.size() - now.upper);
        for (qsizetype i = 0; i < old.lower; ++i)
            check(field.equal(i, current, i));
        for (qsizetype k = 1; k <= field.size() - old.upper; ++k)
            check(field.equal(field.size() - k, current, current.size() - k));
    } else {
        check(field.size() == current.size());
        for (qsizetype i = 0; i < field.size(); ++i)
            check(field.equal(i, current, i));
    }

    // The paste: found exactly when it occurs once, where the slow search finds it.
    const auto anchor = correction::uniqueRange(field, pasted);
    qsizetype first = -1;
    const int count = pasted.isEmpty() ? 2 : occurrences(field, pasted, &first);
    check(anchor.has_value() == (count == 1));
    if (anchor)
        check(anchor->lower == first && anchor->length() == pasted.size());

    const correction::WordPredicate everyWordUnknown = [](const QString&) { return true; };
    const auto pairs = correction::findCorrections(field, current, anchor.value_or(CharacterRange{0, field.size()}),
                                                   realDictionary ? correction::WordPredicate(correction::isUnknownWord)
                                                                  : everyWordUnknown);
    check(pairs.size() <= 3);
    const QStringList fieldWords = correction::wordTokens(field.text());
    const QStringList currentWords = correction::wordTokens(current.text());
    for (const CorrectionPair& pair : pairs) {
        check(Characters(pair.misheardAs).size() >= 3 && Characters(pair.term).size() >= 3);
        check(fieldWords.contains(pair.misheardAs) && currentWords.contains(pair.term));
        check(correction::editDistance(Characters(pair.misheardAs), Characters(pair.term))
              == correction::editDistance(Characters(pair.term), Characters(pair.misheardAs)));
    }
    return 0;
}
