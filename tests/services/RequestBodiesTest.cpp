/*
 * Checks the JSON bodies that the request builders produce for each kind of call: selection
 * actions, free questions with and without web search, image questions, translation and tweet
 * replies, plus the code-to-language lookup. Each test calls a builder directly. It then compares
 * the sorted member names, the serialised numbers, and the role and content of every message turn
 * against the prompt helpers or literal text. The three helpers in the anonymous namespace keep
 * those comparisons short. Sorted keys make member checks independent of insertion order. Compact
 * serialisation lets a substring test pin a number's exact written form. turn builds the expected
 * role/content pair.
 */
#include "services/OpenAIRequests.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

using namespace tevu;

// Registers std::optional<QString> with Qt's meta-type system, so replies_data can use it as a
// column type and QFETCH can read it back.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Sorts the keys explicitly, so an expected list written in alphabetical order matches however the
// object reports its keys.
QStringList members(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Serialises without whitespace, so a check such as contains("\"maxTokens\":1000") matches the
// exact key, colon and value text; a quoted "1000" or a spaced form would not match.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds the two-member object of a plain text turn, so whole message entries can be compared with
// one QCOMPARE.
QJsonObject turn(const QString& role, const QString& content)
{
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

}  // namespace

// QTest runs each private slot as a test function, and a slot named X_data supplies the rows for
// slot X.
class RequestBodiesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void selectionActions();
    void freeQuestions_data();
    void freeQuestions();
    void imageQuestions();
    void languageNames_data();
    void languageNames();
    void translation();
    void replies_data();
    void replies();
};

void RequestBodiesTest::selectionActions()
{
    // With no question and no history, the body carries exactly maxTokens, messages and
    // temperature. Its two turns are compared with systemPrompt and userPrompt for the same action
    // and text.
    const QJsonObject plain = processTextBody(AIAction::rewrite, QStringLiteral("teh text"), std::nullopt, {});
    QCOMPARE(members(plain), QStringList({"maxTokens", "messages", "temperature"}));
    // Numbers go out as the backend reads them: an integer limit and a decimal temperature.
    QVERIFY(compact(plain).contains("\"maxTokens\":1000"));
    QVERIFY(compact(plain).contains("\"temperature\":0.7"));
    const QJsonArray messages = plain.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).toObject(), turn(QStringLiteral("system"), systemPrompt(AIAction::rewrite)));
    QCOMPARE(messages.at(1).toObject(), turn(QStringLiteral("user"), userPrompt(AIAction::rewrite, QStringLiteral("teh text"), std::nullopt)));

    // A conversation replaces the user prompt; the selection is not sent again.
    const QList<ChatMessage> history{{QStringLiteral("user"), QStringLiteral("first")},
                                     {QStringLiteral("assistant"), QStringLiteral("answer")},
                                     {QStringLiteral("user"), QStringLiteral("follow-up")}};
    // Three history entries give four messages: the action's system prompt first, then the history
    // as given. The last entry must be the history's final user turn.
    const QJsonObject followUp = processTextBody(AIAction::ask, QStringLiteral("selection"), QStringLiteral("q"), history);
    const QJsonArray turns = followUp.value(QStringLiteral("messages")).toArray();
    QCOMPARE(turns.size(), 4);
    QCOMPARE(turns.at(0).toObject().value(QStringLiteral("content")).toString(), systemPrompt(AIAction::ask));
    QCOMPARE(turns.at(3).toObject(), turn(QStringLiteral("user"), QStringLiteral("follow-up")));
    // Searching the whole compact body, not only the last turn, shows the selection text was sent
    // in no message at all.
    QVERIFY(!compact(followUp).contains("selection"));
}

// Without web search the body has six members; with it, only messages, model and stream, and a
// different model. The prompt length column pins each system prompt's exact character count, so
// any edit to either prompt's text fails here.
void RequestBodiesTest::freeQuestions_data()
{
    QTest::addColumn<bool>("webSearch");
    QTest::addColumn<QStringList>("expectedMembers");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("promptLength");

    QTest::newRow("without web search")
        << false << QStringList({"max_tokens", "messages", "model", "reasoning_effort", "stream", "temperature"})
        << "openai/gpt-oss-120b" << 238;
    QTest::newRow("with web search: model, messages and stream only")
        << true << QStringList({"messages", "model", "stream"}) << "groq/compound-mini" << 374;
}

