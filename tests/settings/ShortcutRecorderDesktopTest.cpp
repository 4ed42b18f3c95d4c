// The Shortcuts tab's recorder on the harness's desktop, keys typed through XTest: a chord that another
// program has grabbed for itself (as xbindkeys would) is reported on its row and not saved, Escape saves
// nothing, and the chord recorded next is exactly the one pressed.

#include "SettingsFixture.h"

#include "app/ShortcutManager.h"
#include "core/Preferences.h"
#include "support/DesktopEnvironment.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QSignalSpy>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 15000;

// A click of the pointer in the middle of an item on screen, once the window has drawn its latest change
// (the rows are made anew at each change and laid out for the next frame).
bool clickItem(QQuickWindow* window, const QString& name)
{
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->requestUpdate();
    QQuickItem* item = drawn.wait(wait) ? tevu::test::item(window, name) : nullptr;
    if (!item)
        return false;
    const QPoint at = window->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return pointerWithXTest({QStringLiteral("move:%1,%2").arg(at.x()).arg(at.y()), "wait:50", "down:1", "up:1"});
}

// Another X client with a passive grab of one chord on the root window, as a hotkey daemon holds it.
class HotkeyDaemon {
public:
    HotkeyDaemon(KeySym key, unsigned int modifiers) : display(XOpenDisplay(nullptr)), modifiers(modifiers)
    {
        if (!display)
            return;
        keycode = XKeysymToKeycode(display, key);
        XGrabKey(display, keycode, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
        XSync(display, False);
    }
    ~HotkeyDaemon()
    {
        if (!display)
            return;
        XUngrabKey(display, keycode, modifiers, DefaultRootWindow(display));
        XCloseDisplay(display);
    }
    bool isRunning() const { return display; }

    // The presses of its chord that reached it since the last call.
    int presses()
    {
        XSync(display, False);
        int count = 0;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            count += event.type == KeyPress ? 1 : 0;
        }
        return count;
    }

private:
    Display* display;
    unsigned int modifiers;
    ::KeyCode keycode = 0;
};

}  // namespace

class ShortcutRecorderDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void aChordAnotherProgramHoldsIsRefusedAndLeavesNoTrace();
};

void ShortcutRecorderDesktopTest::aChordAnotherProgramHoldsIsRefusedAndLeavesNoTrace()
{
    DesktopEnvironment desktop;
    HotkeyDaemon daemon(XK_j, ControlMask | Mod1Mask);
    QVERIFY(daemon.isRunning());
    const QString stored = ShortcutManager::shared().userDefaultsKey;

    SettingsWindow window(SettingsTab::shortcuts);
    window.show();
    QQuickWindow* view = window.window();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QTRY_VERIFY_WITH_TIMEOUT(view->isActive(), wait);
    // The Screenshot row's texts (the rows are made anew at each change: every look finds them again).
    const auto pillText = [view] { return item(view, QStringLiteral("pillText"))->property("text").toString(); };
    const auto description = [view] { return item(view, QStringLiteral("rowDescription"))->property("text").toString(); };
    QCOMPARE(pillText(), QStringLiteral("Alt+Shift+S"));

    // The Screenshot pill waits; Ctrl+Alt+J is pressed, the modifiers let go before the J, as hands do.
    QVERIFY(clickItem(view, QStringLiteral("shortcutPill")));
    QTRY_COMPARE_WITH_TIMEOUT(pillText(), QStringLiteral("Press keys…"), wait);
    QTRY_VERIFY_WITH_TIMEOUT(keyboardIsGrabbed(), wait);
    QVERIFY(typeWithXTest({"down:Control_L", "down:Alt_L", "down:j", "up:Control_L", "up:Alt_L", "up:j"}));
    QTRY_COMPARE_WITH_TIMEOUT(description(),
                              QStringLiteral("Ctrl+Alt+J is taken by another program. Choose another chord."), wait);
    QCOMPARE(pillText(), QStringLiteral("Press keys…"));
    QVERIFY(!desktop.preferences().contains(stored));
    // While the pill waited the keyboard was tevu's: the other program's chord did not fire.
    QCOMPARE(daemon.presses(), 0);

    // Escape ends the wait and saves nothing.
    QVERIFY(typeWithXTest({"tap:Escape"}));
    QTRY_COMPARE_WITH_TIMEOUT(pillText(), QStringLiteral("Alt+Shift+S"), wait);
    QVERIFY(!desktop.preferences().contains(stored));
    QCOMPARE(ShortcutManager::shared().shortcut(ShortcutAction::screenshot).modifiers,
             (QStringList{QStringLiteral("option"), QStringLiteral("shift")}));

    // The next chord is exactly the keys pressed: nothing of the refused chord's modifiers stays behind.
    QVERIFY(clickItem(view, QStringLiteral("shortcutPill")));
    QTRY_COMPARE_WITH_TIMEOUT(pillText(), QStringLiteral("Press keys…"), wait);
    QVERIFY(typeWithXTest({"down:Alt_L", "down:Shift_L", "tap:k", "up:Shift_L", "up:Alt_L"}));
    QTRY_COMPARE_WITH_TIMEOUT(pillText(), QStringLiteral("Alt+Shift+K"), wait);
    const KeyboardShortcut saved = ShortcutManager::shared().shortcut(ShortcutAction::screenshot);
    QCOMPARE(saved.key, QStringLiteral("k"));
    QCOMPARE(saved.modifiers, (QStringList{QStringLiteral("option"), QStringLiteral("shift")}));
    QVERIFY(desktop.preferences().contains(stored));
    QCOMPARE(description(),
             QStringLiteral("Capture screenshots and analyze them with AI assistance"));

    // The recorder gave the keyboard back: the other program's chord works again.
    QTRY_VERIFY_WITH_TIMEOUT(!keyboardIsGrabbed(), wait);
    QVERIFY(typeWithXTest({"down:Control_L", "down:Alt_L", "tap:j", "up:Alt_L", "up:Control_L"}));
    int heard = 0;
    QTRY_COMPARE_WITH_TIMEOUT(heard += daemon.presses(), 1, wait);
}

TEVU_TEST(ShortcutRecorderDesktopTest)
#include "ShortcutRecorderDesktopTest.moc"
