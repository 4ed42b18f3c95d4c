#pragma once

namespace tevu {

// The level display of a spoken follow-up: a row of capsules, tallest in the middle, that follow the
// microphone's level smoothly and ripple while it speaks. Pure functions of the frame state.
namespace AssistantWaveform {

constexpr int dotCount = 25;
constexpr double levelSmoothing = 0.18;
constexpr double targetDecayPerFrame = 0.985;
constexpr double frameInterval = 0.016;  // seconds

struct State {
    double smoothedLevel = 0;
    double animationPhase = 0;
};

// One display frame towards the recorder's latest level (0 to 1).
State advanceFrame(State state, double targetLevel);
// Capsule index's height in points: 6 at silence, about 66 at full level.
double barHeight(int index, const State& state);
double barOpacity(int index);

}  // namespace AssistantWaveform

}  // namespace tevu
