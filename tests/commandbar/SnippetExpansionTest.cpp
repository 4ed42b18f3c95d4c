/*
 * Runs the shared SnippetManager on a fake platform and a virtual clock, with a fresh
 * FakeEnvironment for each test. The environment supplies an input monitor that takes simulated
 * key-downs, a key synthesizer that records the chords posted, a pasteboard that holds the user's
 * items, and preferences. The type helper sends one key-down per grapheme. When the current word
 * matches a keyword, the manager posts one BackSpace per keyword character, lends the pasteboard
 * the expansion text, posts a paste chord and later puts the user's items back. Timing is checked
 * by advancing the clock in milliseconds and watching the posted chords, the pasteboard's change
 * count and its contents.
 */
#include "commandbar/providers/SnippetManager.h"
#include "platform/Workspace.h"
#include "selection/SyntheticChords.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimeZone>

using namespace tevu;

namespace {

// These are the exact log lines the manager writes, and the tests count them to show that a start
// or stop happened once.
const QString startedLine = QStringLiteral("SnippetManager: Global snippet monitoring started");
const QString stoppedLine = QStringLiteral("SnippetManager: Global snippet monitoring stopped");
const QString failedLine = QStringLiteral("SnippetManager: Failed to create event tap (needs Accessibility permission)");

// A BackSpace without modifiers, posted once for each keyword character that is erased.
constexpr KeyChord backSpace{KeyCode::deleteKey, {}};

// The user's clipboard: text with a picture beside it.
const PasteboardItem usersItem{{PasteboardType::string, "the user's words"},
                               {PasteboardType::png, QByteArray("\x89PNG user's picture", 19)},
                               {PasteboardType::html, "<b>the user's words</b>"}};

// Puts the key code, modifier flags and text both on the event and on its key part, and the text
// also serves as the characters ignoring modifiers.
InputEvent keyDown(quint16 keyCode, const QString& text, ModifierFlags flags = {})
{
    InputEvent event;
    event.type = InputEvent::Type::keyDown;
    event.key.type = KeyEvent::Type::keyDown;
    event.key.keyCode = keyCode;
    event.key.modifierFlags = event.modifierFlags = flags;
    event.key.characters = event.key.charactersIgnoringModifiers = text;
    return event;
}

}  // namespace

// The keyword expansion in other applications on the fake platform and the virtual clock: the global key
// monitor it installs and removes, the BackSpaces and the paste it types, and the clipboard it lends.
class SnippetExpansionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startingAndStopping();
    void theSwitchOffKeepsItFromStarting();
    void aDesktopWithoutGlobalKeysIsReportedAndCanBeRetried();
    void theKeywordIsErasedAndTheTextPasted_data();
    void theKeywordIsErasedAndTheTextPasted();
    void theStepsFollowTheClock();
    void theUsersClipboardComesBackOnceTheTargetHasReadTheText();
    void aCopyByTheUserMeanwhileIsKept();
    void twoQuickExpansionsGiveTheUserTheirClipboardBack();
    void aTerminalGetsShiftInsert();
    void keysWithShortcutModifiersNeverExpand();

private:
    void type(const QString& text, ModifierFlags flags = {});
    FakePasteboard& pasteboard() { return *env->platform().pasteboard; }
    FakeKeySynth& keys() { return *env->platform().keySynth; }

    std::unique_ptr<test::FakeEnvironment> env;
    std::unique_ptr<test::LogCapture> logs;
};

void SnippetExpansionTest::init()
{
    // A fixed English locale makes the {date} and {time} placeholders format the same way on every
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    env = std::make_unique<test::FakeEnvironment>();
    logs = std::make_unique<test::LogCapture>();
    env->platform().workspace->frontmost =
        FakeWorkspace::application(51, QStringLiteral("Editor"), QStringLiteral("/usr/bin/editor"));
    // The pasteboard starts with the user's item, so each test can check that the item comes back
    // after an expansion.
    pasteboard().takeOver({usersItem}, 7);
}

void SnippetExpansionTest::cleanup()
{
    // The log capture is dropped before the environment it watches, and the default locale is
    // restored for the tests that follow.
    logs.reset();
    env.reset();
    QLocale::setDefault(QLocale::system());
}

void SnippetExpansionTest::type(const QString& text, ModifierFlags flags)
{
    // Splitting by grapheme makes an emoji with a skin tone a single key-down, as a user types it.
    // A space gets the space key code and every other character the same letter code, so matching
    // has to go by the text.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QString character = text.mid(start, end - start);
        env->platform().inputMonitor->simulate(keyDown(character == u" " ? KeyCode::space : KeyCode::a, character, flags));
        start = end;
    }
}

