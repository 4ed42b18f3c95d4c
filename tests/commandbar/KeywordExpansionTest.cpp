/*
 * Drives KeywordExpansion with scripted key-down events against a SnippetManager holding chosen
 * keywords, and checks which snippets fire, how many Deletes each firing asks for, and what is
 * left in the typing buffer. The keyHandling rows are built from typed(), which turns text into
 * one key event per grapheme, plus a few fixed special keys. Each test starts a FakeEnvironment
 * before touching SnippetManager::shared(). keyHandling empties the shared store before adding its
 * keywords, so one row never sees another row's snippets or the built-ins. The last two tests
 * check that keywords added or deleted after the expansion is built take effect.
 */
#include "commandbar/KeywordExpansion.h"
#include "commandbar/providers/SnippetManager.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QTextBoundaryFinder>

// Registers KeyEvent with the meta-type system so that Keys can be a QTest data column read back
// with QFETCH.
Q_DECLARE_METATYPE(tevu::KeyEvent)

using namespace tevu;

namespace {

using Keys = QList<KeyEvent>;

// Leaves the event type at its default, which the key-release row overrides with keyUp. Both text
// fields get the same string, so rows with modifiers differ only in their flags.
KeyEvent key(quint16 keyCode, const QString& text, ModifierFlags flags = {})
{
    KeyEvent event;
    event.keyCode = keyCode;
    event.modifierFlags = flags;
    event.characters = text;
    event.charactersIgnoringModifiers = text;
    return event;
}

// One key press per user-perceived character; the key code does not matter to the expansion except for
// Delete, so the letters all come from the "a" key.
Keys typed(const QString& text, ModifierFlags flags = {})
{
    Keys keys;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary returns the end of each grapheme and -1 past the last. For ";sig" the ends
    // are 1, 2, 3 and 4, which gives four keys.
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        keys << key(KeyCode::a, text.mid(start, end - start), flags);
        start = end;
    }
    return keys;
}

// Delete carries the backspace character as its text. The row for a Delete that types nothing
// builds one with empty text instead.
const KeyEvent backspace = key(KeyCode::deleteKey, QStringLiteral("\b"));
const KeyEvent returnKey = key(KeyCode::returnKey, QStringLiteral("\r"));
const KeyEvent tab = key(KeyCode::tab, QStringLiteral("\t"));
const KeyEvent escape = key(KeyCode::escape, QStringLiteral("\x1b"));
// Has no text at all, so it stands for keys that type nothing.
const KeyEvent leftArrow = key(KeyCode::leftArrow, QString(), ModifierFlag::numericPad | ModifierFlag::function);

}  // namespace

// The word-following key handling of the keyword expansion in other applications, on recorded key presses.
class KeywordExpansionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyHandling_data();
    void keyHandling();
    void aKeywordAddedWhileTypingFiresWhenTheWordEnds();
    void followsTheSnippetStore();
};

