#pragma once

#include "platform/ScreenCapture.h"

#include <QImage>
#include <QList>

namespace tevu {

// A region selection that the test ends: with a picture, cancelled, or not started at all.
class FakeScreenCapture final : public ScreenCapture {
    Q_OBJECT

public:
    void captureInteractiveRegion(const QString& path, Completion completion) override;
    bool isScreenCaptureAllowed() override { return screenCaptureAllowed; }
    // The part of `screen` in the area, or a null image when the area is not inside it or `grabFails`.
    QImage grabArea(const QRect& area) override;

    // The user picked a region: the picture is saved at the pending path, then the selection ends.
    void select(const QImage& picture = QImage(4, 3, QImage::Format_RGB32));
    // The user pressed Escape.
    void cancel();

    bool screenCaptureAllowed = true;
    // When set, every selection fails to start with this reason.
    std::optional<QString> launchError;
    // Paths of the selections asked for, in order.
    QStringList requests;
    // What the screens show, from the top-left corner of the virtual desktop; the fake screen's size in
    // one colour until a test draws its own.
    QImage screen;
    bool grabFails = false;
    // The areas grabbed, in order.
    QList<QRect> grabs;

private:
    void end();

    QString pendingPath;
    Completion pending;
};

}  // namespace tevu
