/*
 * Table-driven tests of the correction-matching functions. They cover the dictionary check,
 * findCorrections on a field before and after a user's edit, and the helpers involved:
 * changedRange, expandToWordBoundaries, wordTokens, editDistance, uniqueRange and the similarity
 * cut-off in correctionPairs. Text is wrapped in Characters, so ranges and distances count
 * user-visible characters. A decomposed accent, a flag or an emoji with a skin tone counts as one
 * character, and canonically equal texts compare equal. The describe helpers turn results into
 * strings, so a failing QCOMPARE prints readable values.
 */
#include "support/TestRegistry.h"
#include "voice/CorrectionMatching.h"

#include <QTest>

using namespace tevu;
using namespace tevu::correction;

// Needed so CharacterRange can be used as a column type in the data tables.
Q_DECLARE_METATYPE(tevu::CharacterRange)

namespace {

// Renders each pair as "misheard→term", keeping the order findCorrections returned.
QStringList describe(const std::vector<CorrectionPair>& pairs)
{
    QStringList result;
    for (const CorrectionPair& pair : pairs)
        result << pair.misheardAs + u'→' + pair.term;
    return result;
}

// "[2, 5)": ranges in failure messages.
QString describe(CharacterRange range)
{
    return QStringLiteral("[%1, %2)").arg(range.lower).arg(range.upper);
}

}  // namespace

// Which edits of a pasted dictation count as corrections of misheard words, judged with the en_US
// dictionary as the app uses it.
class CorrectionMatchingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dictionaryKnowsTheWordsTheTablesUse_data();
    void dictionaryKnowsTheWordsTheTablesUse();
    void findCorrections_data();
    void findCorrections();
    void changedRange_data();
    void changedRange();
    void expandToWordBoundaries_data();
    void expandToWordBoundaries();
    void wordTokens_data();
    void wordTokens();
    void editDistance_data();
    void editDistance();
    void uniqueRange_data();
    void uniqueRange();
    void similarityBoundary_data();
    void similarityBoundary();
};

void CorrectionMatchingTest::dictionaryKnowsTheWordsTheTablesUse_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("unknown");

    QTest::newRow("a common word") << "weather" << false;
    // A capitalised dictionary word still counts as known, and so does a contraction.
    QTest::newRow("a capitalised common word") << "Weather" << false;
    QTest::newRow("a contraction") << "don't" << false;
    QTest::newRow("a technical term") << "Kubernetes" << true;
    QTest::newRow("a brand in capitals") << "ChatGPT" << true;
    QTest::newRow("a misspelling") << "Kubernets" << true;
}

void CorrectionMatchingTest::dictionaryKnowsTheWordsTheTablesUse()
{
    QFETCH(QString, word);
    QFETCH(bool, unknown);
    QCOMPARE(isUnknownWord(word), unknown);
}