void KeywordExpansionTest::keyHandling_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<Keys>("keys");
    // Each firing as "keyword/number of Deletes", in order.
    QTest::addColumn<QStringList>("fired");
    // The expected typingBuffer() after the last key.
    QTest::addColumn<QString>("buffer");

    const QStringList sig{QStringLiteral(";sig")};
    // Four Deletes, one for each character of ";sig".
    const QStringList fired{QStringLiteral(";sig/4")};
    const QString k50 = QString(50, u'k');
    // An "e" followed by a combining acute accent: two code units that make one grapheme.
    const QString accented = QStringLiteral("e\u0301");

    QTest::newRow("a keyword fires on its last letter") << sig << typed(";sig") << fired << QString();
    QTest::newRow("after a space") << sig << typed("hello ;sig") << fired << QString();
    // Because + binds tighter than <<, each append is parenthesised before the lists are joined.
    QTest::newRow("at the start of a line") << sig << (typed("hello") << returnKey) + typed(";sig") << fired
                                            << QString();
    QTest::newRow("after a tab") << sig << (typed("x") << tab) + typed(";sig") << fired << QString();
    QTest::newRow("directly after a letter it does not fire")
        << sig << typed("a;sig") << QStringList() << QStringLiteral("a;sig");
    // A non-ASCII letter counts as a word character too, so ";sig" stays inside the word.
    QTest::newRow("after an accented letter it does not fire")
        << sig << typed("café;sig") << QStringList() << QStringLiteral("café;sig");
    QTest::newRow("in capitals it fires") << sig << typed(";SIG", ModifierFlag::shift) << fired << QString();
    QTest::newRow("with Caps Lock it fires") << sig << typed(";SIG", ModifierFlag::capsLock) << fired << QString();
    // Firing clears the buffer, and the letters after it start a new word: "nature".
    QTest::newRow("typing goes on after the expansion")
        << sig << typed(";signature") << fired << QStringLiteral("nature");

    QTest::newRow("hyphen ends the word") << sig << typed("x-;sig") << fired << QString();
    QTest::newRow("full stop ends the word") << sig << typed("end.;sig") << fired << QString();
    QTest::newRow("underscore ends the word") << sig << typed("snake_;sig") << fired << QString();
    QTest::newRow("slash ends the word") << sig << typed("a/;sig") << fired << QString();
    QTest::newRow("at sign ends the word") << sig << typed("me@;sig") << fired << QString();
    // The ideographic comma and the no-break space below count as boundaries just as ASCII
    // punctuation does.
    QTest::newRow("ideographic comma ends the word") << sig << typed("日本、;sig") << fired << QString();
    QTest::newRow("no-break space ends the word") << sig << typed("x\u00A0;sig") << fired << QString();
    QTest::newRow("plus sign does not end the word")
        << sig << typed("x+;sig") << QStringList() << QStringLiteral("x+;sig");
    QTest::newRow("dollar, equals and tilde do not end the word")
        << sig << typed("$=~;sig") << QStringList() << QStringLiteral("$=~;sig");
    QTest::newRow("an emoji does not end the word")
        << sig << typed("👍🏽;sig") << QStringList() << QStringLiteral("👍🏽;sig");
    // The buffer holds only what follows the last boundary.
    QTest::newRow("a boundary clears the word") << sig << typed("abc def") << QStringList() << QStringLiteral("def");
    // The row ends with Tab, so the buffer is empty afterwards.
    QTest::newRow("Return and Tab clear the word")
        << sig << (typed("abc") << returnKey) + (typed("def") << tab) << QStringList() << QString();

    // Delete drops "x" from ";sx", and "ig" then completes ";sig".
    QTest::newRow("Delete takes back a typo") << sig << (typed(";sx") << backspace) + typed("ig") << fired << QString();
    // The Delete shrinks "x;sigq" to "x;sig" without producing a firing.
    QTest::newRow("Delete never fires by itself")
        << sig << (typed("x;sigq") << backspace) << QStringList() << QStringLiteral("x;sig");
    // Delete on an empty buffer leaves it empty, and typing starts over from there.
    QTest::newRow("Delete on an empty word") << sig << (Keys() << backspace << backspace) + typed("ab")
                                             << QStringList() << QStringLiteral("ab");
    // One Delete removes all four UTF-16 code units of the thumbs-up with its skin-tone modifier.
    QTest::newRow("Delete takes a whole emoji")
        << sig << (typed("a👍🏽") << backspace) << QStringList() << QStringLiteral("a");
    QTest::newRow("Delete takes a whole accented letter")
        << sig << (typed("ae\u0301") << backspace) << QStringList() << QStringLiteral("a");
    QTest::newRow("a Delete that types nothing is ignored")
        << sig << (typed("ab") << key(KeyCode::deleteKey, QString())) << QStringList() << QStringLiteral("ab");

    // Keys carrying the command, option or control flag leave the buffer as it was, so ";s" and
    // "ig" still join into ";sig".
    QTest::newRow("Ctrl+C neither adds nor clears")
        << sig << (typed(";s") << key(KeyCode::c, "c", ModifierFlag::command)) + typed("ig") << fired << QString();
    QTest::newRow("Ctrl+Space does not end the word")
        << sig << (typed(";si") << key(KeyCode::space, " ", ModifierFlag::command)) + typed("g") << fired
        << QString();
    QTest::newRow("Alt+letter neither adds nor clears")
        << sig << (typed(";s") << key(KeyCode::a, "å", ModifierFlag::option)) + typed("ig") << fired << QString();
    QTest::newRow("Super+A neither adds nor clears")
        << sig << (typed(";s") << key(KeyCode::a, "a", ModifierFlag::control)) + typed("ig") << fired << QString();
    // ";sig" fires and clears the buffer, then "x" is typed. The command-flagged Delete leaves
    // that "x" in place.
    QTest::newRow("Ctrl+Delete does not delete")
        << sig << (typed(";sigx") << key(KeyCode::deleteKey, "\b", ModifierFlag::command)) << fired
        << QStringLiteral("x");
    QTest::newRow("keys that type nothing are ignored")
        << sig << (typed(";si") << leftArrow) + typed("g") << fired << QString();
    // The release's text is a space; if it were read it would end the word and stop ";sig" from
    // firing.
    QTest::newRow("key releases are ignored")
        << sig << [] {
               Keys keys = typed(";si");
               KeyEvent release = key(KeyCode::a, " ");
               release.type = KeyEvent::Type::keyUp;
               return (keys << release) + typed("g");
           }() << fired << QString();
    // The escape character is not a boundary, so it joins the word and ";sig" never appears whole.
    QTest::newRow("Escape extends the word like a letter")
        << sig << (typed(";s") << escape) + typed("ig") << QStringList() << QStringLiteral(";s\x1big");

    // "abcd" is read from "abcdef" and fires with four Deletes; "ef" never reaches the buffer.
    QTest::newRow("only four code units of a key's text are read")
        << QStringList{QStringLiteral("abcd")} << (Keys() << key(KeyCode::a, "abcdef")) << QStringList{"abcd/4"}
        << QString();
    QTest::newRow("a key's text of boundaries only ends the word")
        << sig << (typed("abc") << key(KeyCode::a, ". ")) << QStringList() << QString();
    // A key whose text mixes boundaries and a letter is appended whole: "ab" + ".c" gives "ab.c".
    QTest::newRow("a key's text with a letter among boundaries joins the word")
        << sig << (typed("ab") << key(KeyCode::a, ".c")) << QStringList() << QStringLiteral("ab.c");
    // The space inside "; x" precedes the "x", so "xy" begins a word and fires with two Deletes.
    QTest::newRow("a keyword after a space inside a word begun by a semicolon")
        << QStringList{QStringLiteral("xy")} << (Keys() << key(KeyCode::a, "; x")) + typed("y")
        << QStringList{"xy/2"} << QString();
    // Here a letter precedes the "x", so "xy" does not fire and the whole ";axy" stays in the
    // buffer.
    QTest::newRow("a keyword after a letter inside a word begun by a semicolon")
        << QStringList{QStringLiteral("xy")} << (Keys() << key(KeyCode::a, ";ax")) + typed("y") << QStringList()
        << QStringLiteral(";axy");

    // ";s" is complete after two keys, so it fires before ";sig" can finish, and "ig" is left
    // over.
    QTest::newRow("the shorter of two prefix keywords fires")
        << QStringList{QStringLiteral(";sig"), QStringLiteral(";s")} << typed(";sig") << QStringList{";s/2"}
        << QStringLiteral("ig");
    // ";SIG" is stored first and matches the lower-case typing, so it is the one reported.
    QTest::newRow("the first stored of two matching keywords fires")
        << QStringList{QStringLiteral(";SIG"), QStringLiteral(";sig")} << typed(";sig") << QStringList{";SIG/4"}
        << QString();
    // "btw" fires on its "w", and the following "x" starts a fresh buffer.
    QTest::newRow("a keyword without semicolon fires at the start of a longer word")
        << QStringList{QStringLiteral("btw")} << typed("btwx") << QStringList{"btw/3"} << QStringLiteral("x");
    QTest::newRow("a keyword without semicolon does not fire inside a word")
        << QStringList{QStringLiteral("btw")} << typed("abtw") << QStringList() << QStringLiteral("abtw");
    // The full stop clears the buffer before the keyword can be whole, leaving only "g".
    QTest::newRow("a keyword holding a full stop is never typed")
        << QStringList{QStringLiteral("e.g")} << typed("e.g") << QStringList() << QStringLiteral("g");
    QTest::newRow("a keyword holding a space is never typed")
        << QStringList{QStringLiteral(";my sig")} << typed(";my sig") << QStringList() << QStringLiteral("sig");
    QTest::newRow("a keyword of semicolons fires")
        << QStringList{QStringLiteral(";;")} << typed("a ;;") << QStringList{";;/2"} << QString();
    // Deletes count graphemes: ";" plus one emoji make 2, although they are five code units.
    QTest::newRow("an emoji keyword is erased by its characters")
        << QStringList{QStringLiteral(";👍🏽")} << typed(";👍🏽") << QStringList{";👍🏽/2"} << QString();
    QTest::newRow("an empty keyword never fires") << QStringList{QString()} << typed("ab") << QStringList()
                                                  << QStringLiteral("ab");

    // The buffer keeps the last 50 graphemes: 60 a's come back as 50.
    QTest::newRow("a long word keeps its last fifty characters")
        << sig << typed(QString(60, u'a')) << QStringList() << QString(50, u'a');
    // The cut counts graphemes and not code units: the 50 accented letters (100 code units) are
    // all kept, and the x's are dropped.
    QTest::newRow("fifty accented letters are kept whole")
        << sig << typed(QString(60, u'x') + QString(50, u'e').replace(u'e', accented))
        << QStringList() << QString(50, u'e').replace(u'e', accented);
    // 55 a's plus ";sig" make 59 characters; cutting to 50 leaves 46 a's followed by ";sig".
    QTest::newRow("a short keyword at the end of a long word does not fire")
        << sig << typed(QString(55, u'a') + ";sig") << QStringList() << QString(46, u'a') + ";sig";
    // The cut drops the ten q's, so the buffer is exactly the 50 k's and the keyword fires with 50
    // Deletes.
    QTest::newRow("a fifty-character keyword fires when the word is cut to it")
        << QStringList{k50} << typed(QString(10, u'q') + k50) << QStringList{k50 + "/50"} << QString();
}

