// The delegate opens the top-level panels on request (translation, reply, command bar, settings), runs the
// actions that menu entries and four notification names name, takes the user back to the sign-in window
// after a sign-out in the settings, and quits.
#include "AppDelegate.h"

#include "app/NotificationService.h"
#include "commandbar/SpotlightWindow.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/ServicesConfig.h"
#include "core/Shared.h"
#include "download/VideoDownloader.h"
#include "panels/TranslateWindow.h"
#include "panels/XReplyWindow.h"
#include "platform/ChildProcess.h"
#include "platform/KeyGrab.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "selection/SelectionEngine.h"
#include "services/AuthService.h"
#include "services/AuthWindow.h"
#include "settings/SettingsWindow.h"
#include "settings/Website.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace tevu {

void AppDelegate::openTranslateWindow(const QString& text)
{
    NotificationService::shared().recordUsage();
    // One translation panel at a time: the one before goes without being closed.
    dropPanel(translateWindow);
    auto* panel = new TranslateWindow();
    panel->show(text);
    translateWindow = panel;
    const QPointer<AppDelegate> weak(this);
    panel->onClose = [weak, panel] {
        panel->deleteLater();
        if (weak && weak->translateWindow == panel)
            weak->translateWindow.clear();
    };
    panel->orderFront();
}

void AppDelegate::openXReplyWindow(const QString& text)
{
    NotificationService::shared().recordUsage();
    dropPanel(xReplyWindow);
    auto* panel = new XReplyWindow(text);
    xReplyWindow = panel;
    const QPointer<AppDelegate> weak(this);
    panel->onClose = [weak, panel] {
        panel->deleteLater();
        if (weak && weak->xReplyWindow == panel)
            weak->xReplyWindow.clear();
    };
    panel->show();
}

void AppDelegate::showSpotlightWindow()
{
    // Ctrl+Space again over an open bar empties it and moves it under the pointer.
    if (spotlightWindow && spotlightWindow->isVisible()) {
        spotlightWindow->show();
        handKeysTypedSinceTheChordTo(*spotlightWindow);
        return;
    }
    // A bar hidden because another application came to the front is let go; a fresh one opens.
    if (SpotlightWindow* hidden = spotlightWindow.data()) {
        hidden->onClose = nullptr;
        hidden->deleteLater();
    }
    auto* bar = new SpotlightWindow();
    const QPointer<AppDelegate> weak(this);
    bar->onClose = [weak, bar] {
        bar->deleteLater();
        if (!weak)
            return;
        if (weak->spotlightWindow == bar)
            weak->spotlightWindow.clear();
        // Closed before it had the keyboard (Escape among the keys typed at once, say): the keyboard goes back.
        if (weak->cmdSpaceEventTap)
            weak->cmdSpaceEventTap->dropHeldKeys();
    };
    spotlightWindow = bar;
    bar->show();
    handKeysTypedSinceTheChordTo(*bar);
}

void AppDelegate::handKeysTypedSinceTheChordTo(SpotlightWindow& bar)
{
    // The grab kept what the user typed after Ctrl+Space while the bar came up; the field gets it as soon
    // as the bar has the keyboard.
    if (cmdSpaceEventTap && bar.searchBarHostingView)
        cmdSpaceEventTap->handHeldKeysTo(quint64(bar.searchBarHostingView->winId()));
}

void AppDelegate::openSettingsWithTab(SettingsTab tab)
{
    log(QStringLiteral("openSettingsWithTab called with tab: ") + settingstab::caseName(tab));
    const QPointer<AppDelegate> weak(this);
    onMain([weak, tab] {
        if (!weak)
            return;
        AuthService::shared().presentingWindow.clear();
        if (weak->settingsWindow && weak->settingsWindow->isVisible()) {
            // A visible window only switches its page and comes to the front.
            weak->settingsWindow->settingsViewModel->setSelectedTab(tab);
            weak->settingsWindow->show();
            return;
        }
        if (weak->settingsWindow)
            weak->settingsWindow->deleteLater();  // a closed window is replaced by a fresh one
        weak->setActivationPolicy(ActivationPolicy::regular);
        auto* window = new SettingsWindow(tab, weak);
        weak->settingsWindow = window;
        window->onSignOut = [weak] {
            if (weak)
                weak->handleSettingsSignOut();
        };
        window->onSignIn = [weak] {
            if (weak)
                weak->handleSettingsSignIn();
        };
        window->onClose = [weak] {
            if (weak)
                weak->setActivationPolicy(ActivationPolicy::accessory);
        };
        window->show();
        log(QStringLiteral("Settings window should be visible now"));
    });
}

