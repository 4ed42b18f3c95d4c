#pragma once

#include "platform/ScreenCapture.h"

namespace tevu {

// The region selection of maim (`maim -s`): the user drags a rectangle over the screens, a click picks the
// window under the pointer, and Escape or a right click cancels without a file. Areas are grabbed through
// Qt from the root window, which holds what every window shows, with or without a compositor.
class MaimScreenCapture final : public ScreenCapture {
    Q_OBJECT

public:
    // The program to run; "maim" from PATH unless a test gives another.
    explicit MaimScreenCapture(QString program = QStringLiteral("maim"));

    void captureInteractiveRegion(const QString& path, Completion completion) override;
    bool isScreenCaptureAllowed() override;
    QImage grabArea(const QRect& area) override;

private:
    QString program;
};

}  // namespace tevu
