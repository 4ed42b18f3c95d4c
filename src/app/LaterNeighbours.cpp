#include "LaterNeighbours.h"

#include "core/Log.h"

namespace tevu::later {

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

}  // namespace tevu::later
