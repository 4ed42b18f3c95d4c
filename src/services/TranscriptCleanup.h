#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tevu {

// The pure half of the transcript clean-up: the prompt that asks the language model to punctuate and lay
// out a dictation without changing its words, and the acceptance test that throws away any answer that
// answered, commented on or rewrote what was said.
namespace transcriptCleanup {

inline constexpr char model[] = "openai/gpt-oss-20b";
inline constexpr int maxTokens = 1500;

// The system prompt: the head, the vocabulary line (none without words), the rules, the mode header and
// the voice mode's own prompt, joined with nothing in between.
QString systemPrompt(const QStringList& dictionaryWords, const QString& modePrompt);
QString vocabularyLine(const QStringList& dictionaryWords);
// The user message that fences the raw transcript in tags.
QString userMessage(const QString& rawTranscript);
QJsonObject requestBody(const QString& systemPrompt, const QString& userMessage);

// The model's text, trimmed and without its <transcript> tags; nothing when the answer has another shape.
std::optional<QString> replyContent(const QJsonObject& response);
QString cleanContent(const QString& content);

bool shouldRejectFormattedOutput(const QString& raw, const QString& formatted);
bool looksLikeMetaResponse(const QString& text);
QSet<QString> contentWords(const QString& text);
bool hasQuestionCue(const QString& text);

// The word lists of the acceptance test, lower case.
extern const QStringList metaResponses;
extern const QStringList metaPhrases;
extern const QStringList refusalPrefixes;
extern const QStringList stopWords;
extern const QStringList questionCues;

}  // namespace transcriptCleanup
}  // namespace tevu