void KeywordExpansionTest::keyHandling()
{
    QFETCH(QStringList, keywords);
    QFETCH(Keys, keys);
    QFETCH(QStringList, fired);
    QFETCH(QString, buffer);

    test::FakeEnvironment env;
    SnippetManager& snippets = SnippetManager::shared();
    // Iterates over a copy, so each deletion cannot disturb the loop. Deleting everything also
    // removes the built-in snippets.
    for (const Snippet& snippet : QList<Snippet>(snippets.snippets()))
        snippets.deleteSnippet(snippet);
    for (const QString& keyword : keywords)
        snippets.addSnippet(keyword, QStringLiteral("text of ") + keyword, keyword);

    KeywordExpansion expansion(snippets);
    QStringList actual;
    for (const KeyEvent& event : keys) {
        // An empty optional means the key fired nothing.
        if (std::optional<KeywordExpansion::Expansion> fires = expansion.handleKeyDown(event)) {
            QCOMPARE(fires->snippet.expansion, QStringLiteral("text of ") + fires->snippet.keyword);
            actual << fires->snippet.keyword + u'/' + QString::number(fires->deletes);
        }
    }
    QCOMPARE(actual, fired);
    QCOMPARE(expansion.typingBuffer(), buffer);
}

void KeywordExpansionTest::aKeywordAddedWhileTypingFiresWhenTheWordEnds()
{
    test::FakeEnvironment env;
    SnippetManager& snippets = SnippetManager::shared();
    KeywordExpansion expansion(snippets);
    // Nothing fires while ";foo" is not yet a keyword, but the buffer keeps it.
    for (const KeyEvent& event : typed(";foo"))
        QVERIFY(!expansion.handleKeyDown(event));
    snippets.addSnippet(QStringLiteral(";foo"), QStringLiteral("Foo Bar"), QStringLiteral("Foo"));
    // The space that ends the word is when the newly added keyword is matched against the buffer.
    // Firing clears the buffer.
    std::optional<KeywordExpansion::Expansion> fires = expansion.handleKeyDown(key(KeyCode::space, " "));
    QVERIFY(fires);
    QCOMPARE(fires->snippet.expansion, QStringLiteral("Foo Bar"));
    QCOMPARE(fires->deletes, 4);
    QCOMPARE(expansion.typingBuffer(), QString());
}

void KeywordExpansionTest::followsTheSnippetStore()
{
    // The built-ins fire out of the box, and a deleted snippet no longer does.
    test::FakeEnvironment env;
    SnippetManager& snippets = SnippetManager::shared();
    KeywordExpansion expansion(snippets);
    std::optional<KeywordExpansion::Expansion> fires;
    // fires keeps only the result of the last key, the "y" that completes the built-in ";ty".
    for (const KeyEvent& event : typed("thanks ;ty"))
        fires = expansion.handleKeyDown(event);
    QVERIFY(fires);
    QCOMPARE(fires->snippet.keyword, QStringLiteral(";ty"));

    snippets.deleteSnippet(fires->snippet);
    for (const KeyEvent& event : typed(" ;ty"))
        QVERIFY(!expansion.handleKeyDown(event));
    // With the snippet gone, the space resets the word and ";ty" stays in the buffer unfired.
    QCOMPARE(expansion.typingBuffer(), QStringLiteral(";ty"));
}

TEVU_TEST(KeywordExpansionTest)
#include "KeywordExpansionTest.moc"
