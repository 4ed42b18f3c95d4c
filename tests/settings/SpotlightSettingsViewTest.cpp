/*
 * Tests the Spotlight settings tab from end to end. Each change made through
 * SpotlightSettingsView, its snippet editor, its web search add and edit rows or its system
 * commands section is checked in several places: the tab's own copy, the shared store behind it, a
 * freshly built store as the next start would read it, and what SpotlightCommandRouter returns for
 * a query. The tab copies the stores when it is built, so tests seed a store before building the
 * tab. Snippet edits go through the shared editor window, and tests let event turns pass before
 * checking the tab after a save, cancel or delete.
 */
#include "HubFixture.h"
#include "SettingsFixture.h"

#include "commandbar/SpotlightCommandRouter.h"
#include "commandbar/providers/ClipboardHistoryService.h"
#include "commandbar/providers/SnippetManager.h"
#include "commandbar/providers/SystemCommandKeywordStore.h"
#include "commandbar/providers/WebSearchService.h"
#include "core/NotificationCenter.h"
#include "core/Preferences.h"
#include "platform/fake/FakeKeyGrab.h"
#include "settings/SnippetEditorView.h"
#include "settings/SnippetEditorWindowController.h"
#include "settings/SpotlightSettingsView.h"
#include "settings/SystemCommandsSettingsSection.h"
#include "settings/WebSearchRows.h"
#include "commandbar/SpotlightRows.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// What the command bar offers for a text now.
QList<SpotlightResultItem> barRows(const QString& query)
{
    // A new router is built for each call. rows is read only once search() has returned, so the
    // helper sees only results the callback delivered before then.
    SpotlightCommandRouter router;
    QList<SpotlightResultItem> rows;
    router.search(query, [&](const QList<SpotlightResultItem>& found) { rows = found; });
    return rows;
}

// Keeps only snippet rows and reads the keyword from the Snippet held in each row's payload
// variant.
QStringList snippetKeywordsInBar(const QString& query)
{
    QStringList keywords;
    for (const SpotlightResultItem& row : barRows(query)) {
        if (row.kind() == SpotlightResultItem::Kind::snippet)
            keywords << std::get<Snippet>(row.payload).keyword;
    }
    return keywords;
}

// Keyword lists let tests compare stores by keyword and order while ignoring ids.
QStringList keywords(const QList<Snippet>& snippets)
{
    QStringList list;
    for (const Snippet& s : snippets)
        list << s.keyword;
    return list;
}

QStringList keywords(const QList<WebSearchEngine>& engines)
{
    QStringList list;
    for (const WebSearchEngine& e : engines)
        list << e.keyword;
    return list;
}

// The tab's id-taking methods are given ids as text without braces, which is the form this
// produces.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

// A clipboard entry with a new id and the current UTC time; there is no source app unless one is
// passed.
ClipboardItem clip(const QString& content, std::optional<QString> sourceApp = std::nullopt)
{
    return {QUuid::createUuid(), content, QDateTime::currentDateTimeUtc(), std::move(sourceApp)};
}

// The editor the shared controller currently holds; it asserts that one is open, so call it only
// after the tab has opened an editor.
SnippetEditorView& editor()
{
    SnippetEditorView* open = SnippetEditorWindowController::shared().editor();
    Q_ASSERT(open);
    return *open;
}

}  // namespace

// The Spotlight tab: the launcher switch, the clipboard history, snippets with their editor, web searches
// and the system commands' keywords, each written through the store the command bar reads.
class SpotlightSettingsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Software rendering lets the editor windows open without a GPU.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void aNewTabCopiesTheStores();
    void theHotkeySwitchTakesAndGivesBackCtrlSpace();
    void clipboardRows_data();
    void clipboardRows();
    void clearAllEmptiesTheStoredHistory();
    void aNewSnippetIsSavedLastAndTheBarFindsIt();
    void editingKeepsThePlaceAndId();
    void deletingFromTheEditorOrTheRow();
    void cancelOrTheWindowsCloseButtonLetsTheNextEditorOpen();
    void requestsWhileAnEditorIsOpenOnlyChangeTheMode();
    void savingASnippetDeletedMeanwhileChangesNothing();
    void anEditorOutlivingItsTabStillSaves();
    void theExpansionSwitchIsStoredForTheNextStart();
    void snippetRowsShowOneLine();
    void restoringDefaultsDropsTheUsersEnginesAndTheEditRow();
    void anAddedEngineIsLastWithTheGlobe();
    void addRowRules_data();
    void addRowRules();
    void editRowRules_data();
    void editRowRules();
    void aSecondPencilDropsTheFirstEdit();
    void deletingEveryEngineLeavesTheListEmpty();
    void commandKeywords_data();
    void commandKeywords();
    void thePencilStartsWithTheKeywordsThatApply();
    void resetsAndCancel();
    void theQuickActionReferenceIsFixed();
};

