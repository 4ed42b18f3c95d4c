/*
 * Checks the per-keystroke text helpers against fixed strings: substring search, case and accent
 * folding, horizontal trimming, and the prefilters that cheaply decide whether a text may hold a
 * query. For each prefilter, a TextSketch or mask is built once from the whole text and a probe or
 * mask is built from a part. mayContain on the two must never say no for a real part of the text,
 * but it should say no for most absent words.
 */
#include "commandbar/providers/SearchText.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// The per-keystroke search helpers: a sketch may let a text through that lacks the query, but must never
// turn away one that holds it.
class SearchTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contains_data();
    void contains();
    void sketchesNeverRejectAPartOfTheText_data();
    void sketchesNeverRejectAPartOfTheText();
    void folding_data();
    void folding();
    void trimmedHorizontally_data();
    void trimmedHorizontally();
};

void SearchTextTest::contains_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("expected");
    QTest::newRow("at the start") << "visual studio" << "vis" << true;
    QTest::newRow("at the very end") << "visual studio" << "dio" << true;
    // A match that starts after a partial one, "aab" inside "aaab", must still be found.
    QTest::newRow("first character repeated before the match") << "aaab" << "aab" << true;
    QTest::newRow("cut off by the end") << "visual stud" << "studio" << false;
    QTest::newRow("longer than the text") << "ab" << "abc" << false;
    QTest::newRow("one character") << "東京 🚀" << "京" << true;
    QTest::newRow("an emoji") << "launch 🚀 now" << "🚀 n" << true;
    // An empty part counts as contained in any text.
    QTest::newRow("empty part") << "anything" << "" << true;
    QTest::newRow("absent") << "visual studio" << "xyz" << false;
}

void SearchTextTest::contains()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(bool, expected);
    QCOMPARE(searchText::contains(text, part), expected);
}

void SearchTextTest::sketchesNeverRejectAPartOfTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("prose") << "The quarterly review covers the migration of our services and the budget.";
    QTest::newRow("accents, CJK and an emoji") << "café au lait, 東京タワー 🚀 naïve résumé";
    QTest::newRow("code") << "for (int i = 0; i < n; ++i) { sum += a[i] * b[i]; }";
}

void SearchTextTest::sketchesNeverRejectAPartOfTheText()
{
    QFETCH(QString, text);
    for (const TextSketch::Detail detail : {TextSketch::Detail::pairs, TextSketch::Detail::triples}) {
        TextSketch sketch(detail);
        sketch.add(text);
        const quint64 characters = searchText::characterMask(text);
        const searchText::PairMask pairs = searchText::pairMask(text);
        // Every substring of up to 60 characters at every offset is probed through both sketch
        // details and both masks, and a false rejection fails with the part shown.
        for (qsizetype from = 0; from < text.size(); ++from) {
            for (qsizetype length = 1; from + length <= text.size() && length <= 60; ++length) {
                const QStringView part = QStringView(text).mid(from, length);
                QVERIFY2(sketch.mayContain(TextSketch::Probe(part, detail)), qPrintable(part.toString()));
                QVERIFY(searchText::mayContain(characters, searchText::characterMask(part)));
                QVERIFY(searchText::mayContain(pairs, searchText::pairMask(part)));
            }
        }
    }
    // And they do turn text away: most absent words are rejected without looking at the text.
    TextSketch sketch(TextSketch::Detail::triples);
    sketch.add(text);
    int rejected = 0;
    // At least five of these six words must be rejected, so the triples sketch is shown to filter
    // text out and not only to let it through.
    for (const char* absent : {"xylophone", "quizzical", "jukebox", "zephyr", "kumquat", "fjord"})
        rejected += sketch.mayContain(TextSketch::Probe(QString::fromLatin1(absent), TextSketch::Detail::triples)) ? 0 : 1;
    QVERIFY(rejected >= 5);
}

void SearchTextTest::folding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("accents and capitals") << "Café-Notes" << "cafe-notes";
    // A letter followed by a combining acute accent folds to the bare letter, the same as the
    // precomposed form.
    QTest::newRow("decomposed") << "re\u0301sume\u0301" << "resume";
    // The ligature expands into its separate letters.
    QTest::newRow("a ligature") << "ﬁle" << "file";
    QTest::newRow("CJK stays") << "東京" << "東京";
}

void SearchTextTest::folding()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(searchText::folded(text), folded);
}

void SearchTextTest::trimmedHorizontally_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spaces and tabs") << " \t= 2+2 \t" << "= 2+2";
    // No-break, narrow no-break and ideographic spaces count as horizontal blanks and are trimmed
    // like spaces and tabs.
    QTest::newRow("no-break, narrow and ideographic spaces") << QString::fromUtf8("\u00a0g 東京\u202f\u3000")
                                                             << "g 東京";
    // Line breaks are not horizontal, so a text framed by them stays as it is, including the
    // spaces inside the breaks.
    QTest::newRow("line breaks stay") << "\n note \n" << "\n note \n";
    QTest::newRow("inner spaces stay") << "a  b" << "a  b";
    // A text made only of blanks trims to empty.
    QTest::newRow("only blanks") << " \t " << "";
}

void SearchTextTest::trimmedHorizontally()
{
    QFETCH(QString, text);
    QTEST(searchText::trimmedHorizontally(text), "expected");
}

TEVU_TEST(SearchTextTest)
#include "SearchTextTest.moc"
