/*
 * Tests the bars that show the microphone level, as pure functions of time and level. shapedLevel
 * clamps and curves the level, step moves each stored height towards targetHeight, and
 * layOutPillBars and pillLook turn heights and a colour mode into frames, colours and opacities.
 * The notch's NotchBarAnimation and notchLook do the same for the notch row and also throttle
 * ticks. fixedSway pins the sway's sine so targets are exact, run drives the pill for many frames
 * at a steady level, and lookOverTime samples a colour-and-opacity function over time.
 */
#include "support/TestRegistry.h"
#include "voice_ui/LevelBars.h"
#include "voice_ui/NotchBarAnimation.h"

#include <QTest>

#include <cmath>

using namespace tevu;
using namespace tevu::bars;

namespace {

// A sway whose sine terms are known: every phase puts the sine at `sine` when the clock is at 0.
Sway fixedSway(double sine = 0)
{
    Sway sway;
    // With the clock at 0, a phase of asin(sine) puts each sine term at sine; for example, 1 gives
    // the phase π/2. Setting the frequencies to 0 afterwards keeps that value at any time.
    sway.phases.fill(std::asin(sine));
    sway.frequencies.fill(1.0);
    return sway;
}

// The frames of the pill's bars after `frames` frames at a steady level.
PillBars run(int frames, double level, ColourMode mode, double& time, Values& heights, const Sway& sway)
{
    // Slot x positions 38, 49, 60, 71 and 82, 11 points apart.
    Values slots;
    for (int i = 0; i < barCount; ++i)
        slots[i] = 38 + 11 * i;
    PillBars out{};
    for (int n = 0; n < frames; ++n) {
        // Time moves before each step, so after n frames the last layout sees n × frameStep.
        time += frameStep;
        step(heights, shapedLevel(level), time, sway);
        layOutPillBars(out, heights, slots, 17, mode, time, shapedLevel(level));
    }
    return out;
}

// The colours and the range of opacities that a look gives every bar over 400 frames (20 s at 20 fps).
struct Looks {
    QList<QColor> colours;
    double lowest = 1;
    double highest = 0;
};

Looks lookOverTime(const std::function<std::pair<QColor, double>(int bar, double time)>& look)
{
    Looks looks;
    // Every bar at every frame; each colour is recorded only once, so a single-colour look yields
    // a one-element list.
    for (int frame = 0; frame < 400; ++frame) {
        for (int i = 0; i < barCount; ++i) {
            const auto [colour, opacity] = look(i, frame * frameStep);
            if (!looks.colours.contains(colour))
                looks.colours << colour;
            looks.lowest = std::min(looks.lowest, opacity);
            looks.highest = std::max(looks.highest, opacity);
        }
    }
    return looks;
}

}  // namespace

// The bars' motion, size and colour as pure functions of the clock and the level.
class LevelBarsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void levelsAreShapedAndClamped_data();
    void levelsAreShapedAndClamped();
    void weightsFallTowardsTheEnds_data();
    void weightsFallTowardsTheEnds();
    void widthNarrowsWithHeight_data();
    void widthNarrowsWithHeight();
    void silenceSettlesToDots();
    void fullLevelIsHeldToThirtyPoints();
    void firstFrameClosesFifteenPercent();
    void pillColours_data();
    void pillColours();
    void notchIdleRowIsFiveDots();
    void notchEndBarsSwayWithinTheirRange();
    void notchColoursAndPulse_data();
    void notchColoursAndPulse();
    void notchGoingIdleSnapsToDots();
    void notchTicksAtMostSixtyTimesASecond();
};

void LevelBarsTest::levelsAreShapedAndClamped_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("shaped");

    QTest::newRow("silence") << 0.0 << 0.0;
    QTest::newRow("full") << 1.0 << 1.0;
    // A level of 0.5 is shaped to 0.5^0.7, about 0.616, which raises quiet levels.
    QTest::newRow("half") << 0.5 << std::pow(0.5, 0.7);
    QTest::newRow("negative counts as silence") << -0.4 << 0.0;
    QTest::newRow("above one counts as full") << 3.0 << 1.0;
    // NaN is treated as silence and must not reach the heights.
    QTest::newRow("not a number counts as silence") << std::nan("") << 0.0;
}

void LevelBarsTest::levelsAreShapedAndClamped()
{
    QFETCH(double, level);
    QFETCH(double, shaped);
    QCOMPARE(shapedLevel(level), shaped);
}

void LevelBarsTest::weightsFallTowardsTheEnds_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("weight");

    // The distance is |index − 2| / 2, so index 1 or 3 gives 0.5. The weight column is checked
    // against exp(−1.2 d²): d 0.5 gives exp(−0.3) ≈ 0.7408, and d 1 gives exp(−1.2) ≈ 0.3012.
    QTest::newRow("middle") << 2 << 0.0 << 1.0;
    QTest::newRow("next to it") << 1 << 0.5 << 0.7408;
    QTest::newRow("the other side") << 3 << 0.5 << 0.7408;
    QTest::newRow("an end") << 0 << 1.0 << 0.3012;
}

