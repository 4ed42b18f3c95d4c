/*
 * Drives the platform key synthesiser against a separate target application on a live X server,
 * and judges each chord only by what the target ends up showing. init builds a desktop
 * environment, borrows its KeySynth and starts a TargetApp; cleanup lets go of Alt_L and tears
 * down the target before the desktop. Each test posts a chord with a callback that fills an
 * optional<bool>: nullopt means not reported yet, true means typed, false means given up. A
 * pasteboard is filled first, so that a paste chord has a visible effect.
 */
#include "core/Log.h"
#include "platform/KeySynth.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "support/DesktopEnvironment.h"
#include "support/LogCapture.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

// Chords typed through XTest into another application on the real X server.
class X11KeySynthTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aChordReachesTheFocusedField();
    void aChordWaitsUntilTheUserLetsGoOfOtherModifiers();
    void modifiersHeldTooLongCancelTheChord();
    void shiftInsertPastesTheSelectionInATerminal();

private:
    std::unique_ptr<test::DesktopEnvironment> desktop;
    std::unique_ptr<test::TargetApp> target;
    // Owned by desktop's platform, so it dangles once desktop is reset; init sets it again before
    // every test.
    KeySynth* synth = nullptr;
};

void X11KeySynthTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    desktop = std::make_unique<test::DesktopEnvironment>();
    synth = desktop->platform().keySynth.get();
    target = std::make_unique<test::TargetApp>();
}

void X11KeySynthTest::cleanup()
{
    // Sent whatever the test did, because two tests press Alt_L and a failed check returns before
    // their own release; a stuck Alt would turn later chords into Alt chords.
    test::typeWithXTest({"up:Alt_L"});
    target.reset();
    desktop.reset();
}

void X11KeySynthTest::aChordReachesTheFocusedField()
{
    QVERIFY(target->startTextTarget({QStringLiteral("typed over")}));
    // Keys sent before the field has a geometry could land before the window is there to take
    // them.
    QTRY_VERIFY_WITH_TIMEOUT(!target->fieldGeometry().isEmpty(), 10000);
    desktop->platform().pasteboard->setString(QStringLiteral("pasted"));
    std::optional<bool> posted;
    // Command is Ctrl on this platform, so this is Ctrl+A: it selects "typed over", and the paste
    // then replaces the text instead of adding to it.
    synth->post({KeyCode::a, ModifierFlag::command}, [&](bool ok) { posted = ok; });
    // Compared at once, without waiting: with no other modifier held, post reports before it
    // returns.
    QCOMPARE(posted, std::optional<bool>(true));
    synth->post({KeyCode::v, ModifierFlag::command}, [](bool) {});
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("pasted"), 10000);
}

void X11KeySynthTest::aChordWaitsUntilTheUserLetsGoOfOtherModifiers()
{
    QVERIFY(target->startTextTarget({QStringLiteral("before")}));
    QTRY_VERIFY_WITH_TIMEOUT(!target->fieldGeometry().isEmpty(), 10000);
    desktop->platform().pasteboard->setString(QStringLiteral(" after"));
    // Alt held: typed now, Ctrl+V would arrive as Ctrl+Alt+V, which pastes nothing.
    QVERIFY(test::typeWithXTest({"down:Alt_L"}));
    std::optional<bool> posted;
    synth->post({KeyCode::v, ModifierFlag::command}, [&](bool ok) { posted = ok; });
    // Still nullopt right after post: the chord is held back while Alt is down, not typed as
    // Ctrl+Alt+V.
    QCOMPARE(posted, std::nullopt);
    QVERIFY(test::typeWithXTest({"up:Alt_L"}));
    QTRY_COMPARE_WITH_TIMEOUT(posted, std::optional<bool>(true), 10000);
    // No select-all was sent, so the pasted " after" is added to "before".
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("before after"), 10000);
}

void X11KeySynthTest::modifiersHeldTooLongCancelTheChord()
{
    // Created before the post so that the warning logged when the chord is given up is captured.
    test::LogCapture logs;
    QVERIFY(test::typeWithXTest({"down:Alt_L"}));
    std::optional<bool> posted;
    synth->post({KeyCode::v, ModifierFlag::command}, [&](bool ok) { posted = ok; });
    // No target is needed here: the chord is abandoned with false within the 10 s this check
    // waits.
    QTRY_COMPARE_WITH_TIMEOUT(posted, std::optional<bool>(false), 10000);
    QVERIFY(logs.contains(QStringLiteral("⚠️ Keys not typed: modifier keys were still held")));
}

void X11KeySynthTest::shiftInsertPastesTheSelectionInATerminal()
{
    QTemporaryDir dir;
    const QString keys = dir.filePath(QStringLiteral("keys"));
    // xterm writes what it receives to the file at keys, so the file is what the test reads back.
    QVERIFY(target->startXterm(QStringLiteral("a terminal"), keys));
    QTRY_VERIFY_WITH_TIMEOUT(target->xtermReady(), 10000);
    desktop->platform().selectionPasteboard->setString(QStringLiteral("héllo wörld ✓"));
    // The help key code is sent here as Insert, as the test name says; Shift+Insert pastes the
    // primary selection in xterm, which the line above filled with non-ASCII text.
    synth->post({KeyCode::help, ModifierFlag::shift}, [](bool) {});
    // The file is reread on every poll; while it cannot be opened the lambda gives an empty
    // string, so the comparison simply tries again.
    const auto received = [&] {
        QFile file(keys);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(received(), QStringLiteral("héllo wörld ✓"), 10000);
}

TEVU_TEST(X11KeySynthTest)
#include "X11KeySynthTest.moc"
