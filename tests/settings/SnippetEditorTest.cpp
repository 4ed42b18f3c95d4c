/*
 * Checks the snippet editor view and the shared window controller that shows it. The tests cover
 * the fields, title and buttons each mode sets up, which typed values make Save report through
 * onSave and with what, how placeholder chips add to the expansion, which keys save or cancel, and
 * how the controller replaces, closes and places its single window. Views are built directly for
 * the rules and handed to SnippetEditorWindowController::shared() for the on-screen checks. Those
 * checks wait for the window to be exposed and close it at the end, so the next test starts
 * without one.
 */
#include "SettingsFixture.h"

#include "settings/SnippetEditorView.h"
#include "settings/SnippetEditorWindowController.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// One snippet built once for the whole run and used by every edit-mode case; its keyword, name and
// expansion are exactly what the edit row of fieldsByMode expects to see in the fields.
const Snippet signature{QUuid::createUuid(), QStringLiteral(";sig"), QStringLiteral("Best,\nZoë"), QStringLiteral("Signature")};

// Turns a data-table mode string into an editor mode; any name other than add or addWithText falls
// through to editing the shared signature snippet. The addWithText text has leading spaces, a
// trailing line break, CJK and an emoji, so the test can see it kept exactly as given.
SnippetEditorMode modeNamed(const QString& name)
{
    if (name == QLatin1String("add"))
        return SnippetEditorMode::add();
    if (name == QLatin1String("addWithText"))
        return SnippetEditorMode::addWithText(QStringLiteral("  Grüße,\n東京 🙂\n"));
    return SnippetEditorMode::edit(signature);
}

// What an editor reported to its opener.
struct Calls {
    // One entry per onSave call, holding keyword, name and expansion in that order, so a test
    // compares whole calls with a single QCOMPARE.
    QList<QStringList> saves;
    int cancels = 0;
    int deletes = 0;

    void watch(SnippetEditorView& editor)
    {
        // The lambdas capture this, so a Calls object has to live at least as long as the editor
        // it watches can still fire; each test keeps it on its own stack for the whole test.
        editor.onSave = [this](const QString& k, const QString& n, const QString& e) { saves << QStringList{k, n, e}; };
        editor.onCancel = [this] { ++cancels; };
        editor.onDelete = [this] { ++deletes; };
    }
};

}  // namespace

// The snippet editor: its fields by mode, when Save reports and with what, the placeholder chips, its keys,
// and the one window the controller keeps.
class SnippetEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Software rendering lets the Qt Quick windows be created and exposed without a GPU.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void fieldsByMode_data();
    void fieldsByMode();
    void saveRules_data();
    void saveRules();
    void placeholdersAreAppendedAtTheEnd();
    void keysOfTheWindow_data();
    void keysOfTheWindow();
    void aSecondEditorClosesTheFirstWithoutItsCallbacks();
    void theWindowsCloseButtonIsCancel();
    void theEditorSitsOverTheWindowThatHadTheKeyboard();
};

// Each row gives the title, the three fields and whether Delete shows. The same flag is the
// expected canSave, because only the edit row starts with a keyword.
void SnippetEditorTest::fieldsByMode_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("fields");  // keyword, name, expansion
    QTest::addColumn<bool>("deletable");
    QTest::newRow("add: empty") << "add" << "New snippet" << QStringList{"", "", ""} << false;
    QTest::newRow("add with text: the selection unchanged")
        << "addWithText" << "Add to snippets" << QStringList{"", "", "  Grüße,\n東京 🙂\n"} << false;
    QTest::newRow("edit: the snippet") << "edit" << "Edit snippet" << QStringList{";sig", "Signature", "Best,\nZoë"}
                                       << true;
}

