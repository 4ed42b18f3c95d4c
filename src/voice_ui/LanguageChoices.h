#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tevu {

// The language the user speaks when dictating. The code is what the preferences store under
// "voice_transcription_language".
enum class TranscriptionLanguage { english, spanish, french, german, italian };

// The second language the spoken-translation gesture translates into; `none` (the empty code) means no
// second language, and the gesture then refuses to start. The code is what the preferences store under
// "voiceSecondLanguage".
enum class TranslationModeLanguage {
    none, spanish, french, german, italian, portuguese, japanese, chinese, korean, hindi, arabic, russian
};

namespace transcriptionlanguage {
inline constexpr std::array<TranscriptionLanguage, 5> allCases{
    TranscriptionLanguage::english, TranscriptionLanguage::spanish, TranscriptionLanguage::french,
    TranscriptionLanguage::german, TranscriptionLanguage::italian};
QString rawValue(TranscriptionLanguage language);
// The case whose code is exactly `code` (case-sensitive, untrimmed); none for any other text.
std::optional<TranscriptionLanguage> fromRawValue(const QString& code);
QString displayName(TranscriptionLanguage language);
QString flag(TranscriptionLanguage language);
inline const QString preferenceKey = QStringLiteral("voice_transcription_language");
}  // namespace transcriptionlanguage

namespace translationmodelanguage {
inline constexpr std::array<TranslationModeLanguage, 12> allCases{
    TranslationModeLanguage::none,     TranslationModeLanguage::spanish,    TranslationModeLanguage::french,
    TranslationModeLanguage::german,   TranslationModeLanguage::italian,    TranslationModeLanguage::portuguese,
    TranslationModeLanguage::japanese, TranslationModeLanguage::chinese,    TranslationModeLanguage::korean,
    TranslationModeLanguage::hindi,    TranslationModeLanguage::arabic,     TranslationModeLanguage::russian};
QString rawValue(TranslationModeLanguage language);
// The empty text gives none; any code not listed gives no case.
std::optional<TranslationModeLanguage> fromRawValue(const QString& code);
QString displayName(TranslationModeLanguage language);
// The flag emoji, or the symbol 🚫 for none.
QString flag(TranslationModeLanguage language);
inline const QString preferenceKey = QStringLiteral("voiceSecondLanguage");
}  // namespace translationmodelanguage

}  // namespace tevu