void SpotlightSettingsViewTest::aNewTabCopiesTheStores()
{
    SettingsFixture f;
    ClipboardHistoryService::shared().setItems({clip(QStringLiteral("one")), clip(QStringLiteral("two"))});
    SpotlightSettingsView page;
    // A fresh fixture's stores hold 14 snippets and 20 web search engines; later tests index into
    // these lists and subtract from these counts.
    QCOMPARE(page.snippets, SnippetManager::shared().snippets());
    QCOMPARE(page.snippets.size(), 14);
    QCOMPARE(page.webSearches.size(), 20);
    QCOMPARE(page.clipboardCount(), 2);
    QVERIFY(!page.cmdSpaceEnabled);  // nothing stored: off (the hub stores on at its first launch)
    QVERIFY(page.snippetExpansionEnabled);
    QVERIFY(!page.showSnippetEditor);
    QVERIFY(!page.showAddWebSearch());
    QVERIFY(!page.editingWebSearchId);

    // A copy made while the tab is shown stays out of it until the tab is built again.
    ClipboardHistoryService::shared().setItems({clip(QStringLiteral("three"))});
    QCOMPARE(page.clipboardCount(), 2);
    // A newly built tab reads the history again and so sees the one entry.
    QCOMPARE(SpotlightSettingsView().clipboardCount(), 1);
}

void SpotlightSettingsViewTest::theHotkeySwitchTakesAndGivesBackCtrlSpace()
{
    HubFixture hub;
    // The hub grabbed Ctrl+Space at launch; the switch below releases the grab and takes it again.
    FakeKeyGrab& grab = *hub.env.platform().keyGrab;
    QVERIFY(grab.isGrabbed());
    int posts = 0;
    // Counts every post of cmdSpaceToggle, so the test can tell that an unchanged value posts
    // nothing.
    env().notificationCenter->addObserver(SpotlightSettingsView::cmdSpaceToggle, nullptr,
                                          [&](const Notification&) { ++posts; });
    SpotlightSettingsView page;
    QVERIFY(page.cmdSpaceEnabled);

    // Turning the switch off stores false under tevu_cmd_space_enabled, posts once and releases
    // the grab.
    page.setCmdSpaceEnabled(false);
    QCOMPARE(hub.env.preferences().boolValue(QStringLiteral("tevu_cmd_space_enabled")), false);
    QCOMPARE(posts, 1);
    QVERIFY(!grab.isGrabbed());
    QVERIFY(!grab.press(ModifierFlag::command));  // Ctrl+Space now reaches the application in front

    page.setCmdSpaceEnabled(false);  // no change: nothing posted
    QCOMPARE(posts, 1);

    page.setCmdSpaceEnabled(true);
    QCOMPARE(hub.env.preferences().boolValue(QStringLiteral("tevu_cmd_space_enabled")), true);
    QCOMPARE(posts, 2);
    QVERIFY(grab.isGrabbed());
    // A new tab reads the stored true back.
    QVERIFY(SpotlightSettingsView().cmdSpaceEnabled);
}

void SpotlightSettingsViewTest::clipboardRows_data()
{
    // Three cases: no history, a short one shown whole, and 500 entries of which only five rows
    // are shown.
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty: no rows") << 0 << 0;
    QTest::newRow("three entries: three rows") << 3 << 3;
    QTest::newRow("the full history: the five newest") << 500 << 5;
}

void SpotlightSettingsViewTest::clipboardRows()
{
    QFETCH(int, entries);
    QFETCH(int, rows);
    SettingsFixture f;
    QList<ClipboardItem> items;
    for (int i = 0; i < entries; ++i)
        items << clip(QStringLiteral("entry %1").arg(i), i % 2 ? std::optional<QString>(QStringLiteral("Files")) : std::nullopt);
    ClipboardHistoryService::shared().setItems(items);
    SpotlightSettingsView page;
    QCOMPARE(page.clipboardCount(), entries);
    const QVariantList shown = page.clipboardRows();
    QCOMPARE(shown.size(), rows);
    // Rows follow the history from its start: row i shows entry i. A missing source app appears as
    // an empty string.
    for (int i = 0; i < rows; ++i) {
        QCOMPARE(shown[i].toMap()[QStringLiteral("text")].toString(), QStringLiteral("entry %1").arg(i));
        QCOMPARE(shown[i].toMap()[QStringLiteral("sourceApp")].toString(), i % 2 ? QStringLiteral("Files") : QString());
    }
}

