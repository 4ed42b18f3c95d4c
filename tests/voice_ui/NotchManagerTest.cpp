/*
 * Checks the notch model against fake screens that report a camera housing: where it may appear,
 * how it smooths the audio level, and how its flags change. Each slot builds a PillFixture, calls
 * makePill so that a NotchManager is bound to the fake engine's meter and to a
 * RecordingNotchPanel, and then drives the manager through its show, hide, icon and level calls.
 * Whenever a step posts work to the main queue, settle runs it before the checks. The panel's
 * request log ("show <screen>" or "hide") is how each test sees whether the overlay was asked to
 * appear, and on which screen. Two static helpers, screenHasNotch and blendedLevel, and
 * NotchOverlayWindow::frameAround are also checked on their own, without a live pill.
 */
#include "PillFixture.h"
#include "support/TestRegistry.h"
#include "voice_ui/NotchOverlayWindow.h"

#include <QTest>

#include <cmath>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

// The notch indicator's model: where it may appear, its smoothed level and its flags, on fake screens
// that report a camera housing.
class NotchManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void notchNeedsBothStrips_data();
    void notchNeedsBothStrips();
    void showsOnlyOnTheScreenUnderThePointer_data();
    void showsOnlyOnTheScreenUnderThePointer();
    void aSecondShowDoesNotMoveThePanel();
    void hideWhileHiddenOnlyResetsTheFlags();
    void levelBlending_data();
    void levelBlending();
    void levelFollowsTheMeterOnlyWhileLive();
    void warmingUpFollowsTheCapture();
    void modeSymbols_data();
    void modeSymbols();
    void panelHugsTheHousing();
};

void NotchManagerTest::notchNeedsBothStrips_data()
{
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("notch");

    // screenHasNotch needs both auxiliary menu-bar strips; one strip alone is treated as no
    // housing.
    QTest::newRow("both strips") << true << true << true;
    QTest::newRow("only the left one") << true << false << false;
    QTest::newRow("only the right one") << false << true << false;
    QTest::newRow("none, as every Linux screen") << false << false << false;
}

void NotchManagerTest::notchNeedsBothStrips()
{
    QFETCH(bool, left);
    QFETCH(bool, right);
    QFETCH(bool, notch);

    // The screen helper gives a notched screen both 600-point strips, so each row removes the
    // strips it clears. The same info is then used both for the static check and for a full show
    // through the fixture.
    ScreenInfo info = screen("s", QRectF(0, 0, 1512, 982), true);
    if (!left)
        info.auxiliaryTopLeftArea.reset();
    if (!right)
        info.auxiliaryTopRightArea.reset();
    QCOMPARE(NotchManager::screenHasNotch(info), notch);

    PillFixture f;
    f.screens.setScreens({info});
    f.makePill();
    f.notch->showRecording();
    f.settle();
    QCOMPARE(f.notch->isShowing, notch);
    // The recording panel logs one "show <name>" for each showCompact call, so a notched screen
    // yields exactly one request and a plain screen yields none.
    QCOMPARE(f.notchPanel.requests, notch ? QStringList{"show s"} : QStringList{});
}

void NotchManagerTest::showsOnlyOnTheScreenUnderThePointer_data()
{
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QStringList>("requests");

    // The main (first) screen has a housing, the second has none.
    QTest::newRow("over the notched screen") << QPointF(700, 500) << QStringList{"show notched"};
    QTest::newRow("over the plain screen") << QPointF(2000, 500) << QStringList{};
    // A pointer outside every screen falls back to the first screen in the list, which is the
    // notched one here.
    QTest::newRow("off every screen: the main one") << QPointF(-50, -50) << QStringList{"show notched"};
}

void NotchManagerTest::showsOnlyOnTheScreenUnderThePointer()
{
    QFETCH(QPointF, pointer);
    QFETCH(QStringList, requests);

    PillFixture f;
    f.screens.setScreens({screen("notched", QRectF(0, 0, 1512, 982), true), screen("plain", QRectF(1512, 0, 1920, 1080))});
    f.screens.setMouseLocation(pointer);
    f.makePill();
    f.notch->showRecording();
    f.settle();
    QCOMPARE(f.notchPanel.requests, requests);
    QVERIFY(f.notch->isAnimating());  // the flags change whether or not a panel shows
}

void NotchManagerTest::aSecondShowDoesNotMoveThePanel()
{
    PillFixture f;
    f.screens.setScreens({screen("one", QRectF(0, 0, 1512, 982), true), screen("two", QRectF(1512, 0, 1512, 982), true)});
    f.screens.setMouseLocation({700, 500});
    f.makePill();
    f.notch->showRecording();
    // The pointer moves to the second notched screen before the standby icon is shown. The single
    // "show one" request proves that the second show leaves the panel where the first put it,
    // while the icon still changes.
    f.screens.setMouseLocation({2000, 500});
    f.notch->showStandbyIcon();
    f.settle();
    QCOMPARE(f.notchPanel.requests, QStringList{"show one"});
    QCOMPARE(f.notch->currentIcon()->symbol, QString("stop.circle.fill"));
}

void NotchManagerTest::hideWhileHiddenOnlyResetsTheFlags()
{
    PillFixture f;
    f.makePill();  // a plain screen: nothing shows
    f.notch->showRecording();
    f.settle();
    QVERIFY(f.notch->isAnimating());
    // Hiding a notch that never showed still clears the animating flag, the awaiting-voice flag
    // and the level, but it sends no "hide" request to the panel.
    f.notch->hide();
    f.settle();
    QVERIFY(!f.notch->isAnimating());
    QVERIFY(!f.notch->isAwaitingVoice());
    QCOMPARE(f.notch->currentAudioLevel(), 0.0);
    QCOMPARE(f.notchPanel.requests, QStringList{});
}

