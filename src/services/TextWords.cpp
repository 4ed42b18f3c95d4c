/*
 * Splits text into lower-case words made of letters, marks and numbers, and counts characters as a
 * reader sees them. forEachWord walks the text by code point, joining surrogate pairs first, and
 * isWordCharacter decides where each word starts and ends.
 */
#include "TextWords.h"

#include <QTextBoundaryFinder>

namespace tevu::textWords {

namespace {
bool isMark(QChar::Category category)
{
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}
}  // namespace

// Counts the grapheme boundaries after the start, so an empty string gives 0 and "e" followed by a
// combining acute gives 1.
int characterCount(const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() > 0)
        ++count;
    return count;
}

bool isWordCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

void forEachWord(const QString& text, const std::function<void(const QString&, qsizetype)>& word)
{
    const QString lower = text.toLower();
    qsizetype start = -1;
    qsizetype characters = 0;
    auto finish = [&](qsizetype end) {
        if (start >= 0)
            word(lower.mid(start, end - start), characters);
        start = -1;
        characters = 0;
    };
    // Start and end indexes point into the lower-cased copy, which is also the string mid cuts
    // from. For "Café!" written with a combining accent, the word is "café": 5 code units and 4
    // characters, because the mark adds no character.
    for (qsizetype i = 0; i < lower.size(); ++i) {
        char32_t c = lower.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1));
        if (isWordCharacter(c)) {
            if (start < 0)
                start = i;
            if (!isMark(QChar::category(c)))
                ++characters;
        } else {
            finish(i);
        }
        if (pair)
            ++i;
    }
    finish(lower.size());
}

}  // namespace tevu::textWords
