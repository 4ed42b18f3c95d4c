/*
 * Builds the chat messages for the bubble's Ask and Rewrite actions and tidies rewrite answers.
 * systemPrompt joins the action's fixed prompt with the shared mathematics block, userPrompt wraps
 * the selected text and the optional instruction in one of four templates, and
 * stripRewritePreamble removes a known lead-in phrase from a rewrite. rawValue and
 * aiActionFromRawValue convert the action to and from its stored name.
 */
#include "AIAction.h"

#include <QLatin1StringView>

#include <array>

namespace tevu {

namespace {

const QString askPrompt = QStringLiteral(
    "You are a helpful assistant. Answer the user's question about the provided text clearly and concisely.\n\n"
    "Guidelines:\n"
    "- Provide accurate, helpful answers\n"
    "- Be conversational and natural\n"
    "- Break down complex concepts when needed\n"
    "- Focus on what the user is asking about\n\n");

const QString rewritePrompt = QStringLiteral(
    "Rewrite the given text following the user's instruction exactly.\n\n"
    "- Do what the user asks. Their instruction is the source of truth — don't second-guess it, don't add "
    "constraints they didn't ask for.\n"
    "- If no instruction is given, lightly improve clarity while keeping the original voice.\n"
    "- Preserve names, numbers, dates, code, and technical terms exactly.\n"
    "- Do not use em-dashes (—) or en-dashes (–); use commas or periods instead. (This is the one exception: it "
    "keeps the output from looking AI-generated.)\n"
    "- Output only the rewritten text. No preface, no explanation, no quotation marks.\n\n");

// Appended to both system prompts right after their closing blank line, so it starts a new
// paragraph.
const QString mathematicsBlock = QStringLiteral(
    "When including mathematical expressions:\n"
    "- Use KaTeX syntax for all math\n"
    "- Inline math: $expression$ (e.g., $x^2 + y^2 = z^2$)\n"
    "- Display/block math: $$expression$$ (e.g., $$\\int_0^\\infty e^{-x^2} dx$$)\n"
    "- Use \\frac{a}{b} for fractions, \\sqrt{x} for roots\n"
    "- Use \\sum, \\int, \\prod for summation, integral, product\n"
    "- Greek letters: \\alpha, \\beta, \\pi, \\theta, etc.");

// Checked in this order; "edited text:" comes before "edit:" so that the longer phrase wins.
constexpr std::array<QLatin1StringView, 36> rewritePreambles = {
    QLatin1StringView("here is the rewritten text:"),
    QLatin1StringView("here's the rewritten text:"),
    QLatin1StringView("here is your rewritten text:"),
    QLatin1StringView("here's your rewritten text:"),
    QLatin1StringView("here is the rewrite:"),
    QLatin1StringView("here's the rewrite:"),
    QLatin1StringView("here is a rewrite:"),
    QLatin1StringView("here's a rewrite:"),
    QLatin1StringView("here is the revised text:"),
    QLatin1StringView("here's the revised text:"),
    QLatin1StringView("here is the revision:"),
    QLatin1StringView("here's the revision:"),
    QLatin1StringView("here is the edited text:"),
    QLatin1StringView("here's the edited text:"),
    QLatin1StringView("here is the updated text:"),
    QLatin1StringView("here's the updated text:"),
    QLatin1StringView("rewritten text:"),
    QLatin1StringView("revised text:"),
    QLatin1StringView("rewritten version:"),
    QLatin1StringView("revised version:"),
    QLatin1StringView("edited text:"),
    QLatin1StringView("edit:"),
    QLatin1StringView("rewrite:"),
    QLatin1StringView("revision:"),
    QLatin1StringView("sure, here's the rewritten text:"),
    QLatin1StringView("sure, here is the rewritten text:"),
    QLatin1StringView("sure! here's the rewritten text:"),
    QLatin1StringView("sure! here is the rewritten text:"),
    QLatin1StringView("okay, here's the rewritten text:"),
    QLatin1StringView("okay, here is the rewritten text:"),
    QLatin1StringView("of course! here's the rewritten text:"),
    QLatin1StringView("of course! here is the rewritten text:"),
    QLatin1StringView("got it. here's the rewritten text:"),
    QLatin1StringView("got it. here is the rewritten text:"),
    QLatin1StringView("certainly! here's the rewritten text:"),
    QLatin1StringView("certainly! here is the rewritten text:"),
};

// Only these four characters count as blank, unlike QString::trimmed, which also strips other
// whitespace such as form feeds or no-break spaces.
bool isSpaceTabOrLineBreak(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Walks in from both ends: " \tHi\n" becomes "Hi", and all-blank text becomes empty because begin
// meets end.
QString trimSpacesTabsAndLineBreaks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceTabOrLineBreak(text[begin]))
        ++begin;
    while (end > begin && isSpaceTabOrLineBreak(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

}  // namespace

// Any action other than ask maps to "Rewrite".
QString rawValue(AIAction action)
{
    return action == AIAction::ask ? QStringLiteral("Ask") : QStringLiteral("Rewrite");
}

std::optional<AIAction> aiActionFromRawValue(const QString& raw)
{
    if (raw == QLatin1StringView("Ask"))
        return AIAction::ask;
    if (raw == QLatin1StringView("Rewrite"))
        return AIAction::rewrite;
    return std::nullopt;
}

QString systemPrompt(AIAction action)
{
    return (action == AIAction::ask ? askPrompt : rewritePrompt) + mathematicsBlock;
}

// Rewrite puts the instruction first and the text after it, with a default clarity instruction
// when none is given; Ask quotes the text in double quotes and either adds the question after it
// or asks for an explanation.
QString userPrompt(AIAction action, const QString& selectedText, const std::optional<QString>& instruction)
{
    const bool given = instruction && !instruction->isEmpty();
    if (action == AIAction::rewrite) {
        if (!given) {
            return QStringLiteral("Instruction: Improve clarity and readability while keeping the same tone.\n\n"
                                  "Text to rewrite:\n")
                + selectedText + QStringLiteral("\n\nOutput only the rewritten text.");
        }
        return QStringLiteral("Instruction: ") + *instruction + QStringLiteral("\n\nText to rewrite:\n") + selectedText
            + QStringLiteral("\n\nApply the instruction above. Output only the rewritten text.");
    }
    if (!given) {
        return QStringLiteral("Here is the text I have a question about:\n\n\"") + selectedText
            + QStringLiteral("\"\n\nPlease help me understand this.");
    }
    return QStringLiteral("Here is the text:\n\n\"") + selectedText + QStringLiteral("\"\n\nMy question: ") + *instruction;
}

// Lower-cases a trimmed copy, matches it against each phrase in list order and cuts the phrase's
// length from the trimmed original. Example: "Sure! Here's the rewritten text:\n\nHello" matches
// the 32-character "sure! here's the rewritten text:", leaving "\n\nHello", which trims to
// "Hello". Blank text, or text opening with no phrase, is returned as passed, untrimmed.
QString stripRewritePreamble(const QString& text)
{
    const QString trimmed = trimSpacesTabsAndLineBreaks(text);
    if (trimmed.isEmpty())
        return text;
    const QString lowered = trimmed.toLower();
    for (const QLatin1StringView phrase : rewritePreambles) {
        // The test is a prefix match only, so a phrase must open the answer; a curly apostrophe in
        // "here’s" does not match the straight one in the list.
        if (lowered.startsWith(phrase))
            return trimSpacesTabsAndLineBreaks(trimmed.sliced(phrase.size()));
    }
    return text;
}

}  // namespace tevu
