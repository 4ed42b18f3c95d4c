/*
 * Checks the recording pill (VoiceInputWindow) entirely on fakes: its placement, the layout and
 * views of each state, its timers, cues, bars and hover hint. PillFixture::makePill wires the pill
 * to the fake capture engine, a NotchManager with a recording panel, and a display link driven by
 * the virtual clock. Tests therefore move time with advance and run queued main-thread work with
 * settle before checking anything. The pill's calls from other threads are posted to the main
 * thread, so state is only observed after settle. Frames are compared in y-up screen coordinates
 * through describe. Views are compared through shownViews, whose fixed order the expected lists
 * must follow.
 */
#include "PillFixture.h"
#include "support/TestRegistry.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

// Registers RecordingState as a metatype so it can serve as a QTest data column in layouts_data
// and be read back with QFETCH.
Q_DECLARE_METATYPE(tevu::RecordingState)

namespace {

// States are compared by name so that a failing QCOMPARE prints readable words. The "?" fallback
// covers values outside the enum.
const char* stateName(RecordingState state)
{
    switch (state) {
    case RecordingState::dormant: return "dormant";
    case RecordingState::recording: return "recording";
    case RecordingState::standby: return "standby";
    case RecordingState::transcribing: return "transcribing";
    case RecordingState::error: return "error";
    case RecordingState::deviceChange: return "deviceChange";
    }
    return "?";
}

// "340×50 at (550, 806)": a y-up frame.
QString describe(const QRectF& frame)
{
    // Frames are compared as this text so that a mismatch prints both rectangles in full.
    return QStringLiteral("%1×%2 at (%3, %4)").arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y());
}

// Which of the pill's views show, as a short list.
QStringList shownViews(const VoiceInputWindow& pill)
{
    // Views are appended in a fixed order, so the expected lists in the data rows must use the
    // same order. The icon counts only while its alpha is above 0, and the bars only by the
    // opacity of the middle bar (index 2).
    QStringList views;
    if (pill.appIconAlpha() > 0)
        views << "icon";
    if (pill.translationIconVisible())
        views << "translation";
    if (pill.barOpacity(2) > 0)
        views << "bars";
    if (pill.errorIconVisible())
        views << "errorIcon";
    if (pill.errorLabelVisible())
        views << "label";
    if (pill.closeButtonVisible())
        views << "close";
    if (pill.cancelButtonVisible())
        views << "cancel";
    if (pill.stopButtonVisible())
        views << "stop";
    if (pill.hintVisible())
        views << "hint";
    return views;
}

using Step = std::function<void(PillFixture&)>;

}  // namespace

// The recording pill's states, placement, timers, cues, bars and hover hint, on the fake screens and the
// capture engine's fake backend, on virtual time.
class VoiceInputWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placement_data();
    void placement();
    void positionChangeMovesThePillAtOnce();
    void layouts_data();
    void layouts();
    void iconSlotShowsTheApplicationInFront();
    void theNotchScreenLeavesActiveStatesToTheNotch();
    void refreshingTheNotchChoiceFollowsThePointer();
    void errorsDismissThemselvesOrByTheirButton();
    void aRecordingCancelsAPendingErrorDismissal();
    void deviceNoticeTextGoesAfterItsTime();
    void transcriptionFailsafe();
    void cues_data();
    void cues();
    void standbyButtonsCallTheOwner();
    void hopsFromAnotherThreadRunOnTheMainThread();
    void hopsAfterThePillIsGoneDoNothing();
    void screenChangeKeepsTheSizeOfTheState();
    void barsFollowTheCapture();
    void barsAtSilenceSettleToDots();
    void secondRecordingKeepsTheDisplayLinkButResetsTheBars();
    void standbyBarsSitBetweenTheButtons();
    void transcribingBarsMoveGently();
    void hoverHint_data();
    void hoverHint();
    void hintNamesTheDictationKey();
};