void SnippetExpansionTest::startingAndStopping()
{
    SnippetManager& snippets = SnippetManager::shared();
    FakeInputMonitor& monitor = *env->platform().inputMonitor;
    const int before = monitor.monitorCount();

    snippets.startGlobalMonitoring();
    // The second start is ignored: only one monitor is added and only one start line is logged.
    snippets.startGlobalMonitoring();
    QCOMPARE(monitor.monitorCount(), before + 1);
    QCOMPARE(logs->count(startedLine), 1);
    QVERIFY(snippets.isMonitoring());

    type(QStringLiteral("half ;si"));
    // The space ended the first word, so only the part after it is buffered.
    QCOMPARE(snippets.typingBuffer(), QStringLiteral(";si"));
    snippets.stopGlobalMonitoring();
    QCOMPARE(monitor.monitorCount(), before);
    // Stopping removes the monitor and clears the partial word.
    QCOMPARE(snippets.typingBuffer(), QString());
    QCOMPARE(logs->count(stoppedLine), 1);

    // Keys typed while stopped are not seen; stopping again still says so.
    type(QStringLiteral(";sig"));
    // Keys typed while stopped never reach the manager, so no chord is posted even a second later.
    env->clock().advance(Duration(1000));
    QVERIFY(keys().posted.isEmpty());
    // Stopping again while already stopped logs the stop line a second time.
    snippets.stopGlobalMonitoring();
    QCOMPARE(logs->count(stoppedLine), 2);

    // Started again, it begins with an empty word.
    snippets.startGlobalMonitoring();
    QCOMPARE(monitor.monitorCount(), before + 1);
    // After a restart the buffer begins empty; "g" and then a space start a new word, so ";sig"
    // expands with four BackSpaces.
    type(QStringLiteral("g"));
    env->clock().advance(Duration(1000));
    QVERIFY(keys().posted.isEmpty());
    type(QStringLiteral(" ;sig"));
    env->clock().advance(Duration(1000));
    QCOMPARE(keys().posted.count(backSpace), 4);
}

void SnippetExpansionTest::theSwitchOffKeepsItFromStarting()
{
    // With the preference switched off, a start adds no monitor and logs nothing.
    env->preferences().setBool(SnippetManager::expansionEnabledKey, false);
    SnippetManager& snippets = SnippetManager::shared();
    const int before = env->platform().inputMonitor->monitorCount();
    snippets.startGlobalMonitoring();
    QVERIFY(!snippets.isMonitoring());
    QCOMPARE(env->platform().inputMonitor->monitorCount(), before);
    QVERIFY(!logs->contains(startedLine));
    type(QStringLiteral(";sig"));
    env->clock().advance(Duration(1000));
    QVERIFY(keys().posted.isEmpty());
}

void SnippetExpansionTest::aDesktopWithoutGlobalKeysIsReportedAndCanBeRetried()
{
    // When global keys are unavailable, a start logs only the failure line and stays stopped; once
    // they are available, a later start succeeds.
    env->platform().inputMonitor->available = false;
    SnippetManager& snippets = SnippetManager::shared();
    snippets.startGlobalMonitoring();
    QCOMPARE(logs->lines(), QStringList{failedLine});
    QVERIFY(!snippets.isMonitoring());

    env->platform().inputMonitor->available = true;
    snippets.startGlobalMonitoring();
    QVERIFY(snippets.isMonitoring());
    QVERIFY(logs->contains(startedLine));
}

