#include "commandbar/providers/ClipboardHistoryService.h"
#include "platform/Workspace.h"
#include "selection/SelectionEngine.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace std::chrono_literals;

namespace {

constexpr qint64 notesPid = 42;

RunningApplication notes()
{
    return FakeWorkspace::application(notesPid, QStringLiteral("Notes"), QStringLiteral("/usr/bin/notes"));
}

InputEvent keyUp(quint16 keyCode, ModifierFlags flags)
{
    InputEvent event;
    event.type = InputEvent::Type::keyUp;
    event.key.type = KeyEvent::Type::keyUp;
    event.key.keyCode = keyCode;
    event.key.modifierFlags = flags;
    event.modifierFlags = flags;
    return event;
}

InputEvent flagsChanged(ModifierFlags flags)
{
    InputEvent event;
    event.type = InputEvent::Type::flagsChanged;
    event.key.type = KeyEvent::Type::flagsChanged;
    event.key.modifierFlags = flags;
    event.modifierFlags = flags;
    return event;
}

const PasteboardItem usersItem{{PasteboardType::string, "the user's words"},
                               {PasteboardType::html, "<i>the user's words</i>"},
                               {PasteboardType::png, QByteArray("\x89PNG user's picture", 19)}};

}  // namespace

// The selection engine on the fake platform and the virtual clock: gestures, delays, the accessibility
// reads, the simulated copy and the brute-force modifier.
class SelectionEngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void gestures_data();
    void gestures();
    void readsOfTheFocusedElement_data();
    void readsOfTheFocusedElement();
    void theSameSelectionIsReportedOnceUntilAClick();
    void nothingIsReadWhileTheBubbleIsVisible();
    void checksNeedAccessibilityTrust();
    void tevusOwnWindowsAndNoWindowAreNotRead();
    void theSimulatedCopyTakesTheTextAndGivesThePasteboardBack();
    void aCopyThatArrivesLateIsPolledFor();
    void noTextAfterTheLastPollLeavesNoSelection_data();
    void noTextAfterTheLastPollLeavesNoSelection();
    void richTextStandsInForPlainText_data();
    void richTextStandsInForPlainText();
    void aCopyThatCannotBeTypedFinishesAtOnce();
    void aReadWhileAnotherIsInFlightCompletesAtOnce();
    void inATerminalTheCopyTypesNoChord();
    void bruteForceModifier_data();
    void bruteForceModifier();
    void theForcedReadNamesTheApplication();
    void releasingTheEngineStopsEverything();

private:
    // Plays a gesture script: "down X,Y", "rightdown X,Y", "up X,Y [clicks]", "key CODE [shift|command|option]",
    // "flags [..]", "localflags [..]", "wait MS".
    void play(const QStringList& steps);
    void makeTheSelectionUnreadable(const QString& role);
    qint64 now() { return env->clock().now().count(); }

    std::unique_ptr<test::FakeEnvironment> env;
    std::unique_ptr<SelectionEngine> engine;
    bool bubbleVisible = false;
    QStringList checks;
    QStringList reported;
};

void SelectionEngineTest::init()
{
    env = std::make_unique<test::FakeEnvironment>();
    env->platform().workspace->frontmost = notes();
    env->platform().accessibility->focus(notesPid).selectedText = AXResult<QString>::of("selected words");
    env->platform().pasteboard->takeOver({usersItem}, 7);
    checks.clear();
    reported.clear();
    bubbleVisible = false;
    engine = std::make_unique<SelectionEngine>(
        [this] {
            checks << QStringLiteral("check@%1").arg(now());
            return bubbleVisible;
        },
        [this](const QString& text) { reported << text; });
}

void SelectionEngineTest::cleanup()
{
    engine.reset();
    env.reset();
}

