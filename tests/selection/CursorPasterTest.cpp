#include "commandbar/providers/ClipboardHistoryService.h"
#include "platform/Workspace.h"
#include "selection/CursorPaster.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace std::chrono_literals;

namespace {

constexpr qint64 editorPid = 51;

RunningApplication editor()
{
    return FakeWorkspace::application(editorPid, QStringLiteral("Editor"), QStringLiteral("/usr/bin/editor"));
}

const PasteboardItem usersItem{{PasteboardType::string, "the user's words"},
                               {PasteboardType::png, QByteArray("\x89PNG user's picture", 19)}};

QList<PasteboardItem> textItems(const QString& text)
{
    return {PasteboardItem{{PasteboardType::string, text.toUtf8()}}};
}

}  // namespace

// Text insertion on the fake platform and the virtual clock.
class CursorPasterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aStandardFieldTakesTheTextThroughAccessibility();
    void aLentPasteboardComesBackAtOnceAfterAnAccessibilityInsertion();
    void thePreferenceDecides_data();
    void thePreferenceDecides();
    void theInsertionIsVerified_data();
    void theInsertionIsVerified();
    void aTextCutShortIsPastedWholeAndOnce();
    void thePasteboardPathLendsPastesAndRestores();
    void theRestoreWaitsUntilTheTargetHasReadTheText_data();
    void theRestoreWaitsUntilTheTargetHasReadTheText();
    void aCopyByTheUserMeanwhileWins();
    void aPasteboardThatHoldsTheTextAlreadyIsNotWritten();
    void twoLendsWithoutAPasteRestoreTheUsersContents();
    void twoQuickPastesGiveTheUserTheirPasteboardBack();
    void aTerminalGetsShiftInsertWithTheTextOnBothSelections();

private:
    FakePasteboard& pasteboard() { return *env->platform().pasteboard; }
    FakeAccessibility::Element& field() { return env->platform().accessibility->focus(editorPid); }
    // The target reads the pasteboard when the paste chord reaches it.
    void targetReadsAtThePaste();

    std::unique_ptr<test::FakeEnvironment> env;
};

void CursorPasterTest::init()
{
    env = std::make_unique<test::FakeEnvironment>();
    env->platform().workspace->frontmost = editor();
    field().value = QStringLiteral("Dear ");
    pasteboard().takeOver({usersItem}, 7);
}

void CursorPasterTest::cleanup()
{
    env.reset();
}

void CursorPasterTest::targetReadsAtThePaste()
{
    env->platform().keySynth->onPost = [this](const KeyChord&) { pasteboard().simulateRead(); };
}

void CursorPasterTest::aStandardFieldTakesTheTextThroughAccessibility()
{
    CursorPaster::paste(QStringLiteral("héllo wörld ✓"));
    QCOMPARE(field().value, QStringLiteral("Dear héllo wörld ✓"));
    env->clock().advance(5s);
    QCOMPARE(pasteboard().writeCount(), 0);
    QCOMPARE(env->platform().keySynth->posted, QList<KeyChord>{});
}

void CursorPasterTest::aLentPasteboardComesBackAtOnceAfterAnAccessibilityInsertion()
{
    CursorPaster::lendClipboard(QStringLiteral("dictated"));
    QCOMPARE(pasteboard().string(), std::optional<QString>("dictated"));
    CursorPaster::paste(QStringLiteral("dictated"));
    QCOMPARE(field().inserted, QStringList{"dictated"});
    QCOMPARE(pasteboard().snapshot(), QList<PasteboardItem>{usersItem});
    QVERIFY(ClipboardHistoryService::shared().ignoredChangeCounts.contains(pasteboard().changeCount()));
}

void CursorPasterTest::thePreferenceDecides_data()
{
    QTest::addColumn<PreferenceValue>("stored");
    QTest::addColumn<bool>("throughAccessibility");
    QTest::newRow("absent: on") << PreferenceValue() << true;
    QTest::newRow("true") << PreferenceValue(true) << true;
    QTest::newRow("false: the pasteboard") << PreferenceValue(false) << false;
    QTest::newRow("not a Boolean: on") << PreferenceValue(QStringLiteral("no")) << true;
}

void CursorPasterTest::thePreferenceDecides()
{
    QFETCH(PreferenceValue, stored);
    QFETCH(bool, throughAccessibility);
    env->preferences().set(CursorPaster::axInsertEnabledKey, stored);
    CursorPaster::paste(QStringLiteral("hello"));
    env->clock().advance(100ms);
    QCOMPARE(field().inserted.size(), throughAccessibility ? 1 : 0);
    QCOMPARE(env->platform().keySynth->posted.size(), throughAccessibility ? 0 : 1);
}

