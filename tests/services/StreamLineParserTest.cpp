/*
 * Tests the streaming-response reader in two layers. StreamLineSplitter cuts arbitrary byte blocks
 * into lines and hands each to a callback. parseStreamLine classifies one event line as a delta, a
 * whole message, an error or ignored, and sets endsAnswer on a closing chunk. textOf joins the two
 * the way a caller would, by concatenating delta text. The boundary test feeds it one body cut at
 * every single position and every pair of positions, to show that the cuts never change the
 * result. parseWholeAnswer is checked separately on complete, non-streamed bodies.
 */
#include "services/StreamLineParser.h"
#include "support/ChatStream.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

// Registers the Kind enum, so it can be a data column and be read back by QFETCH.
Q_DECLARE_METATYPE(tevu::StreamLine::Kind)

namespace {

// Everything the parser makes of a body fed in the given blocks, as the caller would see it.
QString textOf(const QList<QByteArrayView>& blocks)
{
    // Carries a partial line between feed calls; finish passes on a last line that had no line
    // break.
    StreamLineSplitter splitter;
    QString text;
    auto take = [&](QByteArrayView line) {
        const StreamLine parsed = parseStreamLine(line);
        // Only delta text is collected; message, error and ignored lines add nothing here.
        if (parsed.kind == StreamLine::Kind::delta)
            text += parsed.text;
    };
    for (QByteArrayView block : blocks)
        splitter.feed(block, take);
    splitter.finish(take);
    return text;
}

// A short stream body (one line per piece, then "[DONE]"), so that every pair of cuts stays cheap.
QByteArray compactStream(const QStringList& pieces)
{
    QByteArray body;
    for (const QString& piece : pieces) {
        const QJsonObject delta{{QStringLiteral("content"), piece}};
        const QJsonObject chunk{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("delta"), delta}}}}};
        // Each piece becomes "data: " plus the compact chunk JSON, followed by an empty line.
        body += "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
    }
    // The closing "[DONE]" line is ignored by textOf, so it adds no text but gives cuts near the
    // end more bytes to fall in.
    return body + "data: [DONE]\n\n";
}

}  // namespace

class StreamLineParserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneLine_data();
    void oneLine();
    void endOfAnswer_data();
    void endOfAnswer();
    void everyBlockBoundaryYieldsTheSameText_data();
    void everyBlockBoundaryYieldsTheSameText();
    void linesInsideOneBlockAreViewsIntoIt();
    void wholeBody_data();
    void wholeBody();
};

