// The selection bubble's Snippet action on the harness's desktop: text selected in another application
// opens the snippet editor with that text, and the snippet saved there expands when its keyword is typed
// into that application.

#include "app/AppDelegate.h"
#include "commandbar/providers/SnippetManager.h"
#include "selection/BubbleMenuOrderManager.h"
#include "selection/BubbleWindow.h"
#include "services/AuthService.h"
#include "settings/SnippetEditorView.h"
#include "settings/SnippetEditorWindowController.h"
#include "support/DesktopEnvironment.h"
#include "support/LogCapture.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 15000;

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem* findItem(QQuickWindow* window, const QString& name)
{
    return window ? findItem(window->contentItem(), name) : nullptr;
}

// A click of the pointer in the middle of an item on screen.
bool clickItem(QQuickWindow* window, QQuickItem* item)
{
    if (!window || !item)
        return false;
    const QPoint at = window->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return pointerWithXTest({QStringLiteral("move:%1,%2").arg(at.x()).arg(at.y()), "wait:50", "down:1", "up:1"});
}

}  // namespace

class SnippetEditorDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
        QVERIFY(setDesktopAccessibility(true));
    }
    void cleanup() { setDesktopAccessibility(false); }
    void theBubblesSnippetActionOpensTheEditorWithTheSelection();
};

void SnippetEditorDesktopTest::theBubblesSnippetActionOpensTheEditorWithTheSelection()
{
    const QString selected = QStringLiteral("Grüße aus Zürich, 東京 🙂");
    DesktopEnvironment desktop;
    LogCapture logs;
    TargetApp target;
    QVERIFY(target.startTextTarget({selected}));
    QTRY_VERIFY_WITH_TIMEOUT(!target.fieldGeometry().isEmpty(), wait);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), target.pid(), wait);

    desktop.preferences().setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), {}};
    // The user has switched the bubble's Snippet action on (it is off at first).
    QList<BubbleMenuItem> actions = BubbleMenuOrderManager::shared().loadItems();
    for (BubbleMenuItem& action : actions) {
        if (action.id == QLatin1String("Snippet"))
            action.isEnabled = true;
    }
    BubbleMenuOrderManager::shared().saveItems(actions);
    AppDelegate delegate;
    delegate.didFinishLaunching();
    QTRY_VERIFY_WITH_TIMEOUT(delegate.fnKeyMonitor.has_value(), wait);

    // Ctrl+A in the other application selects its text; the bubble comes, and its Snippet action is clicked.
    QVERIFY(typeWithXTest({"down:Control_L", "tap:a", "up:Control_L"}));
    QTRY_VERIFY_WITH_TIMEOUT(delegate.bubbleWindow && delegate.bubbleWindow->isVisible(), wait);
    QQuickWindow* bubble = delegate.bubbleWindow->window();
    QTRY_VERIFY_WITH_TIMEOUT(findItem(bubble, QStringLiteral("action-Snippet")), wait);
    QVERIFY(clickItem(bubble, findItem(bubble, QStringLiteral("action-Snippet"))));

    // The editor: titled for a selection, the text unchanged as the expansion, the keyboard in its keyword.
    SnippetEditorWindowController& controller = SnippetEditorWindowController::shared();
    QTRY_VERIFY_WITH_TIMEOUT(controller.window && controller.window->isExposed(), wait);
    QVERIFY(!delegate.bubbleWindow);
    SnippetEditorView* editor = controller.editor();
    QCOMPARE(editor->title(), QStringLiteral("Add to snippets"));
    QCOMPARE(editor->expansion, selected);
    QVERIFY(editor->keyword.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(controller.window->isActive(), wait);
    QTRY_VERIFY_WITH_TIMEOUT(findItem(controller.window, QStringLiteral("keywordField"))->hasActiveFocus(), wait);

    // The user types a keyword and saves with Ctrl+Return: the snippet is stored, the editor closes.
    QVERIFY(typeWithXTest({"tap:semicolon", "tap:g", "tap:r"}));
    QTRY_COMPARE_WITH_TIMEOUT(editor->keyword, QStringLiteral(";gr"), wait);
    QVERIFY(typeWithXTest({"down:Control_L", "tap:Return", "up:Control_L"}));
    QTRY_VERIFY_WITH_TIMEOUT(!controller.window, wait);
    const Snippet saved = SnippetManager::shared().snippets().last();
    QCOMPARE(saved.keyword, QStringLiteral(";gr"));
    QCOMPARE(saved.name, QStringLiteral(";gr"));
    QCOMPARE(saved.expansion, selected);
    QCOMPARE(SnippetManager::shared().snippetForKeyword(QStringLiteral(";GR"))->expansion, selected);

    // Back in the other application, the new keyword typed after a space becomes the text.
    QVERIFY(SnippetManager::shared().isMonitoring());
    const QRect field = target.fieldGeometry();
    QVERIFY(pointerWithXTest({QStringLiteral("move:%1,%2").arg(field.right() - 4).arg(field.center().y()), "down:1",
                              "up:1"}));
    QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), target.pid(), wait);
    QVERIFY(typeWithXTest({"tap:End", "tap:space", "tap:semicolon", "tap:g", "tap:r"}));
    QTRY_COMPARE_WITH_TIMEOUT(target.text(), selected + u' ' + selected, wait);
}

TEVU_TEST(SnippetEditorDesktopTest)
#include "SnippetEditorDesktopTest.moc"