void SelectionEngineTest::play(const QStringList& steps)
{
    static const QHash<QString, ModifierFlag> names = {{"shift", ModifierFlag::shift},
                                                      {"command", ModifierFlag::command},
                                                      {"option", ModifierFlag::option},
                                                      {"control", ModifierFlag::control}};
    const auto flagsOf = [](const QString& text) {
        ModifierFlags flags;
        for (const QString& name : text.split(u'|', Qt::SkipEmptyParts))
            flags |= names.value(name);
        return flags;
    };
    for (const QString& step : steps) {
        const QStringList words = step.split(u' ');
        const QString verb = words.first();
        const QString argument = words.value(1);
        const QPointF point(argument.section(u',', 0, 0).toDouble(), argument.section(u',', 1, 1).toDouble());
        InputEvent event;
        if (verb == u"wait") {
            env->clock().advance(Duration(argument.toInt()));
            continue;
        }
        if (verb == u"down" || verb == u"rightdown" || verb == u"up") {
            env->platform().screens->setMouseLocation(point);
            event.type = verb == u"down"   ? InputEvent::Type::leftMouseDown
                         : verb == u"up"   ? InputEvent::Type::leftMouseUp
                                           : InputEvent::Type::rightMouseDown;
            event.clickCount = words.size() > 2 ? words.at(2).toInt() : 1;
            event.location = point;
            env->platform().inputMonitor->simulate(event);
        } else if (verb == u"key") {
            env->platform().inputMonitor->simulate(keyUp(quint16(argument.toUInt()), flagsOf(words.value(2))));
        } else if (verb == u"flags") {
            env->platform().inputMonitor->simulate(flagsChanged(flagsOf(argument)));
        } else if (verb == u"localflags") {
            QVERIFY(env->platform().inputMonitor->simulateLocal(flagsChanged(flagsOf(argument))));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

void SelectionEngineTest::makeTheSelectionUnreadable(const QString& role)
{
    FakeAccessibility::Element& element = env->platform().accessibility->focus(notesPid);
    element.selectedText = AXResult<QString>::failed(AXError::attributeUnsupported);
    element.role = AXResult<QString>::of(role);
}

void SelectionEngineTest::gestures_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expectedChecks");
    QTest::newRow("a click in place does nothing") << QStringList{"down 100,100", "up 100,100", "wait 1000"}
                                                   << QStringList{};
    QTest::newRow("a 4-point drag does nothing") << QStringList{"down 100,100", "up 104,100", "wait 1000"}
                                                 << QStringList{};
    QTest::newRow("a 5-point drag checks 0.25 s after the mouse-up")
        << QStringList{"down 100,100", "wait 100", "up 105,100", "wait 1000"} << QStringList{"check@350"};
    QTest::newRow("a diagonal drag of 3 by 4 is 5 points") << QStringList{"down 0,0", "up 3,4", "wait 1000"}
                                                           << QStringList{"check@250"};
    QTest::newRow("a double click checks") << QStringList{"down 50,50", "up 50,50 1", "wait 100", "down 50,50",
                                                          "up 50,50 2", "wait 1000"}
                                           << QStringList{"check@350"};
    QTest::newRow("a triple click checks") << QStringList{"down 50,50", "up 50,50 3", "wait 1000"}
                                           << QStringList{"check@250"};
    QTest::newRow("a mouse-up without a mouse-down checks") << QStringList{"up 10,10", "wait 1000"}
                                                            << QStringList{"check@250"};
    QTest::newRow("a right-button drag ends at a left mouse-up only")
        << QStringList{"rightdown 0,0", "wait 1000"} << QStringList{};
    QTest::newRow("Shift+Right released checks after 0.3 s") << QStringList{"key 124 shift", "wait 1000"}
                                                             << QStringList{"check@300"};
    QTest::newRow("Right alone does nothing") << QStringList{"key 124", "wait 1000"} << QStringList{};
    QTest::newRow("Shift+Home, End, Page Up, Page Down and Up each check")
        << QStringList{"key 115 shift", "wait 1000", "key 119 shift", "wait 1000", "key 116 shift", "wait 1000",
                       "key 121 shift", "wait 1000", "key 126 shift", "wait 1000"}
        << QStringList{"check@300", "check@1300", "check@2300", "check@3300", "check@4300"};
    QTest::newRow("Shift+Option+Left checks whatever else is held")
        << QStringList{"key 123 shift|option", "wait 1000"} << QStringList{"check@300"};
    QTest::newRow("Shift+A does nothing") << QStringList{"key 0 shift", "wait 1000"} << QStringList{};
    QTest::newRow("Command+A checks") << QStringList{"key 0 command", "wait 1000"} << QStringList{"check@300"};
    QTest::newRow("Command+Shift+A checks") << QStringList{"key 0 command|shift", "wait 1000"}
                                            << QStringList{"check@300"};
    QTest::newRow("A alone does nothing") << QStringList{"key 0", "wait 1000"} << QStringList{};
    QTest::newRow("three quick Shift+arrows make one check, 0.3 s after the last")
        << QStringList{"key 124 shift", "wait 100", "key 124 shift", "wait 100", "key 124 shift", "wait 1000"}
        << QStringList{"check@500"};
    QTest::newRow("a drag after a key gesture replaces its check")
        << QStringList{"key 124 shift", "wait 100", "down 0,0", "up 50,0", "wait 1000"} << QStringList{"check@350"};
}

void SelectionEngineTest::gestures()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expectedChecks);
    play(steps);
    QCOMPARE(checks, expectedChecks);
}