void VoiceInputWindowTest::placement_data()
{
    QTest::addColumn<QVariant>("stored");  // the raw preference; invalid for none
    QTest::addColumn<QRectF>("idle");
    QTest::addColumn<QRectF>("error");

    // The 1440 × 900 screen: full frame from y 0 to 900, work area from 25 to 875.
    QTest::newRow("nothing stored: top centre") << QVariant() << QRectF(696, 850, 48, 6) << QRectF(550, 806, 340, 50);
    QTest::newRow("top_center") << QVariant("top_center") << QRectF(696, 850, 48, 6) << QRectF(550, 806, 340, 50);
    // At the bottom the capsule sits 20 above the work area's lower edge: 25 + 20 = 45, for both
    // the idle size and the error size.
    QTest::newRow("bottom_center above the dock") << QVariant("bottom_center") << QRectF(696, 45, 48, 6)
                                                  << QRectF(550, 45, 340, 50);
    QTest::newRow("an unknown value reads as top") << QVariant("middle") << QRectF(696, 850, 48, 6)
                                                   << QRectF(550, 806, 340, 50);
}

void VoiceInputWindowTest::placement()
{
    QFETCH(QVariant, stored);
    QFETCH(QRectF, idle);
    QFETCH(QRectF, error);

    PillFixture f;
    f.screens.setScreens({screen("main", QRectF(0, 0, 1440, 900))});
    // An invalid QVariant leaves the preference unwritten, so the pill reads its default.
    if (stored.isValid())
        f.env.preferences().setString(VoiceInputWindow::pillPositionKey, stored.toString());
    VoiceInputWindow& pill = f.makePill();
    QCOMPARE(describe(pill.frame()), describe(idle));
    QVERIFY(pill.isPanelShown());
    pill.showError(QStringLiteral("Hold fn while you speak"));
    QCOMPARE(describe(pill.frame()), describe(error));
}

void VoiceInputWindowTest::positionChangeMovesThePillAtOnce()
{
    PillFixture f;
    f.screens.setScreens({screen("main", QRectF(0, 0, 1440, 900))});
    VoiceInputWindow& pill = f.makePill();
    QCOMPARE(VoiceInputWindow::pillPosition(), PillPosition::topCenter);

    // setPillPosition both writes the raw preference value and re-lays the idle pill. The new
    // frame is checked without a settle, so the move happens synchronously.
    VoiceInputWindow::setPillPosition(PillPosition::bottomCenter);
    QCOMPARE(f.env.preferences().stringValue(VoiceInputWindow::pillPositionKey), QString("bottom_center"));
    QCOMPARE(VoiceInputWindow::pillPosition(), PillPosition::bottomCenter);
    QCOMPARE(describe(pill.frame()), describe(QRectF(696, 45, 48, 6)));
}

void VoiceInputWindowTest::layouts_data()
{
    // Each row carries a Step, a callable run on the fixture after makePill, followed by a settle
    // before the checks.
    QTest::addColumn<Step>("steps");
    QTest::addColumn<RecordingState>("state");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QStringList>("views");
    QTest::addColumn<bool>("barsRun");

    // The [=] rows capture this lambda by copy, so several rows can reuse it as a first step.
    auto recording = [](PillFixture& f) { f.pill->showRecording(true); };
    QTest::newRow("idle after creation") << Step([](PillFixture&) {}) << RecordingState::dormant << QSizeF(48, 6)
                                         << QStringList{} << false;
    QTest::newRow("recording") << Step(recording) << RecordingState::recording << QSizeF(100, 34)
                               << QStringList{"icon", "bars"} << true;
    QTest::newRow("assistant") << Step([](PillFixture& f) { f.pill->showAssistantMode(); })
                               << RecordingState::recording << QSizeF(100, 34) << QStringList{"icon", "bars"} << true;
    QTest::newRow("translation") << Step([](PillFixture& f) { f.pill->showTranslationMode(); })
                                 << RecordingState::recording << QSizeF(100, 34)
                                 << QStringList{"translation", "bars"} << true;
    QTest::newRow("standby") << Step([](PillFixture& f) { f.pill->showStandbyMode(); }) << RecordingState::standby
                             << QSizeF(110, 36) << QStringList{"bars", "cancel", "stop"} << true;
    // The settle between the calls lets the recording state take effect before showTranscribing,
    // which keeps the recording layout and bars.
    QTest::newRow("transcribing keeps the layout") << Step([=](PillFixture& f) {
        recording(f);
        f.settle();
        f.pill->showTranscribing();
    }) << RecordingState::transcribing << QSizeF(100, 34) << QStringList{"icon", "bars"} << true;
    QTest::newRow("error") << Step([](PillFixture& f) { f.pill->showError("Microphone unavailable"); })
                           << RecordingState::error << QSizeF(340, 50) << QStringList{"errorIcon", "label", "close"}
                           << false;
    // showErrorOnActiveScreen, coming from standby, gives the same error layout as showError.
    QTest::newRow("error on the active screen after standby") << Step([](PillFixture& f) {
        f.pill->showStandbyMode();
        f.settle();
        f.pill->showErrorOnActiveScreen("Hold fn while you speak");
    }) << RecordingState::error << QSizeF(340, 50) << QStringList{"errorIcon", "label", "close"} << false;
    QTest::newRow("device notice") << Step([=](PillFixture& f) {
        recording(f);
        f.settle();
        f.pill->showDeviceChange("USB Mic");
    }) << RecordingState::deviceChange << QSizeF(220, 34) << QStringList{"label"} << false;
    QTest::newRow("back to idle") << Step([=](PillFixture& f) {
        recording(f);
        f.settle();
        f.pill->showDormant();
    }) << RecordingState::dormant << QSizeF(48, 6) << QStringList{} << false;
    QTest::newRow("standby ended") << Step([](PillFixture& f) {
        f.pill->showStandbyMode();
        f.settle();
        f.pill->endStandby(true);
    }) << RecordingState::dormant << QSizeF(48, 6) << QStringList{} << false;
}