void SpotlightSettingsViewTest::clearAllEmptiesTheStoredHistory()
{
    SettingsFixture f;
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    history.setItems({clip(QStringLiteral("Grüße aus Zürich 🙂\nzweite Zeile")), clip(QStringLiteral("東京の地図"))});
    // Writes the history and waits for the write, so both the bar and a new service read stored
    // data.
    history.save();
    history.waitForWrites();
    // The bar offers the 東京 entry before clearing, which is what makes its absence afterwards
    // count.
    QCOMPARE(QStringList(labels(barRows(QString())).filter(QStringLiteral("東京"))).size(), 1);

    SpotlightSettingsView page;
    // Clearing writes too; waiting for it ensures the empty history reached the file before a new
    // service reads it.
    page.clearClipboardHistory();
    history.waitForWrites();
    QCOMPARE(page.clipboardCount(), 0);
    QVERIFY(page.clipboardRows().isEmpty());
    QVERIFY(history.items().isEmpty());
    // The file holds the empty history: a new start reads nothing back.
    ClipboardHistoryService again;
    QVERIFY(again.items().isEmpty());
    // An empty query returns no clipboard row at all after clearing.
    for (const SpotlightResultItem& row : barRows(QString()))
        QVERIFY(row.kind() != SpotlightResultItem::Kind::clipboardItem);
}

void SpotlightSettingsViewTest::aNewSnippetIsSavedLastAndTheBarFindsIt()
{
    SettingsFixture f;
    SpotlightSettingsView page;
    // Opening an editor sets showSnippetEditor and gives the shared controller a window.
    page.newSnippet();
    QVERIFY(page.showSnippetEditor);
    QVERIFY(SnippetEditorWindowController::shared().window);
    QCOMPARE(editor().title(), QStringLiteral("New snippet"));
    QVERIFY(editor().keyword.isEmpty() && editor().name.isEmpty() && editor().expansion.isEmpty());

    editor().setKeyword(QStringLiteral(";züri"));
    editor().setExpansion(QStringLiteral("Zoë Müller\nHauptstraße 5\n東京 🏠"));
    editor().save();
    // The tab sees the save after a turn; by then the flag is cleared and the window is gone.
    f.turn();
    QVERIFY(!page.showSnippetEditor);
    QVERIFY(!SnippetEditorWindowController::shared().window);
    // 14 snippets plus the new one, which is appended at the end.
    QCOMPARE(page.snippets.size(), 15);
    const Snippet& added = page.snippets.last();
    QCOMPARE(added.keyword, QStringLiteral(";züri"));
    QCOMPARE(added.name, QStringLiteral(";züri"));  // no name typed: the keyword
    QCOMPARE(added.expansion, QStringLiteral("Zoë Müller\nHauptstraße 5\n東京 🏠"));
    // The row preview joins the lines with spaces, so the three-line expansion becomes one line.
    QCOMPARE(page.snippetRows().last().toMap()[QStringLiteral("preview")].toString(),
             QStringLiteral("Zoë Müller Hauptstraße 5 東京 🏠"));
    // The bar finds the snippet by its keyword at once, with no restart.
    QCOMPARE(snippetKeywordsInBar(QStringLiteral(";züri")), QStringList{";züri"});
}

void SpotlightSettingsViewTest::editingKeepsThePlaceAndId()
{
    SettingsFixture f;
    SpotlightSettingsView page;
    const Snippet third = page.snippets[2];
    // Edit mode copies all three fields of the third snippet into the editor.
    page.editSnippet(idText(third.id));
    QCOMPARE(editor().title(), QStringLiteral("Edit snippet"));
    QVERIFY(editor().showsDelete());
    QCOMPARE(editor().keyword, third.keyword);
    QCOMPARE(editor().name, third.name);
    QCOMPARE(editor().expansion, third.expansion);

    editor().setKeyword(QStringLiteral(";Gruß"));
    editor().setName(QStringLiteral("Signature"));
    // Only keyword and name change; the expansion is kept.
    editor().save();
    f.turn();
    QCOMPARE(page.snippets.size(), 14);
    // Same index and same id after the save: editing replaces the snippet in place instead of
    // removing and appending it.
    QCOMPARE(page.snippets[2].id, third.id);
    QCOMPARE(page.snippets[2].keyword, QStringLiteral(";Gruß"));
    QCOMPARE(page.snippets[2].expansion, third.expansion);
    QCOMPARE(SnippetManager::shared().snippets()[2], page.snippets[2]);
    QCOMPARE(snippetKeywordsInBar(QStringLiteral(";Gruß")), QStringList{";Gruß"});
    // The old keyword no longer brings this snippet up in the bar.
    QVERIFY(!snippetKeywordsInBar(third.keyword).contains(third.keyword));
}