void SelectionEngineTest::readsOfTheFocusedElement_data()
{
    QTest::addColumn<int>("focus");  // 1: an element; otherwise the error of the focused-element read
    QTest::addColumn<int>("selectedError");
    QTest::addColumn<QString>("selected");  // "<none>": success without a value
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("expectedReports");
    QTest::addColumn<QString>("expectedLog");
    QTest::addColumn<int>("expectedCopies");

    const int element = 1;
    const int ok = int(AXError::success);
    const int unsupported = int(AXError::attributeUnsupported);
    QTest::newRow("a selection is reported trimmed")
        << element << ok << "  two words \n" << AXRole::textArea << QStringList{"two words"} << QString() << 0;
    QTest::newRow("two letters among spaces are the two letters") << element << ok << "  ab  " << AXRole::textArea
                                                                  << QStringList{"ab"} << QString() << 0;
    QTest::newRow("one character is not reported") << element << ok << "x" << AXRole::textArea << QStringList{}
                                                   << QString() << 0;
    QTest::newRow("one emoji is one character") << element << ok << "👍" << AXRole::textArea << QStringList{}
                                                << QString() << 0;
    QTest::newRow("spaces only are not reported") << element << ok << "   \n" << AXRole::textArea << QStringList{}
                                                  << QString() << 0;
    QTest::newRow("an empty selection is not copied from")
        << element << ok << "" << AXRole::textField << QStringList{}
        << "ℹ️ AX returned empty selection — nothing selected, skipping clipboard fallback" << 0;
    QTest::newRow("no value is not copied from")
        << element << ok << "<none>" << AXRole::textField << QStringList{}
        << "ℹ️ AX returned empty selection — nothing selected, skipping clipboard fallback" << 0;
    QTest::newRow("a web area that refuses its selected text is copied from")
        << element << unsupported << "" << AXRole::webArea << QStringList{"copied words"}
        << "⚠️ AX selectedText failed (code: -25205), role=AXWebArea — falling back to clipboard..." << 1;
    for (const QString& role : {AXRole::textField, AXRole::textArea, AXRole::staticText, AXRole::comboBox}) {
        QTest::addRow("a failed read of %s is copied from", qPrintable(role))
            << element << int(AXError::cannotComplete) << "" << role << QStringList{"copied words"}
            << QStringLiteral("⚠️ AX selectedText failed (code: -25204), role=%1 — falling back to clipboard...")
                   .arg(role)
            << 1;
    }
    QTest::newRow("a button that refuses it is not")
        << element << unsupported << "" << AXRole::button << QStringList{}
        << "⚠️ AX selectedText failed (code: -25205), role=AXButton — skipping clipboard fallback" << 0;
    QTest::newRow("no focused element: the copy") << ok << ok << "" << AXRole::textField
                                                  << QStringList{"copied words"}
                                                  << "⚠️ AX focusedElement failed (code: 0), falling back to clipboard..."
                                                  << 1;
    QTest::newRow("a focused-element read that timed out: the copy")
        << int(AXError::cannotComplete) << ok << "" << AXRole::textField << QStringList{"copied words"}
        << "⚠️ AX focusedElement failed (code: -25204), falling back to clipboard..." << 1;
}