void VoiceInputWindowTest::layouts()
{
    QFETCH(Step, steps);
    QFETCH(RecordingState, state);
    QFETCH(QSizeF, size);
    QFETCH(QStringList, views);
    QFETCH(bool, barsRun);

    PillFixture f;
    f.makePill();
    steps(f);
    f.settle();
    QCOMPARE(stateName(f.pill->recordingState()), stateName(state));
    QCOMPARE(f.pill->frame().size(), size);
    QCOMPARE(shownViews(*f.pill), views);
    // barsRun is checked against the display link, which only the recording, standby and
    // transcribing layouts keep running.
    QCOMPARE(f.pill->isDisplayLinkRunning(), barsRun);
    QVERIFY(f.pill->isPanelShown());
}

void VoiceInputWindowTest::iconSlotShowsTheApplicationInFront()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    f.frontEditor();
    pill.showRecording(true);
    f.settle();
    QVERIFY(pill.appIcon());
    const QUrl editorIcon = pill.appIcon()->image;
    QVERIFY(editorIcon.toString().startsWith("image://tevu-image/"));
    QCOMPARE(pill.appIconAlpha(), 1.0);

    // The assistant shows its symbol; without an application in front the slot keeps its last picture.
    pill.showAssistantMode();
    f.settle();
    QCOMPARE(pill.appIcon()->symbol, QString("globe"));
    QCOMPARE(pill.appIcon()->description, QString("Assistant"));
    // With no frontmost application the slot is not updated, so the assistant's globe stays. Once
    // the editor is back, its URL is the same as before.
    f.env.platform().workspace->frontmost.reset();
    pill.showRecording(true);
    f.settle();
    QCOMPARE(pill.appIcon()->symbol, QString("globe"));
    f.frontEditor();
    pill.showRecording(true);
    f.settle();
    QCOMPARE(pill.appIcon()->image, editorIcon);

    // Translation hides the slot behind its own symbol.
    pill.showTranslationMode();
    f.settle();
    QCOMPARE(pill.appIconAlpha(), 0.0);
    QVERIFY(pill.translationIconVisible());
}

void VoiceInputWindowTest::theNotchScreenLeavesActiveStatesToTheNotch()
{
    PillFixture f;
    f.screens.setScreens({screen("notched", QRectF(0, 0, 1512, 982), true)});
    f.screens.setMouseLocation({700, 500});
    VoiceInputWindow& pill = f.makePill();
    // At creation the pointer is over the notched screen, so the pill hands active states to the
    // notch and keeps its own panel ordered out.
    QVERIFY(pill.useNotchInstead());
    QVERIFY(!pill.isPanelShown());

    f.notch->showRecording();
    pill.showRecording(true);
    f.settle();
    // showRecording on the pill leaves it dormant on this screen; only the notch's own show
    // produced a panel request.
    QCOMPARE(stateName(pill.recordingState()), "dormant");
    QVERIFY(!pill.isPanelShown());
    QCOMPARE(f.notchPanel.requests, QStringList{"show notched"});

    // An error still shows in the pill, centred on that screen, and the notch goes.
    pill.showError(QStringLiteral("Something went wrong"));
    f.settle();
    QCOMPARE(stateName(pill.recordingState()), "error");
    QVERIFY(pill.isPanelShown());
    // The error is centred on the 1512-wide notched screen: (1512 − 340) / 2 = 586 and 982 − 44 −
    // 50 = 888. Showing it also hides the notch and stops its animation.
    QCOMPARE(describe(pill.frame()), describe(QRectF(586, 888, 340, 50)));
    QCOMPARE(f.notchPanel.requests, (QStringList{"show notched", "hide"}));
    QVERIFY(!f.notch->isAnimating());

    // Back to rest, the pill is ordered out again.
    f.advance(4s);
    QCOMPARE(stateName(pill.recordingState()), "dormant");
    QVERIFY(!pill.isPanelShown());
}