void RequestBodiesTest::freeQuestions()
{
    QFETCH(bool, webSearch);
    QFETCH(QStringList, expectedMembers);
    QFETCH(QString, model);
    QFETCH(int, promptLength);

    const QJsonObject body = askQuestionBody(QStringLiteral("How far is the moon?"), webSearch, {});
    QCOMPARE(members(body), expectedMembers);
    QCOMPARE(body.value(QStringLiteral("model")).toString(), model);
    QCOMPARE(body.value(QStringLiteral("stream")), QJsonValue(true));
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 2);
    // The system prompt differs by mode (238 versus 374 characters), but both must end with the
    // same two lines on inline and display math.
    const QString prompt = messages.at(0).toObject().value(QStringLiteral("content")).toString();
    QCOMPARE(prompt.size(), promptLength);
    QVERIFY(prompt.endsWith(QStringLiteral("- Inline math: $expression$\n- Display math: $$expression$$")));
    QCOMPARE(messages.at(1).toObject(), turn(QStringLiteral("user"), QStringLiteral("How far is the moon?")));
    // Only the body without search carries these tuning values; the member list above already
    // shows they are absent with web search.
    if (!webSearch) {
        QVERIFY(compact(body).contains("\"max_tokens\":1500"));
        QVERIFY(compact(body).contains("\"temperature\":0.7"));
        QCOMPARE(body.value(QStringLiteral("reasoning_effort")).toString(), QStringLiteral("medium"));
    }

    // A history is sent unchanged, members and all, in place of the question.
    const QList<QMap<QString, QString>> history{
        {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), QStringLiteral("hi")}},
        {{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), QStringLiteral("hello")}, {QStringLiteral("name"), QStringLiteral("x")}},
    };
    // A history of two maps gives three messages: the system prompt plus both entries. The
    // question "ignored" appears nowhere, and the extra "name" member on the second entry is kept
    // rather than stripped.
    const QJsonArray turns = askQuestionBody(QStringLiteral("ignored"), webSearch, history).value(QStringLiteral("messages")).toArray();
    QCOMPARE(turns.size(), 3);
    QCOMPARE(turns.at(2).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("x"));
    QVERIFY(!QJsonDocument(turns).toJson().contains("ignored"));
}

void RequestBodiesTest::imageQuestions()
{
    // With no history, no follow-up and no custom prompt, the body has only maxTokens and
    // messages. The user turn's content is an array: a text part, then an image_url part whose URL
    // is the given base64 string after a PNG data URL prefix.
    const QJsonObject first = visionBody(QStringLiteral("What is this?"), QStringLiteral("iVBORw0KGgo="), {}, false, std::nullopt);
    QCOMPARE(members(first), QStringList({"maxTokens", "messages"}));
    QVERIFY(compact(first).contains("\"maxTokens\":1500"));
    QJsonArray messages = first.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 2);
    // Pins the default vision prompt at 373 characters, in addition to checking that the sent text
    // equals defaultVisionPrompt().
    QCOMPARE(messages.at(0).toObject().value(QStringLiteral("content")).toString().size(), 373);
    QCOMPARE(messages.at(0).toObject().value(QStringLiteral("content")).toString(), defaultVisionPrompt());
    const QJsonArray parts = messages.at(1).toObject().value(QStringLiteral("content")).toArray();
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(0).toObject(), QJsonObject({{"type", "text"}, {"text", "What is this?"}}));
    QCOMPARE(parts.at(1).toObject(),
             QJsonObject({{"type", "image_url"}, {"image_url", QJsonObject{{"url", "data:image/png;base64,iVBORw0KGgo="}}}}));

    // A caller's system prompt replaces the default one; a history comes before a user turn that carries the
    // image again unless it is a follow-up.
    const QJsonArray history{turn(QStringLiteral("user"), QStringLiteral("earlier")), turn(QStringLiteral("assistant"), QStringLiteral("reply"))};
    // An empty image string still yields an image part. Its URL is then the bare prefix
    // "data:image/png;base64,". The messages are the custom system turn, the two history turns and
    // the new user turn.
    const QJsonObject again = visionBody(QStringLiteral("And now?"), QString(), history, false, QStringLiteral("Respond briefly."));
    messages = again.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 4);
    QCOMPARE(messages.at(0).toObject(), turn(QStringLiteral("system"), QStringLiteral("Respond briefly.")));
    QCOMPARE(messages.at(1).toObject(), history.at(0).toObject());
    // Index 3 is the new user turn, and part 1 of its content array is the image.
    QCOMPARE(messages.at(3).toObject().value(QStringLiteral("content")).toArray().at(1).toObject().value(QStringLiteral("image_url")).toObject(),
             QJsonObject({{"url", "data:image/png;base64,"}}));
    // The first 30 characters of the default prompt being absent shows the custom prompt replaced
    // it rather than being sent beside it.
    QVERIFY(!compact(again).contains(defaultVisionPrompt().left(30).toUtf8()));

    // With the fourth argument true, the last turn is plain text: role user with the question as a
    // string, and the image data is sent nowhere in the body.
    const QJsonObject followUp = visionBody(QStringLiteral("And now?"), QStringLiteral("AAAA"), history, true, std::nullopt);
    messages = followUp.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 4);
    QCOMPARE(messages.at(3).toObject(), turn(QStringLiteral("user"), QStringLiteral("And now?")));
    QVERIFY(!compact(followUp).contains("AAAA"));
}

