/*
 * Picks a fresh file path in the private temporary folder, hands it to the platform's screen
 * capture for an interactive region selection, and logs the outcome when the capture calls back.
 * Three outcomes are possible: an error, no file (a cancel), or a saved file. A saved file is
 * passed to `saved` only while the context object still exists, and is deleted otherwise.
 */
#include "ScreenshotCapture.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"

#include <QFile>
#include <QPointer>
#include <QUuid>

namespace tevu {

QString ScreenshotCapture::newScreenshotPath()
{
    const QString folder = env().paths->privateTempDir();
    if (folder.isEmpty())
        return {};
    // The upper-cased new UUID gives each call its own file name, so one capture never writes over
    // another's picture.
    return folder + QStringLiteral("/tevu_screenshot_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
           QStringLiteral(".png");
}

void ScreenshotCapture::capture(QObject* context, std::function<void(const QString& path)> saved)
{
    ScreenCapture* screenCapture = env().platform ? env().platform->screenCapture.get() : nullptr;
    const QString path = newScreenshotPath();
    if (!screenCapture || path.isEmpty()) {
        log(launchFailedLine + (path.isEmpty() ? QStringLiteral("no private temporary folder")
                                               : QStringLiteral("no screen capture on this desktop")));
        return;
    }
    QPointer<QObject> weak(context);
    screenCapture->captureInteractiveRegion(path, [weak, path, saved = std::move(saved)](const std::optional<QString>& error) {
        if (error) {
            log(launchFailedLine + *error);
            return;
        }
        // The capture reported no error but left no file: this is logged as a cancel rather than a
        // failure, and nothing is passed on.
        if (!QFile::exists(path)) {
            log(cancelledLine);
            return;
        }
        log(savedLine + path);
        if (weak)
            saved(path);
        else
            discard(path);  // nobody is left to show it
    });
}

void ScreenshotCapture::discard(const QString& path)
{
    QFile::remove(path);
}

}  // namespace tevu