void SpotlightSettingsViewTest::deletingFromTheEditorOrTheRow()
{
    SettingsFixture f;
    SpotlightSettingsView page;
    const Snippet first = page.snippets[0];
    const Snippet second = page.snippets[1];

    page.editSnippet(idText(first.id));
    // Deleting from the editor closes it after a turn, just as a save does.
    editor().deleteSnippet();
    f.turn();
    QVERIFY(!page.showSnippetEditor);
    QVERIFY(!SnippetEditorWindowController::shared().window);
    QVERIFY(!keywords(page.snippets).contains(first.keyword));

    page.removeSnippet(idText(second.id));  // the trash button: at once, without asking
    // 14 − 2 = 12: one snippet was deleted in the editor and one by the row's button.
    QCOMPARE(page.snippets.size(), 12);
    QVERIFY(!keywords(SnippetManager::shared().snippets()).contains(second.keyword));
    QVERIFY(snippetKeywordsInBar(second.keyword).isEmpty());
}

void SpotlightSettingsViewTest::cancelOrTheWindowsCloseButtonLetsTheNextEditorOpen()
{
    SettingsFixture f;
    SpotlightSettingsView page;
    const QList<Snippet> before = SnippetManager::shared().snippets();

    page.newSnippet();
    editor().setKeyword(QStringLiteral(";x"));
    editor().setExpansion(QStringLiteral("typed, then cancelled"));
    // Cancel throws away the typed values; the store still equals its copy from before.
    editor().cancel();
    f.turn();
    QVERIFY(!page.showSnippetEditor);
    QVERIFY(!SnippetEditorWindowController::shared().window);
    QCOMPARE(SnippetManager::shared().snippets(), before);

    // The window's own close button: the same as Cancel, so the tab can open an editor again.
    page.newSnippet();
    QPointer<QQuickWindow> window = SnippetEditorWindowController::shared().window;
    QVERIFY(window);
    window->close();
    f.turn();
    // The close reports as a cancel one turn later; a second turn lets the window itself go before
    // the pointer is checked.
    f.turn();
    QVERIFY(!page.showSnippetEditor);
    QVERIFY(window.isNull());
    // Now that showSnippetEditor is false again, newSnippet opens a fresh window.
    page.newSnippet();
    QVERIFY(SnippetEditorWindowController::shared().window);
    QCOMPARE(SnippetManager::shared().snippets(), before);
}

void SpotlightSettingsViewTest::requestsWhileAnEditorIsOpenOnlyChangeTheMode()
{
    SettingsFixture f;
    SpotlightSettingsView page;
    page.newSnippet();
    SnippetEditorView* open = SnippetEditorWindowController::shared().editor();
    // With an editor already open, editSnippet opens no second one; only the tab's recorded mode
    // changes.
    page.editSnippet(idText(page.snippets[0].id));
    QCOMPARE(SnippetEditorWindowController::shared().editor(), open);
    QVERIFY(page.snippetEditorMode.isEdit());
    QCOMPARE(open->title(), QStringLiteral("New snippet"));  // the open editor keeps its mode
}

void SpotlightSettingsViewTest::savingASnippetDeletedMeanwhileChangesNothing()
{
    SettingsFixture f;
    SpotlightSettingsView page;
    const Snippet doomed = page.snippets[4];
    // The editor is opened on the fifth snippet, which the row's trash button then removes while
    // it is open.
    page.editSnippet(idText(doomed.id));
    page.removeSnippet(idText(doomed.id));
    const QList<Snippet> afterDelete = SnippetManager::shared().snippets();
    editor().setExpansion(QStringLiteral("changed"));
    // Saving an id that is no longer stored adds nothing back, and the window still closes.
    editor().save();
    f.turn();
    QCOMPARE(SnippetManager::shared().snippets(), afterDelete);
    QCOMPARE(page.snippets, afterDelete);
    QVERIFY(!SnippetEditorWindowController::shared().window);
}

void SpotlightSettingsViewTest::anEditorOutlivingItsTabStillSaves()
{
    SettingsFixture f;
    auto page = std::make_unique<SpotlightSettingsView>();
    page->newSnippet();
    page.reset();  // the user left the tab (or closed the settings) with the editor open
    editor().setKeyword(QStringLiteral(";bye"));
    editor().setExpansion(QStringLiteral("À bientôt 👋"));
    // With no tab alive, the save still reaches the shared SnippetManager, and the window closes.
    editor().save();
    f.turn();
    QCOMPARE(SnippetManager::shared().snippets().last().expansion, QStringLiteral("À bientôt 👋"));
    QVERIFY(!SnippetEditorWindowController::shared().window);
}