void VoiceInputWindowTest::refreshingTheNotchChoiceFollowsThePointer()
{
    PillFixture f;
    f.screens.setScreens({screen("plain", QRectF(0, 0, 1440, 900)), screen("notched", QRectF(1440, 0, 1512, 982), true)});
    f.screens.setMouseLocation({700, 500});
    VoiceInputWindow& pill = f.makePill();
    QVERIFY(!pill.useNotchInstead());

    // The pointer moves to the notched screen, but showRecording(false) keeps the choice made at
    // creation, so the pill records there itself, anchored to that screen's frame.
    f.screens.setMouseLocation({2000, 500});
    pill.showRecording(false);
    f.settle();
    QVERIFY2(!pill.useNotchInstead(), "without a refresh the earlier choice stays");
    QCOMPARE(stateName(pill.recordingState()), "recording");
    QCOMPARE(pill.anchorScreenFrame(), QRectF(1440, 0, 1512, 982));

    pill.showDormant();
    // showRecording(true) re-reads the screen under the pointer. It now picks the notch, so the
    // pill stays dormant.
    pill.showRecording(true);
    f.settle();
    QVERIFY(pill.useNotchInstead());
    QCOMPARE(stateName(pill.recordingState()), "dormant");
}

void VoiceInputWindowTest::errorsDismissThemselvesOrByTheirButton()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    pill.showError(QStringLiteral("No microphone"));
    QCOMPARE(pill.errorText(), QString("No microphone"));
    // The boundary: at 3999 ms the error remains, and one more millisecond returns the pill to
    // rest with no views shown.
    f.advance(3999ms);
    QCOMPARE(stateName(pill.recordingState()), "error");
    f.advance(1ms);
    QCOMPARE(stateName(pill.recordingState()), "dormant");
    QCOMPARE(shownViews(pill), QStringList{});

    pill.showError(QStringLiteral("No microphone"));
    pill.dismissError();
    QCOMPARE(stateName(pill.recordingState()), "dormant");
    // dismissError adds no cue of its own. The two cues come from the two showError calls.
    QCOMPARE(f.cues(), (QStringList{"tevu_stop_error", "tevu_stop_error"}));
}

void VoiceInputWindowTest::aRecordingCancelsAPendingErrorDismissal()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    pill.showError(QStringLiteral("No microphone"));
    f.advance(2s);
    // A recording at 2 s cancels the dismissal that was due at 4 s, so the pill is still recording
    // at 7 s.
    pill.showRecording(true);
    f.advance(5s);
    QCOMPARE(stateName(pill.recordingState()), "recording");
}

void VoiceInputWindowTest::deviceNoticeTextGoesAfterItsTime()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    pill.showRecording(true);
    f.settle();
    // The notice text is the device name prefixed with "Switched to", drawn in the notice style.
    pill.showDeviceChange(QStringLiteral("AirPods"));
    QCOMPARE(pill.errorText(), QString("Switched to AirPods"));
    QVERIFY(pill.errorLabelIsNotice());
    // After 1.6 s only the label goes. The state and the 220 × 34 size stay until another state
    // replaces them.
    f.advance(1600ms);
    QVERIFY(!pill.errorLabelVisible());
    QCOMPARE(stateName(pill.recordingState()), "deviceChange");
    QCOMPARE(pill.frame().size(), QSizeF(220, 34));
    QVERIFY(f.logs.contains("⏱️ Device change notice dismissed"));

    // The error after it is white, not the notice's green.
    pill.showError(QStringLiteral("A long message that wraps onto two lines of the pill"));
    // A later error resets the label to the normal style.
    QVERIFY(!pill.errorLabelIsNotice());
}

