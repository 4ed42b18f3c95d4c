/*
 * Holds the animated state of one notch bar row and turns the view's per-frame calls into bar
 * updates. frame() adds up the elapsed time and calls updateBars at most once per sixtieth of a
 * second. updateBars moves the sway clock on by a fixed step and smooths the heights through
 * bars::step. The getters read those heights through the bars helpers. Every change passes through
 * touch(), which raises `revision` so that QML bindings reading it call the getters again.
 */
#include "NotchBarAnimation.h"

#include <QRandomGenerator>

namespace tevu {

namespace {
constexpr double tickInterval = 1.0 / 60;
// Frames of a 60 Hz display arrive a little early or late: a tick is due a bit before the full sixtieth.
constexpr double tickTolerance = 0.002;
}  // namespace

NotchBarAnimation::NotchBarAnimation(QObject* parent) : QObject(parent) {}

void NotchBarAnimation::touch()
{
    ++rev;
    Q_EMIT changed();
}

void NotchBarAnimation::setSway(const bars::Sway& value)
{
    sway = value;
    hasSway = true;
}

void NotchBarAnimation::setUpBars()
{
    // Heights that already exist are kept, so a view coming on screen again continues from where
    // its bars were. The clock always restarts at 0.
    if (!hasHeights) {
        heights.fill(bars::dotSize);
        hasHeights = true;
    }
    if (!hasSway)
        setSway(bars::drawSway(*QRandomGenerator::global()));
    time = 0;
    touch();
}

void NotchBarAnimation::animatingChanged(bool isAnimating)
{
    if (isAnimating) {
        setUpBars();
        return;
    }
    // When the animation stops, the bars drop straight back to dots and the clock resets.
    heights.fill(bars::dotSize);
    hasHeights = true;
    time = 0;
    touch();
}

void NotchBarAnimation::updateBars(bool isAnimating, double audioLevel)
{
    // Nothing moves before setUpBars has drawn a sway.
    if (!isAnimating || !hasSway)
        return;
    // The clock moves a fixed step per tick, however much real time has passed.
    time += bars::frameStep;
    if (hasHeights)
        bars::step(heights, bars::shapedLevel(audioLevel), time, sway);
    touch();
}

void NotchBarAnimation::frame(double seconds, bool isAnimating, double audioLevel)
{
    sinceTick += seconds;
    // On a 60 Hz display a frame of 0.0165 s plus 0.002 reaches 1/60 and ticks. At 120 Hz only
    // every second frame ticks. Any time beyond the tick is dropped when the counter resets to 0.
    if (sinceTick + tickTolerance < tickInterval)
        return;
    sinceTick = 0;
    updateBars(isAnimating, audioLevel);
}

double NotchBarAnimation::barHeight(int index, bool isAnimating) const
{
    // An index out of range, a stopped animation or missing heights all give a dot.
    if (!isAnimating || !hasHeights || index < 0 || index >= bars::barCount)
        return bars::dotSize;
    return bars::displayedHeight(heights[size_t(index)]);
}

bars::NotchBar NotchBarAnimation::look(int index, bool isAnimating, double audioLevel, bool isWarmingUp,
                                       bool isAwaitingVoice) const
{
    return bars::notchLook(barHeight(index, isAnimating), isWarmingUp, isAwaitingVoice, index, time,
                           bars::shapedLevel(audioLevel));
}

double NotchBarAnimation::barWidth(int index, bool isAnimating) const
{
    return bars::widthForHeight(barHeight(index, isAnimating));
}

QColor NotchBarAnimation::barFill(int index, bool isAnimating, double audioLevel, bool isWarmingUp,
                                  bool isAwaitingVoice) const
{
    return look(index, isAnimating, audioLevel, isWarmingUp, isAwaitingVoice).fill;
}

double NotchBarAnimation::barOpacity(int index, bool isAnimating, double audioLevel, bool isWarmingUp) const
{
    // false is passed for isAwaitingVoice because notchLook's opacity does not depend on it.
    return look(index, isAnimating, audioLevel, isWarmingUp, false).opacity;
}

}  // namespace tevu
