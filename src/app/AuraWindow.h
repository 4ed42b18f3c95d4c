#pragma once

#include "core/Scheduler.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>

#include <optional>

namespace tevu {

// The colours of the edge glow; blue is the "ready" glow and plays the welcome sound.
enum class AuraColor { blue, orange, green };

// The glow's drawing: soft bands of colour that fade inwards from all four edges of the bounds, with
// brighter corners; three passes of widening bands and falling intensity.
class AuraView {
public:
    // The base colour: blue (0.3, 0.5, 1.0, 0.6), orange (1.0, 0.6, 0.2, 0.7), green (0.3, 0.85, 0.4, 0.7).
    static QColor baseColor(AuraColor color);
    static constexpr double bandWidths[3] = {60, 84, 108};
    static constexpr double intensities[3] = {0.6, 0.45, 0.3};

    // Paints the glow over what the painter already holds, every alpha multiplied by `level` (0–1).
    static void draw(QPainter& painter, const QRectF& bounds, AuraColor color, double level = 1.0);
    static void drawGlowPass(QPainter& painter, const QColor& base, const QRectF& bounds, double width,
                             double intensity);
};

// A short signal over the whole main screen: the glow rises along its edges in 0.4 s, stays, and fades in
// 0.5 s, while the welcome sound plays (blue only). The window floats above everything, takes no focus
// and lets every click and key through. It is shown once and deletes itself when it has faded out.
class AuraWindow final : public QRasterWindow {
    Q_OBJECT

public:
    explicit AuraWindow(AuraColor color);
    ~AuraWindow() override;

    const AuraColor auraColor;

    static constexpr Duration fadeInTime{400};
    static constexpr Duration fadeOutTime{500};
    static constexpr double welcomeVolume = 0.15;
    // Where the "welcomee.wav" sound is read: the app's own ":/sounds" unless a test says otherwise.
    static inline QString soundFolder = QStringLiteral(":/sounds");

    // Plays the welcome (blue), covers the main screen and runs the fade-in, the hold and the fade-out.
    void show(double holdDuration);
    void fadeOut();
    void playWelcomeSound();

    // How strongly the glow shows at a time after the start of show(): eased in, held, eased out; none
    // afterwards.
    static double level(Duration elapsed, Duration hold);
    double currentLevel() const { return shownLevel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();
    QRegion bandRegion() const;

    double shownLevel = 0;
    std::optional<Duration> shownAt;
    Duration hold{0};
    TimerHandle frames;
    // What the glow covers, when no compositing manager blends it (grabbed when shown).
    QImage background;
};

}  // namespace tevu
