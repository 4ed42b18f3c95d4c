#pragma once

#include <QColor>
#include <QRandomGenerator>
#include <QRectF>

#include <array>

namespace tevu {

// The five level bars of the pill and of the notch: dots at rest that rise with the voice into narrower
// capsules, each swaying on its own slow oscillation, strongest in the middle. Pure functions of the
// animation clock and the level; one frame writes into fixed arrays and allocates nothing.
namespace bars {

constexpr int barCount = 5;
constexpr double dotSize = 8;       // a bar at rest is a dot this wide and high
constexpr double maxBarHeight = 30;  // displayed heights stay between dotSize and this
constexpr double barWidth = 6;      // the width of a bar at full height
constexpr double barSpacing = 3;
constexpr double smoothingFactor = 0.15;  // share of the remaining gap closed per frame
constexpr double frameStep = 0.05;  // the sway clock advances this much per frame, not per second

using Values = std::array<double, barCount>;

// Per-bar random values, drawn once per layout (pill) or per view (notch).
struct Sway {
    Values phases{};       // uniform in [0, 2π]
    Values frequencies{};  // uniform in [0.8, 1.4]
};
Sway drawSway(QRandomGenerator& random);

// The level limited to 0…1 (not a number counts as 0), raised to 0.7.
double shapedLevel(double level);
// A bar's distance from the middle: 0 in the middle, 0.5 next to it, 1 at the ends.
double distanceFromMiddle(int index);
// The height bar index moves towards at this moment.
double targetHeight(int index, double shaped, double time, const Sway& sway);
// One frame: every stored height closes 15 % of its gap to its target. Stored heights are not clamped.
void step(Values& heights, double shaped, double time, const Sway& sway);
// What is drawn of a stored height.
double displayedHeight(double stored);
// 8 wide at rest, narrowing to 6 at full height.
double widthForHeight(double height);
// The near-white of the normal colours: brighter with a louder voice and in the middle, with a slow shimmer.
double greyLevel(int index, double time, double shaped);

enum class ColourMode { warmingPulse, awaitingVoice, normal };
inline const QColor amber = QColor::fromRgbF(1.0f, 0.72f, 0.2f);
inline const QColor red = QColor::fromRgbF(0.96f, 0.35f, 0.35f);

// One bar as the pill draws it, in the pill view's y-up coordinates.
struct PillBar {
    QRectF frame;
    QColor colour = Qt::white;
    double opacity = 0;
    double cornerRadius = dotSize / 2;
};
using PillBars = std::array<PillBar, barCount>;

// The pill's colour and opacity of bar index in a mode (the opacity holds the warming pulse).
PillBar pillLook(ColourMode mode, int index, double time, double shaped);
// The pill's frame: every bar centred on centreLine in its slot, with its look.
void layOutPillBars(PillBars& out, const Values& heights, const Values& slots, double centreLine, ColourMode mode,
                    double time, double shaped);

// One bar as the notch draws it.
struct NotchBar {
    double width = dotSize;
    double height = dotSize;
    QColor fill = Qt::white;
    double opacity = 1;
};
NotchBar notchLook(double height, bool warmingUp, bool awaitingVoice, int index, double time, double shaped);

}  // namespace bars

}  // namespace tevu