void VoiceInputWindowTest::transcriptionFailsafe()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    pill.showRecording(true);
    f.settle();
    pill.showTranscribing();
    // The failsafe is ten seconds after showTranscribing; at 9999 ms the pill is still
    // transcribing.
    f.advance(9999ms);
    QCOMPARE(stateName(pill.recordingState()), "transcribing");
    // Ten seconds on, the pill says the transcription is slow (it may still come), without a cue...
    f.advance(1ms);
    QCOMPARE(stateName(pill.recordingState()), "error");
    QCOMPARE(pill.errorText(), VoiceInputWindow::slowTranscriptionText);
    QVERIFY(pill.errorLabelVisible());
    QVERIFY(f.logs.contains(VoiceInputWindow::slowTranscriptionLine));
    // Unlike showError, the slow-transcription message plays no cue.
    QCOMPARE(f.cues(), QStringList{});
    // ... and goes back to rest as an error does.
    f.advance(4s);
    QCOMPARE(stateName(pill.recordingState()), "dormant");

    // An error within the ten seconds: the failsafe fires but leaves the error alone.
    pill.showRecording(true);
    f.settle();
    pill.showTranscribing();
    // The error arrives at 9 s. The failsafe's moment at 10 s does not replace it, and the error's
    // own dismissal would only come at 13 s.
    f.advance(9s);
    pill.showError(QStringLiteral("Transcription failed"));
    f.advance(1s);  // past the failsafe's moment, within the error's own four seconds
    QCOMPARE(stateName(pill.recordingState()), "error");
}

void VoiceInputWindowTest::cues_data()
{
    QTest::addColumn<Step>("steps");
    QTest::addColumn<QStringList>("expected");

    // Entering recording plays no cue from the pill. Errors play tevu_stop_error, and a return to
    // rest or a standby ended with sound plays tevu_paste_final.
    QTest::newRow("recording plays nothing itself") << Step([](PillFixture& f) { f.pill->showRecording(true); })
                                                    << QStringList{};
    QTest::newRow("an error") << Step([](PillFixture& f) { f.pill->showError("x"); })
                              << QStringList{"tevu_stop_error"};
    QTest::newRow("an error on the active screen") << Step([](PillFixture& f) { f.pill->showErrorOnActiveScreen("x"); })
                                                   << QStringList{"tevu_stop_error"};
    QTest::newRow("back to idle") << Step([](PillFixture& f) { f.pill->showDormant(); })
                                  << QStringList{"tevu_paste_final"};
    QTest::newRow("standby ended with sound") << Step([](PillFixture& f) { f.pill->endStandby(true); })
                                              << QStringList{"tevu_paste_final"};
    QTest::newRow("standby cancelled silently") << Step([](PillFixture& f) { f.pill->endStandby(false); })
                                                << QStringList{};
    QTest::newRow("an error closed by its button is silent") << Step([](PillFixture& f) {
        f.pill->showError("x");
        // Only the showError cue is heard; closing the error adds nothing.
        f.pill->dismissError();
    }) << QStringList{"tevu_stop_error"};
    QTest::newRow("muted") << Step([](PillFixture& f) {
        // With the muted preference set, neither the error cue nor the dormant cue is counted by
        // the fake sound engine.
        f.env.preferences().setBool(SoundEffect::mutedKey, true);
        f.pill->showError("x");
        f.pill->showDormant();
    }) << QStringList{};
}

void VoiceInputWindowTest::cues()
{
    QFETCH(Step, steps);
    QFETCH(QStringList, expected);

    PillFixture f;
    f.makePill();
    steps(f);
    f.settle();
    QCOMPARE(f.cues(), expected);
}

void VoiceInputWindowTest::standbyButtonsCallTheOwner()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    QStringList calls;
    // The standby buttons only forward to these owner callbacks, in the order they are pressed.
    pill.onStandbyCancel = [&] { calls << "cancel"; };
    pill.onStandbyStop = [&] { calls << "stop"; };
    pill.handleStandbyCancel();
    pill.handleStandbyStop();
    QCOMPARE(calls, (QStringList{"cancel", "stop"}));

    pill.onStandbyCancel = nullptr;
    // A null callback is checked before the call, so pressing the button without an owner has no
    // effect.
    pill.handleStandbyCancel();  // no owner: nothing happens
}