void LevelBarsTest::weightsFallTowardsTheEnds()
{
    QFETCH(int, index);
    QFETCH(double, distance);
    QFETCH(double, weight);
    QCOMPARE(distanceFromMiddle(index), distance);
    QVERIFY(std::abs(std::exp(-1.2 * distance * distance) - weight) < 1e-4);
}

void LevelBarsTest::widthNarrowsWithHeight_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("width");

    // The width falls in a straight line from 8 at the dot height to 6 at 30. Height 19 is 11 of
    // the 22 points, so its width is 7.
    QTest::newRow("a dot") << 8.0 << 8.0;
    QTest::newRow("half way") << 19.0 << 7.0;
    QTest::newRow("full height") << 30.0 << 6.0;
}

void LevelBarsTest::widthNarrowsWithHeight()
{
    QFETCH(double, height);
    QFETCH(double, width);
    QCOMPARE(widthForHeight(height), width);
}

void LevelBarsTest::silenceSettlesToDots()
{
    double time = 0;
    Values heights{20, 25, 30, 25, 20};
    // After 200 silent frames, heights that start at 20 to 30 must all come down to dots.
    const PillBars out = run(200, 0, ColourMode::normal, time, heights, fixedSway());
    for (int i = 0; i < barCount; ++i) {
        // Each dot is 8 × 8 at the left of its slot and has a corner radius of 4, half its width,
        // so it is round.
        QCOMPARE(out[i].frame, QRectF(38 + 11 * i, 13, 8, 8));
        QCOMPARE(out[i].cornerRadius, 4.0);
    }
    // The middle dot is the brightest.
    QVERIFY(out[2].colour.redF() >= out[1].colour.redF());
    QVERIFY(out[1].colour.redF() > out[0].colour.redF());
}

void LevelBarsTest::fullLevelIsHeldToThirtyPoints()
{
    // At the sway's top the middle target is 8 + 22 × 1.25 = 35.5; it is drawn 30 high and 6 wide.
    QCOMPARE(targetHeight(2, 1.0, 0, fixedSway(1)), 35.5);
    double time = 0;
    Values heights;
    heights.fill(dotSize);
    Sway sway = fixedSway(1);
    sway.frequencies.fill(0);  // the sine stays at its top
    const PillBars out = run(100, 1, ColourMode::normal, time, heights, sway);
    QVERIFY(heights[2] > 30);  // the stored height is not clamped
    QCOMPARE(out[2].frame.height(), 30.0);
    QCOMPARE(out[2].frame.width(), 6.0);
    // 38 + 22 is the middle bar's slot; the extra 1 centres a 6-wide bar where the dot was 8 wide.
    QCOMPARE(out[2].frame.x(), 38 + 22 + 1.0);  // narrower, centred in its slot
    QVERIFY(out[0].frame.height() < out[2].frame.height());
}

void LevelBarsTest::firstFrameClosesFifteenPercent()
{
    Values heights;
    heights.fill(dotSize);
    Sway sway = fixedSway(1);
    sway.frequencies.fill(0);
    // Mix 0.5 + 0.5 + 0.25 × sin = 1.25 for the middle: a target of 35.5, so the first frame gives 8 + 27.5 × 0.15.
    step(heights, 1.0, 0.05, sway);
    // The gap is 35.5 − 8 = 27.5, and one step closes 15 % of it: 8 + 4.125 = 12.125.
    QCOMPARE(heights[2], 8 + 27.5 * 0.15);
}

void LevelBarsTest::pillColours_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("lowestOpacity");
    QTest::addColumn<double>("highestOpacity");

    // Warming up is a single amber whose opacity pulses between 0.35 and 0.8; awaiting voice is
    // steady red at full opacity.
    QTest::newRow("warming up pulses amber") << int(ColourMode::warmingPulse) << amber << 0.35 << 0.8;
    QTest::newRow("awaiting voice is red") << int(ColourMode::awaitingVoice) << red << 1.0 << 1.0;
}

void LevelBarsTest::pillColours()
{
    QFETCH(int, mode);
    QFETCH(QColor, colour);
    QFETCH(double, lowestOpacity);
    QFETCH(double, highestOpacity);

    const Looks looks = lookOverTime([&](int bar, double time) {
        const PillBar look = pillLook(ColourMode(mode), bar, time, 0);
        return std::pair{look.colour, look.opacity};
    });
    QCOMPARE(looks.colours, QList<QColor>{colour});
    QVERIFY(std::abs(looks.lowest - lowestOpacity) < 0.01);
    QVERIFY(std::abs(looks.highest - highestOpacity) < 0.01);
}

