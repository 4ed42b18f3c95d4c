// The Shortcuts tab's recorder on the harness's desktop, keys typed through XTest: a chord that another
// program has grabbed for itself (as xbindkeys would) is reported on its row and not saved, Escape saves
// nothing, and the chord recorded next is exactly the one pressed; the settings closed, minimized or left
// for another application while a pill waits give every shortcut back, and the keys typed elsewhere stay
// where they are typed.

#include "SettingsFixture.h"

#include "app/AppDelegate.h"
#include "app/ShortcutManager.h"
#include "commandbar/SpotlightWindow.h"
#include "core/Preferences.h"
#include "download/DownloadWindow.h"
#include "services/AuthService.h"
#include "support/DesktopEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/TargetApp.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 15000;

// A click of the pointer in the middle of the index-th item so named on screen, once the window has drawn its
// latest change (the rows are made anew at each change and laid out for the next frame).
bool clickItem(QQuickWindow* window, const QString& name, int index = 0)
{
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->requestUpdate();
    QQuickItem* item = drawn.wait(wait) ? items(window, name).value(index) : nullptr;
    if (!item)
        return false;
    const QPoint at = window->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return pointerWithXTest({QStringLiteral("move:%1,%2").arg(at.x()).arg(at.y()), "wait:50", "down:1", "up:1"});
}

// The Download row's pill as it reads now.
QString downloadPillText(QQuickWindow* window)
{
    const QList<QQuickItem*> texts = window ? items(window, QStringLiteral("pillText")) : QList<QQuickItem*>();
    return texts.size() > 1 ? texts[1]->property("text").toString() : QString();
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

// Asks the window manager to minimize a window, as a task bar does (WM_CHANGE_STATE to IconicState).
bool minimizeWithWindowManager(quint64 window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Status sent = XIconifyWindow(display, ::Window(window), DefaultScreen(display));
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The user's hands, apart from tevu: steps made through XTest on a thread of their own while tevu's main
// loop goes on (the test runs in tevu's process), as a person clicks and types while the program works.
class Hands {
public:
    explicit Hands(std::function<bool()> steps) : worker([this, steps = std::move(steps)] {
        succeeded = steps();
        finished = true;
    })
    {
    }
    ~Hands() { worker.join(); }
    bool done() const { return finished; }
    std::atomic<bool> succeeded{false};

private:
    std::atomic<bool> finished{false};
    std::thread worker;
};

// A started tevu with the Shortcuts tab open and its Download pill waiting for keys (clicked with the
// pointer); the settings window, or null when it did not get that far.
QPointer<QQuickWindow> waitOnTheDownloadPill(AppDelegate& delegate)
{
    delegate.openSettingsWithTab(SettingsTab::shortcuts);
    if (!QTest::qWaitFor([&] { return delegate.settingsWindow && delegate.settingsWindow->window()->isActive(); }, wait))
        return nullptr;
    QPointer<QQuickWindow> view = delegate.settingsWindow->window();
    if (!QTest::qWaitFor([&] { return inputFocusWindow() == quint64(view->winId()); }, wait)
        || !clickItem(view, QStringLiteral("shortcutPill"), 1))
        return nullptr;
    if (!QTest::qWaitFor([&] { return downloadPillText(view) == QStringLiteral("Press keys…") && keyboardIsGrabbed(); }, wait))
        return nullptr;
    return view;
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
    void leavingTheSettingsWhileAPillWaitsLeavesTheKeysWhereTheyAreTyped_data();
    void leavingTheSettingsWhileAPillWaitsLeavesTheKeysWhereTheyAreTyped();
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
    QPointer<QQuickWindow> view = waitOnTheDownloadPill(*delegate);
    QVERIFY(view);

    // The window closed while it waits.
    if (closeButton)
        QVERIFY(closeWithWindowManager(view));
    else
        QVERIFY(typeWithXTest({"down:Control_L", "tap:w", "up:Control_L"}));
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), wait);
    QTRY_VERIFY_WITH_TIMEOUT(!keyboardIsGrabbed(), wait);
    QCOMPARE(ShortcutManager::shared().recordingWindow, 0u);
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

void ShortcutRecorderDesktopTest::leavingTheSettingsWhileAPillWaitsLeavesTheKeysWhereTheyAreTyped_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the settings minimized") << "minimize";
    QTest::newRow("a click into another application") << "click";
    QTest::newRow("another application activated from the task bar") << "task bar";
}