void VoiceInputWindowTest::hopsFromAnotherThreadRunOnTheMainThread()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    // Both calls run on a worker thread and are posted to the main thread. After the thread ends,
    // the state is still dormant until settle runs the queue.
    std::unique_ptr<QThread> caller(QThread::create([&] {
        pill.showRecording(true);
        pill.markCaptureReady();
    }));
    caller->start();
    QVERIFY(caller->wait(5000));
    QCOMPARE(stateName(pill.recordingState()), "dormant");  // nothing happened on the caller's thread
    f.settle();
    QCOMPARE(stateName(pill.recordingState()), "recording");
}

void VoiceInputWindowTest::hopsAfterThePillIsGoneDoNothing()
{
    PillFixture f;
    f.makePill();
    f.pill->showRecording(true);
    f.pill->showStandbyMode();
    // The pill is destroyed while its posted showRecording and showStandbyMode are still queued.
    // Each hop must find that the pill is gone, so settle plays no cue and does not crash.
    f.pill.reset();
    f.settle();  // the hops find no pill: no crash, nothing shown
    QCOMPARE(f.cues(), QStringList{});
}

void VoiceInputWindowTest::screenChangeKeepsTheSizeOfTheState()
{
    PillFixture f;
    f.screens.setScreens({screen("left", QRectF(0, 0, 1440, 900)), screen("right", QRectF(1440, 0, 1920, 1080))});
    f.screens.setMouseLocation({700, 500});
    VoiceInputWindow& pill = f.makePill();
    pill.showError(QStringLiteral("Something went wrong"));

    f.screens.setMouseLocation({2000, 500});
    // Setting the same screens again triggers the screen-change handling with the pointer now on
    // the right screen. The error keeps its 340 × 50 size and re-centres: 1440 + 960 − 170 = 2230,
    // and 1080 − 44 − 50 = 986.
    f.screens.setScreens({screen("left", QRectF(0, 0, 1440, 900)), screen("right", QRectF(1440, 0, 1920, 1080))});
    f.settle();
    QCOMPARE(describe(pill.frame()), describe(QRectF(1440 + 960 - 170, 1080 - 44 - 50, 340, 50)));
    QCOMPARE(pill.anchorScreenFrame(), QRectF(1440, 0, 1920, 1080));
}

void VoiceInputWindowTest::barsFollowTheCapture()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    // The engine records before the pill shows, and no buffer has arrived yet, so the pill starts
    // warming up with dimmed bars that turn amber on the first 16 ms frame.
    QVERIFY(f.start());
    pill.showRecording(true);
    f.settle();
    QVERIFY2(pill.isWarmingUp(), "recording without a buffer yet: the microphone warms up");
    QCOMPARE(pill.barOpacity(0), 0.3);
    QVERIFY(f.logs.contains("🎬 Pill recording — warmingUp=true"));
    f.advance(16ms);
    QCOMPARE(pill.barColour(2), bars::amber);

    // The first buffer: the pulse ends; no voice yet, so red.
    f.service->onCaptureReady = [&] { pill.markCaptureReady(); };
    f.feed(0.05, silence());
    QVERIFY(!pill.isWarmingUp());
    f.advance(16ms);
    QCOMPARE(pill.barColour(2), bars::red);
    QCOMPARE(pill.barOpacity(2), 1.0);

    // Voice: normal colours, and the bars rise with the meter.
    f.feed(0.5, level(-12));
    QVERIFY(f.service->mainHasVoice());
    QVERIFY(f.service->audioMeter().averagePower() > 0.5);
    const QColor middle = pill.barColour(2);
    // Voice gives near-white bars, which means equal red and green at above 0.9. The middle bar
    // grows past 20 while staying under 8 wide.
    QVERIFY2(middle.redF() > 0.9 && middle.redF() == middle.greenF(), "near-white");
    QVERIFY2(pill.barFrame(2).height() > 20, qPrintable(describe(pill.barFrame(2))));
    QVERIFY(pill.barFrame(2).width() < 8);

    // After the take the bars go back to white dots, hidden.
    f.stop();
    pill.showDormant();
    // Going dormant resets every bar to white at opacity 0.
    for (int i = 0; i < bars::barCount; ++i) {
        QCOMPARE(pill.barColour(i), QColor(Qt::white));
        QCOMPARE(pill.barOpacity(i), 0.0);
    }
}

