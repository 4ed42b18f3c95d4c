// The Shortcuts tab's recorder on the harness's desktop, keys typed through XTest: a chord that another
// program has grabbed for itself (as xbindkeys would) is reported on its row and not saved, Escape saves
// nothing, and the chord recorded next is exactly the one pressed; the settings closed while a pill waits
// give every shortcut back.

#include "SettingsFixture.h"

#include "app/AppDelegate.h"
#include "app/ShortcutManager.h"
#include "core/Preferences.h"
#include "download/DownloadWindow.h"
#include "services/AuthService.h"
#include "support/DesktopEnvironment.h"
#include "support/LogCapture.h"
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

// Asks the window manager to close a window, as the close button of its title bar does: the window manager
// sends it WM_DELETE_WINDOW.
bool closeWithWindowManager(QWindow* window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display || !window)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = ::Window(window->winId());
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // asked for by the user
    const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                   SubstructureNotifyMask | SubstructureRedirectMask, &event);
    XCloseDisplay(display);
    return sent != 0;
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
    void closingTheSettingsWhileAPillWaitsGivesTheShortcutsBack_data();
    void closingTheSettingsWhileAPillWaitsGivesTheShortcutsBack();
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

void ShortcutRecorderDesktopTest::closingTheSettingsWhileAPillWaitsGivesTheShortcutsBack_data()
{
    QTest::addColumn<bool>("closeButton");  // else Ctrl+W
    QTest::newRow("the title bar's close button") << true;
    QTest::newRow("Ctrl+W") << false;
}

void ShortcutRecorderDesktopTest::closingTheSettingsWhileAPillWaitsGivesTheShortcutsBack()
{
    QFETCH(bool, closeButton);
    DesktopEnvironment desktop;
    QVERIFY(setDesktopAccessibility(true));
    LogCapture logs;
    desktop.preferences().setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), {}};
    auto delegate = std::make_unique<AppDelegate>();
    delegate->didFinishLaunching();
    QTRY_VERIFY_WITH_TIMEOUT(delegate->hotkeyMonitor.has_value(), wait);

    // The Download pill waits for keys.
    delegate->openSettingsWithTab(SettingsTab::shortcuts);
    QTRY_VERIFY_WITH_TIMEOUT(delegate->settingsWindow && delegate->settingsWindow->window()->isActive(), wait);
    QPointer<QQuickWindow> view = delegate->settingsWindow->window();
    const auto downloadPill = [view] { return view ? items(view, QStringLiteral("shortcutPill")).value(1) : nullptr; };
    const auto downloadPillText = [view] {
        const QList<QQuickItem*> texts = view ? items(view, QStringLiteral("pillText")) : QList<QQuickItem*>();
        return texts.size() > 1 ? texts[1]->property("text").toString() : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(downloadPill(), wait);
    QCOMPARE(downloadPillText(), QStringLiteral("Alt+Shift+D"));
    QSignalSpy drawn(view.data(), &QQuickWindow::frameSwapped);
    view->requestUpdate();
    QVERIFY(drawn.wait(wait));
    QQuickItem* pill = downloadPill();
    const QPoint at = view->mapToGlobal(pill->mapToScene(QPointF(pill->width() / 2, pill->height() / 2)).toPoint());
    QVERIFY(pointerWithXTest({QStringLiteral("move:%1,%2").arg(at.x()).arg(at.y()), "wait:50", "down:1", "up:1"}));
    QTRY_COMPARE_WITH_TIMEOUT(downloadPillText(), QStringLiteral("Press keys…"), wait);
    QTRY_VERIFY_WITH_TIMEOUT(keyboardIsGrabbed(), wait);

    // The window closed while it waits.
    if (closeButton)
        QVERIFY(closeWithWindowManager(view));
    else
        QVERIFY(typeWithXTest({"down:Control_L", "tap:w", "up:Control_L"}));
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), wait);
    QTRY_VERIFY_WITH_TIMEOUT(!keyboardIsGrabbed(), wait);
    QVERIFY(!ShortcutManager::shared().recordingShortcut);
    QCOMPARE(ShortcutManager::shared().shortcut(ShortcutAction::download).key, QStringLiteral("d"));

    // The Download chord, pressed on the desktop, opens the download panel.
    logs.clear();
    QVERIFY(typeWithXTest({"down:Alt_L", "down:Shift_L", "tap:d", "up:Shift_L", "up:Alt_L"}));
    QTRY_VERIFY_WITH_TIMEOUT(delegate->downloadWindow && delegate->downloadWindow->isVisible(), wait);
    QVERIFY(logs.contains(QStringLiteral("Download hotkey detected!")));

    for (QWindow* window : QGuiApplication::topLevelWindows())
        window->hide();
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setDesktopAccessibility(false);
}

TEVU_TEST(ShortcutRecorderDesktopTest)
#include "ShortcutRecorderDesktopTest.moc"
