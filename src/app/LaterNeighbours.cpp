#include "LaterNeighbours.h"

#include "core/Log.h"

namespace tevu::later {

void showOnboardingWindow(const std::function<void()>& finish)
{
    logNotAvailableYet(QStringLiteral("OnboardingWindow"));
    // Without the onboarding's pages the first run goes on to its end: the flag, then the sign-in window.
    if (finish)
        finish();
}

void openSettingsWindow(int, const std::function<void()>&, const std::function<void()>&)
{
    logNotAvailableYet(QStringLiteral("SettingsWindow"));
}

void showSpotlightWindow()
{
    logNotAvailableYet(QStringLiteral("SpotlightWindow"));
}

void startClipboardHistory()
{
    logNotAvailableYet(QStringLiteral("ClipboardHistoryService.startMonitoring"));
}

void startSnippetExpansion()
{
    logNotAvailableYet(QStringLiteral("SnippetManager.startGlobalMonitoring"));
}

void openSnippetEditor(const QString&, const std::function<void(const QString&, const QString&, const QString&)>&)
{
    logNotAvailableYet(QStringLiteral("SnippetEditorWindowController"));
}

void showDownloadWindow(const std::function<void()>&)
{
    logNotAvailableYet(QStringLiteral("DownloadWindow"));
}

}  // namespace tevu::later