void VoiceInputWindowTest::barsAtSilenceSettleToDots()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    pill.showRecording(true);
    f.settle();
    // Without start, the engine is not recording when the pill shows, so there is no warm-up.
    QVERIFY(!pill.isWarmingUp());  // the engine does not record: nothing to warm up
    f.advance(2s);
    for (int i = 0; i < bars::barCount; ++i) {
        // At silence each bar settles to an 8 × 8 dot 11 apart from x 38 (38, 49, 60, …). Its
        // centre is at 13 + 4 = 17, the middle of the 34-high pill.
        QCOMPARE(pill.barFrame(i), QRectF(38 + 11 * i, 13, 8, 8));
        QCOMPARE(pill.barColour(i), bars::red);  // no voice heard in this take
    }
}

void VoiceInputWindowTest::secondRecordingKeepsTheDisplayLinkButResetsTheBars()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    QVERIFY(f.start());
    pill.showRecording(true);
    f.feed(0.5, level(-6));
    // Feeding sound advances the animation clock and lifts the middle bar above its 8-point
    // resting height.
    QVERIFY(pill.animationTime() > 0);
    QVERIFY(pill.currentBarHeights()[2] > 8);

    // A second showRecording while the link runs logs its message exactly once. It keeps the link
    // but resets the animation time to 0 and the heights to the 8-point dot.
    pill.showRecording(true);
    f.settle();
    QCOMPARE(f.logs.count("✅ DisplayLink already running - animation continues"), 1);
    QVERIFY(pill.isDisplayLinkRunning());
    QCOMPARE(pill.animationTime(), 0.0);
    QCOMPARE(pill.currentBarHeights()[2], 8.0);
}

void VoiceInputWindowTest::standbyBarsSitBetweenTheButtons()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    pill.showStandbyMode();
    f.settle();
    for (int i = 0; i < bars::barCount; ++i)
        QCOMPARE(pill.barFrame(i), QRectF(29 + 11 * i, 14, 8, 8));
    f.advance(100ms);
    // The standby colour is a grey taken from greyLevel for the bar index and the current
    // animation time, with equal red, green and blue.
    QCOMPARE(pill.barColour(2), QColor::fromRgbF(float(bars::greyLevel(2, pill.animationTime(), 0)),
                                                 float(bars::greyLevel(2, pill.animationTime(), 0)),
                                                 float(bars::greyLevel(2, pill.animationTime(), 0))));
}

void VoiceInputWindowTest::transcribingBarsMoveGently()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill();
    pill.showRecording(true);
    f.settle();
    pill.showTranscribing();
    f.advance(2s);
    const QRectF middle = pill.barFrame(2);
    // While transcribing, the middle bar swings between 8 and 20 high, always centred at y 17.
    QVERIFY2(middle.height() > 8 && middle.height() < 20, qPrintable(describe(middle)));
    QCOMPARE(middle.center().y(), 17.0);
    QCOMPARE(pill.barColour(0).redF(), pill.barColour(0).greenF());  // normal colours, never red
}

