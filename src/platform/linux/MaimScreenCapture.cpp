#include "MaimScreenCapture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <memory>

namespace tevu {

MaimScreenCapture::MaimScreenCapture(QString program) : program(std::move(program)) {}

bool MaimScreenCapture::isScreenCaptureAllowed()
{
    // One pixel of the root window: X11 asks no permission, but a server that refuses reads (or a Wayland
    // session's XWayland without access) answers with nothing.
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && !screen->grabWindow(0, 0, 0, 1, 1).isNull();
}

void MaimScreenCapture::captureInteractiveRegion(const QString& path, Completion completion)
{
    auto* process = new QProcess(this);
    // The completion runs once: the process either fails to start or finishes.
    auto done = std::make_shared<Completion>(std::move(completion));
    const auto finish = [process, done](const std::optional<QString>& error) {
        if (*done) {
            Completion completion = std::move(*done);
            *done = nullptr;
            completion(error);
        }
        process->deleteLater();
    };
    connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(process->errorString());
    });
    connect(process, &QProcess::finished, this, [finish] { finish(std::nullopt); });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    // Arguments, not a shell line: the path reaches maim as it is. PNG, without the pointer in the picture.
    process->start(program, {QStringLiteral("--select"), QStringLiteral("--hidecursor"), QStringLiteral("--format=png"), path});
}

QImage MaimScreenCapture::grabArea(const QRect& area)
{
    if (area.isEmpty())
        return {};
    // The screen that holds the middle of the area; what lies beyond that screen is not part of the picture.
    QScreen* screen = QGuiApplication::screenAt(area.center());
    if (!screen)
        return {};
    const QRect part = area.intersected(screen->geometry());
    if (part.isEmpty())
        return {};
    // Window 0 is the root window, whose contents include every window above it; the position is the
    // screen's own.
    const QPoint offset = part.topLeft() - screen->geometry().topLeft();
    return screen->grabWindow(0, offset.x(), offset.y(), part.width(), part.height()).toImage();
}

}  // namespace tevu