void SnippetExpansionTest::theKeywordIsErasedAndTheTextPasted_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("expansion");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backSpaces");
    QTest::addColumn<QString>("pasted");

    // An empty keyword column uses a built-in snippet; ";sig" typed after "Thanks " is four
    // characters, so four BackSpaces are posted.
    QTest::newRow("the built-in signature")
        << QString() << QString() << QStringLiteral("Thanks ;sig") << 4
        << QStringLiteral("Best regards,\nYour Name\nYour Title\nme@example.com");
    QTest::newRow("typed in capitals")
        << QString() << QString() << QStringLiteral(";LGTM") << 5 << QStringLiteral("Looks good to me! Approved.");
    // BackSpaces count graphemes, not UTF-16 units: ";café" takes five, ";🎉" two, ";👍🏽" two and
    // ";日本" three.
    QTest::newRow("an accented keyword takes one BackSpace per letter")
        << QStringLiteral(";café") << QStringLiteral("crème brûlée 日本語 🎉") << QStringLiteral(";café") << 5
        << QStringLiteral("crème brûlée 日本語 🎉");
    QTest::newRow("an emoji keyword takes one BackSpace for the emoji")
        << QStringLiteral(";🎉") << QStringLiteral("Party!") << QStringLiteral(";🎉") << 2 << QStringLiteral("Party!");
    QTest::newRow("an emoji with a skin tone is one character")
        << QStringLiteral(";👍🏽") << QStringLiteral("ok") << QStringLiteral("so ;👍🏽") << 2 << QStringLiteral("ok");
    QTest::newRow("a CJK keyword")
        << QStringLiteral(";日本") << QStringLiteral("にほん") << QStringLiteral(";日本") << 3 << QStringLiteral("にほん");
    // Placeholders are filled when the keyword fires: the date and time come from the wall clock,
    // and each {clipboard} becomes the user's text.
    QTest::newRow("placeholders are filled in when the keyword fires")
        << QStringLiteral(";stamp") << QStringLiteral("On {date} at {time}: {clipboard} {clipboard}")
        << QStringLiteral(";stamp") << 6
        << QStringLiteral("On Mar 4, 2026 at 9:05 AM: the user's words the user's words");
}

void SnippetExpansionTest::theKeywordIsErasedAndTheTextPasted()
{
    QFETCH(QString, keyword);
    QFETCH(QString, expansion);
    QFETCH(QString, typed);
    QFETCH(int, backSpaces);
    QFETCH(QString, pasted);

    // The wall clock is set in the system time zone, so {date} and {time} read this moment.
    env->clock().setWallClock(QDateTime(QDate(2026, 3, 4), QTime(9, 5), QTimeZone::systemTimeZone()));
    SnippetManager& snippets = SnippetManager::shared();
    if (!keyword.isEmpty())
        snippets.addSnippet(keyword, expansion, QStringLiteral("Test"));
    snippets.startGlobalMonitoring();

    QString textAtPaste;
    // The pasteboard is read at the moment the paste chord is posted, which is what the target
    // application would find.
    keys().onPost = [&](const KeyChord& chord) {
        if (chord == SyntheticChords::paste)
            textAtPaste = pasteboard().string().value_or(QString());
    };
    type(typed);
    env->clock().advance(Duration(100));

    // The expected chords are the BackSpaces followed by exactly one paste, in that order.
    QList<KeyChord> expected(backSpaces, backSpace);
    expected << SyntheticChords::paste;
    QCOMPARE(keys().posted, expected);
    QCOMPARE(textAtPaste, pasted);
    // The word buffer is empty again after the expansion.
    QCOMPARE(snippets.typingBuffer(), QString());
}

void SnippetExpansionTest::theStepsFollowTheClock()
{
    SnippetManager& snippets = SnippetManager::shared();
    snippets.startGlobalMonitoring();
    const qint64 usersCount = pasteboard().changeCount();

    // Nothing is typed while the key that completed the keyword is being handled.
    type(QStringLiteral(";ty"));
    // No chord is posted while the key that completed the keyword is being handled; the BackSpaces
    // come on the next turn of the clock.
    QVERIFY(keys().posted.isEmpty());
    env->clock().runDue();
    QCOMPARE(keys().posted, QList<KeyChord>(3, backSpace));
    // The change count is unchanged while the BackSpaces run, so the user's items are still in
    // place.
    QCOMPARE(pasteboard().changeCount(), usersCount);

    // The paste follows 50 ms after the BackSpaces: at 49 ms there are still three chords and the
    // old pasteboard, and at 50 ms the paste arrives with the expansion text.
    env->clock().advance(Duration(49));
    QCOMPARE(keys().posted.size(), 3);
    QCOMPARE(pasteboard().changeCount(), usersCount);
    env->clock().advance(Duration(1));
    QCOMPARE(keys().posted.size(), 4);
    QCOMPARE(keys().posted.last(), SyntheticChords::paste);
    QCOMPARE(pasteboard().string(), QStringLiteral("Thank you so much, I really appreciate your help with this!"));
}

