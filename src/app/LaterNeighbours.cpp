#include "LaterNeighbours.h"

#include "core/Log.h"

namespace tevu::later {

std::unique_ptr<QObject> spotlightSettingsView()
{
    logNotAvailableYet(QStringLiteral("SpotlightSettingsView"));
    return nullptr;
}

std::unique_ptr<QObject> shortcutsSettingsView()
{
    logNotAvailableYet(QStringLiteral("ShortcutsSettingsView"));
    return nullptr;
}

std::unique_ptr<QObject> notificationsSettingsView()
{
    logNotAvailableYet(QStringLiteral("NotificationsSettingsView"));
    return nullptr;
}

void showSpotlightWindow()
{
    logNotAvailableYet(QStringLiteral("SpotlightWindow"));
}

void installRespondCallbacks(const RespondCallbacks&)
{
    logNotAvailableYet(QStringLiteral("RespondController"));
}

void respondStart()
{
    logNotAvailableYet(QStringLiteral("RespondController.start"));
}

void respondFinish()
{
    logNotAvailableYet(QStringLiteral("RespondController.finish"));
}

void respondCancel()
{
    logNotAvailableYet(QStringLiteral("RespondController.cancel"));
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

void showTranslateWindow(const QString&, const std::function<void()>&)
{
    logNotAvailableYet(QStringLiteral("TranslateWindow"));
}

void showXReplyWindow(const QString&, const std::function<void()>&)
{
    logNotAvailableYet(QStringLiteral("XReplyWindow"));
}

void showScreenshotWindow(const QString&, const std::function<void()>&)
{
    logNotAvailableYet(QStringLiteral("ScreenshotWindow"));
}

}  // namespace tevu::later
