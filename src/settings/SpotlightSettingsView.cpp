/*
 * Backs the Spotlight settings tab: the command bar hotkey switch, the newest clipboard entries,
 * snippets, web search engines with their site icons, the system command keywords and a fixed
 * reference of quick action phrases. The constructor copies each service's list once; each change
 * goes to the shared service first, the local copy is read back from it, and the matching signal
 * makes the QML read its rows again. Snippets are edited in the separate editor window, whose
 * callbacks hold only a weak pointer to this view, so a save made after the tab is gone still
 * reaches SnippetManager. Closing the editor and rereading the list after its buttons run on the
 * next scheduler turn.
 */
#include "SpotlightSettingsView.h"

#include "SnippetEditorView.h"
#include "SnippetEditorWindowController.h"
#include "SystemCommandsSettingsSection.h"
#include "WebSearchRows.h"
#include "app/AppDelegate.h"
#include "app/QmlViews.h"
#include "commandbar/providers/FaviconCache.h"
#include "commandbar/providers/SystemCommandKeywordStore.h"
#include "core/Environment.h"
#include "core/NotificationCenter.h"
#include "core/Preferences.h"
#include "core/Scheduler.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickImageProvider>

#include <algorithm>

namespace tevu {

namespace {

const QString faviconProvider = QStringLiteral("tevu-favicon");

// The engines' site icons by host, straight from the cache: one source per host, however many engines
// the list holds (the shared image store keeps only the newest few).
class FaviconImageProvider : public QQuickImageProvider {
public:
    FaviconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& host, QSize* size, const QSize&) override
    {
        WebSearchEngine probe;
        probe.urlTemplate = QStringLiteral("https://") + host + u'/';
        const QImage icon = FaviconCache::shared().image(probe);
        if (size)
            *size = icon.size();
        // No cached icon gives a null image with a zero size.
        if (icon.isNull())
            return icon;
        // Rounded here, corner radius a fifth of the edge: the software renderer draws no masks.
        QImage rounded(icon.size(), QImage::Format_ARGB32_Premultiplied);
        rounded.fill(Qt::transparent);
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        // A 32×32 icon gets corners of radius 6.4; a 48×32 one uses the shorter edge, 6.4 as well.
        const double radius = 0.2 * std::min(icon.width(), icon.height());
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(icon.size())), radius, radius);
        painter.setClipPath(clip);
        painter.drawImage(0, 0, icon);
        return rounded;
    }
};

// Adds the provider only once per engine, so building the tab again does not register a second
// one; the engine takes ownership of the provider.
void ensureFaviconProvider()
{
    QQmlEngine& engine = qmlEngine();
    if (!engine.imageProvider(faviconProvider))
        engine.addImageProvider(faviconProvider, new FaviconImageProvider);
}

struct QuickActionRow {
    const char* icon;
    const char* keyword;
    const char* description;
};

struct QuickActionGroup {
    const char* title;
    std::vector<QuickActionRow> items;
};