void SelectionEngineTest::readsOfTheFocusedElement()
{
    QFETCH(int, focus);
    QFETCH(int, selectedError);
    QFETCH(QString, selected);
    QFETCH(QString, role);
    QFETCH(QStringList, expectedReports);
    QFETCH(QString, expectedLog);
    QFETCH(int, expectedCopies);

    test::LogCapture logs;
    FakeAccessibility& accessibility = *env->platform().accessibility;
    if (focus != 1) {
        accessibility.elements.clear();
        accessibility.focusError = AXError(focus);
    } else {
        FakeAccessibility::Element& element = accessibility.focus(notesPid);
        element.role = AXResult<QString>::of(role);
        element.selectedText = selectedError != 0 ? AXResult<QString>::failed(AXError(selectedError))
                               : selected == u"<none>" ? AXResult<QString>::none()
                                                       : AXResult<QString>::of(selected);
    }
    env->platform().keySynth->onPost = [this](const KeyChord&) {
        env->platform().pasteboard->takeOver({PasteboardItem{{PasteboardType::string, "copied words"}}}, notesPid);
    };

    play({"key 124 shift", "wait 2000"});
    QCOMPARE(reported, expectedReports);
    QCOMPARE(env->platform().keySynth->posted.size(), expectedCopies);
    if (!expectedLog.isEmpty())
        QVERIFY2(logs.contains(expectedLog), qPrintable(logs.lines().join(u'\n')));
    QCOMPARE(accessibility.lastMessagingTimeout, Duration(350));
}

void SelectionEngineTest::theSameSelectionIsReportedOnceUntilAClick()
{
    play({"key 124 shift", "wait 1000", "key 124 shift", "wait 1000"});
    QCOMPARE(reported, QStringList{"selected words"});
    QCOMPARE(checks.size(), 2);
    // A mouse-down forgets the last text: the same selection made with the mouse is reported again.
    play({"down 0,0", "up 100,0", "wait 1000"});
    QCOMPARE(reported, (QStringList{"selected words", "selected words"}));
    // A one-character read leaves the last text alone.
    env->platform().accessibility->focus(notesPid).selectedText = AXResult<QString>::of("x");
    play({"key 124 shift", "wait 1000"});
    env->platform().accessibility->focus(notesPid).selectedText = AXResult<QString>::of("selected words");
    play({"key 124 shift", "wait 1000"});
    QCOMPARE(reported.size(), 2);
}

void SelectionEngineTest::nothingIsReadWhileTheBubbleIsVisible()
{
    bubbleVisible = true;
    play({"key 124 shift", "wait 1000", "down 0,0", "up 50,0", "wait 1000"});
    QCOMPARE(checks.size(), 2);
    QCOMPARE(env->platform().accessibility->requests, QStringList{});
    QCOMPARE(reported, QStringList{});
    // Once it has gone, the selection made under it is read at the next gesture.
    bubbleVisible = false;
    play({"key 124 shift", "wait 1000"});
    QCOMPARE(reported, QStringList{"selected words"});
}

void SelectionEngineTest::checksNeedAccessibilityTrust()
{
    test::LogCapture logs;
    env->platform().accessibility->trusted = false;
    makeTheSelectionUnreadable(AXRole::webArea);
    play({"key 124 shift", "wait 1000"});
    QCOMPARE(logs.count(QStringLiteral("❌ No accessibility permission")), 1);
    QCOMPARE(env->platform().accessibility->requests, QStringList{});
    // Not even the copy is tried.
    QCOMPARE(env->platform().keySynth->posted.size(), 0);
    QCOMPARE(env->platform().pasteboard->writeCount(), 0);
}

void SelectionEngineTest::tevusOwnWindowsAndNoWindowAreNotRead()
{
    RunningApplication own = notes();
    own.bundleIdentifier = Workspace::ownBundleIdentifier();
    env->platform().workspace->frontmost = own;
    play({"key 124 shift", "wait 1000"});
    env->platform().workspace->frontmost.reset();
    play({"key 124 shift", "wait 1000"});
    QCOMPARE(checks.size(), 2);
    QCOMPARE(env->platform().accessibility->requests, QStringList{});
}