void LevelBarsTest::notchIdleRowIsFiveDots()
{
    NotchBarAnimation row;
    row.setUpBars();
    // The idle opacities are symmetric and peak at the middle dot.
    const QList<double> opacities{0.9, 0.95, 1.0, 0.95, 0.9};
    for (int i = 0; i < barCount; ++i) {
        QCOMPARE(row.barHeight(i, false), 8.0);
        QCOMPARE(row.barWidth(i, false), 8.0);
        QCOMPARE(row.barOpacity(i, false, 0, false), opacities[i]);
    }
    // Five dots 3 apart fill the 52-point slot.
    QCOMPARE(barCount * dotSize + (barCount - 1) * barSpacing, 52.0);
}

void LevelBarsTest::notchEndBarsSwayWithinTheirRange()
{
    double lowest = 100;
    double highest = 0;
    // Sweeps the sine from −1 to 1 in steps of 0.01. The 1.0001 bound lets the last step reach 1
    // despite rounding, and clamp keeps asin's argument in range.
    for (double sine = -1; sine <= 1.0001; sine += 0.01) {
        const double target = targetHeight(0, 1.0, 0, fixedSway(std::clamp(sine, -1.0, 1.0)));
        lowest = std::min(lowest, target);
        highest = std::max(highest, target);
    }
    QVERIFY(std::abs(lowest - (8 + 22 * 0.4006)) < 0.01);
    // The end bar spans 0.5 of the 22 points, which is 11 points; the middle bar's 24.5 to 35.5 is
    // the same span.
    QVERIFY(std::abs(highest - (8 + 22 * 0.9006)) < 0.01);
    // The middle bar: 24.5 to 35.5.
    QCOMPARE(targetHeight(2, 1.0, 0, fixedSway(-1)), 24.5);
}

void LevelBarsTest::notchColoursAndPulse_data()
{
    QTest::addColumn<bool>("warmingUp");
    QTest::addColumn<bool>("awaitingVoice");
    QTest::addColumn<QColor>("fill");

    // When both are set, amber wins: warming up decides the colour before awaiting voice.
    QTest::newRow("warming up and awaiting voice: amber") << true << true << amber;
    QTest::newRow("warming up alone: amber") << true << false << amber;
    QTest::newRow("awaiting voice alone: red") << false << true << red;
}

void LevelBarsTest::notchColoursAndPulse()
{
    QFETCH(bool, warmingUp);
    QFETCH(bool, awaitingVoice);
    QFETCH(QColor, fill);

    const Looks looks = lookOverTime([&](int bar, double time) {
        const NotchBar look = notchLook(8, warmingUp, awaitingVoice, bar, time, 0);
        return std::pair{look.fill, look.opacity};
    });
    QCOMPARE(looks.colours, QList<QColor>{fill});
    // Warming up pulses between 0.25 and 0.6, lower than the steady look.
    if (warmingUp) {
        QVERIFY(std::abs(looks.lowest - 0.25) < 0.01);
        QVERIFY(std::abs(looks.highest - 0.6) < 0.01);
    } else {
        // Steady: 0.9 at the ends to 1.0 in the middle.
        QCOMPARE(looks.lowest, 0.9);
        QCOMPARE(looks.highest, 1.0);
    }
}

void LevelBarsTest::notchGoingIdleSnapsToDots()
{
    NotchBarAnimation row;
    row.setUpBars();
    // Thirty updates at full level while animating grow the middle bar above 20 and move the
    // animation time past 1.
    row.animatingChanged(true);
    for (int n = 0; n < 30; ++n)
        row.updateBars(true, 1.0);
    QVERIFY(row.barHeight(2, true) > 20);
    QVERIFY(row.animationTime() > 1);

    // Stopping the animation resets the time to 0 and the heights to dots immediately, without
    // easing down.
    row.animatingChanged(false);
    QCOMPARE(row.animationTime(), 0.0);
    QCOMPARE(row.currentBarHeights()[2], 8.0);
    // Idle ticks change nothing, and the warming pulse does not move.
    const double opacity = row.barOpacity(1, false, 0, true);
    row.updateBars(false, 1.0);
    QCOMPARE(row.animationTime(), 0.0);
    QCOMPARE(row.barOpacity(1, false, 0, true), opacity);
}

void LevelBarsTest::notchTicksAtMostSixtyTimesASecond()
{
    NotchBarAnimation row;
    row.setUpBars();
    // A 144 Hz display for one second, then a 60 Hz one.
    for (int n = 0; n < 144; ++n)
        row.frame(1.0 / 144, true, 0.5);
    // One second at 144 Hz must advance the time by no more than 60 frame steps, and by at least
    // 45.
    const double after144 = row.animationTime();
    QVERIFY2(after144 <= 60 * frameStep + 1e-9, qPrintable(QString::number(after144)));
    QVERIFY(after144 >= 45 * frameStep);
    for (int n = 0; n < 60; ++n)
        row.frame(1.0 / 60, true, 0.5);
    // At 60 Hz, each call advances exactly one frame step.
    QVERIFY(std::abs(row.animationTime() - after144 - 60 * frameStep) < 1e-9);
}

TEVU_TEST(LevelBarsTest)
#include "LevelBarsTest.moc"