void RequestBodiesTest::languageNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");

    // The lookup is case-sensitive and falls back to "English": "en", an upper-case code, an
    // unknown code and the empty string all give it.
    QTest::newRow("es") << "es" << "Spanish";
    QTest::newRow("zh") << "zh" << "Chinese";
    QTest::newRow("no") << "no" << "Norwegian";
    QTest::newRow("fi") << "fi" << "Finnish";
    QTest::newRow("en is English") << "en" << "English";
    QTest::newRow("capitals are not looked up") << "ES" << "English";
    QTest::newRow("unknown code") << "te" << "English";
    QTest::newRow("empty") << "" << "English";
}

void RequestBodiesTest::languageNames()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(languageName(code), name);
}

void RequestBodiesTest::translation()
{
    // Code "de" puts "German" into every rule line of the system prompt. It also gives the user
    // turn its lead-in, "Translate this text to German:", a blank line, and then the text
    // unchanged, including its inner newline.
    const QJsonObject body = translationBody(QStringLiteral("Good morning\n- item"), QStringLiteral("de"));
    // Unlike the selection and reply bodies, this one uses snake_case max_tokens, names a model
    // and sets reasoning_effort; it has no stream member.
    QCOMPARE(members(body), QStringList({"max_tokens", "messages", "model", "reasoning_effort", "temperature"}));
    QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("openai/gpt-oss-120b"));
    QVERIFY(compact(body).contains("\"max_tokens\":2000"));
    QVERIFY(compact(body).contains("\"temperature\":0.3"));
    QCOMPARE(body.value(QStringLiteral("reasoning_effort")).toString(), QStringLiteral("low"));
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(1).toObject(), turn(QStringLiteral("user"), QStringLiteral("Translate this text to German:\n\nGood morning\n- item")));

    const QString prompt = messages.at(0).toObject().value(QStringLiteral("content")).toString();
    // Splitting on '\n' gives 18 lines: the opening line, a blank, "RULES:", rules 1 to 8 at
    // indexes 3 to 10, a blank, the Indic-language note, a blank, "Examples:" and three example
    // lines.
    const QStringList lines = prompt.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 18);
    QCOMPARE(lines.at(0), QStringLiteral("You are a translator. Translate the given text to German."));
    QCOMPARE(lines.at(2), QStringLiteral("RULES:"));
    QCOMPARE(lines.at(3), QStringLiteral("1. Translate the text accurately and naturally to German"));
    QCOMPARE(lines.at(5), QStringLiteral("3. Use proper grammar and natural phrasing in German — don't translate word-for-word if it sounds unnatural"));
    QCOMPARE(lines.at(10), QStringLiteral("8. If the text is already in German, return it as-is"));
    QCOMPARE(lines.at(11), QString());
    QVERIFY(lines.at(12).startsWith(QStringLiteral("For Indic languages (Hindi, Telugu,")));
    QCOMPARE(lines.at(13), QString());
    QCOMPARE(lines.at(14), QStringLiteral("Examples:"));
    QCOMPARE(lines.at(15), QStringLiteral("English → Telugu: \"The meeting is at 3 PM tomorrow\" → \"మీటింగ్ రేపు మధ్యాహ్నం 3 గంటలకు\""));
    QCOMPARE(lines.at(16), QStringLiteral("English → Hindi: \"Please send me the report\" → \"कृपया मुझे रिपोर्ट भेजें\""));
    QCOMPARE(lines.at(17), QStringLiteral("English → Spanish: \"Tell me about the weather\" → \"Dime sobre el clima\""));
}