void SnippetEditorTest::fieldsByMode()
{
    QFETCH(QString, mode);
    QFETCH(QString, title);
    QFETCH(QStringList, fields);
    QFETCH(bool, deletable);
    SettingsFixture f;
    // The view is made before the controller sees it, so its model values can be read first;
    // show() then takes it through std::move.
    auto view = std::make_unique<SnippetEditorView>(modeNamed(mode));
    QCOMPARE(view->title(), title);
    QCOMPARE((QStringList{view->keyword, view->name, view->expansion}), fields);
    QCOMPARE(view->showsDelete(), deletable);
    QCOMPARE(view->canSave(), deletable);  // a new snippet needs a keyword first

    // On screen: the title, the prompt only while the expansion is empty, Delete only when editing.
    SnippetEditorWindowController& controller = SnippetEditorWindowController::shared();
    // From here on the local view is null; the controller holds the editor.
    controller.show(std::move(view));
    QVERIFY(QTest::qWaitForWindowExposed(controller.window));
    QCOMPARE(controller.window->title(), QStringLiteral("Snippet Editor"));
    QCOMPARE(item(controller.window, "title")->property("text").toString(), title);
    // fields[2] is the expansion, so the prompt shows only for plain add and hides for addWithText
    // and edit.
    QCOMPARE(item(controller.window, "prompt")->isVisible(), fields[2].isEmpty());
    QCOMPARE(item(controller.window, "deleteButton")->isVisible(), deletable);
    QCOMPARE(item(controller.window, "saveButton")->isEnabled(), deletable);
    // Leaves the shared controller without a window before the next data row.
    controller.close();
}

void SnippetEditorTest::saveRules_data()
{
    QTest::addColumn<QStringList>("typed");  // keyword, name, expansion
    QTest::addColumn<QStringList>("saved");  // empty: Save does nothing
    QTest::newRow("no keyword") << QStringList{"", "Name", "text"} << QStringList{};
    QTest::newRow("no expansion") << QStringList{";k", "Name", ""} << QStringList{};
    // An empty name is not refused: Save reports the keyword in the name's place.
    QTest::newRow("no name: the keyword twice") << QStringList{";k", "", "text"} << QStringList{";k", ";k", "text"};
    QTest::newRow("spaces count and are kept") << QStringList{" ", "  ", " "} << QStringList{" ", "  ", " "};
    QTest::newRow("case and line breaks kept") << QStringList{";Addr", "Home", "Straße 1\n東京\n"}
                                               << QStringList{";Addr", "Home", "Straße 1\n東京\n"};
}

void SnippetEditorTest::saveRules()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, saved);
    // No fixture or window here; the rules are checked on the view alone, and the callbacks are
    // the only output.
    SnippetEditorView view(SnippetEditorMode::add());
    Calls calls;
    calls.watch(view);
    view.setKeyword(typed[0]);
    view.setName(typed[1]);
    view.setExpansion(typed[2]);
    // canSave and whether save() reports must agree row by row; calling save() while canSave is
    // false reports nothing.
    QCOMPARE(view.canSave(), !saved.isEmpty());
    view.save();
    QCOMPARE(calls.saves, saved.isEmpty() ? QList<QStringList>{} : QList<QStringList>{saved});
    view.deleteSnippet();  // a new snippet has no Delete
    QCOMPARE(calls.deletes, 0);
}

void SnippetEditorTest::placeholdersAreAppendedAtTheEnd()
{
    SettingsFixture f;
    SnippetEditorWindowController& controller = SnippetEditorWindowController::shared();
    controller.show(std::make_unique<SnippetEditorView>(SnippetEditorMode::add()));
    QVERIFY(QTest::qWaitForWindowExposed(controller.window));
    // The controller owns the view it was given, so the test reaches it through editor() and not
    // through a pointer of its own.
    SnippetEditorView& view = *controller.editor();
    view.insertPlaceholder(QStringLiteral("{date}"));
    view.insertPlaceholder(QStringLiteral("{date}"));
    // The same placeholder inserted twice is appended twice; nothing checks for duplicates.
    QCOMPARE(view.expansion, QStringLiteral("{date}{date}"));
    QVERIFY(!item(controller.window, "prompt")->isVisible());

    // The chip appends wherever the caret is, and the text area shows it at once.
    view.setExpansion(QStringLiteral("Hello world"));
    QQuickItem* area = item(controller.window, "expansionEditor");
    // The caret is put after Hello, yet the chip click below still appends at the very end.
    area->setProperty("cursorPosition", 5);
    QQuickItem* chip = item(controller.window, "placeholder_{clipboard}");
    QVERIFY(chip);
    // A real mouse click on a point inside the chip, mapped to scene coordinates, so the chip's
    // own handler runs rather than a direct call.
    QTest::mouseClick(controller.window.data(), Qt::LeftButton, {}, chip->mapToScene(QPointF(5, 5)).toPoint());
    QCOMPARE(view.expansion, QStringLiteral("Hello world{clipboard}"));
    // The text area shows the new text at once, with no event turn in between.
    QCOMPARE(area->property("text").toString(), QStringLiteral("Hello world{clipboard}"));

    view.setExpansion(QString());
    // Emptying the expansion brings the prompt back and disables Save again, although the keyword
    // field is unchanged.
    QVERIFY(item(controller.window, "prompt")->isVisible());
    QVERIFY(!item(controller.window, "saveButton")->isEnabled());
    controller.close();
}

