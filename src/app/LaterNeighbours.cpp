/*
 * Placeholders for two settings pages: each logs that its page is not available yet and returns
 * null.
 */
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

}  // namespace tevu::later
