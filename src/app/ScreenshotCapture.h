#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace tevu {

// The screenshot shortcut's capture: the user drags out a region of the screen (Escape cancels) and the
// picture is saved as a PNG in tevu's private temporary folder; whoever shows it removes it with discard().
class ScreenshotCapture {
public:
    // "<private temp folder>/tevu_screenshot_<new UUID>.png"; empty without a temporary folder.
    static QString newScreenshotPath();

    // Starts the selection and returns. `saved` runs on the main thread with the file's path once the user
    // picked a region, while `context` lives; a cancelled or failed selection only logs a line.
    static void capture(QObject* context, std::function<void(const QString& path)> saved);

    // Removes a screenshot file; a failure is ignored.
    static void discard(const QString& path);

    static inline const QString launchFailedLine = QStringLiteral("Failed to run screencapture: ");
    static inline const QString cancelledLine = QStringLiteral("Screenshot cancelled by user");
    static inline const QString savedLine = QStringLiteral("Screenshot saved to: ");
};

}  // namespace tevu
