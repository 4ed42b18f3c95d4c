#include "SearchText.h"

namespace tevu {

namespace searchText {

QString lowered(const QString& text)
{
    return text.toLower();
}

QString folded(const QString& text)
{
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

quint64 characterMask(QStringView text)
{
    quint64 mask = 0;
    for (const QChar c : text)
        mask |= quint64(1) << (c.unicode() & 63);
    return mask;
}

}  // namespace searchText

namespace {
inline quint32 pairHash(char16_t first, char16_t second)
{
    return (quint32(first) * 0x9E3779B1u) ^ (quint32(second) * 0x85EBCA77u);
}
}  // namespace

void TextSketch::add(QStringView text)
{
    char16_t previous = 0;
    bool hasPrevious = false;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const quint32 character = (quint32(unit) * 0x9E3779B1u) >> 24;
        characters[character / 64] |= quint64(1) << (character % 64);
        if (hasPrevious) {
            const quint32 pair = pairHash(previous, unit) >> 20;
            pairs[pair / 64] |= quint64(1) << (pair % 64);
        }
        previous = unit;
        hasPrevious = true;
    }
}

bool TextSketch::mayContain(const TextSketch& query) const
{
    for (size_t i = 0; i < characters.size(); ++i) {
        if (query.characters[i] & ~characters[i])
            return false;
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (query.pairs[i] & ~pairs[i])
            return false;
    }
    return true;
}

}  // namespace tevu
