/*
 * Holds the code, name and flag of each transcription and translation language in two tables.
 * Lookups work in both directions: from a language case to its texts, and from a code back to its
 * case.
 */
#include "LanguageChoices.h"

namespace tevu {

namespace {

// Plain constants, so the tables can be constexpr; the texts become QString only when asked for.
struct LanguageRow {
    const char* code;
    const char* name;
    const char16_t* flag;
};

// Flags are pairs of regional indicator letters: the United States for English, Portugal for Portuguese,
// China for Chinese, India for Hindi and Saudi Arabia for Arabic.
constexpr LanguageRow transcriptionRows[] = {
    {"en", "English", u"\U0001F1FA\U0001F1F8"},
    {"es", "Spanish", u"\U0001F1EA\U0001F1F8"},
    {"fr", "French", u"\U0001F1EB\U0001F1F7"},
    {"de", "German", u"\U0001F1E9\U0001F1EA"},
    {"it", "Italian", u"\U0001F1EE\U0001F1F9"},
};

// The first row, "None", has an empty code.
constexpr LanguageRow translationRows[] = {
    {"", "None", u"\U0001F6AB"},
    {"es", "Spanish", u"\U0001F1EA\U0001F1F8"},
    {"fr", "French", u"\U0001F1EB\U0001F1F7"},
    {"de", "German", u"\U0001F1E9\U0001F1EA"},
    {"it", "Italian", u"\U0001F1EE\U0001F1F9"},
    {"pt", "Portuguese", u"\U0001F1F5\U0001F1F9"},
    {"ja", "Japanese", u"\U0001F1EF\U0001F1F5"},
    {"zh", "Chinese", u"\U0001F1E8\U0001F1F3"},
    {"ko", "Korean", u"\U0001F1F0\U0001F1F7"},
    {"hi", "Hindi", u"\U0001F1EE\U0001F1F3"},
    {"ar", "Arabic", u"\U0001F1F8\U0001F1E6"},
    {"ru", "Russian", u"\U0001F1F7\U0001F1FA"},
};

const LanguageRow& row(TranscriptionLanguage language)
{
    // The enum value is the row index, so the order of the enum's cases must match the order of
    // the rows, and every value must lie within the table.
    return transcriptionRows[int(language)];
}

const LanguageRow& row(TranslationModeLanguage language)
{
    return translationRows[int(language)];
}

// The case of a language set whose code is exactly `code`.
template <typename Language, std::size_t N>
std::optional<Language> caseWithCode(const std::array<Language, N>& cases, const QString& code)
{
    // The comparison is exact and case-sensitive: "de" finds German, "DE" finds nothing. Only the
    // cases in allCases are searched, and the first match wins.
    for (Language language : cases) {
        if (QLatin1String(row(language).code) == code)
            return language;
    }
    return std::nullopt;
}

}  // namespace

namespace transcriptionlanguage {

QString rawValue(TranscriptionLanguage language)
{
    return QString::fromLatin1(row(language).code);
}

std::optional<TranscriptionLanguage> fromRawValue(const QString& code)
{
    return caseWithCode(allCases, code);
}

QString displayName(TranscriptionLanguage language)
{
    return QString::fromLatin1(row(language).name);
}

QString flag(TranscriptionLanguage language)
{
    // The flags are null-terminated UTF-16 literals, read up to the terminator.
    return QString::fromUtf16(row(language).flag);
}

}  // namespace transcriptionlanguage

namespace translationmodelanguage {

QString rawValue(TranslationModeLanguage language)
{
    return QString::fromLatin1(row(language).code);
}

std::optional<TranslationModeLanguage> fromRawValue(const QString& code)
{
    // The same lookup, over the translation cases.
    return caseWithCode(allCases, code);
}

QString displayName(TranslationModeLanguage language)
{
    return QString::fromLatin1(row(language).name);
}

QString flag(TranslationModeLanguage language)
{
    return QString::fromUtf16(row(language).flag);
}

}  // namespace translationmodelanguage

}  // namespace tevu