void CorrectionMatchingTest::findCorrections_data()
{
    QTest::addColumn<QString>("fieldAtPaste");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("equal texts") << "We deploy on Kubernets today" << "We deploy on Kubernets today"
                                 << "We deploy on Kubernets today" << QStringList{};
    QTest::newRow("more text typed after the paste") << "We deploy on Kubernets" << "We deploy on Kubernets and more"
                                                     << "We deploy on Kubernets" << QStringList{};
    // The pasted text starts after "We", so the edit is checked against the paste's range within
    // the field and not against the whole field.
    QTest::newRow("a misheard term corrected") << "We deploy on Kubernets today" << "We deploy on Kubernetes today"
                                               << "deploy on Kubernets today" << QStringList{"Kubernets→Kubernetes"};
    QTest::newRow("a correction at the very start") << "Kubernets rocks" << "Kubernetes rocks" << "Kubernets rocks"
                                                    << QStringList{"Kubernets→Kubernetes"};
    // Both words are in the dictionary, so the edit is not learned.
    QTest::newRow("replaced by a dictionary word") << "I like the whether" << "I like the weather"
                                                   << "I like the whether" << QStringList{};
    // A two-character word is rejected whether it was the word heard or the word typed.
    QTest::newRow("a word of two characters heard") << "meet Qi now" << "meet Qix now" << "meet Qi now"
                                                    << QStringList{};
    QTest::newRow("a word of two characters typed") << "meet Qix now" << "meet Qz now" << "meet Qix now"
                                                    << QStringList{};
    // Only one-for-one word replacements count; a merge of two words or a split into two does not.
    QTest::newRow("two heard words replaced by one") << "talk to Sam Altmen" << "talk to Samaltman"
                                                     << "talk to Sam Altmen" << QStringList{};
    QTest::newRow("one heard word replaced by two") << "ask Kubernets" << "ask Kuber Netes" << "ask Kubernets"
                                                    << QStringList{};
    // Four changed words in one edit yield nothing, while three yield all three pairs.
    QTest::newRow("four changed words") << "Alphax Betax Gammax Deltax" << "Alphay Betay Gammay Deltay"
                                        << "Alphax Betax Gammax Deltax" << QStringList{};
    QTest::newRow("three changed words") << "Alphax Betax Gammax" << "Alphay Betay Gammay" << "Alphax Betax Gammax"
                                         << QStringList{"Alphax→Alphay", "Betax→Betay", "Gammax→Gammay"};
    QTest::newRow("only the case changed") << "ask chatgpt now" << "ask ChatGPT now" << "ask chatgpt now"
                                           << QStringList{};
    // A case-only change yields nothing on its own, but next to a real correction it is reported
    // too, after that correction.
    QTest::newRow("a case change beside a correction comes second")
        << "ask chatgpt about Kubernets" << "ask ChatGPT about Kubernetes" << "ask chatgpt about Kubernets"
        << QStringList{"Kubernets→Kubernetes", "chatgpt→ChatGPT"};
    // The corrected word lies outside the pasted range, so it is ignored.
    QTest::newRow("an edit outside the paste") << "Kubernets rocks. we said hello there"
                                               << "Kubernetes rocks. we said hello there" << "we said hello there"
                                               << QStringList{};
    QTest::newRow("an edit touching the paste's last word")
        << "we said Kubernets. More" << "we said Kubernetes. More" << "we said Kubernets" << QStringList{"Kubernets→Kubernetes"};
    // Edits separated by the three words "is great and" are refused, while edits separated by a
    // single word are both reported.
    QTest::newRow("two places too far apart") << "Kubernets is great and Dokcer too"
                                              << "Kubernetes is great and Dockerr too"
                                              << "Kubernets is great and Dokcer too" << QStringList{};
    QTest::newRow("two places within three words") << "Kubernets and Dokcer" << "Kubernetes and Dockerr"
                                                   << "Kubernets and Dokcer"
                                                   << QStringList{"Kubernets→Kubernetes", "Dokcer→Dockerr"};
    // Repeats are kept, not collapsed into one pair.
    QTest::newRow("the same correction twice in one edit") << "Kubernets or Kubernets" << "Kubernetes or Kubernetes"
                                                           << "Kubernets or Kubernets"
                                                           << QStringList{"Kubernets→Kubernetes", "Kubernets→Kubernetes"};
    // The composed and decomposed é compare equal, so the field has not changed.
    QTest::newRow("an accent typed differently is no change")
        << QString::fromUtf8("café Kubernets") << QString::fromUtf8("cafe\u0301 Kubernets")
        << QString::fromUtf8("café Kubernets") << QStringList{};
    QTest::newRow("an emoji typed with a correction") << "Kubernets!" << QString::fromUtf8("Kubernetes!👍🏽")
                                                      << "Kubernets!" << QStringList{"Kubernets→Kubernetes"};
}

void CorrectionMatchingTest::findCorrections()
{
    QFETCH(QString, fieldAtPaste);
    QFETCH(QString, current);
    QFETCH(QString, pasted);
    QFETCH(QStringList, expected);

    // The paste must be found exactly once in the field, and its range there becomes the anchor
    // that findCorrections judges edits against.
    const Characters field(fieldAtPaste);
    const auto anchor = correction::uniqueRange(field, Characters(pasted));
    QVERIFY2(anchor, "the paste must sit once in the field");
    QCOMPARE(describe(correction::findCorrections(field, Characters(current), *anchor)), expected);
}

