// The hover hint of the idle pill: resting the pointer on the capsule shows how to start dictation, and a
// click on it starts hands-free recording.
#include "VoiceInputWindow.h"
#include "core/Environment.h"
#include "ui/PelloraFont.h"

#include <QFontMetricsF>

#include <cmath>

namespace tevu {

using namespace std::chrono_literals;

double VoiceInputWindow::hintWidth() const
{
    // The row drawn by PillView.qml: "Press", the key's name on a key cap, "to start", 4 apart, with at least
    // 14 points of capsule on either side.
    const PelloraFont kit;
    QFont label(kit.systemFamily());
    label.setPointSizeF(kit.points(13));
    label.setWeight(QFont::Medium);
    QFont cap(kit.monospacedFamily());
    cap.setPointSizeF(kit.points(10.5));
    cap.setWeight(QFont::Medium);
    const QFontMetricsF words(label);
    const double row = words.horizontalAdvance(QStringLiteral("Press")) + 4
                       + QFontMetricsF(cap).horizontalAdvance(dictationKeyName) + 12 + 4
                       + words.horizontalAdvance(QStringLiteral("to start"));
    // An even width keeps the capsule centred on whole points.
    return std::max(hoverWidth, 2 * std::ceil((row + 28) / 2));
}

void VoiceInputWindow::refreshTrackingArea()
{
    hasTrackingArea = true;
}

void VoiceInputWindow::mouseEntered()
{
    if (!hasTrackingArea || state != RecordingState::dormant)
        return;
    hoverCollapseTimer.cancel();
    if (!expanded)
        expandForHover();
    hovering = true;
}

void VoiceInputWindow::mouseExited()
{
    hovering = false;
    hoverCollapseTimer.cancel();
    hoverCollapseTimer = env().scheduler->after(800ms, this, [this] {
        if (!hovering && state == RecordingState::dormant)
            collapseHover();
    });
}

void VoiceInputWindow::mouseDown()
{
    if (!expanded || state != RecordingState::dormant)
        return;
    collapseHover();
    if (onHoverClick)
        onHoverClick();
}

void VoiceInputWindow::expandForHover()
{
    expanded = true;
    hintFadeOut.cancel();
    applyFrame(frameForSize(hintWidth(), hoverHeight), {250, QEasingCurve::OutQuad});
    changeViews(250, [this] {
        background = 0.9;
        radius = hoverHeight / 2;
        hintShown = true;
        hintOpacity = 1;
        hintMs = 200;
    });
}

void VoiceInputWindow::collapseHover()
{
    if (!expanded)
        return;
    expanded = false;
    hoverCollapseTimer.cancel();
    applyFrame(frameForSize(dormantWidth, dormantHeight), {300, QEasingCurve::InOutQuad});
    changeViews(300, [this] {
        background = 0.9;
        radius = dormantHeight / 2;
        hintOpacity = 0;
        hintMs = 150;
    });
    hintFadeOut.cancel();
    hintFadeOut = env().scheduler->after(150ms, this, [this] {
        if (!expanded)
            changeViews(0, [this] { hintShown = false; });
    });
}

}  // namespace tevu