void SpotlightSettingsViewTest::theExpansionSwitchIsStoredForTheNextStart()
{
    HubFixture hub;
    SnippetManager& manager = SnippetManager::shared();
    QVERIFY(manager.isMonitoring());  // the hub started it at launch
    SpotlightSettingsView page;
    QVERIFY(page.snippetExpansionEnabled);

    // Turning the switch off clears the manager's flag, stops monitoring, logs the stop and stores
    // false under expansionEnabledKey.
    page.setSnippetExpansionEnabled(false);
    QVERIFY(!manager.isGlobalExpansionEnabled);
    QVERIFY(!manager.isMonitoring());
    QVERIFY(hub.logs.contains(QStringLiteral("SnippetManager: Global snippet monitoring stopped")));
    QCOMPARE(hub.env.preferences().boolValue(SnippetManager::expansionEnabledKey), false);
    QVERIFY(!SnippetManager().isGlobalExpansionEnabled);  // as the next start reads it
    QVERIFY(!SpotlightSettingsView().snippetExpansionEnabled);

    // Turning it back on restarts monitoring and stores true, as a new manager reads.
    page.setSnippetExpansionEnabled(true);
    QVERIFY(manager.isGlobalExpansionEnabled);
    QVERIFY(manager.isMonitoring());
    QVERIFY(SnippetManager().isGlobalExpansionEnabled);
}

void SpotlightSettingsViewTest::snippetRowsShowOneLine()
{
    QCOMPARE(SpotlightSettingsView::oneLine(QStringLiteral("a\nb\nc"), 70), QStringLiteral("a b c"));
    // A cut at 70 code units leaves exactly 70 when every unit is a plain character.
    QCOMPARE(SpotlightSettingsView::oneLine(QString(100, u'x'), 70).size(), 70);
    // An emoji across the cut is left out whole, not halved.
    const QString text = QString(69, u'x') + QStringLiteral("🙂 tail");
    QCOMPARE(SpotlightSettingsView::oneLine(text, 70), QString(69, u'x'));
    // The same at 80: 79 y, then an emoji at units 79 and 80 that would be split, so it is dropped
    // and 79 remain.
    QCOMPARE(SpotlightSettingsView::oneLine(QString(79, u'y') + QStringLiteral("🙂"), 80).size(), 79);
}

void SpotlightSettingsViewTest::restoringDefaultsDropsTheUsersEnginesAndTheEditRow()
{
    SettingsFixture f;
    // A user engine with keyword mdn, added before the tab is built so the tab copies it.
    WebSearchService::shared().addEngine(QStringLiteral("mdn"), QStringLiteral("MDN"),
                                         QStringLiteral("https://developer.mozilla.org/search?q=%s"));
    SpotlightSettingsView page;
    const QUuid oldGoogle = page.webSearches[0].id;
    // An edit row open on the first engine must not outlast the restore.
    page.startEditingWebSearch(idText(page.webSearches[0].id));
    QVERIFY(page.webSearchEditRow());
    page.restoreDefaultWebSearches();
    QCOMPARE(keywords(page.webSearches), keywords(WebSearchService::builtInEngines()));
    // The restore builds new engines: the keywords match the built-ins, but the first id differs
    // from the old one.
    QVERIFY(page.webSearches[0].id != oldGoogle);
    QVERIFY(!page.editingWebSearchId);
    QVERIFY(!page.webSearchEditRow());
    QVERIFY(!WebSearchService::shared().engine(QStringLiteral("mdn")));
}

void SpotlightSettingsViewTest::anAddedEngineIsLastWithTheGlobe()
{
    SettingsFixture f;
    SpotlightSettingsView page;
    page.showAddRow();
    WebSearchAddRow* row = page.webSearchAddRow();
    QVERIFY(row);
    page.showAddRow();  // "Add" again does not toggle
    QCOMPARE(page.webSearchAddRow(), row);
    // The name is left empty, so add uses the keyword as the name.
    row->keyword = QStringLiteral("wb");
    row->urlTemplate = QStringLiteral("https://www.wörterbuch.example/suche?q=%s");
    row->add();
    QVERIFY(!page.showAddWebSearch());
    QCOMPARE(page.webSearches.last().keyword, QStringLiteral("wb"));
    QCOMPARE(page.webSearches.last().name, QStringLiteral("wb"));
    // Added engines get the globe icon.
    QCOMPARE(page.webSearches.last().icon, QStringLiteral("globe"));
    const QVariantMap shown = page.webSearchRows().last().toMap();
    QCOMPARE(shown[QStringLiteral("icon")].toString(), QStringLiteral("globe"));
    QVERIFY(shown[QStringLiteral("iconSource")].toString().isEmpty());  // no site icon known yet
    // The command bar searches with it at the next keystroke.
    QVERIFY(labels(barRows(QStringLiteral("wb Straße"))).contains(QStringLiteral("web:wb:Straße")));
}

