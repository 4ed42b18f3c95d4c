#pragma once

#include "LevelBars.h"

#include <QColor>
#include <QObject>

namespace tevu {

// The animation state of one notch bar row (the view state of NotchBarView): smoothed heights, per-bar
// sway and the clock, created empty and filled when the view first comes on screen. The view calls
// `frame` on every frame it draws; the bars advance at most 60 times a second.
class NotchBarAnimation : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit NotchBarAnimation(QObject* parent = nullptr);

    Q_INVOKABLE void setUpBars();
    Q_INVOKABLE void animatingChanged(bool isAnimating);
    Q_INVOKABLE void updateBars(bool isAnimating, double audioLevel);
    // A frame seconds after the previous one; a tick when at least a sixtieth of a second has gone by.
    Q_INVOKABLE void frame(double seconds, bool isAnimating, double audioLevel);

    Q_INVOKABLE double barHeight(int index, bool isAnimating) const;
    Q_INVOKABLE double barWidth(int index, bool isAnimating) const;
    Q_INVOKABLE QColor barFill(int index, bool isAnimating, double audioLevel, bool isWarmingUp,
                               bool isAwaitingVoice) const;
    Q_INVOKABLE double barOpacity(int index, bool isAnimating, double audioLevel, bool isWarmingUp) const;

    bool hasBars() const { return hasHeights && hasSway; }
    double animationTime() const { return time; }
    const bars::Values& currentBarHeights() const { return heights; }
    int revision() const { return rev; }
    // Tests fix the random sway.
    void setSway(const bars::Sway& value);

Q_SIGNALS:
    void changed();

private:
    bars::NotchBar look(int index, bool isAnimating, double audioLevel, bool isWarmingUp, bool isAwaitingVoice) const;
    void touch();

    bars::Values heights{};
    bool hasHeights = false;
    bars::Sway sway;
    bool hasSway = false;
    double time = 0;
    double sinceTick = 1;  // the first frame ticks
    int rev = 0;
};

}  // namespace tevu