void SelectionEngineTest::theSimulatedCopyTakesTheTextAndGivesThePasteboardBack()
{
    test::LogCapture logs;
    makeTheSelectionUnreadable(AXRole::webArea);
    FakePasteboard& pasteboard = *env->platform().pasteboard;
    QStringList timeline;
    connect(&pasteboard, &Pasteboard::changed, this, [&](qint64 count) {
        timeline << QStringLiteral("%1 @%2 %3").arg(count).arg(now()).arg(pasteboard.string().value_or("(none)"));
    });
    env->platform().keySynth->onPost = [&](const KeyChord& chord) {
        QCOMPARE(chord, (KeyChord{KeyCode::c, ModifierFlag::command}));
        timeline << QStringLiteral("copy @%1").arg(now());
        pasteboard.takeOver({PasteboardItem{{PasteboardType::string, "copied words"}}}, notesPid);
    };
    const qint64 before = pasteboard.changeCount();

    play({"key 124 shift", "wait 330"});
    // Cleared at the check, copied 0.03 s later, the text found at the first poll 0.01 s after that, and
    // the user's pasteboard back 0.2 s later.
    QCOMPARE(timeline, (QStringList{QStringLiteral("%1 @300 (none)").arg(before + 1), "copy @330",
                                    QStringLiteral("%1 @330 copied words").arg(before + 2)}));
    QCOMPARE(reported, QStringList{});
    env->clock().advance(10ms);
    QCOMPARE(reported, QStringList{"copied words"});
    QVERIFY(logs.contains(QStringLiteral("📋 Clipboard cleared, base count: %1").arg(before + 1)));
    QVERIFY(logs.contains(QStringLiteral("📋 Posted Cmd+C with source: eventSource")));
    QVERIFY(logs.contains(QStringLiteral("📋 Got text at attempt 1: copied words")));
    QVERIFY(engine->isSimulatingCopy == false);
    env->clock().advance(199ms);
    QCOMPARE(pasteboard.string(), std::optional<QString>("copied words"));
    env->clock().advance(1ms);
    QCOMPARE(pasteboard.snapshot(), QList<PasteboardItem>{usersItem});
    // Neither the clearing, nor the copied text, nor the restored contents enter the clipboard history.
    const std::set<qint64> ours{before + 1, before + 2, pasteboard.changeCount()};
    QVERIFY(std::includes(ClipboardHistoryService::shared().ignoredChangeCounts.begin(),
                          ClipboardHistoryService::shared().ignoredChangeCounts.end(), ours.begin(), ours.end()));
}

void SelectionEngineTest::aCopyThatArrivesLateIsPolledFor()
{
    test::LogCapture logs;
    makeTheSelectionUnreadable(AXRole::textArea);
    env->platform().keySynth->onPost = [this](const KeyChord&) {
        env->clock().after(255ms, [this] {
            env->platform().pasteboard->takeOver({PasteboardItem{{PasteboardType::string, "slow words"}}}, notesPid);
        });
    };
    play({"key 124 shift", "wait 300"});
    env->clock().advance(280ms);
    QCOMPARE(reported, QStringList{});
    env->clock().advance(10ms);
    QCOMPARE(reported, QStringList{"slow words"});
    // Polls every 0.01 s from 0.04 s after the check: the text written 0.285 s after it is seen at 0.29 s.
    QVERIFY2(logs.contains(QStringLiteral("📋 Got text at attempt 26: slow words")), qPrintable(logs.lines().join(u'\n')));
}

void SelectionEngineTest::noTextAfterTheLastPollLeavesNoSelection_data()
{
    QTest::addColumn<bool>("targetWritesAnImage");
    QTest::addColumn<bool>("restored");
    QTest::newRow("nothing arrives: the user's pasteboard comes back") << false << true;
    QTest::newRow("the target wrote an image: it stays") << true << false;
}

void SelectionEngineTest::noTextAfterTheLastPollLeavesNoSelection()
{
    QFETCH(bool, targetWritesAnImage);
    QFETCH(bool, restored);
    test::LogCapture logs;
    FakePasteboard& pasteboard = *env->platform().pasteboard;
    const PasteboardItem image{{PasteboardType::png, "an image"}};
    if (targetWritesAnImage)
        env->platform().keySynth->onPost = [&](const KeyChord&) { pasteboard.takeOver({image}, notesPid); };
    engine->lastSelectedText = QStringLiteral("earlier");
    makeTheSelectionUnreadable(AXRole::textField);

    // Checked at 0.3 s, copied at 0.33 s, polled from 0.34 s every 0.01 s: the 60th poll is at 0.93 s.
    play({"key 124 shift", "wait 300", "wait 40", "wait 580"});
    QCOMPARE(engine->isSimulatingCopy, true);
    env->clock().advance(10ms);
    QCOMPARE(engine->isSimulatingCopy, false);
    QCOMPARE(engine->lastSelectedText, std::nullopt);
    QVERIFY2(logs.contains(QStringLiteral("📋 No text after 60 attempts. countChanged=%1, finalCount=%2")
                               .arg(targetWritesAnImage ? "true" : "false")
                               .arg(pasteboard.changeCount())),
             qPrintable(logs.lines().join(u'\n')));
    env->clock().advance(200ms);
    QCOMPARE(pasteboard.snapshot(), restored ? QList<PasteboardItem>{usersItem} : QList<PasteboardItem>{image});
    QCOMPARE(reported, QStringList{});
}