void SpotlightSettingsViewTest::addRowRules_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QStringList>("added");  // keyword, name, template; empty when nothing is added
    QTest::newRow("no keyword: nothing") << "" << "Name" << "https://x.example/?q=%s" << QStringList{};
    QTest::newRow("no template: nothing") << "k" << "Name" << "" << QStringList{};
    // A single space counts as text, so canAdd is true and the space is used as the name as well.
    QTest::newRow("spaces count as text") << " " << "" << " " << QStringList{" ", " ", " "};
    QTest::newRow("no name: the keyword") << "ddg" << "" << "https://duckduckgo.com/?q=%s"
                                          << QStringList{"ddg", "ddg", "https://duckduckgo.com/?q=%s"};
    QTest::newRow("a template without %s, as typed") << "Home" << "Start" << "https://example.com"
                                                     << QStringList{"Home", "Start", "https://example.com"};
    QTest::newRow("a keyword already taken is added too") << "yt" << "Another" << "https://x.example/%s"
                                                          << QStringList{"yt", "Another", "https://x.example/%s"};
}

void SpotlightSettingsViewTest::addRowRules()
{
    QFETCH(QString, keyword);
    QFETCH(QString, name);
    QFETCH(QString, urlTemplate);
    QFETCH(QStringList, added);
    QStringList got;
    // got stays empty when add() reports nothing, which is how the rows expecting no add are
    // checked.
    WebSearchAddRow row([&](const QString& k, const QString& n, const QString& u) { got = {k, n, u}; }, {});
    row.keyword = keyword;
    row.name = name;
    row.urlTemplate = urlTemplate;
    // canAdd and whether add() reports agree row by row.
    QCOMPARE(row.canAdd(), !added.isEmpty());
    row.add();
    QCOMPARE(got, added);
}

void SpotlightSettingsViewTest::editRowRules_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QStringList>("saved");
    // A save that is refused reports nothing, and the test sees only the absent callback.
    QTest::newRow("cleared keyword: stays open") << "" << "YouTube" << "https://y.example/%s" << QStringList{};
    QTest::newRow("cleared template: stays open") << "yt" << "YouTube" << "" << QStringList{};
    QTest::newRow("cleared name: the keyword") << "vid" << "" << "https://y.example/%s"
                                               << QStringList{"vid", "vid", "https://y.example/%s"};
    QTest::newRow("upper case kept") << "YT" << "YOUTUBE" << "https://Y.example/%s"
                                     << QStringList{"YT", "YOUTUBE", "https://Y.example/%s"};
}

void SpotlightSettingsViewTest::editRowRules()
{
    QFETCH(QString, keyword);
    QFETCH(QString, name);
    QFETCH(QString, urlTemplate);
    QFETCH(QStringList, saved);
    const WebSearchEngine engine{QUuid::createUuid(), QStringLiteral("yt"), QStringLiteral("YouTube"),
                                 QStringLiteral("https://www.youtube.com/results?search_query=%s"),
                                 QStringLiteral("play.rectangle.fill")};
    std::optional<WebSearchEngine> got;
    // The edit row starts from the engine's own values.
    WebSearchEditRow row(engine, [&](const WebSearchEngine& e) { got = e; }, {});
    QCOMPARE(row.keyword, engine.keyword);
    row.keyword = keyword;
    row.name = name;
    row.urlTemplate = urlTemplate;
    row.save();
    QCOMPARE(got.has_value(), !saved.isEmpty());
    if (got) {
        QCOMPARE((QStringList{got->keyword, got->name, got->urlTemplate}), saved);
        // Id and icon come from the original engine and are not among the row's text fields.
        QCOMPARE(got->id, engine.id);
        QCOMPARE(got->icon, engine.icon);
    }
}

void SpotlightSettingsViewTest::aSecondPencilDropsTheFirstEdit()
{
    SettingsFixture f;
    SpotlightSettingsView page;
    page.showAddRow();
    page.startEditingWebSearch(idText(page.webSearches[0].id));
    page.webSearchEditRow()->keyword = QStringLiteral("unsaved");
    // Index 8 holds the yt engine in the fixture's list, as the keyword check below shows.
    page.startEditingWebSearch(idText(page.webSearches[8].id));
    QCOMPARE(*page.editingWebSearchId, page.webSearches[8].id);
    // The new edit row starts from engine 8's stored keyword; the unsaved text on engine 0 is
    // dropped.
    QCOMPARE(page.webSearchEditRow()->keyword, QStringLiteral("yt"));
    QVERIFY(page.showAddWebSearch());  // the add row stays
    // The abandoned edit never reached the tab's copy.
    QCOMPARE(page.webSearches[0].keyword, QStringLiteral("g"));

    page.webSearchEditRow()->keyword = QStringLiteral("video");
    // Saving closes the edit row and writes to the shared service at the same index.
    page.webSearchEditRow()->save();
    QVERIFY(!page.editingWebSearchId);
    QCOMPARE(page.webSearches[8].keyword, QStringLiteral("video"));
    QCOMPARE(WebSearchService::shared().engines()[8].keyword, QStringLiteral("video"));
    QVERIFY(labels(barRows(QStringLiteral("video cats"))).contains(QStringLiteral("web:video:cats")));
    // The old keyword no longer offers this search in the bar.
    QVERIFY(!labels(barRows(QStringLiteral("yt cats"))).contains(QStringLiteral("web:yt:cats")));

    page.startEditingWebSearch(idText(page.webSearches[1].id));
    // Cancel closes the edit row without saving.
    page.webSearchEditRow()->cancel();
    QVERIFY(!page.editingWebSearchId);
    QVERIFY(!page.webSearchEditRow());
}

