/*
 * Computes each frame's size, colour and opacity for the five level bars. drawSway gives every bar
 * a random phase and frequency once. step then moves the stored heights towards targetHeight,
 * which mixes the shaped level, a weight that peaks at the middle bar, and that bar's sway sine.
 * displayedHeight and widthForHeight turn a stored height into the drawn size. pillLook and
 * notchLook choose colour and opacity per mode, and layOutPillBars fills the pill's fixed array in
 * place.
 */
#include "LevelBars.h"

#include <algorithm>
#include <cmath>

namespace tevu::bars {

Sway drawSway(QRandomGenerator& random)
{
    Sway sway;
    for (int i = 0; i < barCount; ++i) {
        // QRandomGenerator::bounded(x) returns a double in [0, x), so the phases cover a full turn
        // and the frequencies fall in [0.8, 1.4).
        sway.phases[i] = random.bounded(2.0 * M_PI);
        sway.frequencies[i] = 0.8 + random.bounded(0.6);
    }
    return sway;
}

double shapedLevel(double level)
{
    // The NaN check must come first: std::clamp passes NaN through unchanged, and pow would keep
    // it.
    if (std::isnan(level))
        return 0;
    // Quiet levels are lifted, for example 0.5 becomes about 0.62.
    return std::pow(std::clamp(level, 0.0, 1.0), 0.7);
}

double distanceFromMiddle(int index)
{
    // With five bars the middle is 2, so index 0 gives 1 and index 1 gives 0.5.
    const double middle = (barCount - 1) / 2.0;
    return std::abs(index - middle) / middle;
}

double targetHeight(int index, double shaped, double time, const Sway& sway)
{
    const double d = distanceFromMiddle(index);
    // The weight is 1 in the middle, about 0.74 next to it and about 0.30 at the ends.
    const double weight = std::exp(-1.2 * d * d);
    // mix can go above 1: the middle bar ranges from 0.75 to 1.25. At a level of 1 the target
    // reaches 8 + 22 × 1.25 = 35.5, and displayedHeight cuts that to 30. At a shaped level of 0
    // every target is dotSize.
    const double mix = std::max(0.3, 0.5 + 0.5 * weight + 0.25 * std::sin(time * sway.frequencies[index] + sway.phases[index]));
    return dotSize + (maxBarHeight - dotSize) * shaped * mix;
}

void step(Values& heights, double shaped, double time, const Sway& sway)
{
    for (int i = 0; i < barCount; ++i)
        heights[i] += (targetHeight(i, shaped, time, sway) - heights[i]) * smoothingFactor;
}

double displayedHeight(double stored)
{
    if (std::isnan(stored))
        return dotSize;
    return std::clamp(stored, dotSize, maxBarHeight);
}

double widthForHeight(double height)
{
    // For example, 8 gives 8, 19 gives 7 and 30 gives 6. The callers shown pass displayed heights,
    // which are already clamped.
    return dotSize - std::min(1.0, (height - dotSize) / (maxBarHeight - dotSize)) * (dotSize - barWidth);
}

double greyLevel(int index, double time, double shaped)
{
    // fmod keeps the sine's argument small as time keeps growing.
    const double shimmer = std::sin(std::fmod(0.4 * index + 0.5 * time, 2.0 * M_PI));
    // The middle bar at a shaped level of 0 with no shimmer gives 0.96. Loud speech at peak
    // shimmer is capped at 1.
    return std::min(1.0, 0.04 * (1 + shimmer) + (0.92 + 0.08 * shaped) * (1 - 0.1 * distanceFromMiddle(index)));
}

namespace {
double pulse(int index, double time)
{
    // The pulse runs from 0 to 1, each bar lagging the one before it by 0.9, so the wave travels
    // along the row.
    return 0.5 + 0.5 * std::sin(4 * time - 0.9 * index);
}
}  // namespace

PillBar pillLook(ColourMode mode, int index, double time, double shaped)
{
    PillBar bar;
    switch (mode) {
    case ColourMode::warmingPulse:
        bar.colour = amber;
        bar.opacity = 0.35 + 0.45 * pulse(index, time);
        break;
    case ColourMode::awaitingVoice:
        bar.colour = red;
        bar.opacity = 1.0;
        break;
    case ColourMode::normal: {
        const float g = float(greyLevel(index, time, shaped));
        bar.colour = QColor::fromRgbF(g, g, g);
        bar.opacity = 1 - 0.1 * distanceFromMiddle(index);
        break;
    }
    }
    return bar;
}

void layOutPillBars(PillBars& out, const Values& heights, const Values& slots, double centreLine, ColourMode mode,
                    double time, double shaped)
{
    for (int i = 0; i < barCount; ++i) {
        const double h = displayedHeight(heights[i]);
        const double w = widthForHeight(h);
        PillBar bar = pillLook(mode, i, time, shaped);
        // A narrower bar is centred in its dotSize-wide slot: a width of 6 is offset by 1.
        bar.frame = QRectF(slots[i] + (dotSize - w) / 2, centreLine - h / 2, w, h);
        // Half the width as the radius gives round ends, and an 8 × 8 dot becomes a circle.
        bar.cornerRadius = w / 2;
        out[i] = bar;
    }
}

NotchBar notchLook(double height, bool warmingUp, bool awaitingVoice, int index, double time, double shaped)
{
    NotchBar bar;
    bar.height = height;
    bar.width = widthForHeight(height);
    if (warmingUp) {
        bar.fill = amber;
    } else if (awaitingVoice) {
        bar.fill = red;
    } else {
        const float g = float(greyLevel(index, time, shaped));
        bar.fill = QColor::fromRgbF(g, g, g);
    }
    // While warming up, opacity pulses between 0.25 and 0.6, dimmer than the pill's. Otherwise it
    // is 1 in the middle, 0.95 next to it and 0.9 at the ends.
    bar.opacity = warmingUp ? 0.25 + 0.35 * pulse(index, time) : 1 - 0.1 * distanceFromMiddle(index);
    return bar;
}

}  // namespace tevu::bars
