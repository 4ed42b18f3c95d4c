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

void startSnippetExpansion()
{
    logNotAvailableYet(QStringLiteral("SnippetManager.startGlobalMonitoring"));
}

void openSnippetEditor(const QString&, const std::function<void(const QString&, const QString&, const QString&)>&)
{
    logNotAvailableYet(QStringLiteral("SnippetEditorWindowController"));
}

}  // namespace tevu::later