// What the providers do with each phrase on this desktop.
const std::vector<QuickActionGroup>& quickActionReference()
{
    // Built once on first use and kept for the program's life; quickActionGroups turns it into QML
    // rows on each read.
    static const std::vector<QuickActionGroup> groups{
        {"Reminders & Calendar",
         {{"bell", "remind buy milk 3pm", "Reminder with a notification at that time"},
          {"calendar.badge.plus", "event meeting 3pm", "Add event to tevu's calendar (iCalendar)"},
          {"calendar.badge.plus", "cal lunch 12pm", "Add event to tevu's calendar (iCalendar)"}}},
        {"Calculator & Conversions",
         {{"equal.circle", "= 245 * 1.18", "Inline math — Enter copies result"},
          {"coloncurrencysign.circle", "$100 to inr", "Currency question (no live rates)"},
          {"arrow.left.arrow.right.circle", "15kg to lbs", "Unit conversion"},
          {"paintpalette", "hex #FF5733", "Color preview — RGB values"}}},
        {"Quick Notes & Todos",
         {{"note.text", "note fix the login bug", "Save as Markdown in Documents/tevu Notes"},
          {"checklist", "todo buy groceries", "Add to todos and tevu's reminders"},
          {"note.text", "notes", "View saved notes"},
          {"checklist", "todos", "View todo list"}}},
        {"System Info",
         {{"battery.75", "battery", "Battery level & charging status"},
          {"network", "ip", "Local IP address"},
          {"internaldrive", "storage", "Disk space usage"},
          {"wifi", "wifi", "WiFi network name"}}},
        {"Window Management",
         {{"rectangle.lefthalf.filled", "left", "Snap window to left half"},
          {"rectangle.righthalf.filled", "right", "Snap window to right half"},
          {"rectangle.center.inset.filled", "center", "Center current window"},
          {"rectangle", "max", "Maximize current window"}}},
        {"Quick Share",
         {{"qrcode", "qr https://example.com", "Generate QR & copy"},
          {"link", "shorten https://example.com/a/very/long/link", "Shorten URL & copy (is.gd)"}}},
    };
    return groups;
}

// Text that does not parse as a UUID gives nullopt, so callers can drop ids that came from QML
// malformed.
std::optional<QUuid> uuid(const QString& text)
{
    const QUuid id(text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

}  // namespace

// The lists are snapshots: they change only when a method here reads them back from their service.
SpotlightSettingsView::SpotlightSettingsView(QObject* parent)
    : QObject(parent),
      snippets(SnippetManager::shared().snippets()),
      webSearches(WebSearchService::shared().engines()),
      clipboardItems(ClipboardHistoryService::shared().items()),
      cmdSpaceEnabled(env().preferences->boolValue(AppDelegate::cmdSpaceEnabledKey)),
      snippetExpansionEnabled(SnippetManager::shared().isGlobalExpansionEnabled),
      systemCommands(std::make_unique<SystemCommandsSettingsSection>(SystemCommandKeywordStore::shared()))
{
    ensureFaviconProvider();
    // A site icon that arrives draws the rows again, which then show it.
    connect(&FaviconCache::shared(), &FaviconCache::changed, this, &SpotlightSettingsView::webSearchesChanged);
}

SpotlightSettingsView::~SpotlightSettingsView() = default;

// --- hotkey and clipboard ---

void SpotlightSettingsView::setCmdSpaceEnabled(bool enabled)
{
    // An unchanged value returns early, so no preference write and no notification go out.
    if (cmdSpaceEnabled == enabled)
        return;
    cmdSpaceEnabled = enabled;
    env().preferences->setBool(AppDelegate::cmdSpaceEnabledKey, enabled);
    // The change is announced through the notification centre after the preference is stored, so a
    // listener that reads the preference sees the new value.
    env().notificationCenter->post(cmdSpaceToggle);
    Q_EMIT hotkeyChanged();
}

// The service is emptied and saved first, then the local copy, so the rows and the stored history
// agree.
void SpotlightSettingsView::clearClipboardHistory()
{
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    history.setItems({});
    history.save();
    clipboardItems.clear();
    Q_EMIT clipboardChanged();
}

QVariantList SpotlightSettingsView::clipboardRows() const
{
    QVariantList rows;
    // first(n) requires n to be at most the size, hence the min: three items give first(3), twelve
    // give first(5).
    for (const ClipboardItem& item : clipboardItems.first(std::min<qsizetype>(5, clipboardItems.size()))) {
        rows << QVariantMap{{QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces)},
                            {QStringLiteral("text"), oneLine(item.content, 80)},
                            {QStringLiteral("sourceApp"), item.sourceApp.value_or(QString())}};
    }
    return rows;
}

// Cuts to at most length UTF-16 units without splitting a surrogate pair. With length 80, if unit
// 79 is a high surrogate the line keeps 79 units. Only \n is replaced by a space.
QString SpotlightSettingsView::oneLine(const QString& text, qsizetype length)
{
    qsizetype end = std::min(length, text.size());
    if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate())
        --end;
    QString line = text.left(end);
    line.replace(u'\n', u' ');
    return line;
}

