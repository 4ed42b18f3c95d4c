/*
 * Checks the AIAction helpers: the round trip between actions and their raw strings, the shape of
 * each action's system prompt, the exact user prompt built from the selection and an optional
 * instruction, and the removal of rewrite preambles from model answers. Each test slot reads its
 * rows from its _data twin through QFETCH.
 */
#include "services/AIAction.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// These types must be registered as metatypes before QTest columns and QFETCH can hold them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<tevu::AIAction>)
Q_DECLARE_METATYPE(tevu::AIAction)

class AIActionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rawValues_data();
    void rawValues();
    void systemPrompts_data();
    void systemPrompts();
    void userPrompts_data();
    void userPrompts();
    void stripRewritePreamble_data();
    void stripRewritePreamble();
};

void AIActionTest::rawValues_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<std::optional<AIAction>>("action");

    QTest::newRow("Ask") << "Ask" << std::optional(AIAction::ask);
    QTest::newRow("Rewrite") << "Rewrite" << std::optional(AIAction::rewrite);
    // Matching is exact: no case folding and no trimming.
    QTest::newRow("lower case is not an action") << "ask" << std::optional<AIAction>();
    QTest::newRow("capitals are not an action") << "REWRITE" << std::optional<AIAction>();
    QTest::newRow("a leading space is not an action") << " Ask" << std::optional<AIAction>();
    QTest::newRow("empty") << "" << std::optional<AIAction>();
}

void AIActionTest::rawValues()
{
    QFETCH(QString, raw);
    QFETCH(std::optional<AIAction>, action);
    QCOMPARE(aiActionFromRawValue(raw), action);
    // The reverse mapping is checked only for rows that name a real action.
    if (action)
        QCOMPARE(rawValue(*action), raw);
}

void AIActionTest::systemPrompts_data()
{
    QTest::addColumn<AIAction>("action");
    // Length of the action part alone; the whole prompt is this plus the 360-character block, e.g.
    // 268 + 360 = 628 for Ask.
    QTest::addColumn<int>("promptLength");
    QTest::addColumn<QString>("opening");

    // The action prompt (268 or 592 characters, ending in a blank line) and the 360-character mathematics block.
    QTest::newRow("Ask") << AIAction::ask << 268
                         << "You are a helpful assistant. Answer the user's question about the provided text clearly and concisely.\n\nGuidelines:\n";
    QTest::newRow("Rewrite") << AIAction::rewrite << 592
                             << "Rewrite the given text following the user's instruction exactly.\n\n- Do what the user asks. Their instruction is the source of truth — don't";
}

void AIActionTest::systemPrompts()
{
    QFETCH(AIAction, action);
    QFETCH(int, promptLength);
    QFETCH(QString, opening);
    const QString prompt = systemPrompt(action);
    // Rewrite gives 592 + 360 = 952 characters in total.
    QCOMPARE(prompt.size(), promptLength + 360);
    QVERIFY(prompt.startsWith(opening));
    // Everything from the end of the action part to the end of the prompt is the mathematics
    // block.
    const QString math = prompt.sliced(promptLength);
    // The action part must close with a blank line, so the mathematics block begins a paragraph of
    // its own.
    QVERIFY(prompt.sliced(0, promptLength).endsWith(QStringLiteral("\n\n")));
    QVERIFY(math.startsWith(QStringLiteral("When including mathematical expressions:\n- Use KaTeX syntax for all math\n")));
    // Backslashes are the model's KaTeX, not escapes.
    QVERIFY(math.contains(QStringLiteral("(e.g., $$\\int_0^\\infty e^{-x^2} dx$$)\n- Use \\frac{a}{b} for fractions")));
    QVERIFY(math.endsWith(QStringLiteral("- Greek letters: \\alpha, \\beta, \\pi, \\theta, etc.")));
    // Only the rewrite prompt is checked for the dash rule.
    if (action == AIAction::rewrite)
        QVERIFY(prompt.contains(QStringLiteral("- Do not use em-dashes (—) or en-dashes (–); use commas or periods instead.")));
}

