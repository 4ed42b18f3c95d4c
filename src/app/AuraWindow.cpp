/*
 * Draws and runs a full-screen edge glow. AuraView paints stacked gradient bands on any painter.
 * AuraWindow covers the main screen with a masked window that takes no input, and show() starts a
 * 30 ms scheduler timer whose step() turns the elapsed time into a level through level() and
 * repaints. paintEvent lays down either transparency or a screen picture grabbed in show(), then
 * the glow at that level. When the fade-out has run its course, step() stops the timer, clears
 * shownAt, hides the window and deletes it; after that, step() and fadeOut() do nothing.
 */
#include "AuraWindow.h"

#include "core/Environment.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/SoundEngine.h"

#include <QEasingCurve>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QScreen>

namespace tevu {

namespace {

// Time between glow frames in the step() timer: about 33 frames a second.
constexpr Duration frameInterval{30};
// Geometry used when no main screen is known at construction; show() keeps it while there is still
// none.
const QRect screenlessFrame(0, 0, 1920, 1080);

// Null when the environment has no platform layer, so every caller checks it.
Screens* screens()
{
    return env().platform ? env().platform->screens.get() : nullptr;
}

// The main screen's frame in Qt's coordinates; none without screens.
std::optional<QRect> mainScreenFrame()
{
    Screens* all = screens();
    if (!all)
        return std::nullopt;
    const std::optional<ScreenInfo> main = all->mainScreen();
    if (!main)
        return std::nullopt;
    return all->toQt(main->frame).toRect();
}

}  // namespace

QColor AuraView::baseColor(AuraColor color)
{
    switch (color) {
    case AuraColor::blue:
        return QColor::fromRgbF(0.3f, 0.5f, 1.0f, 0.6f);
    case AuraColor::orange:
        return QColor::fromRgbF(1.0f, 0.6f, 0.2f, 0.7f);
    case AuraColor::green:
        return QColor::fromRgbF(0.3f, 0.85f, 0.4f, 0.7f);
    }
    // Reached only for a value outside the enum: an invalid colour.
    return {};
}

void AuraView::draw(QPainter& painter, const QRectF& bounds, AuraColor color, double level)
{
    // Nothing is drawn at level zero, which is every frame before the rise and after the fade.
    if (level <= 0)
        return;
    QColor base = baseColor(color);
    // The level scales the base alpha once, and each pass scales it again: blue 0.6 at level 0.5
    // gives 0.3, and the first pass draws 0.3 × 0.6 = 0.18 at the edge.
    base.setAlphaF(float(base.alphaF() * level));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Widths 60, 84 and 108 with intensities 0.6, 0.45 and 0.3 overlap, so the glow is densest at
    // the edge and thins out to 108 pixels inward.
    for (int pass = 0; pass < 3; ++pass)
        drawGlowPass(painter, base, bounds, bandWidths[pass], intensities[pass]);
    painter.restore();
}

void AuraView::drawGlowPass(QPainter& painter, const QColor& base, const QRectF& bounds, double w, double intensity)
{
    QColor glow = base;
    glow.setAlphaF(float(base.alphaF() * intensity));
    QColor clear = glow;
    clear.setAlphaF(0);
    // Each band fades linearly from the glow at the edge to transparent w inwards; the clip keeps
    // it to its own strip.
    const auto band = [&](const QRectF& rect, QPointF from, QPointF to) {
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0, glow);
        gradient.setColorAt(1, clear);
        gradient.setSpread(QGradient::PadSpread);
        painter.save();
        painter.setClipRect(rect);
        // Beyond its end the gradient is transparent: it is drawn only up to w from the edge.
        painter.fillRect(rect, gradient);
        painter.restore();
    };
    const double left = bounds.left(), top = bounds.top(), right = bounds.right(), bottom = bounds.bottom();
    const QRectF topBand(left, top, bounds.width(), w);
    const QRectF bottomBand(left, bottom - w, bounds.width(), w);
    const QRectF leftBand(left, top, w, bounds.height());
    const QRectF rightBand(right - w, top, w, bounds.height());
    band(topBand, {topBand.center().x(), top}, {topBand.center().x(), top + w});
    band(bottomBand, {bottomBand.center().x(), bottom}, {bottomBand.center().x(), bottom - w});
    band(leftBand, {left, leftBand.center().y()}, {left + w, leftBand.center().y()});
    band(rightBand, {right, rightBand.center().y()}, {right - w, rightBand.center().y()});
    // The corner discs lie over the two bands that meet there: the corners glow brighter than the edges.
    for (const QPointF corner : {QPointF(left, top), QPointF(right, top), QPointF(left, bottom), QPointF(right, bottom)}) {
        // When the bounds are the whole window, only the quarter of each disc inside it shows; its
        // radius matches the band width.
        QRadialGradient gradient(corner, w);
        gradient.setColorAt(0, glow);
        gradient.setColorAt(1, clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(corner, w, w);
    }
}

AuraWindow::AuraWindow(AuraColor color) : auraColor(color)
{
    // Above everything, on every desktop and over full-screen windows, never focused, never in the way of
    // the pointer: the window manager is bypassed and input goes through to the windows below.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
             Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    QSurfaceFormat format = this->format();
    // An 8-bit alpha channel lets the window hold transparent pixels where no glow is painted.
    format.setAlphaBufferSize(8);
    setFormat(format);
    setGeometry(mainScreenFrame().value_or(screenlessFrame));
}

AuraWindow::~AuraWindow()
{
    // Stops the frame timer so that its callback never reaches a destroyed window.
    frames.cancel();
}

double AuraWindow::level(Duration elapsed, Duration hold)
{
    const double t = double(elapsed.count());
    const double in = double(fadeInTime.count());
    const double held = in + double(hold.count());
    const double out = double(fadeOutTime.count());
    if (t <= 0)
        return 0;
    // With a 1000 ms hold: at 200 ms the progress is 0.5 and OutQuad gives 0.75; at 1650 ms the
    // fall is halfway, InQuad gives 0.25 and the level is 0.75; from 1900 ms on it is 0.
    if (t < in)
        return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t / in);
    if (t < held)
        return 1;
    if (t < held + out)
        return 1 - QEasingCurve(QEasingCurve::InQuad).valueForProgress((t - held) / out);
    return 0;
}

