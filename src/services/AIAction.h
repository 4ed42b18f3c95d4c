#pragma once

#include <QString>

#include <optional>

namespace tevu {

// The bubble action that started an answer: Ask (a question about the selection) or Rewrite (an instruction
// for it). It chooses the answer panel's system prompt.
enum class AIAction {
    ask,
    rewrite,
};

QString rawValue(AIAction action);  // "Ask", "Rewrite"
// Exactly "Ask" or "Rewrite" (case-sensitive); nothing for any other text.
std::optional<AIAction> aiActionFromRawValue(const QString& raw);

// The system message for the action: its prompt followed by the mathematics block.
QString systemPrompt(AIAction action);
// The user message for the selected text and the spoken instruction (Rewrite) or question (Ask). An absent
// or empty instruction counts as missing; spaces count as given. Nothing is trimmed or escaped.
QString userPrompt(AIAction action, const QString& selectedText, const std::optional<QString>& instruction);

// Removes a leading "Here's the rewritten text:" and its like from a rewrite answer, then trims it. An answer
// that starts with none of them comes back unchanged (not trimmed).
QString stripRewritePreamble(const QString& text);

}  // namespace tevu
