#pragma once

#include "SnippetEditorMode.h"
#include "commandbar/providers/ClipboardHistoryService.h"
#include "commandbar/providers/SnippetManager.h"
#include "commandbar/providers/WebSearchService.h"

#include <QObject>
#include <QUrl>
#include <QUuid>
#include <QVariantList>

#include <memory>
#include <optional>

namespace tevu {

class SystemCommandsSettingsSection;
class WebSearchAddRow;
class WebSearchEditRow;

// The settings window's Spotlight tab (the command bar): the Ctrl+Space switch, the clipboard history, the
// snippets with their editor window and the expansion switch, the web-search keywords, the system
// commands' keywords and a fixed reference of the quick actions. It keeps working copies of the stores'
// lists, read when the tab is built and again after each change it makes through the stores, which the
// command bar reads at its next keystroke. SpotlightSettingsView.qml shows it. Main thread only.
class SpotlightSettingsView : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool cmdSpaceEnabled READ isCmdSpaceEnabled WRITE setCmdSpaceEnabled NOTIFY hotkeyChanged)
    Q_PROPERTY(int clipboardCount READ clipboardCount NOTIFY clipboardChanged)
    Q_PROPERTY(QVariantList clipboardRows READ clipboardRows NOTIFY clipboardChanged)
    Q_PROPERTY(bool snippetExpansionEnabled READ isSnippetExpansionEnabled WRITE setSnippetExpansionEnabled NOTIFY
                   snippetsChanged)
    Q_PROPERTY(QVariantList snippetRows READ snippetRows NOTIFY snippetsChanged)
    Q_PROPERTY(QVariantList webSearchRows READ webSearchRows NOTIFY webSearchesChanged)
    Q_PROPERTY(QObject* addRow READ addRowObject NOTIFY webSearchesChanged)
    Q_PROPERTY(QObject* editRow READ editRowObject NOTIFY webSearchesChanged)
    Q_PROPERTY(QObject* systemCommands READ systemCommandsObject CONSTANT)
    Q_PROPERTY(QVariantList quickActionGroups READ quickActionGroups CONSTANT)

public:
    using SnippetEditorMode = tevu::SnippetEditorMode;

    explicit SpotlightSettingsView(QObject* parent = nullptr);
    ~SpotlightSettingsView() override;

    // The working copies and the tab's state.
    QList<Snippet> snippets;
    QList<WebSearchEngine> webSearches;
    QList<ClipboardItem> clipboardItems;
    bool cmdSpaceEnabled;
    bool snippetExpansionEnabled;
    bool showSnippetEditor = false;
    SnippetEditorMode snippetEditorMode;
    bool showAddWebSearch() const { return addRow != nullptr; }
    std::optional<QUuid> editingWebSearchId;

    // The hotkey switch: stores the choice and tells the hub, which takes or gives back Ctrl+Space at once.
    void setCmdSpaceEnabled(bool enabled);
    // "Clear all", without asking: the stored history too.
    Q_INVOKABLE void clearClipboardHistory();

    // Snippets.
    Q_INVOKABLE void newSnippet();
    // The expansion switch: stored for the next start, and the key listener starts or stops at once.
    void setSnippetExpansionEnabled(bool enabled);
    Q_INVOKABLE void editSnippet(const QString& id);
    Q_INVOKABLE void removeSnippet(const QString& id);
    // Opens the editor when the flag turns on; while an editor is open, the requests only change the mode.
    void setShowSnippetEditor(bool show);
    void openSnippetEditor();
    void saveSnippet(const QString& keyword, const QString& name, const QString& expansion, const SnippetEditorMode& mode);
    void cancelSnippetEditing();
    void deleteSnippet(const SnippetEditorMode& mode);
    void finishSnippetEditing();

    // Web searches.
    Q_INVOKABLE void restoreDefaultWebSearches();
    // "Add": shows the add row (it does not toggle).
    Q_INVOKABLE void showAddRow();
    void hideAddRow();
    void addWebSearch(const QString& keyword, const QString& name, const QString& urlTemplate);
    Q_INVOKABLE void startEditingWebSearch(const QString& id);
    void saveEditedWebSearch(const WebSearchEngine& engine);
    void cancelEditingWebSearch();
    Q_INVOKABLE void deleteWebSearch(const QString& id);

    SystemCommandsSettingsSection& systemCommandsSection() { return *systemCommands; }
    WebSearchAddRow* webSearchAddRow() const { return addRow.get(); }
    WebSearchEditRow* webSearchEditRow() const { return editRow.get(); }

    bool isCmdSpaceEnabled() const { return cmdSpaceEnabled; }
    bool isSnippetExpansionEnabled() const { return snippetExpansionEnabled; }
    int clipboardCount() const { return int(clipboardItems.size()); }
    // The five newest entries: id, text (80 characters, on one line), sourceApp (empty when unknown).
    QVariantList clipboardRows() const;
    // id, keyword, name, preview (70 characters of the expansion, on one line).
    QVariantList snippetRows() const;
    // id, keyword, name, urlTemplate, icon, iconSource (the site icon, or empty), isEditing.
    QVariantList webSearchRows() const;
    QObject* addRowObject() const;
    QObject* editRowObject() const;
    QObject* systemCommandsObject() const;
    // The quick-action reference: six groups of {title, items: [{icon, keyword, description}]}.
    QVariantList quickActionGroups() const;

    // A text on one line (line feeds as spaces), at most `length` UTF-16 units, never ending in half a
    // surrogate pair.
    static QString oneLine(const QString& text, qsizetype length);

    static inline const QString cmdSpaceToggle = QStringLiteral("tevu_cmd_space_toggle");

Q_SIGNALS:
    void hotkeyChanged();
    void clipboardChanged();
    void snippetsChanged();
    void webSearchesChanged();

private:
    void reloadWebSearches();

    struct DeleteLater {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    std::unique_ptr<SystemCommandsSettingsSection> systemCommands;
    std::unique_ptr<WebSearchAddRow, DeleteLater> addRow;
    std::unique_ptr<WebSearchEditRow, DeleteLater> editRow;
};

}  // namespace tevu