void SelectionEngineTest::richTextStandsInForPlainText_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("RTF") << "text/rtf" << QByteArray("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 bold \\b words\\b0}");
    QTest::newRow("HTML") << "text/html" << QByteArray("<html><body><b>bold</b> words</body></html>");
    const auto utf16 = [](const QString& text) {
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    QTest::newRow("HTML in UTF-16 with its byte order mark")
        << "text/html" << QByteArray("\xff\xfe") + utf16(QStringLiteral("<b>bold</b> words"));
    QTest::newRow("plain text in UTF-16") << "text/plain;charset=utf-16" << utf16(QStringLiteral("bold words"));
}

void SelectionEngineTest::richTextStandsInForPlainText()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, data);
    test::LogCapture logs;
    makeTheSelectionUnreadable(AXRole::webArea);
    env->platform().keySynth->onPost = [&](const KeyChord&) {
        env->platform().pasteboard->takeOver({PasteboardItem{{type, data}}}, notesPid);
    };
    play({"key 124 shift", "wait 1000"});
    QCOMPARE(reported, QStringList{"bold words"});
    QVERIFY(logs.contains(QStringLiteral("📋 Got text via rich type at attempt 1: bold words")));
}

void SelectionEngineTest::aCopyThatCannotBeTypedFinishesAtOnce()
{
    test::LogCapture logs;
    env->platform().keySynth->fails = true;
    makeTheSelectionUnreadable(AXRole::webArea);
    play({"key 124 shift", "wait 330"});
    QVERIFY(logs.contains(QStringLiteral("❌ Failed to post Cmd+C event")));
    QCOMPARE(engine->isSimulatingCopy, false);
    env->clock().advance(200ms);
    QCOMPARE(env->platform().pasteboard->snapshot(), QList<PasteboardItem>{usersItem});
}

void SelectionEngineTest::aReadWhileAnotherIsInFlightCompletesAtOnce()
{
    test::LogCapture logs;
    makeTheSelectionUnreadable(AXRole::webArea);
    env->preferences().setString(QStringLiteral("bruteForceModifier"), QStringLiteral("Command (⌘)"));
    play({"key 124 shift", "wait 300", "flags command", "wait 60"});
    QCOMPARE(logs.count(QStringLiteral("📋 Copy simulation already in flight — skipping")), 1);
    QCOMPARE(logs.count(QStringLiteral("❌ No selected text via clipboard (forced)")), 1);
    // The read in flight goes on undisturbed: one copy only.
    QCOMPARE(engine->isSimulatingCopy, true);
    QCOMPARE(env->platform().keySynth->posted.size(), 1);
    // In normal mode the skipped read forgets the last text.
    engine->lastSelectedText = QStringLiteral("earlier");
    play({"key 124 shift", "wait 300"});
    QCOMPARE(logs.count(QStringLiteral("📋 Copy simulation already in flight — skipping")), 2);
    QCOMPARE(engine->lastSelectedText, std::nullopt);
    QCOMPARE(env->platform().keySynth->posted.size(), 1);
}

void SelectionEngineTest::inATerminalTheCopyTypesNoChord()
{
    RunningApplication terminal = notes();
    terminal.isTerminal = true;
    env->platform().workspace->frontmost = terminal;
    env->platform().accessibility->elements.clear();
    env->platform().selectionPasteboard->takeOver({PasteboardItem{{PasteboardType::string, "ls -la"}}}, notesPid);
    play({"down 0,0", "up 80,0", "wait 1000"});
    QCOMPARE(reported, QStringList{"ls -la"});
    QCOMPARE(env->platform().keySynth->posted, QList<KeyChord>{});
    QCOMPARE(env->platform().pasteboard->snapshot(), QList<PasteboardItem>{usersItem});

    // Another application's selection is not the terminal's.
    env->platform().selectionPasteboard->takeOver({PasteboardItem{{PasteboardType::string, "elsewhere"}}}, 99);
    play({"down 0,0", "up 80,0", "wait 1000"});
    QCOMPARE(reported, QStringList{"ls -la"});
}