void CursorPasterTest::theInsertionIsVerified_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("valueAfter");  // what the target makes of the set: "<unreadable>", "<not text>"; empty: it inserts
    QTest::addColumn<int>("setError");
    QTest::addColumn<bool>("throughAccessibility");
    QTest::addColumn<QString>("fieldAfter");  // "<unreadable>": not looked at

    const int ok = int(AXError::success);
    QTest::newRow("the value holds the text") << "héllo wörld" << "" << ok << true << "Dear héllo wörld";
    QTest::newRow("an unreadable value counts as inserted") << "hello" << "<unreadable>" << ok << true << "<unreadable>";
    QTest::newRow("a value that is no text counts as inserted") << "hello" << "<not text>" << ok << true << "<unreadable>";
    QTest::newRow("words apart by runs of spaces, tabs and newlines are found")
        << "héllo wörld" << "Dear héllo  \t\n wörld" << ok << true << "Dear héllo  \t\n wörld";
    QTest::newRow("a value that did not change: the target ignored it") << "hello" << "Dear " << ok << false << "Dear ";
    QTest::newRow("whitespace only is never found") << " \n " << "" << ok << false << "Dear ";
    QTest::newRow("accents cut short by a toolkit counting bytes: taken back, for the paste to put in whole")
        << "send the café crème recipe to zoë" << "Dear send the café crème recipe to zo" << ok << false << "Dear ";
    QTest::newRow("CJK and an emoji cut short: taken back") << "fin 日本語 🎉" << "Dear fin 日" << ok << false << "Dear ";
    QTest::newRow("a reformatted text is taken back: the paste puts it in once")
        << "hello world" << "Dear Hello World." << ok << false << "Dear ";
    QTest::newRow("a set that timed out after the target took the text: no second insertion")
        << "hello" << "Dear hello" << int(AXError::cannotComplete) << true << "Dear hello";
    QTest::newRow("a set that timed out with the text cut short: taken back")
        << "zoë" << "Dear zo" << int(AXError::cannotComplete) << false << "Dear ";
    QTest::newRow("a set that failed and changed nothing") << "hello" << "Dear " << int(AXError::failure) << false << "Dear ";
    QTest::newRow("a set that failed and left the value unreadable")
        << "hello" << "<unreadable>" << int(AXError::failure) << false << "<unreadable>";
}

void CursorPasterTest::theInsertionIsVerified()
{
    QFETCH(QString, text);
    QFETCH(QString, valueAfter);
    QFETCH(int, setError);
    QFETCH(bool, throughAccessibility);
    QFETCH(QString, fieldAfter);
    field().setError = AXError(setError);
    if (!valueAfter.isEmpty()) {
        field().applySet = [valueAfter](FakeAccessibility::Element& element, const QString&) {
            if (valueAfter == u"<unreadable>")
                element.valueError = AXError::cannotComplete;
            else if (valueAfter == u"<not text>")
                element.valueIsText = false;
            else
                element.value = valueAfter;
        };
    }
    QCOMPARE(CursorPaster::insertViaAccessibility(text), throughAccessibility);
    if (fieldAfter != u"<unreadable>")
        QCOMPARE(field().value, fieldAfter);
}

void CursorPasterTest::aTextCutShortIsPastedWholeAndOnce()
{
    // A toolkit that reads the insertion's length as bytes keeps "…zo"; the field gets the text back once,
    // whole, through the paste.
    field().applySet = [](FakeAccessibility::Element& element, const QString& text) {
        element.value += QString::fromUtf8(text.toUtf8().left(int(text.size())));
    };
    const QString text = QStringLiteral("send the café crème recipe to zoë");
    env->platform().keySynth->onPost = [&](const KeyChord&) {
        field().value += pasteboard().string().value_or(QString());
        pasteboard().simulateRead();
    };
    CursorPaster::lendClipboard(text);
    CursorPaster::paste(text);
    env->clock().advance(5s);
    QCOMPARE(field().value, QStringLiteral("Dear ") + text);
    QCOMPARE(env->platform().keySynth->posted.size(), 1);
    QCOMPARE(pasteboard().snapshot(), QList<PasteboardItem>{usersItem});
}

void CursorPasterTest::thePasteboardPathLendsPastesAndRestores()
{
    field().settable = AXResult<bool>::of(false);
    QStringList timeline;
    env->platform().keySynth->onPost = [&](const KeyChord& chord) {
        QCOMPARE(chord, (KeyChord{KeyCode::v, ModifierFlag::command}));
        timeline << QStringLiteral("paste @%1 with %2").arg(env->clock().now().count()).arg(*pasteboard().string());
        pasteboard().simulateRead();
    };
    CursorPaster::paste(QStringLiteral("héllo wörld ✓"));
    const qint64 lent = pasteboard().changeCount();
    QCOMPARE(pasteboard().string(), std::optional<QString>("héllo wörld ✓"));
    QVERIFY(ClipboardHistoryService::shared().ignoredChangeCounts.contains(lent));
    env->clock().advance(49ms);
    QCOMPARE(timeline, QStringList{});
    env->clock().advance(1ms);
    QCOMPARE(timeline, QStringList{"paste @50 with héllo wörld ✓"});
    env->clock().advance(999ms);
    QCOMPARE(pasteboard().changeCount(), lent);
    env->clock().advance(1ms);
    QCOMPARE(pasteboard().snapshot(), QList<PasteboardItem>{usersItem});
    QVERIFY(ClipboardHistoryService::shared().ignoredChangeCounts.contains(pasteboard().changeCount()));
}