void SpotlightSettingsViewTest::deletingEveryEngineLeavesTheListEmpty()
{
    SettingsFixture f;
    SpotlightSettingsView page;
    const QString ytId = idText(page.webSearches[8].id);
    // 20 − 1 = 19 engines remain.
    page.deleteWebSearch(ytId);
    QCOMPARE(page.webSearches.size(), 19);
    QVERIFY(!labels(barRows(QStringLiteral("yt cats"))).contains(QStringLiteral("web:yt:cats")));
    // Deletes from the end until the list is empty; the store then holds no engines rather than
    // the built-ins.
    while (!page.webSearches.isEmpty())
        page.deleteWebSearch(idText(page.webSearches.last().id));
    QVERIFY(page.webSearchRows().isEmpty());
    QVERIFY(WebSearchService::shared().engines().isEmpty());
}

void SpotlightSettingsViewTest::commandKeywords_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("stored");  // empty: the built-in keywords apply again
    // Split on commas, this text gives Snooze, an empty piece, " ZZZ " and bedtime. The empty
    // piece is dropped and the rest are trimmed and lower-cased to snooze, zzz and bedtime.
    QTest::newRow("four pieces, one empty: three, lower-cased, trimmed")
        << "Snooze,, ZZZ ,bedtime" << QStringList{"snooze", "zzz", "bedtime"};
    QTest::newRow("an empty field: the built-ins") << "" << QStringList{};
    QTest::newRow("only commas, spaces and tabs: the built-ins") << " , \t,  ,," << QStringList{};
    QTest::newRow("duplicates are kept") << "nap, nap" << QStringList{"nap", "nap"};
    QTest::newRow("inner spaces are kept") << "  go to sleep  " << QStringList{"go to sleep"};
    // Tabs and the ideographic space U+3000 are trimmed; full-width letters are lower-cased to
    // full-width lower case and not changed to ASCII.
    QTest::newRow("tabs and wide spaces are trimmed") << "\tschlaf\u3000, ＺＺＺ" << QStringList{"schlaf", "ｚｚｚ"};
    QTest::newRow("line breaks are not trimmed") << "nap\n, \nrest" << QStringList{"nap\n", "\nrest"};
    QTest::newRow("the built-in list, saved, becomes the user's") << "sleep, suspend, nap"
                                                                 << QStringList{"sleep", "suspend", "nap"};
}

void SpotlightSettingsViewTest::commandKeywords()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, stored);
    SettingsFixture f;
    SystemCommandKeywordStore& store = SystemCommandKeywordStore::shared();
    // Both commands start with user keywords, so the test sees sleep overwritten or cleared while
    // lock keeps padlock.
    store.setKeywords({QStringLiteral("earlier")}, SystemCommand::sleep);
    store.setKeywords({QStringLiteral("padlock")}, SystemCommand::lock);
    SpotlightSettingsView page;
    SystemCommandsSettingsSection& section = page.systemCommandsSection();
    int redraws = 0;
    // startEditing and saveKeywords together emit changed at least twice.
    connect(&section, &SystemCommandsSettingsSection::changed, [&] { ++redraws; });
    section.startEditing(QStringLiteral("sleep"));
    section.editText = typed;
    section.saveKeywords(QStringLiteral("sleep"));
    QVERIFY(!section.editingCommand);
    QVERIFY(redraws >= 2);

    QCOMPARE(store.keywords(SystemCommand::sleep), stored);
    QCOMPARE(store.keywords(SystemCommand::lock), QStringList{"padlock"});  // others untouched
    // Row 0 is the sleep command.
    const QVariantMap row = section.rows()[0].toMap();
    // With nothing stored, the row shows the command's default keywords joined by commas and is
    // not marked custom.
    const QStringList applying = stored.isEmpty() ? SystemCommand(SystemCommand::sleep).defaultKeywords() : stored;
    QCOMPARE(row[QStringLiteral("keywords")].toString(), applying.join(QStringLiteral(", ")));
    QCOMPARE(row[QStringLiteral("isCustom")].toBool(), !stored.isEmpty());
    // Stored for the next start, and what the command bar matches from now on.
    QCOMPARE(SystemCommandKeywordStore().keywords(SystemCommand::sleep), stored);
    // trimmed() turns the nap\n row into a bar query of nap.
    const QString first = applying.first().trimmed();
    QVERIFY(labels(barRows(first)).contains(QStringLiteral("cmd:sleep")));
    // For a user list that lacks suspend, that built-in keyword no longer brings up sleep.
    if (!stored.isEmpty() && !stored.contains(QStringLiteral("suspend")))
        QVERIFY(!labels(barRows(QStringLiteral("suspend"))).contains(QStringLiteral("cmd:sleep")));
}