void StreamLineParserTest::oneLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<StreamLine::Kind>("kind");
    QTest::addColumn<QString>("text");

    using K = StreamLine::Kind;
    QTest::newRow("delta content") << QByteArray(R"(data: {"choices":[{"delta":{"content":"Hi"}}]})") << K::delta << "Hi";
    // Spaces and tabs may pad the payload on both sides, and a trailing carriage return is
    // tolerated, while the content's own spaces are kept.
    QTest::newRow("spaces and tabs around the payload")
        << QByteArray("data: \t {\"choices\":[{\"delta\":{\"content\":\" a \"}}]} \t") << K::delta << " a ";
    QTest::newRow("carriage return before the line break")
        << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\r") << K::delta << "x";
    // An empty string is still a delta, unlike null or a number, which give ignored.
    QTest::newRow("empty content is still a piece") << QByteArray(R"(data: {"choices":[{"delta":{"content":""}}]})") << K::delta << "";
    QTest::newRow("whole message in a line")
        << QByteArray(R"(data: {"choices":[{"message":{"content":"all of it"}}]})") << K::message << "all of it";
    QTest::newRow("role-only delta") << QByteArray(R"(data: {"choices":[{"delta":{"role":"assistant"}}]})") << K::ignored << "";
    QTest::newRow("null content") << QByteArray(R"(data: {"choices":[{"delta":{"content":null}}]})") << K::ignored << "";
    QTest::newRow("content that is a number") << QByteArray(R"(data: {"choices":[{"delta":{"content":5}}]})") << K::ignored << "";
    QTest::newRow("done marker") << QByteArray("data: [DONE]") << K::ignored << "";
    // Only the exact prefix "data: " with its space is accepted; without the space the line is
    // ignored.
    QTest::newRow("data without a space") << QByteArray(R"(data:{"choices":[{"delta":{"content":"x"}}]})") << K::ignored << "";
    QTest::newRow("event line") << QByteArray("event: message") << K::ignored << "";
    QTest::newRow("comment line") << QByteArray(": keep-alive") << K::ignored << "";
    QTest::newRow("not JSON") << QByteArray("data: {\"choices\": [") << K::ignored << "";
    QTest::newRow("JSON array") << QByteArray("data: [1,2]") << K::ignored << "";
    QTest::newRow("empty choices") << QByteArray(R"(data: {"choices":[]})") << K::ignored << "";
    QTest::newRow("choice that is not an object") << QByteArray(R"(data: {"choices":["x"]})") << K::ignored << "";
    // A line that is not valid UTF-8 is ignored as a whole and yields no text.
    QTest::newRow("invalid UTF-8") << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"\xc3\x28\"}}]}") << K::ignored << "";
    // Error text is taken from error.message, or from error itself when it is a string; an object
    // without a message still gives kind error with empty text.
    QTest::newRow("error object with a message")
        << QByteArray(R"(data: {"error":{"message":"model overloaded","type":"server_error"}})") << K::error << "model overloaded";
    QTest::newRow("error text") << QByteArray(R"(data: {"error":"rate limited"})") << K::error << "rate limited";
    QTest::newRow("error without a message") << QByteArray(R"(data: {"error":{"code":7}})") << K::error << "";
}

void StreamLineParserTest::oneLine()
{
    QFETCH(QByteArray, line);
    QFETCH(StreamLine::Kind, kind);
    QFETCH(QString, text);
    const StreamLine parsed = parseStreamLine(line);
    QCOMPARE(parsed.kind, kind);
    QCOMPARE(parsed.text, text);
}

void StreamLineParserTest::endOfAnswer_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("endsAnswer");

    // endsAnswer is set by "[DONE]" or by any non-null finish_reason, even when the same chunk
    // also carries content; "data:[DONE]" without the space does not end the answer.
    QTest::newRow("done marker") << QByteArray("data: [DONE]") << true;
    QTest::newRow("final chunk without content")
        << QByteArray(R"(data: {"choices":[{"delta":{},"finish_reason":"stop"}]})") << true;
    QTest::newRow("last piece with its finish reason")
        << QByteArray(R"(data: {"choices":[{"delta":{"content":"."},"finish_reason":"length"}]})") << true;
    QTest::newRow("piece with a null finish reason")
        << QByteArray(R"(data: {"choices":[{"delta":{"content":"a"},"finish_reason":null}]})") << false;
    QTest::newRow("done marker without the space") << QByteArray("data:[DONE]") << false;
}

void StreamLineParserTest::endOfAnswer()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, endsAnswer);
    QCOMPARE(parseStreamLine(line).endsAnswer, endsAnswer);
}

void StreamLineParserTest::everyBlockBoundaryYieldsTheSameText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QStringList ascii{QStringLiteral("Hello"), QStringLiteral(", "), QStringLiteral("world.")};
    QTest::newRow("plain text") << compactStream(ascii) << ascii.join(QString());
    // Two-, three- and four-byte characters, so that cuts fall inside each of them.
    const QStringList multiByte{QStringLiteral("Grüße "), QStringLiteral("日本語 "), QStringLiteral("🙂 $\\int_0^1$")};
    QTest::newRow("multi-byte characters") << compactStream(multiByte) << multiByte.join(QString());
    QByteArray crlf = compactStream(multiByte);
    // Turning every \n into \r\n checks that the \r is dropped even when a cut falls between the
    // \r and the \n.
    crlf.replace("\n", "\r\n");
    QTest::newRow("lines ending in CR LF") << crlf << multiByte.join(QString());
    QByteArray noFinalBreak = deltaLine(QStringLiteral("é")) + deltaLine(QStringLiteral("ñ"));
    // Chopping two bytes leaves the last line unterminated, so its text only comes out through
    // finish.
    noFinalBreak.chop(2);
    QTest::newRow("last line without a line break") << noFinalBreak << QStringLiteral("éñ");
}