void VoiceInputWindowTest::hoverHint_data()
{
    QTest::addColumn<Step>("steps");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("clicks");

    // The pointer tracking area only exists some time after the idle layout. 350 ms is enough
    // here, and the row without this wait shows that an earlier entry is ignored.
    auto settled = [](PillFixture& f) { f.advance(350ms); };
    QTest::newRow("pointer onto the capsule") << Step([=](PillFixture& f) {
        settled(f);
        f.pill->mouseEntered();
    }) << true << QSizeF(0, 38) << 0;  // 0: as wide as the hint
    QTest::newRow("before the tracking area is there") << Step([](PillFixture& f) { f.pill->mouseEntered(); })
                                                       << false << QSizeF(48, 6) << 0;
    QTest::newRow("pointer away collapses 0.8 s later") << Step([=](PillFixture& f) {
        settled(f);
        f.pill->mouseEntered();
        f.pill->mouseExited();
        // Leaving starts a 0.8 s collapse. Re-entering within 700 ms cancels it, so the capsule
        // stays open two seconds later.
        f.advance(800ms);
    }) << false << QSizeF(48, 6) << 0;
    QTest::newRow("pointer back within 0.8 s") << Step([=](PillFixture& f) {
        settled(f);
        f.pill->mouseEntered();
        f.pill->mouseExited();
        f.advance(700ms);
        f.pill->mouseEntered();
        f.advance(2s);
    }) << true << QSizeF(0, 38) << 0;  // 0: as wide as the hint
    QTest::newRow("a click starts hands-free once") << Step([=](PillFixture& f) {
        settled(f);
        f.pill->mouseEntered();
        // The first click fires onHoverClick and folds the capsule, so the second click lands on a
        // collapsed capsule and is ignored.
        f.pill->mouseDown();
        f.pill->mouseDown();
    }) << false << QSizeF(48, 6) << 1;
    QTest::newRow("a click on the collapsed capsule does nothing") << Step([=](PillFixture& f) {
        settled(f);
        f.pill->mouseDown();
    }) << false << QSizeF(48, 6) << 0;
    // Hover only expands the idle capsule. During recording or an error, entering and clicking
    // change nothing.
    QTest::newRow("hovering while recording does nothing") << Step([=](PillFixture& f) {
        settled(f);
        f.pill->showRecording(true);
        f.settle();
        f.pill->mouseEntered();
        f.pill->mouseDown();
    }) << false << QSizeF(100, 34) << 0;
    QTest::newRow("hovering during an error does nothing") << Step([=](PillFixture& f) {
        settled(f);
        f.pill->showError("x");
        f.pill->mouseEntered();
    }) << false << QSizeF(340, 50) << 0;
    QTest::newRow("a recording while expanded shows no hint") << Step([=](PillFixture& f) {
        settled(f);
        f.pill->mouseEntered();
        // A recording replaces the expanded hint with the recording layout, and the hint does not
        // come back.
        f.pill->showRecording(true);
        f.settle();
    }) << false << QSizeF(100, 34) << 0;
}

void VoiceInputWindowTest::hoverHint()
{
    QFETCH(Step, steps);
    QFETCH(bool, expanded);
    QFETCH(QSizeF, size);
    QFETCH(int, clicks);

    PillFixture f;
    f.makePill();
    int clicked = 0;
    f.pill->onHoverClick = [&] { ++clicked; };
    steps(f);
    // One more second lets every fade and pending collapse finish before the checks.
    f.advance(1s);  // any fade has ended
    QCOMPARE(f.pill->isExpanded(), expanded);
    QCOMPARE(f.pill->hintVisible(), expanded);
    // A zero width in the data means the hint's width, which depends on the dictation key's text
    // and is only known at run time.
    if (size.width() == 0)
        size.setWidth(f.pill->hintWidth());
    QCOMPARE(f.pill->frame().size(), size);
    QCOMPARE(clicked, clicks);
}

void VoiceInputWindowTest::hintNamesTheDictationKey()
{
    PillFixture f;
    f.makePill();
    // The default key is shown as "Right Ctrl", and the hint is never narrower than hoverWidth.
    QCOMPARE(f.pill->dictationKey(), QStringLiteral("Right Ctrl"));
    const double rightCtrl = f.pill->hintWidth();
    QVERIFY(rightCtrl >= VoiceInputWindow::hoverWidth);
    // Another key chosen in the settings: the hint names it at once and fits it.
    QSignalSpy views(f.pill.get(), &VoiceInputWindow::viewsChanged);
    // Changing the key preference updates the name at once, mapping key names to labels
    // (ISO_Level3_Shift → "AltGr"). It also emits viewsChanged, and the shorter label gives a
    // narrower hint.
    f.env.preferences().setString(QStringLiteral("tevu_dictation_key"), QStringLiteral("ISO_Level3_Shift"));
    QCOMPARE(f.pill->dictationKey(), QStringLiteral("AltGr"));
    QVERIFY(views.count() >= 1);
    QVERIFY(f.pill->hintWidth() < rightCtrl);
    f.env.preferences().setString(QStringLiteral("tevu_dictation_key"), QStringLiteral("Scroll_Lock"));
    QCOMPARE(f.pill->dictationKey(), QStringLiteral("Scroll Lock"));
    f.advance(350ms);
    f.pill->mouseEntered();
    f.advance(1s);
    // On hover the capsule takes the width of the current hint, so the newly chosen key fits.
    QCOMPARE(f.pill->frame().size(), QSizeF(f.pill->hintWidth(), 38));
}

TEVU_TEST(VoiceInputWindowTest)
#include "VoiceInputWindowTest.moc"
