/*
 * Turns the recorder's level into capsule geometry for each frame: advanceFrame eases a smoothed
 * level and advances a ripple phase, and barHeight and barOpacity read that state for each capsule
 * index.
 */
#include "AssistantWaveform.h"

#include <algorithm>
#include <cmath>

namespace tevu::AssistantWaveform {

namespace {
constexpr double centre = (dotCount - 1) * 0.5;
}

State advanceFrame(State state, double targetLevel)
{
    state.smoothedLevel += (targetLevel - state.smoothedLevel) * levelSmoothing;
    if (state.smoothedLevel > targetLevel)
        state.smoothedLevel *= targetDecayPerFrame;
    if (state.smoothedLevel < 0.0002)
        state.smoothedLevel = 0;
    state.smoothedLevel = std::min(state.smoothedLevel, 1.0);
    state.animationPhase += 0.3;
    return state;
}

double barHeight(int index, const State& state)
{
    const double falloff = 1 - std::abs(index - centre) / centre * 0.2;
    // At full level 1^0.65 * 1.35 clamps to 1, so the middle capsule (falloff 1) reaches 52 * (1 ±
    // 0.15) + 6, up to about 66.
    const double level = std::clamp(std::pow(state.smoothedLevel, 0.65) * 1.35, 0.0, 1.0);
    const double h = std::sin(index * 0.5 + state.animationPhase) * 0.15 * level + falloff * level;
    return std::max(h, 0.0) * 52 + 6;
}

double barOpacity(int index)
{
    return (1 - std::abs(index - centre) / centre) * 0.6 + 0.4;
}

}  // namespace tevu::AssistantWaveform