// Every cut, and every pair of cuts, of the body into blocks: inside "data: ", inside a character, right
// before and after a line break.
void StreamLineParserTest::everyBlockBoundaryYieldsTheSameText()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    const QByteArrayView all(body);
    QCOMPARE(textOf({all}), expected);
    // For an n-byte body this makes n+1 two-block splits and (n+1)(n+2)/2 three-block splits, with
    // empty blocks allowed at either end; for example, n=100 gives 101 and 5151.
    for (qsizetype i = 0; i <= body.size(); ++i) {
        QCOMPARE(textOf({all.first(i), all.sliced(i)}), expected);
        for (qsizetype j = i; j <= body.size(); ++j) {
            const QString text = textOf({all.first(i), all.sliced(i, j - i), all.sliced(j)});
            // Fails with both cut positions in the message, so a failing case names the exact
            // offsets.
            if (text != expected)
                QFAIL(qPrintable(QStringLiteral("cuts at %1 and %2 gave \"%3\"").arg(i).arg(j).arg(text)));
        }
    }
    // Byte by byte.
    QList<QByteArrayView> bytes;
    // Feeds one-byte blocks, so every line and every character is assembled across calls.
    for (qsizetype i = 0; i < body.size(); ++i)
        bytes << all.sliced(i, 1);
    QCOMPARE(textOf(bytes), expected);
}

void StreamLineParserTest::linesInsideOneBlockAreViewsIntoIt()
{
    // Two complete lines with an empty line between them, then "data: par" without a line break.
    const QByteArray block = "data: a\n\ndata: b\ndata: par";
    StreamLineSplitter splitter;
    QList<const char*> starts;
    QList<QByteArray> lines;
    // Lines lying wholly inside the block arrive as views into it: the first line's data pointer
    // equals the block's start.
    splitter.feed(block, [&](QByteArrayView line) {
        starts << line.data();
        lines << line.toByteArray();
    });
    QCOMPARE(lines, QList<QByteArray>({"data: a", "", "data: b"}));
    QCOMPARE(starts.first(), block.constData());
    // The unterminated tail stays pending until a later feed supplies its line break, and that
    // feed's callback receives the joined line.
    QVERIFY(splitter.hasPending());
    splitter.feed("tial\n", [&](QByteArrayView line) { lines << line.toByteArray(); });
    QCOMPARE(lines.last(), QByteArray("data: partial"));
    QVERIFY(!splitter.hasPending());
}

void StreamLineParserTest::wholeBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<StreamLine::Kind>("kind");
    QTest::addColumn<QString>("text");

    using K = StreamLine::Kind;
    // A complete body with message content gives message, and an error object gives error. A delta
    // chunk, non-JSON text or an empty body each give ignored with empty text.
    QTest::newRow("completion") << wholeAnswer(QStringLiteral("The answer.")) << K::message << "The answer.";
    QTest::newRow("error object") << QByteArray(R"({"error":{"message":"Invalid model"}})") << K::error << "Invalid model";
    QTest::newRow("a delta is not a whole answer") << QByteArray(R"({"choices":[{"delta":{"content":"x"}}]})") << K::ignored << "";
    QTest::newRow("HTML page") << QByteArray("<html>oops</html>") << K::ignored << "";
    QTest::newRow("empty") << QByteArray() << K::ignored << "";
}

void StreamLineParserTest::wholeBody()
{
    QFETCH(QByteArray, body);
    QFETCH(StreamLine::Kind, kind);
    QFETCH(QString, text);
    const StreamLine parsed = parseWholeAnswer(body);
    QCOMPARE(parsed.kind, kind);
    QCOMPARE(parsed.text, text);
}

TEVU_TEST(StreamLineParserTest)
#include "StreamLineParserTest.moc"