void SpotlightSettingsViewTest::thePencilStartsWithTheKeywordsThatApply()
{
    SettingsFixture f;
    SystemCommandKeywordStore::shared().setKeywords({QStringLiteral("bye"), QStringLiteral("see you")}, SystemCommand::lock);
    SpotlightSettingsView page;
    SystemCommandsSettingsSection& section = page.systemCommandsSection();
    // One row for each of the eleven system commands.
    QCOMPARE(section.rows().size(), 11);
    section.startEditing(QStringLiteral("emptyTrash"));
    // emptyTrash has nothing stored, so editing starts from its defaults joined by commas.
    QCOMPARE(section.editText, QStringLiteral("empty trash, trash, delete trash"));
    QCOMPARE(*section.editingCommand, SystemCommand(SystemCommand::emptyTrash));
    section.editText = QStringLiteral("typed away");
    section.startEditing(QStringLiteral("lock"));  // the other editor closes, its text lost
    QCOMPARE(section.editText, QStringLiteral("bye, see you"));
    // Switching to another command drops the typed text without storing it.
    QCOMPARE(SystemCommandKeywordStore::shared().keywords(SystemCommand::emptyTrash), QStringList{});
    // Row 1 is lock; it is marked as being edited and lists its defaults apart from the user's
    // keywords.
    const QVariantMap lock = section.rows()[1].toMap();
    QVERIFY(lock[QStringLiteral("isEditing")].toBool());
    QCOMPARE(lock[QStringLiteral("defaults")].toString(), QStringLiteral("lock, lock screen, secure"));
}

void SpotlightSettingsViewTest::resetsAndCancel()
{
    SettingsFixture f;
    SystemCommandKeywordStore& store = SystemCommandKeywordStore::shared();
    store.setKeywords({QStringLiteral("zz")}, SystemCommand::sleep);
    store.setKeywords({QStringLiteral("bin")}, SystemCommand::emptyTrash);
    SpotlightSettingsView page;
    SystemCommandsSettingsSection& section = page.systemCommandsSection();

    section.startEditing(QStringLiteral("sleep"));
    section.editText = QStringLiteral("cancelled");
    // Cancel leaves the store untouched.
    section.cancelEditing();
    QCOMPARE(store.keywords(SystemCommand::sleep), QStringList{"zz"});
    section.startEditing(QStringLiteral("sleep"));
    QCOMPARE(section.editText, QStringLiteral("zz"));  // from the store, not the cancelled text

    // Reset clears only sleep's stored list and ends the edit; emptyTrash keeps bin.
    section.resetKeywords(QStringLiteral("sleep"));
    QVERIFY(!section.editingCommand);
    QVERIFY(store.keywords(SystemCommand::sleep).isEmpty());
    QCOMPARE(store.keywords(SystemCommand::emptyTrash), QStringList{"bin"});

    section.startEditing(QStringLiteral("lock"));
    // Reset all empties the whole store and removes its key from the preferences, instead of
    // storing an empty value.
    section.resetAllKeywords();
    QVERIFY(!section.editingCommand);
    QVERIFY(store.store.isEmpty());
    QVERIFY(!f.env.preferences().contains(store.key));
    for (const QVariant& row : section.rows())
        QVERIFY(!row.toMap()[QStringLiteral("isCustom")].toBool());
}

void SpotlightSettingsViewTest::theQuickActionReferenceIsFixed()
{
    SettingsFixture f;
    SystemCommandKeywordStore::shared().setKeywords({QStringLiteral("zz")}, SystemCommand::sleep);
    SpotlightSettingsView page;
    // The groups are fixed: a stored sleep keyword changes neither the six titles nor the 21 rows.
    const QVariantList groups = page.quickActionGroups();
    QStringList titles;
    int rows = 0;
    for (const QVariant& group : groups) {
        titles << group.toMap()[QStringLiteral("title")].toString();
        rows += group.toMap()[QStringLiteral("items")].toList().size();
    }
    QCOMPARE(titles, (QStringList{"Reminders & Calendar", "Calculator & Conversions", "Quick Notes & Todos",
                                  "System Info", "Window Management", "Quick Share"}));
    QCOMPARE(rows, 21);
}

TEVU_TEST(SpotlightSettingsViewTest)
#include "SpotlightSettingsViewTest.moc"
