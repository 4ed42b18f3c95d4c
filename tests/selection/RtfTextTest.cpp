#include "selection/RtfText.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// The plain text of rich text that another application copied.
class RtfTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plainText_data();
    void plainText();
};

void RtfTextTest::plainText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tables and formatting leave only the words")
        << QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}{\\colortbl;\\red255\\green0\\blue0;}"
                      "\\f0\\fs24 Hello \\b bold\\b0  world}")
        << QStringLiteral("Hello bold world");
    QTest::newRow("paragraphs and line breaks are newlines, tabs tabs")
        << QByteArray("{\\rtf1 one\\par two\\line three\\tab four}") << QStringLiteral("one\ntwo\nthree\tfour");
    QTest::newRow("escaped characters") << QByteArray("{\\rtf1 caf\\'e9 \\{braces\\} back\\\\slash}")
                                        << QStringLiteral("café {braces} back\\slash");
    QTest::newRow("Unicode with its stand-in skipped")
        << QByteArray("{\\rtf1\\uc1 h\\u233?llo \\u10003?}") << QStringLiteral("héllo ✓");
    QTest::newRow("two stand-in characters per Unicode character")
        << QByteArray("{\\rtf1\\uc2 \\u10003\\'3f\\'3f done}") << QStringLiteral("✓ done");
    QTest::newRow("a character beyond 16 bits as a surrogate pair")
        << QByteArray("{\\rtf1 \\u-10179?\\u-8694?}") << QStringLiteral("😊");
    QTest::newRow("ignorable destinations are hidden")
        << QByteArray("{\\rtf1 {\\*\\generator Writer;}{\\info{\\author someone}}visible}") << QStringLiteral("visible");
    // A control word swallows the one space after it.
    QTest::newRow("typographic symbols") << QByteArray("{\\rtf1 \\ldblquote quoted\\rdblquote \\emdash  yes}")
                                         << QStringLiteral("“quoted”— yes");
    QTest::newRow("unbalanced braces and a trailing backslash")
        << QByteArray("}}{\\rtf1 {{text\\") << QStringLiteral("text");
    QTest::newRow("not RTF at all is its own text") << QByteArray("plain") << QStringLiteral("plain");
    QTest::newRow("nothing") << QByteArray() << QString();
}

void RtfTextTest::plainText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(plainTextFromRtf(rtf), expected);
}

TEVU_TEST(RtfTextTest)
#include "RtfTextTest.moc"
