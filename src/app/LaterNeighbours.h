#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tevu::later {

// The neighbours of the hub that later parts of tevu build: a page of the settings window, the command
// bar and the snippet editor. Each function stands for one neighbour's operation: until that
// neighbour exists it says "<name> is not available yet" and does nothing else.

// SpotlightSettingsView: the page of the settings window's Spotlight tab, an object shown by the view of the
// same name in Tevu.Settings. None until it exists: the window then says that the page is not available yet.
std::unique_ptr<QObject> spotlightSettingsView();

// SpotlightWindow: shows the command bar (a new one, or the visible one reset).
void showSpotlightWindow();

// SnippetEditorWindowController with a SnippetEditorView in the add-with-text mode; onSave adds the snippet
// (SnippetManager.addSnippet).
void openSnippetEditor(const QString& expansion,
                       const std::function<void(const QString& keyword, const QString& name, const QString& expansion)>& onSave);

}  // namespace tevu::later