void AIActionTest::userPrompts_data()
{
    QTest::addColumn<AIAction>("action");
    QTest::addColumn<std::optional<QString>>("instruction");
    QTest::addColumn<QString>("expected");

    // Leading and trailing spaces, quotes and a newline: the expected prompts embed the text
    // unchanged, so it is neither trimmed nor escaped.
    const QString text = QStringLiteral("  the \"selected\"\ntext ");
    QTest::newRow("Rewrite without an instruction")
        << AIAction::rewrite << std::optional<QString>()
        << "Instruction: Improve clarity and readability while keeping the same tone.\n\nText to rewrite:\n" + text
               + "\n\nOutput only the rewritten text.";
    // An empty instruction gives the same prompt as no instruction at all.
    QTest::newRow("Rewrite with an empty instruction")
        << AIAction::rewrite << std::optional<QString>(QString())
        << "Instruction: Improve clarity and readability while keeping the same tone.\n\nText to rewrite:\n" + text
               + "\n\nOutput only the rewritten text.";
    QTest::newRow("Rewrite with an instruction")
        << AIAction::rewrite << std::optional<QString>(QStringLiteral("make it formal"))
        << "Instruction: make it formal\n\nText to rewrite:\n" + text
               + "\n\nApply the instruction above. Output only the rewritten text.";
    // With no question, Ask uses a different opening sentence and closing request than with one.
    QTest::newRow("Ask without a question")
        << AIAction::ask << std::optional<QString>()
        << "Here is the text I have a question about:\n\n\"" + text + "\"\n\nPlease help me understand this.";
    QTest::newRow("Ask with a question")
        << AIAction::ask << std::optional<QString>(QStringLiteral("what does it mean?"))
        << "Here is the text:\n\n\"" + text + "\"\n\nMy question: what does it mean?";
    // Spaces are not trimmed away, so three spaces count as a question and follow "My question: ",
    // leaving four spaces at the end.
    QTest::newRow("Ask with three spaces counts as a question")
        << AIAction::ask << std::optional<QString>(QStringLiteral("   "))
        << "Here is the text:\n\n\"" + text + "\"\n\nMy question:    ";
}

void AIActionTest::userPrompts()
{
    QFETCH(AIAction, action);
    QFETCH(std::optional<QString>, instruction);
    QFETCH(QString, expected);
    // Must be the same text as the data rows use.
    QCOMPARE(userPrompt(action, QStringLiteral("  the \"selected\"\ntext "), instruction), expected);
}

void AIActionTest::stripRewritePreamble_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("expected");

    // When a phrase is removed, the surrounding white space goes with it.
    QTest::newRow("capitalised phrase 27 with spaces around")
        << "  Sure! Here's the rewritten text:\n\nHello there  " << "Hello there";
    // Without its colon the phrase does not match.
    QTest::newRow("phrase 1 without its colon is kept") << "Here is the rewritten text\nHello" << "Here is the rewritten text\nHello";
    // With no phrase the answer is returned untouched, spaces included.
    QTest::newRow("no phrase keeps the surrounding spaces") << "  Hello there \n" << "  Hello there \n";
    QTest::newRow("phrase 20 in capitals") << "REVISED VERSION: word" << "word";
    // The whole "Edited text:" is removed, not just a leading "Edit".
    QTest::newRow("edited text is not cut as edit") << "Edited text: The result." << "The result.";
    QTest::newRow("edit") << "edit:\tThe result." << "The result.";
    QTest::newRow("first phrase") << "here is the rewritten text: A" << "A";
    // A preamble followed by CRLF line endings is removed, and so is the trailing CRLF.
    QTest::newRow("last phrase") << "Certainly! Here is the rewritten text:\r\nA\r\n" << "A";
    QTest::newRow("phrase alone leaves nothing") << "Rewrite:" << "";
    // Only the straight apostrophe matches.
    QTest::newRow("typographic apostrophe is not a phrase") << "Here’s the rewrite: A" << "Here’s the rewrite: A";
    // A phrase counts only at the start of the answer.
    QTest::newRow("phrase in the middle is kept") << "A. Rewrite: B" << "A. Rewrite: B";
    // An answer of only white space is not trimmed to empty.
    QTest::newRow("only white space is returned as it is") << " \n\t " << " \n\t ";
    QTest::newRow("empty") << "" << "";
}

void AIActionTest::stripRewritePreamble()
{
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    QCOMPARE(tevu::stripRewritePreamble(answer), expected);
}

TEVU_TEST(AIActionTest)
#include "AIActionTest.moc"