void CorrectionMatchingTest::changedRange_data()
{
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<CharacterRange>("oldRange");
    QTest::addColumn<CharacterRange>("newRange");

    // Equal texts give no result, not an empty range.
    QTest::newRow("equal") << "abc" << "abc" << false << CharacterRange{} << CharacterRange{};
    QTest::newRow("both empty") << "" << "" << false << CharacterRange{} << CharacterRange{};
    QTest::newRow("a replacement in the middle") << "abXde" << "abYYde" << true << CharacterRange{2, 3}
                                                 << CharacterRange{2, 4};
    QTest::newRow("a pure insertion") << "abde" << "abcde" << true << CharacterRange{2, 2} << CharacterRange{2, 3};
    QTest::newRow("a pure deletion") << "abcde" << "abde" << true << CharacterRange{2, 3} << CharacterRange{2, 2};
    // The common prefix takes all three a's. The suffix is only allowed to match characters after
    // the prefix, so the change comes out as an insertion at 3 and not as a negative-length range.
    QTest::newRow("prefix and suffix never overlap") << "aaa" << "aaaa" << true << CharacterRange{3, 3}
                                                     << CharacterRange{3, 4};
    QTest::newRow("everything new") << "" << "xyz" << true << CharacterRange{0, 0} << CharacterRange{0, 3};
    // e plus a combining accent is a single character, so only index 1 differs.
    QTest::newRow("a decomposed accent is one character")
        << QString::fromUtf8("xe\u0301y") << QString::fromUtf8("xay") << true << CharacterRange{1, 2}
        << CharacterRange{1, 2};
    QTest::newRow("a flag is one character") << QString::fromUtf8("a🇫🇷b") << QString::fromUtf8("a🇩🇪b") << true
                                             << CharacterRange{1, 2} << CharacterRange{1, 2};
}

void CorrectionMatchingTest::changedRange()
{
    QFETCH(QString, old);
    QFETCH(QString, now);
    QFETCH(bool, changed);
    QFETCH(CharacterRange, oldRange);
    QFETCH(CharacterRange, newRange);

    const auto result = correction::changedRange(Characters(old), Characters(now));
    QCOMPARE(result.has_value(), changed);
    if (result) {
        QCOMPARE(describe(result->first), describe(oldRange));
        QCOMPARE(describe(result->second), describe(newRange));
    }
}

void CorrectionMatchingTest::expandToWordBoundaries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CharacterRange>("range");
    QTest::addColumn<CharacterRange>("expected");

    // "two" spans 4 to 7, so a range inside it grows to cover the whole word.
    QTest::newRow("inside a word") << "one two three" << CharacterRange{5, 6} << CharacterRange{4, 7};
    // An empty range at the end of "one" grows to that word, while one surrounded by spaces stays
    // empty.
    QTest::newRow("an empty range touching a word") << "one two" << CharacterRange{3, 3} << CharacterRange{0, 3};
    QTest::newRow("an empty range between spaces") << "one  two" << CharacterRange{4, 4} << CharacterRange{4, 4};
    QTest::newRow("apostrophes belong to words") << "it's fine" << CharacterRange{1, 2} << CharacterRange{0, 4};
    QTest::newRow("digits belong to words") << "h264 codec" << CharacterRange{0, 1} << CharacterRange{0, 4};
    // The hyphen is not a word character, so the range grows only to "known".
    QTest::newRow("a hyphen ends a word") << "well-known" << CharacterRange{6, 7} << CharacterRange{5, 10};
    QTest::newRow("letters of other scripts") << QString::fromUtf8("Привет мир") << CharacterRange{2, 3}
                                              << CharacterRange{0, 6};
    // The upper end is first held to the text's length of 3, and the range then grows to the word
    // from 0.
    QTest::newRow("a range past the end is held to the text") << "abc" << CharacterRange{2, 9} << CharacterRange{0, 3};
}

void CorrectionMatchingTest::expandToWordBoundaries()
{
    QFETCH(QString, text);
    QFETCH(CharacterRange, range);
    QFETCH(CharacterRange, expected);
    QCOMPARE(describe(correction::expandToWordBoundaries(range, Characters(text))), describe(expected));
}

void CorrectionMatchingTest::wordTokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("spaces and punctuation split") << "Hello, world!  Bye" << QStringList{"Hello", "world", "Bye"};
    // Apostrophes stay with their word, even leading and trailing ones.
    QTest::newRow("apostrophes stay") << "don't 'quote'" << QStringList{"don't", "'quote'"};
    QTest::newRow("hyphens split") << "well-known" << QStringList{"well", "known"};
    // The full stop splits "2.5" into two number tokens.
    QTest::newRow("numbers are words") << "version 2.5" << QStringList{"version", "2", "5"};
    QTest::newRow("combining marks stay") << QString::fromUtf8("cafe\u0301 ok") << QStringList{QString::fromUtf8("cafe\u0301"), "ok"};
    QTest::newRow("nothing but separators") << " -- " << QStringList{};
    QTest::newRow("emoji split") << QString::fromUtf8("a👍b") << QStringList{"a", "b"};
}

void CorrectionMatchingTest::wordTokens()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(correction::wordTokens(text), expected);
}

