#pragma once

#include <QString>
#include <QStringView>

#include <functional>

namespace tevu {

// Words as the transcription's echo test and the clean-up's acceptance test see them: the runs of
// letters, marks and numbers (any script) of the lower-cased text; everything else separates them.
namespace textWords {

bool isWordCharacter(char32_t c);

// Characters as a reader counts them: "é" written with a combining accent, or an emoji, is one.
int characterCount(const QString& text);

// Calls `word` with each word and its length in characters as a reader counts them (a combining mark
// belongs to the character before it).
void forEachWord(const QString& text, const std::function<void(const QString& word, qsizetype characters)>& word);

}  // namespace textWords
}  // namespace tevu
