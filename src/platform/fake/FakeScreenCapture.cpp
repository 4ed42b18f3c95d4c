#include "FakeScreenCapture.h"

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
    Completion completion = std::move(pending);
    pending = nullptr;
    if (completion)
        completion(std::nullopt);
}

}  // namespace tevu
