/*
 * Holds one pending region selection that the test ends with select or cancel, and grabs areas
 * from an in-memory screen image.
 */
#include "FakeScreenCapture.h"

#include <QColor>

namespace tevu {

void FakeScreenCapture::captureInteractiveRegion(const QString& path, Completion completion)
{
    requests << path;
    if (launchError) {
        completion(launchError);
        return;
    }
    pendingPath = path;
    pending = std::move(completion);
}

QImage FakeScreenCapture::grabArea(const QRect& area)
{
    grabs << area;
    if (screen.isNull()) {
        // Made on the first grab when no test drew a screen: 1440 by 900 in one colour.
        screen = QImage(1440, 900, QImage::Format_RGB32);
        screen.fill(QColor(40, 90, 160));
    }
    if (grabFails || area.isEmpty() || !screen.rect().contains(area))
        return {};
    return screen.copy(area);
}

void FakeScreenCapture::select(const QImage& picture)
{
    picture.save(pendingPath, "PNG");
    end();
}

void FakeScreenCapture::cancel()
{
    end();
}

void FakeScreenCapture::end()
{
    // Cleared before the call, so a completion that starts a new selection keeps its own pending
    // one; select and cancel both report no error.
    Completion completion = std::move(pending);
    pending = nullptr;
    if (completion)
        completion(std::nullopt);
}

}  // namespace tevu