void AuraWindow::playWelcomeSound()
{
    SoundEngine* engine = env().platform ? env().platform->soundEngine.get() : nullptr;
    QFile file(soundFolder + QStringLiteral("/welcomee.wav"));
    // A missing engine or sound file ends this quietly; the glow still shows.
    if (!engine || !file.open(QIODevice::ReadOnly))
        return;
    const std::optional<SoundBuffer> buffer = engine->decode(file.readAll(), nullptr);
    if (!buffer || buffer->frameLength <= 0)
        return;
    // The engine is started only when it is not already running; if it fails to start, the sound
    // is dropped.
    if (!engine->isRunning() && !engine->start(nullptr))
        return;
    engine->play(engine->attachPlayer(*buffer, welcomeVolume));
}

QRegion AuraWindow::bandRegion() const
{
    const double widest = AuraView::bandWidths[2];
    const QRect all(QPoint(0, 0), size());
    // A ring as wide as the widest band: on 1920×1080 the window keeps everything outside the
    // inner 1704×864 rectangle.
    return QRegion(all).subtracted(QRegion(all.adjusted(int(widest), int(widest), -int(widest), -int(widest))));
}

void AuraWindow::show(double holdDuration)
{
    if (auraColor == AuraColor::blue)
        playWelcomeSound();
    // The main screen is read again at each show; without one, the earlier geometry stays.
    if (const std::optional<QRect> frame = mainScreenFrame())
        setGeometry(*frame);
    // Only the bands exist as window: the middle of the screen stays untouched even without compositing.
    setMask(bandRegion());
    // Cleared so that paintEvent falls back to transparency unless a picture is grabbed below.
    background = {};
    if (Screens* all = screens(); all && !all->isCompositing()) {
        // Nothing would blend the translucent glow with the windows below: paint over a picture of them.
        if (QScreen* screen = QGuiApplication::screenAt(geometry().center()))
            background = screen->grabWindow(0, geometry().x() - screen->geometry().x(),
                                            geometry().y() - screen->geometry().y(), width(), height()).toImage();
    }
    // Seconds to the scheduler's milliseconds: 1.5 gives 1500.
    hold = Duration(qint64(holdDuration * 1000));
    shownAt = env().scheduler->now();
    // A zero level keeps the first paint empty until the timer's first step.
    shownLevel = 0;
    QRasterWindow::show();
    // Each tick calls step(), which computes the level and either repaints or ends the window.
    frames = env().scheduler->every(frameInterval, this, [this] { step(); });
}

void AuraWindow::fadeOut()
{
    // There is nothing to fade before show() or after the window has finished.
    if (!shownAt)
        return;
    // The fade-out starts now, from full strength.
    const Duration elapsed = env().scheduler->now() - *shownAt;
    // Setting fade-in plus hold equal to the elapsed time puts the next step at the start of the
    // fall. Called during the fade-in, hold becomes 0: the rise completes, then the fall follows
    // at once.
    hold = std::max(Duration(0), elapsed - fadeInTime);
    step();
}

void AuraWindow::step()
{
    if (!shownAt)
        return;
    const Duration elapsed = env().scheduler->now() - *shownAt;
    shownLevel = level(elapsed, hold);
    // At the end of the fall the timer is stopped and shownAt is cleared before deleteLater, so no
    // later tick or fadeOut acts on the window.
    if (elapsed >= fadeInTime + hold + fadeOutTime) {
        frames.cancel();
        shownAt.reset();
        hide();
        deleteLater();
        return;
    }
    update();
}

void AuraWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect rect(QPoint(0, 0), size());
    // Source replaces the previous frame's pixels instead of blending over them, so the glow never
    // builds up from frame to frame.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (background.isNull())
        painter.fillRect(rect, Qt::transparent);
    else
        painter.drawImage(rect, background);
    // The glow then blends over the transparency or the picture.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    AuraView::draw(painter, rect, auraColor, shownLevel);
}

}  // namespace tevu