void CorrectionMatchingTest::editDistance_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("equal") << "kitten" << "kitten" << 0;
    // Three edits: k→s, e→i, and an added g.
    QTest::newRow("classic") << "kitten" << "sitting" << 3;
    QTest::newRow("one empty") << "" << "abc" << 3;
    QTest::newRow("the other empty") << "abcd" << "" << 4;
    QTest::newRow("one insertion") << "kubernets" << "kubernetes" << 1;
    QTest::newRow("a decomposed accent equals the composed one") << QString::fromUtf8("cafe\u0301")
                                                                 << QString::fromUtf8("café") << 0;
    // The emoji with its skin tone is one character, so a single substitution turns it into b.
    QTest::newRow("an emoji with a skin tone is one character") << QString::fromUtf8("a👍🏽") << "ab" << 1;
}

void CorrectionMatchingTest::editDistance()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(correction::editDistance(Characters(a), Characters(b)), expected);
    // Both orders are checked, so the distance must be symmetric.
    QCOMPARE(correction::editDistance(Characters(b), Characters(a)), expected);
}

void CorrectionMatchingTest::uniqueRange_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<CharacterRange>("expected");

    QTest::newRow("once") << "say hello there" << "hello" << true << CharacterRange{4, 9};
    QTest::newRow("the whole field") << "hello" << "hello" << true << CharacterRange{0, 5};
    QTest::newRow("twice") << "hello and hello" << "hello" << false << CharacterRange{};
    // "aaa" occurs at positions 0 and 1. Overlapping occurrences still make the match not unique.
    QTest::newRow("overlapping occurrences") << "aaaa" << "aaa" << false << CharacterRange{};
    // "ababa" occurs at 0 and at 2, where the two share a border "aba".
    QTest::newRow("overlapping by a border") << "abababa" << "ababa" << false << CharacterRange{};
    QTest::newRow("not there") << "say hello" << "bye" << false << CharacterRange{};
    QTest::newRow("a field shorter than the paste") << "hi" << "hello there" << false << CharacterRange{};
    QTest::newRow("an empty field") << "" << "hello" << false << CharacterRange{};
    QTest::newRow("an empty paste") << "hello" << "" << false << CharacterRange{};
    // A partial match at 0 fails at the space, and the one true occurrence starts at 4.
    QTest::newRow("a near miss before the match") << "aab aabaab" << "aabaab" << true << CharacterRange{4, 10};
    // The emoji with its skin tone counts as one character and the space as one more, so "hi" sits
    // at [2, 4).
    QTest::newRow("counted in characters") << QString::fromUtf8("👍🏽 hi there") << "hi" << true
                                           << CharacterRange{2, 4};
    // "un " takes three characters and the decomposed café counts as four, giving [3, 7).
    QTest::newRow("canonically equal text matches") << QString::fromUtf8("un cafe\u0301 noir")
                                                    << QString::fromUtf8("café") << true << CharacterRange{3, 7};
}

void CorrectionMatchingTest::uniqueRange()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(CharacterRange, expected);

    const auto range = correction::uniqueRange(Characters(value), Characters(text));
    QCOMPARE(range.has_value(), found);
    if (range)
        QCOMPARE(describe(*range), describe(expected));
}

void CorrectionMatchingTest::similarityBoundary_data()
{
    QTest::addColumn<QString>("heard");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    // 20 characters; 9 replaced is a similarity of exactly 0.55, 10 replaced 0.5.
    QTest::newRow("0.55 passes") << "abcdefghijklmnopqrst" << "abcdefghijkXXXXXXXXX" << true;
    QTest::newRow("0.5 is refused") << "abcdefghijklmnopqrst" << "abcdefghijXXXXXXXXXX" << false;
    // The rows fit similarity = 1 − distance / longer length. One insertion over 10 characters
    // gives 0.9, and 9 of 20 gives exactly 0.55, which passes, while 10 of 20 gives 0.5, which is
    // refused.
    QTest::newRow("0.9 passes") << "Kubernets" << "Kubernetes" << true;
    // Both words are lowered first, so the only difference counted is the one inserted letter.
    QTest::newRow("measured on lower case") << "KUBERNETS" << "kubernetes" << true;
}

void CorrectionMatchingTest::similarityBoundary()
{
    QFETCH(QString, heard);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    // Every word counts as unknown, so the dictionary plays no part and only the similarity
    // decides.
    const auto everyWordUnknown = [](const QString&) { return true; };
    const auto pairs = correction::correctionPairs(heard, typed, everyWordUnknown);
    QCOMPARE(pairs.size(), accepted ? size_t(1) : size_t(0));
}

TEVU_TEST(CorrectionMatchingTest)
#include "CorrectionMatchingTest.moc"
