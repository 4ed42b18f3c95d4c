#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace tevu {

// Pictures of the screens that the user chooses.
class ScreenCapture : public QObject {
    Q_OBJECT

public:
    // Without an error: the selection ended (the file exists only when the user picked a region). With one:
    // the selection could not start, and why.
    using Completion = std::function<void(const std::optional<QString>& launchError)>;

    // Lets the user drag out a region of the screens (Escape cancels) and saves it as a PNG at path. Returns
    // at once; the completion runs once, on the main thread.
    virtual void captureInteractiveRegion(const QString& path, Completion completion) = 0;

    // Whether tevu may read what the screens show (on X11: a grab of the root window succeeds), without
    // asking the user.
    virtual bool isScreenCaptureAllowed() = 0;
    // What the screens show in an area (Qt's coordinates: logical pixels, origin at the top-left corner of
    // the virtual desktop, y down), windows of every application included; a null image when no picture
    // can be made. Main thread.
    virtual QImage grabArea(const QRect& area) = 0;
};

}  // namespace tevu