// --- snippets ---

void SpotlightSettingsView::setSnippetExpansionEnabled(bool enabled)
{
    if (snippetExpansionEnabled == enabled)
        return;
    snippetExpansionEnabled = enabled;
    SnippetManager& manager = SnippetManager::shared();
    // The flag first: starting the expansion requires it.
    manager.isGlobalExpansionEnabled = enabled;
    env().preferences->setBool(SnippetManager::expansionEnabledKey, enabled);
    // Monitoring starts or stops only after the preference is stored, so both agree.
    if (enabled)
        manager.startGlobalMonitoring();
    else
        manager.stopGlobalMonitoring();
    Q_EMIT snippetsChanged();
}

void SpotlightSettingsView::newSnippet()
{
    // The mode is set before the flag, because openSnippetEditor reads snippetEditorMode.
    snippetEditorMode = SnippetEditorMode::add();
    setShowSnippetEditor(true);
}

void SpotlightSettingsView::editSnippet(const QString& id)
{
    // An unparsable id gives nullopt, which equals no snippet's id, so the call returns without
    // opening anything.
    const std::optional<QUuid> wanted = uuid(id);
    const auto found = std::find_if(snippets.cbegin(), snippets.cend(), [&](const Snippet& s) { return s.id == wanted; });
    if (found == snippets.cend())
        return;
    snippetEditorMode = SnippetEditorMode::edit(*found);
    setShowSnippetEditor(true);
}

void SpotlightSettingsView::removeSnippet(const QString& id)
{
    const std::optional<QUuid> wanted = uuid(id);
    if (!wanted)
        return;
    SnippetManager& manager = SnippetManager::shared();
    // Only the id is filled in the Snippet handed to the manager; the list is then read back from
    // it.
    manager.deleteSnippet(Snippet{*wanted, {}, {}, {}});
    snippets = manager.snippets();
    Q_EMIT snippetsChanged();
}

void SpotlightSettingsView::setShowSnippetEditor(bool show)
{
    // The editor opens only on a false-to-true change; setting true while one is already shown
    // reopens nothing.
    const bool opens = show && !showSnippetEditor;
    showSnippetEditor = show;
    if (opens)
        openSnippetEditor();
}

void SpotlightSettingsView::openSnippetEditor()
{
    // The mode is copied and captured by value, so the callbacks keep it even after
    // snippetEditorMode changes or the tab goes. show() closes any earlier editor without calling
    // its callbacks.
    const SnippetEditorMode mode = snippetEditorMode;
    auto editor = std::make_unique<SnippetEditorView>(mode);
    const QPointer<SpotlightSettingsView> weak(this);
    // With the tab alive, saving goes through saveSnippet; otherwise the snippet is stored here
    // and the window is closed directly.
    editor->onSave = [weak, mode](const QString& keyword, const QString& name, const QString& expansion) {
        if (weak) {
            weak->saveSnippet(keyword, name, expansion, mode);
            return;
        }
        // The tab went while the editor stayed open: what was typed is still stored.
        SnippetManager& manager = SnippetManager::shared();
        if (mode.isEdit())
            manager.updateSnippet(Snippet{mode.snippet.id, keyword, expansion, name});
        else
            manager.addSnippet(keyword, expansion, name);
        SnippetEditorWindowController::shared().close();
    };
    editor->onCancel = [weak] {
        if (weak)
            weak->cancelSnippetEditing();
        else
            SnippetEditorWindowController::shared().close();
    };
    // Delete in the tab-gone path still removes only an edited snippet; a new one simply closes.
    editor->onDelete = [weak, mode] {
        if (weak) {
            weak->deleteSnippet(mode);
            return;
        }
        if (mode.isEdit())
            SnippetManager::shared().deleteSnippet(mode.snippet);
        SnippetEditorWindowController::shared().close();
    };
    SnippetEditorWindowController::shared().show(std::move(editor));
}