void SelectionEngineTest::bruteForceModifier_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expectedCopies");
    QTest::addColumn<QStringList>("expectedReports");

    const QStringList once{"copy@50"};
    QTest::newRow("Command held forces one read 0.05 s later")
        << QVariant("Command (⌘)") << QStringList{"flags command", "wait 20", "flags command|shift", "wait 2000"}
        << once << QStringList{"selected by force"};
    QTest::newRow("released and pressed again, it forces another, reported although unchanged")
        << QVariant("Command (⌘)") << QStringList{"flags command", "wait 1000", "flags", "wait 1000", "flags command", "wait 2000"}
        << QStringList{"copy@50", "copy@2050"} << QStringList{"selected by force", "selected by force"};
    QTest::newRow("Shift counts with other modifiers held")
        << QVariant("Shift (⇧)") << QStringList{"flags shift|option", "wait 2000"} << once
        << QStringList{"selected by force"};
    QTest::newRow("Control") << QVariant("Control (⌃)") << QStringList{"flags control", "wait 2000"} << once
                             << QStringList{"selected by force"};
    QTest::newRow("Option") << QVariant("Option (⌥)") << QStringList{"flags option", "wait 2000"} << once
                            << QStringList{"selected by force"};
    QTest::newRow("another modifier than the configured one does nothing")
        << QVariant("Option (⌥)") << QStringList{"flags command", "wait 2000"} << QStringList{} << QStringList{};
    QTest::newRow("tevu's own windows count too")
        << QVariant("Command (⌘)") << QStringList{"localflags command", "wait 2000"} << once
        << QStringList{"selected by force"};
    QTest::newRow("None does nothing") << QVariant("None") << QStringList{"flags command", "wait 2000"}
                                       << QStringList{} << QStringList{};
    QTest::newRow("never configured does nothing") << QVariant() << QStringList{"flags command", "wait 2000"}
                                                   << QStringList{} << QStringList{};
    QTest::newRow("an unknown value does nothing") << QVariant("Hyper") << QStringList{"flags command", "wait 2000"}
                                                   << QStringList{} << QStringList{};
}

void SelectionEngineTest::bruteForceModifier()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expectedCopies);
    QFETCH(QStringList, expectedReports);
    if (stored.isValid())
        env->preferences().setString(QStringLiteral("bruteForceModifier"), stored.toString());
    QStringList copies;
    env->platform().keySynth->onPost = [&](const KeyChord&) {
        // The copy is typed 0.03 s after the read starts.
        copies << QStringLiteral("copy@%1").arg(now() - 30);
        env->platform().pasteboard->takeOver({PasteboardItem{{PasteboardType::string, "selected by force"}}}, notesPid);
    };
    play(steps);
    QCOMPARE(copies, expectedCopies);
    QCOMPARE(reported, expectedReports);
}

void SelectionEngineTest::theForcedReadNamesTheApplication()
{
    test::LogCapture logs;
    env->preferences().setString(QStringLiteral("bruteForceModifier"), QStringLiteral("Command (⌘)"));
    play({"flags command", "wait 1000", "flags", "wait 100"});
    QVERIFY(logs.contains(QStringLiteral("⌘ Brute force key pressed")));
    QVERIFY(logs.contains(QStringLiteral("✅ Force check on: Notes (/usr/bin/notes)")));
    QVERIFY(logs.contains(QStringLiteral("❌ No selected text via clipboard (forced)")));

    RunningApplication unnamed = notes();
    unnamed.localizedName.clear();
    unnamed.bundleIdentifier.clear();
    env->platform().workspace->frontmost = unnamed;
    play({"flags command", "wait 1000", "flags", "wait 100"});
    QVERIFY(logs.contains(QStringLiteral("✅ Force check on: Unknown ()")));

    env->platform().accessibility->trusted = false;
    play({"flags command", "wait 1000"});
    QCOMPARE(logs.count(QStringLiteral("❌ No accessibility permission")), 1);
}

void SelectionEngineTest::releasingTheEngineStopsEverything()
{
    play({"key 124 shift", "wait 100"});
    QCOMPARE(env->platform().inputMonitor->monitorCount(), 5);
    engine.reset();
    QCOMPARE(env->platform().inputMonitor->monitorCount(), 0);
    env->clock().advance(1000ms);
    QCOMPARE(checks, QStringList{});
}

TEVU_TEST(SelectionEngineTest)
#include "SelectionEngineTest.moc"
