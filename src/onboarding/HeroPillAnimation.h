#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QVariantList>

#include <array>
#include <functional>
#include <random>

namespace tevu {

// The welcome page's small black pill with five level bars that move like a voice: a random walk of the
// bar heights in three moods (rest, talk, burst), one step every 0.11 s while the pill is on screen. The
// step is a pure function of the state and a random source, so that tests drive it with their own.
class HeroPillAnimation : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList barHeights READ barHeightsForView NOTIFY barHeightsChanged)

public:
    enum class PillMode { rest, talk, burst };

    struct State {
        std::array<double, 5> barHeights{14, 16, 13, 17, 14};
        PillMode mode = PillMode::talk;
        int ticksLeft = 8;
    };

    // Uniform numbers in [0, 1).
    using Random = std::function<double()>;

    static constexpr Duration tickInterval{110};
    static constexpr double minimumHeight = 8;
    static constexpr double maximumHeight = 46;

    explicit HeroPillAnimation(QObject* parent = nullptr);
    ~HeroPillAnimation() override;

    // The view starts the pill when it shows it and stops it when it goes.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    bool isRunning() const { return timer.isActive(); }

    const State& state() const { return current; }
    // One step of the walk from a state.
    static State tick(const State& state, const Random& random);
    // How opaque a bar of height h is drawn.
    static double barOpacity(double height);

Q_SIGNALS:
    void barHeightsChanged();

private:
    QVariantList barHeightsForView() const;

    State current;
    TimerHandle timer;
    std::mt19937 generator{std::random_device{}()};
};

}  // namespace tevu