void SpotlightSettingsView::saveSnippet(const QString& keyword, const QString& name, const QString& expansion,
                                        const SnippetEditorMode& mode)
{
    SnippetManager& manager = SnippetManager::shared();
    if (mode.isEdit())
        manager.updateSnippet(Snippet{mode.snippet.id, keyword, expansion, name});
    else
        manager.addSnippet(keyword, expansion, name);
    // The editor's button returns before its window goes and the list is read again.
    env().scheduler->after(Duration(0), this, [this] { finishSnippetEditing(); });
}

void SpotlightSettingsView::cancelSnippetEditing()
{
    // Nothing was stored, so the list is not reread; only the flag and the window go.
    env().scheduler->after(Duration(0), this, [this] {
        showSnippetEditor = false;
        SnippetEditorWindowController::shared().close();
    });
}

void SpotlightSettingsView::deleteSnippet(const SnippetEditorMode& mode)
{
    // Only edit mode has a stored snippet to delete.
    if (!mode.isEdit())
        return;
    SnippetManager::shared().deleteSnippet(mode.snippet);
    env().scheduler->after(Duration(0), this, [this] { finishSnippetEditing(); });
}

// Runs on the turn after a save or delete: rereads the list, clears the flag so the next
// newSnippet or editSnippet opens a window again, closes the editor and redraws the rows.
void SpotlightSettingsView::finishSnippetEditing()
{
    snippets = SnippetManager::shared().snippets();
    showSnippetEditor = false;
    SnippetEditorWindowController::shared().close();
    Q_EMIT snippetsChanged();
}

QVariantList SpotlightSettingsView::snippetRows() const
{
    QVariantList rows;
    for (const Snippet& snippet : snippets) {
        rows << QVariantMap{{QStringLiteral("id"), snippet.id.toString(QUuid::WithoutBraces)},
                            {QStringLiteral("keyword"), snippet.keyword},
                            {QStringLiteral("name"), snippet.name},
                            {QStringLiteral("preview"), oneLine(snippet.expansion, 70)}};
    }
    return rows;
}

// --- web searches ---

void SpotlightSettingsView::reloadWebSearches()
{
    // Emits nothing itself; each caller emits webSearchesChanged after it.
    webSearches = WebSearchService::shared().engines();
    // An edit row whose engine is gone (restored defaults, deleted) disappears with it.
    if (editingWebSearchId && std::none_of(webSearches.cbegin(), webSearches.cend(), [&](const WebSearchEngine& e) {
            return e.id == *editingWebSearchId;
        })) {
        editingWebSearchId.reset();
        editRow.reset();
    }
}

void SpotlightSettingsView::restoreDefaultWebSearches()
{
    // The list is read again after the defaults come back, which also drops an edit row whose
    // engine is gone.
    WebSearchService::shared().defaultEngines();
    reloadWebSearches();
    Q_EMIT webSearchesChanged();
}

void SpotlightSettingsView::showAddRow()
{
    // Only one add row exists at a time; a second call keeps the one being filled in.
    if (addRow)
        return;
    const QPointer<SpotlightSettingsView> weak(this);
    // The row's callbacks hold a weak pointer, so a row that outlives the tab calls nothing.
    addRow.reset(new WebSearchAddRow(
        [weak](const QString& keyword, const QString& name, const QString& urlTemplate) {
            if (weak)
                weak->addWebSearch(keyword, name, urlTemplate);
        },
        [weak] {
            if (weak)
                weak->hideAddRow();
        }));
    Q_EMIT webSearchesChanged();
}

void SpotlightSettingsView::hideAddRow()
{
    if (!addRow)
        return;
    addRow.reset();
    Q_EMIT webSearchesChanged();
}

void SpotlightSettingsView::addWebSearch(const QString& keyword, const QString& name, const QString& urlTemplate)
{
    WebSearchService::shared().addEngine(keyword, name, urlTemplate);
    reloadWebSearches();
    // The add row goes after a successful add; hideAddRow is not used, so only one signal is
    // emitted.
    addRow.reset();
    Q_EMIT webSearchesChanged();
}