void AppDelegate::handleSettingsSignOut()
{
    // The window closes itself right after this; it goes on a later turn.
    if (settingsWindow)
        settingsWindow->deleteLater();
    settingsWindow.clear();
    // No bubble while nobody is signed in: the selection watcher stops with the engine.
    selectionEngine.reset();
    closeAllPanels();
    const QPointer<AppDelegate> weak(this);
    env().scheduler->after(Duration(100), this, [weak] {
        if (weak)
            weak->showAuthWindow();
    });
}

void AppDelegate::handleSettingsSignIn()
{
    // The session ended earlier, so nobody is signed in: the settings give way to the sign-in window, the
    // one already open (with what was typed into it) when there is one, as another start of tevu does.
    if (settingsWindow) {
        settingsWindow->close();
        settingsWindow->deleteLater();
    }
    settingsWindow.clear();
    setActivationPolicy(ActivationPolicy::regular);
    if (authWindow)
        authWindow->show();
    else
        showAuthWindow();
}

void AppDelegate::openHowToUse()
{
    // Without a website there is no page to show: the desktop would be handed a bare "/docs".
    website::open(website::page(QStringLiteral("/docs")));
}

void AppDelegate::openDownload()
{
    openDownloadWindow();
}

void AppDelegate::openTranslateFromMenu()
{
    openTranslateWindow(env().platform->pasteboard->string().value_or(QString()));
}

void AppDelegate::openSettings()
{
    log(QStringLiteral("openSettings called!"));
    openSettingsWithTab(SettingsTab::general);
}

void AppDelegate::openVoiceDashboard()
{
    openSettingsWithTab(SettingsTab::voice);
}

void AppDelegate::openSpotlightSettings()
{
    openSettingsWithTab(SettingsTab::spotlight);
}

void AppDelegate::openSpotlightFromMenu()
{
    openSettingsWithTab(SettingsTab::spotlight);
}

void AppDelegate::openShortcutsConfig()
{
    openSettingsWithTab(SettingsTab::shortcuts);
}

void AppDelegate::handleOpenShortcutsFromDashboard()
{
    openSettingsWithTab(SettingsTab::shortcuts);
}

void AppDelegate::handleStartVoiceFromDashboard()
{
    startVoiceInput();
}

void AppDelegate::quit()
{
    // A second request (another signal, the menu) while the first one waits for the download changes nothing.
    if (quitting)
        return;
    quitting = true;
    NotificationService::shared().stopTimer();
    // The settings close first: a shortcut being recorded there gives the keyboard back.
    if (settingsWindow)
        settingsWindow->close();
    tearDown();
    // A running download ends through its own cancel, which ends its programs' process group; tevu waits a
    // little for them to go, so that nothing of them outlives it, and then goes in any case.
    VideoDownloader* downloader = madeSharedInstance<VideoDownloader>();
    if (!downloader || !downloader->runningProcess) {
        QCoreApplication::quit();
        return;
    }
    downloader->cancel();
    const Duration giveUpAt = env().scheduler->now() + quitWaitForDownload;
    quitWait = env().scheduler->every(Duration(20), this, [this, giveUpAt] {
        VideoDownloader* running = madeSharedInstance<VideoDownloader>();
        if (running && running->runningProcess && env().scheduler->now() < giveUpAt)
            return;
        quitWait.cancel();
        QCoreApplication::quit();
    });
}

void AppDelegate::tearDown()
{
    accessibilityCheckTimer.cancel();
    accessibilityCheckTimer = {};
    fnKeyDebounceWorkItem.cancel();
    fnKeyDebounceWorkItem = {};
    handsFreeSilenceTimer.cancel();
    if (Environment::isInstalled() && env().platform && env().platform->inputMonitor) {
        InputMonitor& input = *env().platform->inputMonitor;
        for (std::optional<InputMonitor::Token>* monitor :
             {&hotkeyMonitor, &localHotkeyMonitor, &fnKeyMonitor, &localFnKeyMonitor, &mouseDownMonitor}) {
            if (*monitor) {
                input.removeMonitor(**monitor);
                monitor->reset();
            }
        }
    }
    // X gives a grab back when the process ends; releasing it here also covers a delegate that goes while
    // the process runs on (tests, a second start in one run).
    removeCmdSpaceEventTap();
}

}  // namespace tevu
