#pragma once

#include "app/SoundEffect.h"
#include "voice/VoiceFixture.h"
#include "voice_ui/DisplayLink.h"
#include "voice_ui/NotchManager.h"
#include "voice_ui/NotchOverlayPanel.h"
#include "voice_ui/VoiceInputWindow.h"

#include <QPainter>
#include <QStringList>

#include <memory>

namespace tevu::test {

// A notch panel that only remembers what it was asked.
class RecordingNotchPanel final : public NotchOverlayPanel {
    Q_OBJECT

public:
    void showCompact(const ScreenInfo& screen) override { requests << QStringLiteral("show ") + screen.name; }
    void hide() override { requests << QStringLiteral("hide"); }

    QStringList requests;
};

// A screen of the product's examples: 1440 × 900, the work area 25 points lower at the bottom, optionally
// with a camera housing between the two 600-point menu-bar strips.
inline ScreenInfo screen(const QString& name, QRectF frame, bool notch = false)
{
    ScreenInfo info{name, frame, frame.adjusted(0, 25, 0, -25)};
    if (notch) {
        const double top = frame.y() + frame.height() - 32;
        info.auxiliaryTopLeftArea = QRectF(frame.x(), top, 600, 32);
        info.auxiliaryTopRightArea = QRectF(frame.x() + frame.width() - 600, top, 600, 32);
    }
    return info;
}

// The pill as a model on the capture engine's fake backend, the fake screens and virtual time; its bars
// run on virtual frames (every 16 ms). The cues are loaded, so that the fake sound engine counts plays.
class PillFixture : public VoiceFixture {
public:
    FakeScreens& screens = *env.platform().screens;
    FakeSoundEngine& sounds = *env.platform().soundEngine;
    std::unique_ptr<NotchManager> notch;
    RecordingNotchPanel notchPanel;
    std::unique_ptr<VoiceInputWindow> pill;

    PillFixture() { SoundEffect::preloadAll(); }

    // An editor in front, with an icon of its own: a blue tile with "Aa".
    void frontEditor()
    {
        QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(37, 99, 235));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(30);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(2, 2, 60, 60), Qt::AlignCenter, QStringLiteral("Aa"));
        painter.end();
        env.platform().workspace->frontmost =
            FakeWorkspace::application(4242, QStringLiteral("Editor"), QStringLiteral("/usr/bin/editor"));
        env.platform().workspace->applicationIcon = icon;
    }

    VoiceInputWindow& makePill(bool withPanel = false)
    {
        addBuiltIn();
        make();
        notch = std::make_unique<NotchManager>(*service);
        notch->notchPanel = &notchPanel;
        notch->bind(service->audioMeter());
        VoiceInputWindow::Setup setup;
        setup.engine = service.get();
        setup.notch = notch.get();
        setup.createPanel = withPanel;
        setup.makeDisplayLink = [this] { return std::make_unique<SchedulerDisplayLink>(env.clock()); };
        pill = std::make_unique<VoiceInputWindow>(setup);
        pill->audioMeter = &service->audioMeter();
        settle();
        return *pill;
    }

    // The cues played so far, by name.
    QStringList cues() const
    {
        QStringList names;
        for (int player : sounds.plays)
            names << SoundEffect::rawValue(SoundEffect::allCases.at(size_t(player)));
        return names;
    }
};

}  // namespace tevu::test