void SpotlightSettingsView::startEditingWebSearch(const QString& id)
{
    const std::optional<QUuid> wanted = uuid(id);
    const auto found =
        std::find_if(webSearches.cbegin(), webSearches.cend(), [&](const WebSearchEngine& e) { return e.id == wanted; });
    if (found == webSearches.cend())
        return;
    // Another engine's unsaved edit is dropped.
    editingWebSearchId = found->id;
    const QPointer<SpotlightSettingsView> weak(this);
    editRow.reset(new WebSearchEditRow(
        *found,
        [weak](const WebSearchEngine& engine) {
            if (weak)
                weak->saveEditedWebSearch(engine);
        },
        [weak] {
            if (weak)
                weak->cancelEditingWebSearch();
        }));
    Q_EMIT webSearchesChanged();
}

void SpotlightSettingsView::saveEditedWebSearch(const WebSearchEngine& engine)
{
    WebSearchService::shared().updateEngine(engine);
    // The edit state is cleared before the reload, so the engine's row no longer reports
    // isEditing.
    editingWebSearchId.reset();
    editRow.reset();
    reloadWebSearches();
    Q_EMIT webSearchesChanged();
}

void SpotlightSettingsView::cancelEditingWebSearch()
{
    editingWebSearchId.reset();
    editRow.reset();
    Q_EMIT webSearchesChanged();
}

void SpotlightSettingsView::deleteWebSearch(const QString& id)
{
    const std::optional<QUuid> wanted = uuid(id);
    // An unparsable id deletes nothing.
    if (!wanted)
        return;
    WebSearchService::shared().deleteEngine(*wanted);
    reloadWebSearches();
    Q_EMIT webSearchesChanged();
}

QVariantList SpotlightSettingsView::webSearchRows() const
{
    QVariantList rows;
    FaviconCache& icons = FaviconCache::shared();
    for (const WebSearchEngine& engine : webSearches) {
        QString iconSource;
        // The icon source is set only when the cache already holds an image and a host can be
        // taken from the template; otherwise the row shows the named icon alone. A later arrival
        // redraws through FaviconCache::changed.
        if (!icons.image(engine).isNull()) {
            if (const std::optional<QString> host = FaviconCache::hostKey(engine.urlTemplate))
                iconSource = QStringLiteral("image://") + faviconProvider + u'/' + *host;
        }
        rows << QVariantMap{{QStringLiteral("id"), engine.id.toString(QUuid::WithoutBraces)},
                            {QStringLiteral("keyword"), engine.keyword},
                            {QStringLiteral("name"), engine.name},
                            {QStringLiteral("urlTemplate"), engine.urlTemplate},
                            {QStringLiteral("icon"), engine.icon},
                            {QStringLiteral("iconSource"), iconSource},
                            {QStringLiteral("isEditing"), editingWebSearchId == engine.id}};
    }
    return rows;
}

QObject* SpotlightSettingsView::addRowObject() const
{
    // Ownership stays with this view; the QML gets a plain pointer, null when no add row is open.
    return addRow.get();
}

QObject* SpotlightSettingsView::editRowObject() const
{
    return editRow.get();
}

QObject* SpotlightSettingsView::systemCommandsObject() const
{
    return systemCommands.get();
}

QVariantList SpotlightSettingsView::quickActionGroups() const
{
    QVariantList groups;
    // Rebuilt on each read from the static table, in its order: six groups with their phrases.
    for (const QuickActionGroup& group : quickActionReference()) {
        QVariantList items;
        for (const QuickActionRow& row : group.items) {
            items << QVariantMap{{QStringLiteral("icon"), QString::fromUtf8(row.icon)},
                                 {QStringLiteral("keyword"), QString::fromUtf8(row.keyword)},
                                 {QStringLiteral("description"), QString::fromUtf8(row.description)}};
        }
        groups << QVariantMap{{QStringLiteral("title"), QString::fromUtf8(group.title)}, {QStringLiteral("items"), items}};
    }
    return groups;
}

}  // namespace tevu
