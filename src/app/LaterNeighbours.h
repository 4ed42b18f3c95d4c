#pragma once

#include <QString>

#include <functional>

namespace tevu::later {

// The neighbours of the hub that later parts of tevu build: the settings window, the command bar and the
// snippets' expansion and editor. Each function stands for one neighbour's operation: until that neighbour
// exists it says "<name> is not available yet" and does nothing else.

// SettingsWindow: opens the settings on a tab (0 Home … 5 Account); `onSignOut` runs after the user signed
// out there, `onClose` when the window closes.
void openSettingsWindow(int tab, const std::function<void()>& onSignOut, const std::function<void()>& onClose);

// SpotlightWindow: shows the command bar (a new one, or the visible one reset).
void showSpotlightWindow();

// SnippetManager.startGlobalMonitoring: the keyword expansion in other applications.
void startSnippetExpansion();

// SnippetEditorWindowController with a SnippetEditorView in the add-with-text mode; onSave adds the snippet
// (SnippetManager.addSnippet).
void openSnippetEditor(const QString& expansion,
                       const std::function<void(const QString& keyword, const QString& name, const QString& expansion)>& onSave);

}  // namespace tevu::later
