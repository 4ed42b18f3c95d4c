#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tevu::later {

// The neighbours of the hub that later parts of tevu build: three pages of the settings window, the command
// bar, the Respond controller, the clipboard history and snippets, the translation and reply panels and the
// screenshot-question panel. Each function stands for one neighbour's operation: until that neighbour
// exists it says "<name> is not available yet" and does nothing else.

// SpotlightSettingsView, ShortcutsSettingsView and NotificationsSettingsView: the pages of the settings
// window's Spotlight, Shortcuts and Notifications tabs, each an object shown by the view of the same name in
// Tevu.Settings. None until they exist: the window then says that the page is not available yet.
std::unique_ptr<QObject> spotlightSettingsView();
std::unique_ptr<QObject> shortcutsSettingsView();
std::unique_ptr<QObject> notificationsSettingsView();

// SpotlightWindow: shows the command bar (a new one, or the visible one reset).
void showSpotlightWindow();

// RespondController: the Fn+Option gesture's flow and the delegate's callbacks on it.
struct RespondCallbacks {
    std::function<void()> onShowRecording;
    std::function<void()> onShowThinking;
    std::function<void()> onHide;
    std::function<void(const QString& message)> onShowError;
};
void installRespondCallbacks(const RespondCallbacks& callbacks);
void respondStart();
void respondFinish();
void respondCancel();

// ClipboardHistoryService.startMonitoring and SnippetManager.startGlobalMonitoring.
void startClipboardHistory();
void startSnippetExpansion();

// SnippetEditorWindowController with a SnippetEditorView in the add-with-text mode; onSave adds the snippet
// (SnippetManager.addSnippet).
void openSnippetEditor(const QString& expansion,
                       const std::function<void(const QString& keyword, const QString& name, const QString& expansion)>& onSave);

// TranslateWindow and XReplyWindow: the translation panel and the reply composer for a text; `onClose`
// runs when the panel closes itself.
void showTranslateWindow(const QString& text, const std::function<void()>& onClose);
void showXReplyWindow(const QString& text, const std::function<void()>& onClose);

// ScreenshotWindow: the screenshot-question panel for a picture; `onClose` runs when it closes itself.
void showScreenshotWindow(const QString& imagePath, const std::function<void()>& onClose);

}  // namespace tevu::later