void SnippetEditorTest::keysOfTheWindow_data()
{
    // Key and modifiers are stored as ints in the table; keysOfTheWindow casts them back to
    // Qt::Key and Qt::KeyboardModifiers.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("withKeyword");
    QTest::addColumn<int>("saves");
    QTest::addColumn<int>("cancels");
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true << 0 << 1;
    QTest::newRow("Ctrl+Return saves") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << 1 << 0;
    QTest::newRow("Ctrl+Enter saves") << int(Qt::Key_Enter) << int(Qt::ControlModifier) << true << 1 << 0;
    QTest::newRow("Ctrl+Return without a keyword: nothing") << int(Qt::Key_Return) << int(Qt::ControlModifier)
                                                            << false << 0 << 0;
    QTest::newRow("Return alone: nothing") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << 0 << 0;
}

void SnippetEditorTest::keysOfTheWindow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, withKeyword);
    QFETCH(int, saves);
    QFETCH(int, cancels);
    SettingsFixture f;
    SnippetEditorWindowController& controller = SnippetEditorWindowController::shared();
    // addWithText gives a non-empty expansion, so only the keyword decides whether Ctrl+Return can
    // save.
    auto view = std::make_unique<SnippetEditorView>(SnippetEditorMode::addWithText(QStringLiteral("text")));
    Calls calls;
    calls.watch(*view);
    controller.show(std::move(view));
    QVERIFY(QTest::qWaitForWindowExposed(controller.window));
    QQuickItem* keyword = item(controller.window, "keywordField");
    // Focus is polled because it can arrive after exposure; the key clicks below go to whichever
    // item has it.
    QTRY_VERIFY(keyword->hasActiveFocus());
    if (withKeyword) {
        // Types ;t into the keyword field. With the name left empty, a save reports ;t as both
        // keyword and name.
        QTest::keyClick(controller.window.data(), ';');
        QTest::keyClick(controller.window.data(), 't');
    }
    QTest::keyClick(controller.window.data(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(calls.saves.size(), saves);
    QCOMPARE(calls.cancels, cancels);
    // Each saving row expects this one call: keyword and name both ;t, and the expansion is the
    // text given to addWithText.
    if (saves)
        QCOMPARE(calls.saves.first(), (QStringList{";t", ";t", "text"}));
    controller.close();
}

void SnippetEditorTest::aSecondEditorClosesTheFirstWithoutItsCallbacks()
{
    SettingsFixture f;
    SnippetEditorWindowController& controller = SnippetEditorWindowController::shared();
    auto first = std::make_unique<SnippetEditorView>(SnippetEditorMode::add());
    Calls firstCalls;
    firstCalls.watch(*first);
    controller.show(std::move(first));
    // A QPointer, so the check below can see the first window deleted instead of holding a
    // dangling pointer.
    QPointer<QQuickWindow> firstWindow = controller.window;
    QVERIFY(QTest::qWaitForWindowExposed(firstWindow));

    // Showing a second editor while one is open replaces the first.
    controller.show(std::make_unique<SnippetEditorView>(SnippetEditorMode::edit(signature)));
    // The old window is gone only after event turns pass, so two are let through before checking
    // it.
    f.turn();
    f.turn();
    QVERIFY(firstWindow.isNull());
    QVERIFY(controller.window);
    QCOMPARE(controller.editor()->title(), QStringLiteral("Edit snippet"));
    // The replaced editor fires none of onSave, onCancel or onDelete.
    QCOMPARE(firstCalls.saves.size() + firstCalls.cancels + firstCalls.deletes, 0);

    controller.close();
    controller.close();  // nothing owned: nothing happens
    // One turn lets deferred deletion finish before the window and editor are checked to be null.
    f.turn();
    QVERIFY(!controller.window);
    QVERIFY(!controller.editor());
}

void SnippetEditorTest::theWindowsCloseButtonIsCancel()
{
    SettingsFixture f;
    SnippetEditorWindowController& controller = SnippetEditorWindowController::shared();
    auto view = std::make_unique<SnippetEditorView>(SnippetEditorMode::add());
    Calls calls;
    calls.watch(*view);
    controller.show(std::move(view));
    QVERIFY(QTest::qWaitForWindowExposed(controller.window));
    // Closes the window itself, as its close button would, and not through the controller.
    controller.window->close();
    QCOMPARE(calls.cancels, 0);  // on the next turn, outside the window's own event
    f.turn();
    QCOMPARE(calls.cancels, 1);
    // The controller's own close reports nothing.
    controller.close();
    f.turn();
    // Still one cancel after the controller's close and a further turn.
    QCOMPARE(calls.cancels, 1);
}

void SnippetEditorTest::theEditorSitsOverTheWindowThatHadTheKeyboard()
{
    SettingsFixture f;
    SnippetEditorWindowController& controller = SnippetEditorWindowController::shared();
    // An app window made active so that it is the focus window when the editor opens.
    QQuickWindow parent;
    // The offscreen screen is 800 × 600: a parent that leaves room around the editor.
    parent.setGeometry(60, 40, 700, 540);
    parent.show();
    parent.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&parent));
    controller.show(std::make_unique<SnippetEditorView>(SnippetEditorMode::add()));
    QVERIFY(QTest::qWaitForWindowExposed(controller.window));
    // The editor is made transient for the window that was active when show() ran.
    QCOMPARE(controller.window->transientParent(), &parent);
    // Placement may settle after exposure, so the centres are polled, and up to 2 pixels of
    // Manhattan distance is allowed for rounding.
    QTRY_VERIFY((controller.window->geometry().center() - parent.geometry().center()).manhattanLength() <= 2);
    // With room around the parent, the window opens at 540 wide by 560 high.
    QCOMPARE(controller.window->size(), QSize(540, 560));
    controller.close();
    f.turn();

    // Over a parent near the screen's edge it stays on the screen, resizable down to its minimum.
    parent.setGeometry(400, 300, 400, 300);
    parent.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&parent));
    controller.show(std::make_unique<SnippetEditorView>(SnippetEditorMode::add()));
    QVERIFY(QTest::qWaitForWindowExposed(controller.window));
    const QRect screen = parent.screen()->availableGeometry();
    // frameGeometry includes the decorations, so the whole window and its frame must fit; on
    // failure the message prints x,y.
    QTRY_VERIFY2(screen.contains(controller.window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(controller.window->x()).arg(controller.window->y())));
    QCOMPARE(controller.window->minimumSize(), SnippetEditorWindowController::minimumSize);
    // A maximum height above the opening height: the window can be made taller than it opens.
    QVERIFY(controller.window->maximumSize().height() > SnippetEditorWindowController::height);
    controller.close();
    f.turn();

    // Without a window of tevu's in front: the middle of the screen, on its own.
    parent.close();
    // Waits until closing the parent leaves no focus window, so show() finds nothing to attach to.
    QTRY_VERIFY(!QGuiApplication::focusWindow());
    controller.show(std::make_unique<SnippetEditorView>(SnippetEditorMode::add()));
    QVERIFY(QTest::qWaitForWindowExposed(controller.window));
    // With no focus window, the editor opens with no transient parent.
    QVERIFY(!controller.window->transientParent());
    controller.close();
}

TEVU_TEST(SnippetEditorTest)
#include "SnippetEditorTest.moc"