void NotchManagerTest::levelBlending_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    // Results are checked to within 1e-4. In the silence rows a quarter of the current level
    // remains (0.8 → 0.2, and 0.4 → 0.1 for NaN, which counts as 0). An input at or above 1 gives
    // exactly 1.
    QTest::newRow("0.5 after silence") << 0.0 << 0.5 << 0.6452;
    QTest::newRow("0.2 after 0.5") << 0.5 << 0.2 << 0.4807;
    QTest::newRow("silence after 0.8") << 0.8 << 0.0 << 0.2;
    QTest::newRow("a full meter pins it at 1") << 0.3 << 1.0 << 1.0;
    QTest::newRow("above one is held to one") << 0.0 << 7.0 << 1.0;
    QTest::newRow("not a number counts as silence") << 0.4 << std::nan("") << 0.1;
}

void NotchManagerTest::levelBlending()
{
    QFETCH(double, current);
    QFETCH(double, value);
    QFETCH(double, expected);
    // The message prints the value actually produced, so a failing row shows the blend it got.
    QVERIFY2(std::abs(NotchManager::blendedLevel(current, value) - expected) < 1e-4,
             qPrintable(QString::number(NotchManager::blendedLevel(current, value))));
}

void NotchManagerTest::levelFollowsTheMeterOnlyWhileLive()
{
    PillFixture f;
    f.makePill();
    // start puts the fake engine into recording, so that feed delivers buffers to the meter the
    // notch is bound to. Until showRecording makes the notch live, those values leave its level at
    // 0.
    QVERIFY(f.start());

    // Not live: values are dropped.
    f.feed(0.3, level(-12));
    QCOMPARE(f.notch->currentAudioLevel(), 0.0);

    f.notch->showRecording();
    QVERIFY(f.notch->isAwaitingVoice());
    f.feed(0.3, level(-12));
    // After 0.3 s of a level(-12) signal the smoothed level passes 0.8, and the first voice clears
    // awaiting-voice.
    QVERIFY(f.notch->currentAudioLevel() > 0.8);
    QVERIFY2(!f.notch->isAwaitingVoice(), "voice was heard: the bars turn from red");
}

void NotchManagerTest::warmingUpFollowsTheCapture()
{
    PillFixture f;
    f.makePill();
    f.notch->showRecording();
    // Warming up is decided when showRecording runs: it is set only if the engine is already
    // recording, and the log line records the choice.
    QVERIFY2(!f.notch->isWarmingUp(), "the engine does not record: nothing warms up");
    QVERIFY(f.logs.contains("🎬 Notch showRecording — warmingUp=false"));

    QVERIFY(f.start());
    f.notch->showRecording();
    QVERIFY(f.notch->isWarmingUp());
    QVERIFY(f.logs.contains("🎬 Notch showRecording — warmingUp=true"));
    // markCaptureReady posts the change rather than applying it. The flag stays set until settle
    // runs the queued work.
    f.notch->markCaptureReady();
    QVERIFY2(f.notch->isWarmingUp(), "the change is posted to the main queue");
    f.settle();
    QVERIFY(!f.notch->isWarmingUp());
}

void NotchManagerTest::modeSymbols_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("description");
    QTest::addColumn<double>("pointSize");
    QTest::addColumn<QColor>("tint");
    QTest::addColumn<bool>("awaitingVoice");

    // The assistant and translate icons share size 16 and a white tint and set awaitingVoice.
    // Standby uses an 18-point red-tinted stop symbol, and on a fresh pill it leaves awaitingVoice
    // false.
    QTest::newRow("assistant") << "assistant" << "globe" << "Assistant" << 16.0 << QColor(Qt::white) << true;
    QTest::newRow("translate") << "translate" << "translate" << "Translate" << 16.0 << QColor(Qt::white) << true;
    QTest::newRow("standby keeps the voice flags") << "standby" << "stop.circle.fill" << "Standby" << 18.0
                                                   << QColor::fromRgbF(0.95f, 0.3f, 0.3f) << false;
}

void NotchManagerTest::modeSymbols()
{
    QFETCH(QString, operation);
    QFETCH(QString, symbol);
    QFETCH(QString, description);
    QFETCH(double, pointSize);
    QFETCH(QColor, tint);
    QFETCH(bool, awaitingVoice);

    PillFixture f;
    f.makePill();
    // The operation string picks one of the three icon calls; any value other than the first two
    // falls through to standby.
    if (operation == "assistant")
        f.notch->showAssistantIcon();
    else if (operation == "translate")
        f.notch->showTranslateIcon();
    else
        f.notch->showStandbyIcon();
    const auto icon = f.notch->currentIcon();
    QVERIFY(icon);
    QCOMPARE(icon->symbol, symbol);
    QCOMPARE(icon->description, description);
    QCOMPARE(icon->pointSize, pointSize);
    QCOMPARE(icon->tint, tint);
    QVERIFY(f.notch->isAnimating());
    QCOMPARE(f.notch->isAwaitingVoice(), awaitingVoice);
}

void NotchManagerTest::panelHugsTheHousing()
{
    // Strips of 600 points on a 1512-point screen: the housing is 312 wide; the panel adds 64 on each side.
    const QRectF frame = NotchOverlayWindow::frameAround(screen("s", QRectF(0, 0, 1512, 982), true));
    // 600 − 64 = 536 and 982 − 32 = 950 (the strips' top edge, since frames are y-up), 312 + 128 =
    // 440 wide, and the panel is as tall as the 32-point strips.
    QCOMPARE(frame, QRectF(600 - 64, 982 - 32, 312 + 128, 32));
}

TEVU_TEST(NotchManagerTest)
#include "NotchManagerTest.moc"