void SnippetExpansionTest::theUsersClipboardComesBackOnceTheTargetHasReadTheText()
{
    SnippetManager& snippets = SnippetManager::shared();
    snippets.startGlobalMonitoring();
    type(QStringLiteral(";brb"));
    // After 50 ms the expansion text is on the pasteboard.
    env->clock().advance(Duration(50));
    QCOMPARE(pasteboard().string(), QStringLiteral("I'll be right back, give me a few minutes."));

    // A target that reads late still finds the text 0.3 s after the paste.
    env->clock().advance(Duration(400));
    QCOMPARE(pasteboard().string(), QStringLiteral("I'll be right back, give me a few minutes."));
    // Once the target reads the pasteboard, the user's items are back within 100 ms.
    pasteboard().simulateRead();
    env->clock().advance(Duration(100));
    QCOMPARE(pasteboard().snapshot(), QList<PasteboardItem>{usersItem});
}

void SnippetExpansionTest::aCopyByTheUserMeanwhileIsKept()
{
    SnippetManager& snippets = SnippetManager::shared();
    snippets.startGlobalMonitoring();
    keys().onPost = [this](const KeyChord& chord) {
        if (chord == SyntheticChords::paste)
            pasteboard().simulateRead();
    };
    type(QStringLiteral(";otw"));
    env->clock().advance(Duration(100));
    // The user copies something after the target has read the expansion, and putting the clipboard
    // back must leave this copy in place.
    const QList<PasteboardItem> copied{{{PasteboardType::string, "copied meanwhile"}}};
    pasteboard().takeOver(copied, 9);
    // Three seconds covers the whole lend, and the snapshot still holds the user's new copy.
    env->clock().advance(Duration(3000));
    QCOMPARE(pasteboard().snapshot(), copied);
}

void SnippetExpansionTest::twoQuickExpansionsGiveTheUserTheirClipboardBack()
{
    SnippetManager& snippets = SnippetManager::shared();
    snippets.startGlobalMonitoring();
    QStringList pasted;
    // Each paste records the text it finds and reads the pasteboard, as a target would.
    keys().onPost = [&](const KeyChord& chord) {
        if (chord == SyntheticChords::paste) {
            pasted << pasteboard().string().value_or(QString());
            pasteboard().simulateRead();
        }
    };
    type(QStringLiteral(";ty"));
    env->clock().advance(Duration(100));
    // The second expansion starts 100 ms after the first; the pasteboard still returns to the
    // user's items, not to the first expansion's text.
    type(QStringLiteral(" ;lgtm"));
    env->clock().advance(Duration(3000));
    QCOMPARE(pasted, (QStringList{QStringLiteral("Thank you so much, I really appreciate your help with this!"),
                                  QStringLiteral("Looks good to me! Approved.")}));
    QCOMPARE(pasteboard().snapshot(), QList<PasteboardItem>{usersItem});
}

void SnippetExpansionTest::aTerminalGetsShiftInsert()
{
    RunningApplication terminal =
        FakeWorkspace::application(52, QStringLiteral("XTerm"), QStringLiteral("/usr/bin/xterm"));
    // A terminal gets the terminal paste chord, and the expansion is read from the selection
    // pasteboard instead.
    terminal.isTerminal = true;
    env->platform().workspace->frontmost = terminal;
    SnippetManager& snippets = SnippetManager::shared();
    snippets.startGlobalMonitoring();
    QString selectionAtPaste;
    keys().onPost = [&](const KeyChord& chord) {
        if (chord == SyntheticChords::terminalPaste) {
            selectionAtPaste = env->platform().selectionPasteboard->string().value_or(QString());
            pasteboard().simulateRead();
        }
    };
    type(QStringLiteral(";ty"));
    env->clock().advance(Duration(100));
    QCOMPARE(keys().posted.last(), SyntheticChords::terminalPaste);
    QCOMPARE(selectionAtPaste, QStringLiteral("Thank you so much, I really appreciate your help with this!"));
    env->clock().advance(Duration(3000));
    // The regular clipboard still returns to the user's items after the terminal's read.
    QCOMPARE(pasteboard().snapshot(), QList<PasteboardItem>{usersItem});
}

void SnippetExpansionTest::keysWithShortcutModifiersNeverExpand()
{
    // Ctrl+; Ctrl+S ... are shortcuts in the target, and AltGr (reported as Option) types no word either.
    SnippetManager& snippets = SnippetManager::shared();
    snippets.startGlobalMonitoring();
    // Each modifier is tried alone across the whole keyword, and none of them may build a word or
    // post a chord.
    for (ModifierFlag flag : {ModifierFlag::command, ModifierFlag::option, ModifierFlag::control})
        type(QStringLiteral(";sig"), flag);
    env->clock().advance(Duration(1000));
    QVERIFY(keys().posted.isEmpty());
    QCOMPARE(snippets.typingBuffer(), QString());
}

TEVU_TEST(SnippetExpansionTest)
#include "SnippetExpansionTest.moc"