void RequestBodiesTest::replies_data()
{
    // Both inputs are optional, so the rows can tell "absent" apart from "present but empty".
    QTest::addColumn<std::optional<QString>>("handle");
    QTest::addColumn<std::optional<QString>>("context");
    QTest::addColumn<QString>("expected");

    // The tweet is wrapped in double quotes without escaping its own quotes, so He said "hi"
    // appears as "He said "hi"".
    const QString ask = QStringLiteral("Generate me an engaging comment for this tweet:\n\n\"He said \"hi\"\"\n\n");
    const QString close = QStringLiteral("Make it natural and authentic - match the vibe and energy of the tweet.");
    QTest::newRow("no handle, no context") << std::optional<QString>() << std::optional<QString>() << ask + close;
    // An empty handle is treated like no handle: no "Address this to @" line is added.
    QTest::newRow("empty handle") << std::optional<QString>(QString()) << std::optional<QString>() << ask + close;
    // A handle adds "Address this to @" plus the handle and a blank line, between the request and
    // the closing sentence.
    QTest::newRow("handle") << std::optional<QString>(QStringLiteral("jane")) << std::optional<QString>()
                            << ask + "Address this to @jane\n\n" + close;
    // A present but empty context still adds the whole block: the header, the empty context, a
    // blank line, "---", a blank line and the closing hint. Presence decides, not content.
    QTest::newRow("stored empty context")
        << std::optional<QString>() << std::optional<QString>(QString())
        << "CONTEXT INFORMATION:\n\n\n---\n\n" + ask + close + " Use the context information provided above if relevant.";
    // The order is: context block, request, handle line, then the closing sentence with the
    // context hint appended after one space.
    QTest::newRow("context and handle")
        << std::optional<QString>(QStringLiteral("jane")) << std::optional<QString>(QStringLiteral("I run a bakery."))
        << "CONTEXT INFORMATION:\nI run a bakery.\n\n---\n\n" + ask + "Address this to @jane\n\n" + close
               + " Use the context information provided above if relevant.";
}

void RequestBodiesTest::replies()
{
    QFETCH(std::optional<QString>, handle);
    QFETCH(std::optional<QString>, context);
    QFETCH(QString, expected);
    const QJsonObject body = replyBody(QStringLiteral("He said \"hi\""), handle, context);
    // Reply bodies use camelCase maxTokens with a limit of 200 and a higher temperature of 0.9.
    QCOMPARE(members(body), QStringList({"maxTokens", "messages", "temperature"}));
    QVERIFY(compact(body).contains("\"maxTokens\":200"));
    QVERIFY(compact(body).contains("\"temperature\":0.9"));
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(1).toObject(), turn(QStringLiteral("user"), expected));

    // The system prompt is pinned by its shape: 21 lines, exactly two of them empty, one fixed
    // rule line at index 3 and a fixed last line.
    const QStringList promptLines = messages.at(0).toObject().value(QStringLiteral("content")).toString().split(QLatin1Char('\n'));
    QCOMPARE(promptLines.size(), 21);
    QCOMPARE(promptLines.count(QString()), 2);
    QCOMPARE(promptLines.at(3), QStringLiteral("- NO emojis whatsoever"));
    QCOMPARE(promptLines.last(), QStringLiteral("Output ONLY the comment text, nothing else. Make it sound absolutely human."));
}

TEVU_TEST(RequestBodiesTest)
#include "RequestBodiesTest.moc"
