// The pill's level bars: when they reset, start and stop, and one frame of their motion.
#include "DisplayLink.h"
#include "VoiceInputWindow.h"
#include "core/Log.h"
#include "voice/AudioMeter.h"
#include "voice/VoiceInputService.h"

#include <QQuickWindow>

namespace tevu {

// Lays every bar out as a white dot centred on centreLine, 11 points apart from firstSlot, and
// records each slot's x in barOriginalX for later frames to lay out from. For example, a firstSlot
// of 38 puts the third bar (i = 2) at x = 60.
void VoiceInputWindow::placeRestingBars(double firstSlot, double centreLine)
{
    for (int i = 0; i < bars::barCount; ++i) {
        barOriginalX[i] = firstSlot + 11 * i;
        bars::PillBar& bar = barViews[i];
        bar.frame = QRectF(barOriginalX[i], centreLine - bars::dotSize / 2, bars::dotSize, bars::dotSize);
        bar.colour = Qt::white;
        bar.cornerRadius = bars::dotSize / 2;
    }
    // Each method here that edits barViews bumps revision and emits barsChanged together, so the
    // views pick up the new bars.
    ++revision;
    Q_EMIT barsChanged();
}

void VoiceInputWindow::setBarOpacity(double opacity)
{
    for (bars::PillBar& bar : barViews)
        bar.opacity = opacity;
    ++revision;
    Q_EMIT barsChanged();
}

void VoiceInputWindow::resetBarColours()
{
    for (bars::PillBar& bar : barViews)
        bar.colour = Qt::white;
    ++revision;
    Q_EMIT barsChanged();
}

void VoiceInputWindow::resetBars()
{
    heights.fill(bars::dotSize);
    // A fresh sway from the global generator gives each recording its own motion; the standby
    // reset below keeps the current one.
    sway = bars::drawSway(*QRandomGenerator::global());
    time = 0;
    placeRestingBars(38, pillHeight / 2);
}

// Clears the heights and time like resetBars, but keeps the sway and centres the row on the
// standby window rather than the pill.
void VoiceInputWindow::resetStandbyBars()
{
    heights.fill(bars::dotSize);
    time = 0;
    // The 52-point row of bars centred between the two 26-point button margins.
    placeRestingBars((standbyWidth - 26 - 26 - 52) / 2 + 26, standbyHeight / 2);
}

bool VoiceInputWindow::isDisplayLinkRunning() const
{
    return displayLink && displayLink->isRunning();
}

// A running link is left alone so the motion does not restart. Otherwise any old link is dropped,
// and a new one comes from setup.makeDisplayLink if it is set, else from the panel's frames. Each
// of its frames calls updateBars.
void VoiceInputWindow::startDisplayLink()
{
    if (displayLink && displayLink->isRunning()) {
        log(QStringLiteral("✅ DisplayLink already running - animation continues"));
        return;
    }
    stopDisplayLink();
    if (setup.makeDisplayLink)
        displayLink = setup.makeDisplayLink();
    else if (QQuickWindow* frames = panel())  // the window's frames drive the bars
        displayLink = std::make_unique<WindowDisplayLink>(frames);
    if (!displayLink)
        return;  // the bars stay as the last reset laid them out
    connect(displayLink.get(), &DisplayLink::frame, this, &VoiceInputWindow::updateBars);
    displayLink->start();
}

void VoiceInputWindow::stopDisplayLink()
{
    // Stops the link before destroying it; afterwards isDisplayLinkRunning reports false.
    if (!displayLink)
        return;
    displayLink->stop();
    displayLink.reset();
}

void VoiceInputWindow::updateBars()
{
    double level = 0;
    switch (state) {
    case RecordingState::recording:
    case RecordingState::standby:
        level = audioMeter ? audioMeter->averagePower() : 0;
        break;
    case RecordingState::transcribing:
        level = 0.2;  // a gentle motion while the text is on its way
        break;
    // In any other state the frame changes nothing, not even time, so the bars hold their last
    // pose.
    default:
        return;
    }
    time += bars::frameStep;
    const double centreLine = state == RecordingState::standby ? standbyHeight / 2 : pillHeight / 2;
    bars::ColourMode mode = bars::ColourMode::normal;
    // A colour mode other than normal is chosen only while recording, and warming up takes
    // precedence over awaiting a voice.
    if (state == RecordingState::recording) {
        if (warmingUp)
            mode = bars::ColourMode::warmingPulse;
        else if (!engine().mainHasVoice())
            mode = bars::ColourMode::awaitingVoice;
    }
    // The same shaped level drives both the height step and the layout of this frame.
    const double shaped = bars::shapedLevel(level);
    bars::step(heights, shaped, time, sway);
    bars::layOutPillBars(barViews, heights, barOriginalX, centreLine, mode, time, shaped);
    ++revision;
    Q_EMIT barsChanged();
}

}  // namespace tevu
