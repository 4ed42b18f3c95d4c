// The hub's tray item, the screenshot question, the download panel, close-all and the edge glow.
#include "AppDelegate.h"

#include "app/AuraWindow.h"
#include "app/NotificationService.h"
#include "app/ScreenshotCapture.h"
#include "app/StatusMenu.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "download/DownloadWindow.h"
#include "onboarding/OnboardingWindow.h"
#include "panels/ScreenshotWindow.h"
#include "panels/TranslateWindow.h"
#include "panels/XReplyWindow.h"
#include "services/OpenAIService.h"

namespace tevu {

void AppDelegate::setupStatusBar()
{
    const QPointer<AppDelegate> weak(this);
    const auto call = [weak](void (AppDelegate::*operation)()) {
        return [weak, operation] {
            if (weak)
                (weak.data()->*operation)();
        };
    };
    // Each start of the running app builds a new item; a pending update found earlier stays offered.
    const std::optional<UpdateService::UpdateInfo> pending = statusMenu ? statusMenu->pendingUpdate : std::nullopt;
    statusMenu = std::make_unique<StatusMenu>(StatusMenu::Actions{
        call(&AppDelegate::openSpotlightFromMenu), call(&AppDelegate::openTranslateFromMenu),
        call(&AppDelegate::openDownload), call(&AppDelegate::openHowToUse), call(&AppDelegate::openSettings),
        call(&AppDelegate::quit)});
    statusMenu->pendingUpdate = pending;
    statusMenu->setupStatusBar();
}

void AppDelegate::checkForUpdates()
{
    if (statusMenu)
        statusMenu->checkForUpdates();
}

void AppDelegate::captureScreenshotAndAsk()
{
    log(QStringLiteral("captureScreenshotAndAsk called"));
    NotificationService::shared().recordUsage();
    orderOutBubble();
    dropScreenshotWindow();
    const QPointer<AppDelegate> weak(this);
    ScreenshotCapture::capture(this, [weak](const QString& path) {
        if (weak)
            weak->showScreenshotWindow(path);
    });
}

void AppDelegate::showScreenshotWindow(const QString& path)
{
    dropScreenshotWindow();
    auto* panel = new ScreenshotWindow(path);
    screenshotWindow = panel;
    const QPointer<AppDelegate> weak(this);
    panel->onClose = [weak, panel, path] {
        panel->deleteLater();
        if (weak && weak->screenshotWindow == panel)
            weak->screenshotWindow.clear();
        ScreenshotCapture::discard(path);
    };
    panel->show();
}

void AppDelegate::dropScreenshotWindow()
{
    // Without its onClose nobody else would remove the picture from the private folder.
    if (screenshotWindow)
        ScreenshotCapture::discard(screenshotWindow->imagePath);
    dropPanel(screenshotWindow);
}

void AppDelegate::openDownloadWindow()
{
    log(QStringLiteral("openDownloadWindow called"));
    NotificationService::shared().recordUsage();
    orderOutBubble();
    dropPanel(downloadWindow);
    log(QStringLiteral("Showing download window..."));
    auto* panel = new DownloadWindow();
    downloadWindow = panel;
    const QPointer<AppDelegate> weak(this);
    const QPointer<DownloadWindow> weakPanel(panel);
    panel->onClose = [weak, weakPanel] {
        if (weak && weak->downloadWindow == weakPanel)
            weak->downloadWindow.clear();
        if (weakPanel)
            weakPanel->deleteLater();
    };
    panel->show();
}

void AppDelegate::closeAllPanels()
{
    OpenAIService::shared().stopAnswerInFlight();
    // Ordered out without their onClose. The answer panel, the command bar, the settings, the sign-in window
    // and the pill stay.
    orderOutBubble();
    dropScreenshotWindow();
    dropPanel(downloadWindow);
    dropPanel(translateWindow);
    dropPanel(xReplyWindow);
    if (onboardingWindow) {
        onboardingWindow->orderOut();
        onboardingWindow->deleteLater();
        onboardingWindow.clear();
    }
}

void AppDelegate::showAura()
{
    auraWindow = new AuraWindow(AuraColor::blue);
    auraWindow->show(1.0);
    const QPointer<AppDelegate> weak(this);
    // The window deletes itself once faded out; the delegate forgets it a little later.
    env().scheduler->after(std::chrono::seconds(2), this, [weak] {
        if (weak)
            weak->auraWindow.clear();
    });
}

}  // namespace tevu
