#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tevu::later {

// The neighbours of the hub that later parts of tevu build: three pages of the settings window and the
// snippets' expansion and editor. Each function stands for one neighbour's operation: until that
// neighbour exists it says "<name> is not available yet" and does nothing else.

// SpotlightSettingsView, ShortcutsSettingsView and NotificationsSettingsView: the pages of the settings
// window's Spotlight, Shortcuts and Notifications tabs, each an object shown by the view of the same name in
// Tevu.Settings. None until they exist: the window then says that the page is not available yet.
std::unique_ptr<QObject> spotlightSettingsView();
std::unique_ptr<QObject> shortcutsSettingsView();
std::unique_ptr<QObject> notificationsSettingsView();

// SnippetManager.startGlobalMonitoring: the keyword expansion in other applications.
void startSnippetExpansion();

// SnippetEditorWindowController with a SnippetEditorView in the add-with-text mode; onSave adds the snippet
// (SnippetManager.addSnippet).
void openSnippetEditor(const QString& expansion,
                       const std::function<void(const QString& keyword, const QString& name, const QString& expansion)>& onSave);

}  // namespace tevu::later
