#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace tevu::later {

// The neighbours of the hub that later parts of tevu build: two pages of the settings window. Each function
// stands for one neighbour's operation: until that neighbour exists it says "<name> is not available yet" and does nothing else.

// ShortcutsSettingsView and NotificationsSettingsView: the pages of the settings window's Shortcuts and
// Notifications tabs, each an object shown by the view of the same name in Tevu.Settings. None until they
// exist: the window then says that the page is not available yet.
std::unique_ptr<QObject> shortcutsSettingsView();
std::unique_ptr<QObject> notificationsSettingsView();

}  // namespace tevu::later
