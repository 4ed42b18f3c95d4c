// The hub's own operations that its second part builds (the status menu, the screenshot question, the
// download panel, close-all, the edge glow). Until then each says so and does nothing else; the status item
// itself is created here, so that tevu has a presence in the tray.
#include "AppDelegate.h"

#include "core/Log.h"

#include <QIcon>
#include <QSystemTrayIcon>

namespace tevu {

void AppDelegate::setupStatusBar()
{
    statusItem = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/icons/tevu-tray.svg")));
    statusItem->setToolTip(QStringLiteral("tevu"));
    statusItem->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        log(QStringLiteral("No system tray on this desktop: tevu runs without its tray item"));
    logNotAvailableYet(QStringLiteral("AppDelegate.setupStatusBar (the status menu)"));
}

void AppDelegate::checkForUpdates()
{
    logNotAvailableYet(QStringLiteral("AppDelegate.checkForUpdates (the status menu's update entry)"));
}

void AppDelegate::captureScreenshotAndAsk()
{
    logNotAvailableYet(QStringLiteral("AppDelegate.captureScreenshotAndAsk"));
}

void AppDelegate::openDownloadWindow()
{
    logNotAvailableYet(QStringLiteral("AppDelegate.openDownloadWindow"));
}

void AppDelegate::closeAllPanels()
{
    logNotAvailableYet(QStringLiteral("AppDelegate.closeAllPanels"));
}

void AppDelegate::showAura()
{
    logNotAvailableYet(QStringLiteral("AppDelegate.showAura"));
}

}  // namespace tevu
