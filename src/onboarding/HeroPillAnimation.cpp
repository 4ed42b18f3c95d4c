/*
 * Animates the welcome pill's five bar heights as a random walk. start runs tick on the scheduler
 * every tickInterval, feeding it a persistent Mersenne Twister, stores the result in current and
 * emits barHeightsChanged for the view's list. tick picks a new mood when the current mood's tick
 * budget runs out, then draws a target for each bar from that mood's range and blends it with the
 * old height.
 */
#include "HeroPillAnimation.h"

#include "core/Environment.h"

#include <algorithm>
#include <cmath>

namespace tevu {

namespace {

struct ModeConstants {
    double baseLow, baseHigh, smoothing;
    int ticksLow, ticksHigh;
};

ModeConstants constants(HeroPillAnimation::PillMode mode)
{
    switch (mode) {
    case HeroPillAnimation::PillMode::rest:
        // Fields in order: baseLow, baseHigh, smoothing, ticksLow, ticksHigh; burst leaves the
        // switch and takes the final return.
        return {10, 17, 0.8, 3, 7};
    case HeroPillAnimation::PillMode::talk:
        return {17, 33, 0.76, 4, 11};
    case HeroPillAnimation::PillMode::burst:
        break;
    }
    return {24, 42, 0.68, 2, 5};
}

double uniform(const HeroPillAnimation::Random& random, double low, double high)
{
    return low + random() * (high - low);
}

int uniformInt(const HeroPillAnimation::Random& random, int low, int high)
{
    // The clamp keeps the result in range even if the source returns 1.0; for 3..7 and a draw of
    // 0.5, 3 + floor(0.5 * 5) = 5.
    return std::clamp(low + int(std::floor(random() * double(high - low + 1))), low, high);
}

}  // namespace

HeroPillAnimation::HeroPillAnimation(QObject* parent) : QObject(parent) {}

HeroPillAnimation::~HeroPillAnimation()
{
    stop();
}

void HeroPillAnimation::start()
{
    // A pill that is already running keeps its timer, and start does nothing.
    if (timer.isActive())
        return;
    timer = env().scheduler->every(tickInterval, this, [this] {
        std::uniform_real_distribution<double> distribution(0.0, 1.0);
        current = tick(current, [this, &distribution] { return distribution(generator); });
        Q_EMIT barHeightsChanged();
    });
}

void HeroPillAnimation::stop()
{
    timer.cancel();
}

HeroPillAnimation::State HeroPillAnimation::tick(const State& state, const Random& random)
{
    State next = state;
    next.ticksLeft -= 1;
    if (next.ticksLeft <= 0) {
        const double r = random();
        // Odds at each change of mood: rest 28 %, talk 54 %, burst 18 %.
        next.mode = r < 0.28 ? PillMode::rest : r < 0.82 ? PillMode::talk : PillMode::burst;
        const ModeConstants mode = constants(next.mode);
        next.ticksLeft = uniformInt(random, mode.ticksLow, mode.ticksHigh);
    }
    const ModeConstants mode = constants(next.mode);
    const int boost = uniformInt(random, 0, 4);
    const int dip = uniformInt(random, 0, 4);
    for (int i = 0; i < 5; ++i) {
        double base = uniform(random, mode.baseLow, mode.baseHigh);
        if (i == boost)
            base += uniform(random, 5, 12);
        // The dip comes after the boost, so it wins when both pick the same bar; likewise the 18 %
        // low draw overrides the 9 % spike.
        if (i == dip)
            base = uniform(random, 7, 12);
        if (random() < 0.09)
            base = uniform(random, 38, 46);
        if (random() < 0.18)
            base = uniform(random, 8, 12);
        const double h = state.barHeights[size_t(i)];
        // With smoothing s, talk (0.76), a base of 30 and an old height of 14 give 0.24 * 30 +
        // 0.76 * 14 = 17.84, which is then clamped to 8..46.
        next.barHeights[size_t(i)] =
            std::clamp((1 - mode.smoothing) * base + mode.smoothing * h, minimumHeight, maximumHeight);
    }
    return next;
}

double HeroPillAnimation::barOpacity(double height)
{
    // Opacity rises linearly from 0.66 at height 0, reaches 0.83 at 26, and stays at 1.0 from 52
    // up.
    return std::min(1.0, 0.66 + 0.34 * height / 52.0);
}

QVariantList HeroPillAnimation::barHeightsForView() const
{
    QVariantList heights;
    for (double h : current.barHeights)
        heights << h;
    return heights;
}

}  // namespace tevu