void ShortcutRecorderDesktopTest::leavingTheSettingsWhileAPillWaitsLeavesTheKeysWhereTheyAreTyped()
{
    QFETCH(QString, how);
    DesktopEnvironment desktop;
    LogCapture logs;
    QTemporaryDir folder;
    const QString typedIntoTerminal = folder.filePath(QStringLiteral("terminal keys"));
    TargetApp terminal;
    QVERIFY(terminal.startXterm(QStringLiteral("a shell"), typedIntoTerminal));
    QTRY_VERIFY_WITH_TIMEOUT(terminal.xtermReady(), wait);
    desktop.preferences().setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), {}};
    auto delegate = std::make_unique<AppDelegate>();
    delegate->didFinishLaunching();
    QTRY_VERIFY_WITH_TIMEOUT(delegate->hotkeyMonitor.has_value() && delegate->cmdSpaceEventTap, wait);

    QPointer<QQuickWindow> view = waitOnTheDownloadPill(*delegate);
    QVERIFY(view);
    const quint64 settingsWindow = quint64(view->winId());
    const QRect terminalFrame = windowGeometryOf(terminal.pid());
    const QPoint inTerminal(terminalFrame.left() + 20, terminalFrame.center().y());
    QVERIFY(!view->geometry().contains(inTerminal));

    // The user leaves the settings and types at once, a tenth of a second later as a quick hand does, while
    // tevu runs on: every key reaches the terminal, the first one too.
    const qint64 terminalPid = terminal.pid();
    Hands hands([how, settingsWindow, terminalPid, inTerminal] {
        bool left = false;
        if (how == QLatin1String("minimize"))
            left = minimizeWithWindowManager(settingsWindow);  // the focus falls back to the terminal
        else if (how == QLatin1String("click"))
            left = pointerWithXTest({QStringLiteral("move:%1,%2").arg(inTerminal.x()).arg(inTerminal.y()), "down:1", "up:1"});
        else
            left = activateWindowOf(terminalPid);
        return left && typeWithXTest({"wait:50", "tap:a", "tap:b", "tap:c"});
    });
    QTRY_VERIFY_WITH_TIMEOUT(hands.done(), wait);
    QVERIFY(hands.succeeded);
    QTRY_COMPARE_WITH_TIMEOUT(contents(typedIntoTerminal), QByteArray("abc"), wait);

    // The wait ended: the pill shows its chord again, nothing is recorded, the keyboard is free.
    QTRY_COMPARE_WITH_TIMEOUT(downloadPillText(view), QStringLiteral("Alt+Shift+D"), wait);
    QCOMPARE(ShortcutManager::shared().recordingWindow, 0u);
    QTRY_VERIFY_WITH_TIMEOUT(!keyboardIsGrabbed(), wait);

    // The Download chord, typed in the terminal, opens the download panel.
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::focusWindow(), wait);
    logs.clear();
    QVERIFY(typeWithXTest({"down:Alt_L", "down:Shift_L", "tap:d", "up:Shift_L", "up:Alt_L"}));
    QTRY_VERIFY_WITH_TIMEOUT(delegate->downloadWindow && delegate->downloadWindow->isVisible(), wait);
    QVERIFY(logs.contains(QStringLiteral("Download hotkey detected!")));
    delegate->downloadWindow->escapePressed();
    QTRY_VERIFY_WITH_TIMEOUT(!delegate->downloadWindow || !delegate->downloadWindow->isVisible(), wait);

    // In the command bar, a chord is the bar's: Ctrl+A there selects the text and becomes no shortcut.
    QVERIFY(activateWindowOf(terminalPid));
    QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), terminalPid, wait);
    QVERIFY(typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    const auto bar = [&] { return delegate->spotlightWindow.data(); };
    QTRY_VERIFY_WITH_TIMEOUT(bar() && bar()->isVisible() && bar()->searchBarHostingView->isActive(), wait);
    QTRY_COMPARE_WITH_TIMEOUT(inputFocusWindow(), quint64(bar()->searchBarHostingView->winId()), wait);
    logs.clear();
    QVERIFY(typeWithXTest({"tap:a", "tap:b", "tap:c", "down:Control_L", "tap:a", "up:Control_L", "tap:x"}));
    // Ctrl+A selected what was typed: the x replaced it.
    QTRY_COMPARE_WITH_TIMEOUT(bar() ? bar()->barViewModel->searchText() : QString(), QStringLiteral("x"), wait);
    QVERIFY(typeWithXTest({"tap:Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(!bar() || !bar()->isVisible(), wait);
    const KeyboardShortcut download = ShortcutManager::shared().shortcut(ShortcutAction::download);
    QCOMPARE(download.key, QStringLiteral("d"));
    QCOMPARE(download.modifiers, (QStringList{QStringLiteral("option"), QStringLiteral("shift")}));
    QVERIFY(!desktop.preferences().contains(ShortcutManager::shared().userDefaultsKey));
    QCOMPARE(downloadPillText(view), QStringLiteral("Alt+Shift+D"));

    // Ctrl+A in the terminal is the terminal's.
    QVERIFY(activateWindowOf(terminalPid));
    QTRY_COMPARE_WITH_TIMEOUT(inputFocusWindow() != 0 && activeWindowPid() == terminalPid, true, wait);
    QVERIFY(typeWithXTest({"down:Control_L", "tap:a", "up:Control_L"}));
    QTRY_VERIFY2_WITH_TIMEOUT(contents(typedIntoTerminal).endsWith("\x01"),
                              contents(typedIntoTerminal).toPercentEncoding().constData(), wait);
    QVERIFY(!logs.contains(QStringLiteral("Download hotkey detected!")));

    for (QWindow* window : QGuiApplication::topLevelWindows())
        window->hide();
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEVU_TEST(ShortcutRecorderDesktopTest)
#include "ShortcutRecorderDesktopTest.moc"