void CursorPasterTest::theRestoreWaitsUntilTheTargetHasReadTheText_data()
{
    QTest::addColumn<int>("readAt");  // ms after the paste began; -1: never
    QTest::addColumn<int>("restoredAt");
    QTest::newRow("read before the second is up: restored 1.05 s after the paste") << 300 << 1050;
    QTest::newRow("read late: restored at the next look after the read") << 1500 << 1500;
    QTest::newRow("read later still") << 2020 << 2050;
    QTest::newRow("never read: restored 2 s after the second") << -1 << 3050;
}

void CursorPasterTest::theRestoreWaitsUntilTheTargetHasReadTheText()
{
    QFETCH(int, readAt);
    QFETCH(int, restoredAt);
    env->preferences().setBool(CursorPaster::axInsertEnabledKey, false);
    if (readAt >= 0)
        env->clock().after(Duration(readAt), [this] { pasteboard().simulateRead(); });
    CursorPaster::paste(QStringLiteral("dictated"));
    const qint64 lent = pasteboard().changeCount();
    env->clock().advance(Duration(restoredAt - 1));
    QCOMPARE(pasteboard().changeCount(), lent);
    env->clock().advance(1ms);
    QCOMPARE(pasteboard().snapshot(), QList<PasteboardItem>{usersItem});
}

void CursorPasterTest::aCopyByTheUserMeanwhileWins()
{
    env->preferences().setBool(CursorPaster::axInsertEnabledKey, false);
    targetReadsAtThePaste();
    CursorPaster::paste(QStringLiteral("dictated"));
    env->clock().advance(500ms);
    pasteboard().takeOver(textItems(QStringLiteral("copied by the user")), 7);
    env->clock().advance(5s);
    QCOMPARE(pasteboard().snapshot(), textItems(QStringLiteral("copied by the user")));
}

void CursorPasterTest::aPasteboardThatHoldsTheTextAlreadyIsNotWritten()
{
    env->preferences().setBool(CursorPaster::axInsertEnabledKey, false);
    pasteboard().takeOver(textItems(QStringLiteral("same words")), 7);
    const qint64 before = pasteboard().changeCount();
    CursorPaster::paste(QStringLiteral("same words"));
    env->clock().advance(5s);
    QCOMPARE(env->platform().keySynth->posted.size(), 1);
    QCOMPARE(pasteboard().writeCount(), 0);
    QCOMPARE(pasteboard().changeCount(), before);
}

void CursorPasterTest::twoLendsWithoutAPasteRestoreTheUsersContents()
{
    env->preferences().setBool(CursorPaster::axInsertEnabledKey, false);
    targetReadsAtThePaste();
    CursorPaster::lendClipboard(QStringLiteral("first"));
    CursorPaster::lendClipboard(QStringLiteral("second"));
    CursorPaster::paste(QStringLiteral("second"));
    env->clock().advance(5s);
    // The second snapshot was taken over tevu's own "first": it holds what "first" borrowed from.
    QCOMPARE(pasteboard().snapshot(), QList<PasteboardItem>{usersItem});
}

void CursorPasterTest::twoQuickPastesGiveTheUserTheirPasteboardBack()
{
    env->preferences().setBool(CursorPaster::axInsertEnabledKey, false);
    targetReadsAtThePaste();
    CursorPaster::paste(QStringLiteral("first"));
    env->clock().advance(300ms);
    CursorPaster::paste(QStringLiteral("second"));
    env->clock().advance(5s);
    QCOMPARE(env->platform().keySynth->posted.size(), 2);
    QCOMPARE(pasteboard().snapshot(), QList<PasteboardItem>{usersItem});
}

void CursorPasterTest::aTerminalGetsShiftInsertWithTheTextOnBothSelections()
{
    RunningApplication terminal = editor();
    terminal.isTerminal = true;
    env->platform().workspace->frontmost = terminal;
    env->platform().accessibility->elements.clear();
    FakePasteboard& selection = *env->platform().selectionPasteboard;
    selection.takeOver(textItems(QStringLiteral("the terminal's selection")), editorPid);
    QStringList pasted;
    env->platform().keySynth->onPost = [&](const KeyChord& chord) {
        QCOMPARE(chord, (KeyChord{KeyCode::help, ModifierFlag::shift}));
        pasted << *selection.string() << *pasteboard().string();
        selection.simulateRead();
    };
    CursorPaster::paste(QStringLiteral("make test"));
    env->clock().advance(1049ms);
    QCOMPARE(pasted, (QStringList{"make test", "make test"}));
    env->clock().advance(1ms);
    QCOMPARE(selection.snapshot(), textItems(QStringLiteral("the terminal's selection")));
    QCOMPARE(pasteboard().snapshot(), QList<PasteboardItem>{usersItem});
}

TEVU_TEST(CursorPasterTest)
#include "CursorPasterTest.moc"
