#include "app/AppDelegate.h"
#include "commandbar/providers/QRCodeService.h"
#include "core/Environment.h"
#include "core/Paths.h"
#include "core/Preferences.h"
#include "download/DownloadWindow.h"
#include "onboarding/OnboardingWindow.h"
#include "panels/ScreenshotWindow.h"
#include "panels/TranslateWindow.h"
#include "panels/XReplyWindow.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/linux/X11WindowControl.h"
#include "selection/AssistantWindow.h"
#include "services/AuthWindow.h"
#include "services/CreditsService.h"
#include "settings/SettingsWindow.h"
#include "settings/SnippetEditorView.h"
#include "settings/SnippetEditorWindowController.h"
#include "support/DesktopEnvironment.h"
#include "support/LogCapture.h"
#include "support/TabWalk.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/WindowControls.h"
#include "support/XTestKeys.h"
#include "voice/VoiceInputService.h"
#include "voice_ui/NoAudioNoticeWindow.h"
#include "voice_ui/VoiceInputWindow.h"

#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QtMath>

#include <map>
#include <memory>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 20000;
// The desktop's own bars, in the X server's pixels: a panel along the top edge and a tray along the bottom
// one. The work area lies between them.
constexpr int topPanelHeight = 30;
constexpr int trayHeight = 40;

// One bar of the desktop: trayer docked along an edge, reserving its height (a strut) from the work area.
struct DockedBar {
    QProcess process;

    DockedBar(const QString& edge, int height)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("trayer"),
                      {"--edge", edge, "--align", "left", "--widthtype", "percent", "--width", "100", "--height",
                       QString::number(height), "--SetDockType", "true", "--SetPartialStrut", "true",
                       "--transparent", "false", "--tint", "0x303030"});
    }
    ~DockedBar() { stop(); }
    void stop()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
};

// The panel on top and the tray below, as a desktop has them. Gone, they leave the whole screen to the
// next test, which thus never mistakes their work area for its own panels'.
struct DesktopPanels {
    DockedBar top{QStringLiteral("top"), topPanelHeight};
    DockedBar tray{QStringLiteral("bottom"), trayHeight};

    ~DesktopPanels()
    {
        top.stop();
        tray.stop();
        const QScreen* screen = QGuiApplication::primaryScreen();
        QTest::qWaitFor([screen] { return screen->availableGeometry() == screen->geometry(); }, wait);
    }

    // Whether the window manager has taken both edges from the work area.
    static bool inPlace()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal ratio = screen->devicePixelRatio();
        return QTest::qWaitFor(
            [screen, ratio] {
                const QRect area = screen->availableGeometry();
                const QRect whole = screen->geometry();
                return area.top() >= whole.top() + qFloor(topPanelHeight / ratio)
                       && area.bottom() <= whole.bottom() - qFloor(trayHeight / ratio);
            },
            wait);
    }
};

// The settings window on a tab, shown and active.
std::unique_ptr<SettingsWindow> shownSettings(SettingsTab tab)
{
    auto settings = std::make_unique<SettingsWindow>(tab);
    settings->show();
    if (!QTest::qWaitFor([&] { return settings->window()->isActive(); }, wait))
        return nullptr;
    return settings;
}

// The work area of the window's screen in Qt's coordinates, as the window manager announces it
// (_NET_WORKAREA, read by the platform layer).
QRect workArea(QWindow& window)
{
    Platform& platform = *env().platform;
    const std::optional<ScreenInfo> screen = platform.windowControl->screenOfWindow(window.winId());
    return screen ? platform.screens->toQt(screen->visibleFrame).toRect() : QRect();
}

// The window's frame, the window manager's decorations included, in Qt's coordinates, as the X server
// has it.
QRect outerFrame(QWindow& window)
{
    auto* control = dynamic_cast<X11WindowControl*>(env().platform->windowControl.get());
    const std::optional<QRect> native = control ? control->outerFrame(window.winId()) : std::nullopt;
    if (!native)
        return {};
    const qreal ratio = window.devicePixelRatio();
    return QRectF(QPointF(native->topLeft()) / ratio, QSizeF(native->size()) / ratio).toAlignedRect();
}

QString describeRect(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3×%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}


bool sameSize(QSize a, QSize b)
{
    return qAbs(a.width() - b.width()) <= 1 && qAbs(a.height() - b.height()) <= 1;
}

// The window lies in the work area, frame and all, and is as large as the area allows up to its own size.
void checkFitted(QWindow& window, QSize preferred)
{
    QTRY_VERIFY_WITH_TIMEOUT(window.isExposed() && !outerFrame(window).isEmpty(), wait);
    const QRect area = workArea(window);
    QVERIFY(!area.isEmpty());
    const QRect screen = window.screen()->geometry();
    const qreal ratio = window.devicePixelRatio();
    QVERIFY2(area.top() >= screen.top() + qFloor(topPanelHeight / ratio)
                 && area.height() <= screen.height() - (topPanelHeight + trayHeight) / ratio + 1,
             qPrintable(QStringLiteral("the panels leave %1 of %2").arg(describeRect(area), describeRect(screen))));
    // Its own size where that fits, else all the room there is, the frame the X server has (once a move
    // under way has reached it) inside the area.
    QSize expected;
    const auto fitted = [&] {
        const QRect frame = outerFrame(window);
        expected = preferred.boundedTo(area.size() - (frame.size() - window.size()));
        return area.contains(frame) && sameSize(window.size(), expected);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(fitted(),
                              qPrintable(QStringLiteral("%1×%2 where %3×%4 fits; frame %5 in the work area %6")
                                             .arg(window.width()).arg(window.height()).arg(expected.width())
                                             .arg(expected.height())
                                             .arg(describeRect(outerFrame(window)), describeRect(area))),
                              wait);
}

// The window manager resizes the window when asked (as a drag on its border does): smaller, larger, and
// never below its minimum.
void checkResizable(QWindow& window)
{
    WindowControl& control = *env().platform->windowControl;
    const QRect area = workArea(window);
    const QRect frame = outerFrame(window);
    const QSize decorations = frame.size() - window.size();
    const QSize between = (window.size() + window.minimumSize()) / 2;
    QVERIFY(control.setWindowFrame(window.winId(), QRect(frame.topLeft(), between + decorations)));
    QTRY_VERIFY2_WITH_TIMEOUT(sameSize(window.size(), between),
                              qPrintable(QStringLiteral("asked for %1×%2, is %3×%4").arg(between.width())
                                             .arg(between.height()).arg(window.width()).arg(window.height())),
                              wait);
    QVERIFY(control.setWindowFrame(window.winId(), area));
    QTRY_VERIFY_WITH_TIMEOUT(sameSize(window.size(), area.size() - decorations), wait);
    QVERIFY(control.setWindowFrame(window.winId(), QRect(area.topLeft(), QSize(100, 80))));
    QTRY_VERIFY_WITH_TIMEOUT(sameSize(window.size(), window.minimumSize()), wait);
}

// Whether the keys typed so far have reached the window, the last of them without a visible effect: a Tab
// typed after them, from no control, has brought the focus to one (the server delivers keys in order).
bool keysHandled(QQuickWindow& window)
{
    return press(QStringLiteral("Tab"))
           && QTest::qWaitFor([&] { return window.activeFocusItem() && window.activeFocusItem()->activeFocusOnTab(); },
                              wait);
}

// Whether an item lies inside the one named `name`.
bool within(const QQuickItem* item, const QString& name)
{
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (up->objectName() == name)
            return true;
    }
    return false;
}

std::map<QString, PreferenceValue> everyPreference(Preferences& preferences)
{
    std::map<QString, PreferenceValue> all;
    for (const QString& key : preferences.keys())
        all[key] = preferences.value(key);
    return all;
}

// A click through XTest at a point of the window (in its own coordinates), which the X server counts in
// its pixels: scaled by the screen's factor from the screen's origin.
bool clickAt(QQuickWindow& window, QPointF point)
{
    const QPointF origin = window.screen()->geometry().topLeft();
    const QPointF at = origin + (window.mapToGlobal(point) - origin) * window.devicePixelRatio();
    return pointerWithXTest({QStringLiteral("move:%1,%2").arg(qRound(at.x())).arg(qRound(at.y())), "wait:30", "down:1",
                             "up:1"});
}

bool clickItem(QQuickWindow& window, QQuickItem* item)
{
    return item && clickAt(window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

// Whether the onboarding's page on screen has faded in.
bool pageSettled(QQuickWindow& window)
{
    QQuickItem* loader = window.findChild<QQuickItem*>(QStringLiteral("pageLoader"));
    const auto* page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    return page && page->opacity() == 1.0;
}

QQuickItem* named(QQuickWindow& window, const QString& name)
{
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
        if (item->isVisible() && item->objectName() == name)
            found << item;
        for (QQuickItem* child : item->childItems())
            look(child);
    };
    look(window.contentItem());
    return found.isEmpty() ? nullptr : found.last();
}

// Whether a control can be brought on view: it is, or the scroll view that holds it scrolls to it as far
// as a user can scroll.
bool reachable(QQuickItem* control)
{
    if (wholeOnView(control))
        return true;
    for (QQuickItem* up = control->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable"))
            continue;
        auto* content = up->property("contentItem").value<QQuickItem*>();
        const QRectF at = control->mapRectToItem(content, QRectF(0, 0, control->width(), control->height()));
        const auto scrolledTo = [](qreal start, qreal length, qreal view, qreal extent) {
            return qBound(0.0, start + length / 2 - view / 2, qMax(0.0, extent - view));
        };
        up->setProperty("contentX", scrolledTo(at.x(), at.width(), up->width(), up->property("contentWidth").toReal()));
        up->setProperty("contentY", scrolledTo(at.y(), at.height(), up->height(), up->property("contentHeight").toReal()));
        return QTest::qWaitFor([control] { return wholeOnView(control); }, 2000);
    }
    return false;
}

// The windows of tevu that open on their own, away from the settings: the panels, the notice, the QR
// code, the snippet editor and the sign-in window.
enum class Opened {
    download,
    translation,
    screenshot,
    grownScreenshot,
    reply,
    grownReply,
    answer,
    answerBesideThePill,
    notice,
    qrCode,
    snippetEditor,
    signIn,
};

// One of them, opened as its opener does: its window, its own size, and the control of its top row a
// user reaches first, with what a click on it does.
struct OpenedWindow {
    QPointer<QQuickWindow> window;
    QSize meant;
    QString topControl;
    std::function<bool()> clicked;
    std::shared_ptr<QObject> owner;
};

// The recording pill's frame at the top of the main screen, where the pill rests by default (y up).
QRectF pillAtTheTop()
{
    const ScreenInfo screen = *env().platform->screens->mainScreen();
    return pillposition::placement(PillPosition::topCenter, screen.frame, screen.visibleFrame,
                                   VoiceInputWindow::pillWidth, VoiceInputWindow::pillHeight);
}

bool hasFocus(QQuickWindow* window, const QString& name)
{
    QQuickItem* item = window ? window->findChild<QQuickItem*>(name) : nullptr;
    return item && item->hasActiveFocus();
}

// The height a growing panel reaches: its own, or the work area's where that is lower.
bool grownTo(QQuickWindow* window, int height)
{
    return window && QTest::qWaitFor([&] { return qAbs(window->height() - height) <= 1; }, wait);
}

OpenedWindow open(Opened which)
{
    OpenedWindow opened;
    const QString text = QStringLiteral("Grüße aus Zürich, 東京 🙂");
    switch (which) {
    case Opened::download: {
        auto panel = std::make_shared<DownloadWindow>();
        panel->show();
        opened = {panel->window(), QSize(520, 400), QStringLiteral("linkField"), {}, panel};
        opened.clicked = [w = opened.window] { return hasFocus(w, QStringLiteral("linkField")); };
        break;
    }
    case Opened::translation: {
        auto panel = std::make_shared<TranslateWindow>();
        panel->show(QString());
        panel->orderFront();
        opened = {panel->hostingView, QSize(600, 400), QStringLiteral("closeButton"), {}, panel};
        opened.clicked = [panel = panel.get()] { return !panel->isVisible(); };
        break;
    }
    case Opened::screenshot:
    case Opened::grownScreenshot: {
        const QString picture = env().paths->privateTempDir() + QStringLiteral("/tevu_screenshot_windows.png");
        QImage image(640, 400, QImage::Format_RGB32);
        image.fill(QColor(20, 120, 200));
        image.save(picture, "PNG");
        auto panel = std::make_shared<ScreenshotWindow>(picture);
        panel->show();
        opened = {panel->window(), QSize(680, 254), QStringLiteral("inputField"), {}, panel};
        opened.clicked = [w = opened.window] { return hasFocus(w, QStringLiteral("inputField")); };
        if (which == Opened::grownScreenshot) {
            // A question, then an answer that asks for all the height the panel may take.
            panel->expandAndSubmit(text);
            const int area = workArea(*panel->window()).height();
            if (!grownTo(panel->window(), qMin(350, area)))
                return {};
            panel->handleHeightChange(2000);
            if (!grownTo(panel->window(), qMin(600, area)))
                return {};
            opened.meant = QSize(680, 600);
        }
        break;
    }
    case Opened::reply:
    case Opened::grownReply: {
        // Without credit the bar stays as it opened; with some it grows into its result area.
        CreditsService::shared().setCredits(which == Opened::grownReply ? 5 : 0);
        auto panel = std::make_shared<XReplyWindow>(text);
        panel->show();
        opened = {panel->window(), QSize(500, 50), QStringLiteral("closeButton"), {}, panel};
        opened.clicked = [panel = panel.get()] { return !panel->isVisible(); };
        if (which == Opened::grownReply) {
            if (!grownTo(panel->window(), qMin(350, workArea(*panel->window()).height())))
                return {};
            opened.meant = QSize(500, 350);
        }
        break;
    }
    case Opened::answer:
    case Opened::answerBesideThePill: {
        std::shared_ptr<AssistantWindow> panel;
        if (which == Opened::answer) {
            panel = std::make_shared<AssistantWindow>(text);
            panel->orderFront();
        } else {
            panel = std::make_shared<AssistantWindow>(text, pillAtTheTop());
            panel->animateFromPill(pillAtTheTop());
        }
        opened = {panel->window(), QSize(650, 400), QStringLiteral("closeButton"), {}, panel};
        opened.clicked = [panel = panel.get()] { return !panel->isVisible(); };
        // Grown out of the pill: the X server has the last of the animation's frames.
        const Screens& screens = *env().platform->screens;
        const QSize grown =
            screens.toQt(AssistantWindow::frameBesidePill(pillAtTheTop(), screens.screens(), screens.mainScreen()))
                .toRect()
                .size();
        if (which == Opened::answerBesideThePill
            && !QTest::qWaitFor([&] { return panel->opacity() == 1.0 && panel->window()->size() == grown; }, wait))
            return {};
        break;
    }
    case Opened::notice:
        NoAudioNoticeWindow::show(pillAtTheTop(), {});
        if (QQuickWindow* card = NoAudioNoticeWindow::currentPanel())
            opened = {card, card->size(), QStringLiteral("closeButton"), [] { return !NoAudioNoticeWindow::currentPanel(); }, {}};
        break;
    case Opened::qrCode:
        if (QRCodePanel* panel = QRCodePanel::show(QRCodeService::generateQRCode(text, 256), text))
            opened = {panel->window(), QSize(QRCodePanel::width, QRCodePanel::height), {}, {}, {}};
        break;
    case Opened::snippetEditor: {
        auto editor = std::make_unique<SnippetEditorView>(SnippetEditorMode::addWithText(text));
        editor->onCancel = [] { SnippetEditorWindowController::shared().close(); };
        SnippetEditorWindowController::shared().show(std::move(editor));
        opened = {SnippetEditorWindowController::shared().window,
                  QSize(SnippetEditorWindowController::width, SnippetEditorWindowController::height),
                  QStringLiteral("closeButton"), [] { return !SnippetEditorWindowController::shared().window; }, {}};
        break;
    }
    case Opened::signIn: {
        // Without a Google client the Google button says so under the fields.
        auto window = std::make_shared<AuthWindow>();
        window->show();
        opened = {window->window(), QSize(AuthWindow::width, AuthWindow::height), QStringLiteral("googleButton"),
                  {}, window};
        opened.clicked = [window = window.get()] { return window->viewModel().errorVisible(); };
        break;
    }
    }
    return opened;
}

}  // namespace

// tevu's own windows on a desktop with a panel on top and a tray below: they open in the work area the
// panels leave, shrunk to it where it is smaller than they are, with every control within reach. The
// settings and the onboarding also: the window manager resizes them; Tab walks every control in reading
// order, each on view with its focus ring; keys act only on the control that shows the focus. The sign-in
// window likewise. Registered five times (tests/app/CMakeLists.txt): on the harness's 1920×1080 screen, on a
// 1024×640 one, and on 1600×1000 and 1920×1080 at scale factor 2; and for the sign-in window on 1366×768 at
// scale factor 2, whose work area is smaller than that window.
class WindowsDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void everyWindowOpensInsideTheWorkArea_data();
    void everyWindowOpensInsideTheWorkArea();
    void everySettingsControlIsReachableAndTheWindowFits_data();
    void everySettingsControlIsReachableAndTheWindowFits();
    void keysActOnlyOnTheFocusedControl();
    void theFocusFollowsARebuiltControl();
    void pickersAndConfirmationsKeepTheKeyboard();
    void theNewModeSheetIsWalkedInReadingOrder();
    void onboardingFitsAndAnswersTheKeyboard();
    void signInFitsAndAnswersTheKeyboard();
};

void WindowsDesktopTest::everyWindowOpensInsideTheWorkArea_data()
{
    QTest::addColumn<Opened>("which");
    QTest::newRow("download panel") << Opened::download;
    QTest::newRow("translation panel") << Opened::translation;
    QTest::newRow("screenshot panel") << Opened::screenshot;
    QTest::newRow("screenshot panel grown with its answer") << Opened::grownScreenshot;
    QTest::newRow("reply composer") << Opened::reply;
    QTest::newRow("reply composer grown") << Opened::grownReply;
    QTest::newRow("answer panel") << Opened::answer;
    QTest::newRow("answer panel beside the pill") << Opened::answerBesideThePill;
    QTest::newRow("no-audio notice") << Opened::notice;
    QTest::newRow("QR code") << Opened::qrCode;
    QTest::newRow("snippet editor") << Opened::snippetEditor;
    QTest::newRow("sign-in window") << Opened::signIn;
}

void WindowsDesktopTest::everyWindowOpensInsideTheWorkArea()
{
    QFETCH(Opened, which);
    DesktopEnvironment desktop;
    DesktopPanels panels;
    QVERIFY(panels.inPlace());
    const OpenedWindow opened = open(which);
    QVERIFY(opened.window);
    QQuickWindow& window = *opened.window;

    // Inside the work area, frame and all, as large as the area lets it be.
    checkFitted(window, opened.meant);
    // Every control on view, or brought there by scrolling its view.
    for (QQuickItem* control : controlsOf(&window))
        QVERIFY2(reachable(control), qPrintable(describe(control)));
    // The top row answers a click: nothing of it lies beyond the screen's edge or under a panel.
    if (!opened.topControl.isEmpty()) {
        QQuickItem* control = named(window, opened.topControl);
        QVERIFY(control && reachable(control));
        QVERIFY(clickItem(window, control));
        QTRY_VERIFY_WITH_TIMEOUT(opened.clicked(), wait);
    }

    NoAudioNoticeWindow::dismiss();
    SnippetEditorWindowController::shared().close();
    // The QR code stays half a minute on its own: closed, so that it covers no window of the cases after it.
    if (which == Opened::qrCode)
        opened.window->close();
}

void WindowsDesktopTest::everySettingsControlIsReachableAndTheWindowFits_data()
{
    QTest::addColumn<int>("tab");
    for (int tab = 0; tab < 6; ++tab)
        QTest::newRow(qPrintable(settingstab::rawValue(*settingstab::fromIndex(tab)))) << tab;
}

void WindowsDesktopTest::everySettingsControlIsReachableAndTheWindowFits()
{
    QFETCH(int, tab);
    DesktopEnvironment desktop;
    DesktopPanels panels;
    QVERIFY(panels.inPlace());
    const auto settings = shownSettings(SettingsTab::general);
    QVERIFY(settings);
    QQuickWindow& window = *settings->window();
    checkFitted(window, QSize(SettingsWindow::width, SettingsWindow::height));

    // The tab chosen from the keyboard: Tab to its sidebar item, Space.
    QQuickItem* item = named(window, QStringLiteral("tab%1").arg(tab));
    QVERIFY(item);
    QQuickItem* tabArea = item->findChild<QQuickItem*>(QStringLiteral("pressArea"));
    QVERIFY(tabTo(window, [tabArea](QQuickItem* focused) { return focused == tabArea; }));
    QVERIFY(press(QStringLiteral("space")));
    QTRY_COMPARE_WITH_TIMEOUT(settings->settingsViewModel->selectedTabIndex(), tab, wait);

    const QList<QQuickItem*> stops = walkWithTab(window);
    QVERIFY(!stops.isEmpty());
    QVERIFY(stops.size() > 8);  // the sidebar's six tabs, its two buttons, and the page's controls

    // Shift+Tab walks the same stops backwards.
    for (qsizetype i = stops.size() - 1; i >= stops.size() - 5; --i) {
        QVERIFY(shiftTab());
        QTRY_COMPARE_WITH_TIMEOUT(focusedControl(window), stops[i], wait);
        QVERIFY(wholeOnView(stops[i]));
    }

    QVERIFY(window.minimumSize().width() < SettingsWindow::width);
    checkResizable(window);
}

void WindowsDesktopTest::keysActOnlyOnTheFocusedControl()
{
    DesktopEnvironment desktop;
    Preferences& preferences = desktop.preferences();
    const QString alwaysReady = QLatin1String(VoiceInputService::alwaysReadyKey);
    preferences.setBool(alwaysReady, false);
    const auto settings = shownSettings(SettingsTab::general);
    QVERIFY(settings);
    bool closed = false;
    settings->onClose = [&closed] { closed = true; };
    QQuickWindow& window = *settings->window();
    QQuickItem* alwaysReadySwitch = named(window, QStringLiteral("alwaysReadySwitch"));
    QVERIFY(alwaysReadySwitch);

    // The switch clicked on and off, then "Home" in the sidebar: a Space or Return after that changes
    // nothing.
    QQuickItem* scroller = named(window, QStringLiteral("pageScroller"));
    const double below = alwaysReadySwitch->mapToItem(scroller, QPointF(0, alwaysReadySwitch->height())).y();
    scroller->setProperty("contentY", qMax(0.0, below + 20 - scroller->height()));
    QTRY_VERIFY_WITH_TIMEOUT(wholeOnView(alwaysReadySwitch), wait);
    QVERIFY(clickItem(window, alwaysReadySwitch));
    QTRY_VERIFY_WITH_TIMEOUT(preferences.boolValue(alwaysReady), wait);
    QVERIFY(clickItem(window, alwaysReadySwitch));
    QTRY_VERIFY_WITH_TIMEOUT(!preferences.boolValue(alwaysReady), wait);
    QVERIFY(clickItem(window, named(window, QStringLiteral("tab0"))));
    const std::map<QString, PreferenceValue> untouched = everyPreference(preferences);
    QVERIFY(!focusedControl(window));
    QVERIFY(press(QStringLiteral("space")));
    QVERIFY(press(QStringLiteral("Return")));
    QVERIFY(keysHandled(window));
    QVERIFY(everyPreference(preferences) == untouched);

    // Tab to the switch, Space: that switch, and nothing else, changes.
    QVERIFY(tabTo(window, [alwaysReadySwitch](QQuickItem* focused) { return focused == alwaysReadySwitch; }));
    QTRY_VERIFY_WITH_TIMEOUT(wholeOnView(alwaysReadySwitch), wait);
    QVERIFY(showsFocusRing(picture(window), alwaysReadySwitch));
    QVERIFY(press(QStringLiteral("space")));
    QTRY_VERIFY_WITH_TIMEOUT(preferences.boolValue(alwaysReady), wait);
    std::map<QString, PreferenceValue> expected = untouched;
    expected[alwaysReady] = true;
    QVERIFY(everyPreference(preferences) == expected);
    // Return flips it back; the focus stays on it.
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(!preferences.boolValue(alwaysReady), wait);
    QCOMPARE(window.activeFocusItem(), alwaysReadySwitch);
    // A click elsewhere takes the focus (and its ring) away from the switch: Space no longer reaches it.
    QVERIFY(clickItem(window, named(window, QStringLiteral("tab0"))));
    QTRY_VERIFY_WITH_TIMEOUT(!focusedControl(window), wait);
    QVERIFY(!shownFocusRing(alwaysReadySwitch));
    QVERIFY(press(QStringLiteral("space")));
    QVERIFY(keysHandled(window));
    QVERIFY(!preferences.boolValue(alwaysReady));

    // Ctrl+W closes the window, as its close button does.
    QVERIFY(typeWithXTest({"down:Control_L", "tap:w", "up:Control_L"}));
    QTRY_VERIFY_WITH_TIMEOUT(!settings->isVisible(), wait);
    QVERIFY(closed);
}

void WindowsDesktopTest::theFocusFollowsARebuiltControl()
{
    DesktopEnvironment desktop;
    const auto settings = shownSettings(SettingsTab::shortcuts);
    QVERIFY(settings);
    QQuickWindow& window = *settings->window();
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("bubbleMenuSection")), wait);

    // The first action of the bubble menu moved down with its arrow, from the keyboard: the list is drawn
    // afresh, and the focus is on the same arrow of the same action, one row lower.
    const auto rowOf = [](QQuickItem* item) {
        while (item && !item->objectName().startsWith(QLatin1String("bubbleRow_")))
            item = item->parentItem();
        return item;
    };
    const auto rowsInOrder = [&] {
        QList<QQuickItem*> rows;
        for (QQuickItem* control : controlsOf(&window)) {
            if (QQuickItem* row = rowOf(control); row && !rows.contains(row))
                rows << row;
        }
        std::sort(rows.begin(), rows.end(),
                  [](QQuickItem* a, QQuickItem* b) { return sceneRect(a).top() < sceneRect(b).top(); });
        QStringList names;
        for (QQuickItem* row : rows)
            names << row->objectName();
        return names;
    };
    const QStringList before = rowsInOrder();
    QVERIFY(before.size() > 2);
    const auto isFirstRowsDownArrow = [&](QQuickItem* focused) {
        return focused && focused->parentItem() && focused->parentItem()->objectName() == QLatin1String("downButton")
               && rowOf(focused)->objectName() == before.first();
    };
    const auto onFirstRowsDownArrow = [&] { return isFirstRowsDownArrow(window.activeFocusItem()); };
    QVERIFY(tabTo(window, isFirstRowsDownArrow));
    QQuickItem* arrow = window.activeFocusItem();
    QVERIFY(press(QStringLiteral("space")));
    QTRY_COMPARE_WITH_TIMEOUT(rowsInOrder().value(1), before.first(), wait);
    QTRY_VERIFY_WITH_TIMEOUT(focusedControl(window) && focusedControl(window) != arrow, wait);
    QVERIFY(onFirstRowsDownArrow());
    QTRY_VERIFY_WITH_TIMEOUT(wholeOnView(focusedControl(window)), wait);
    QVERIFY(showsFocusRing(picture(window), focusedControl(window)));
    // And again: the same action one further down.
    QVERIFY(press(QStringLiteral("space")));
    QTRY_COMPARE_WITH_TIMEOUT(rowsInOrder().value(2), before.first(), wait);
    QTRY_VERIFY_WITH_TIMEOUT(onFirstRowsDownArrow(), wait);
}

void WindowsDesktopTest::pickersAndConfirmationsKeepTheKeyboard()
{
    DesktopEnvironment desktop;
    const auto settings = shownSettings(SettingsTab::notifications);
    QVERIFY(settings);
    QQuickWindow& window = *settings->window();
    const QString frequency = QStringLiteral("tevu_notification_frequency");

    // The frequency picker: Space opens its menu on the chosen option, Down and Return choose the next one,
    // and the focus is back on the picker.
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("frequencyPicker")), wait);
    QVERIFY(tabTo(window, [](QQuickItem* item) { return within(item, QStringLiteral("frequencyPicker")); }));
    QQuickItem* picker = window.activeFocusItem();
    QVERIFY(press(QStringLiteral("space")));
    QTRY_VERIFY_WITH_TIMEOUT(within(window.activeFocusItem(), QStringLiteral("option_2")), wait);  // Normal
    QVERIFY(press(QStringLiteral("Down")));
    QTRY_VERIFY_WITH_TIMEOUT(within(window.activeFocusItem(), QStringLiteral("option_3")), wait);
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.preferences().stringValue(frequency), QStringLiteral("Frequent (3/day)"), wait);
    QTRY_COMPARE_WITH_TIMEOUT(window.activeFocusItem(), picker, wait);
    // Escape closes a menu opened again and chooses nothing.
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(within(window.activeFocusItem(), QStringLiteral("option_3")), wait);
    QVERIFY(press(QStringLiteral("Up")));
    QTRY_VERIFY_WITH_TIMEOUT(within(window.activeFocusItem(), QStringLiteral("option_2")), wait);
    QVERIFY(press(QStringLiteral("Escape")));
    QTRY_COMPARE_WITH_TIMEOUT(window.activeFocusItem(), picker, wait);
    QCOMPARE(desktop.preferences().stringValue(frequency), QStringLiteral("Frequent (3/day)"));
    // A long menu (the hours) opens scrolled to the chosen option (22:00), and follows the arrows.
    QVERIFY(tabTo(window, [](QQuickItem* item) { return within(item, QStringLiteral("quietStartPicker")); }));
    QVERIFY(press(QStringLiteral("space")));
    QTRY_VERIFY_WITH_TIMEOUT(within(window.activeFocusItem(), QStringLiteral("option_22")), wait);
    QTRY_VERIFY_WITH_TIMEOUT(wholeOnView(window.activeFocusItem()), wait);
    for (const char* option : {"option_21", "option_20", "option_19", "option_18", "option_17", "option_16",
                               "option_15", "option_14", "option_13", "option_12"}) {
        QVERIFY(press(QStringLiteral("Up")));
        QTRY_VERIFY_WITH_TIMEOUT(within(window.activeFocusItem(), QLatin1String(option)), wait);
        QTRY_VERIFY_WITH_TIMEOUT(wholeOnView(window.activeFocusItem()), wait);
    }
    QVERIFY(press(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(within(window.activeFocusItem(), QStringLiteral("quietStartPicker")), wait);

    // Sign out asks first; Tab walks the two buttons of the question only, and Escape gives the focus back.
    settings->settingsViewModel->setSelectedTab(SettingsTab::account);
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("signOutButton")), wait);
    QVERIFY(tabTo(window, [](QQuickItem* item) { return within(item, QStringLiteral("signOutButton")); }));
    QQuickItem* signOut = window.activeFocusItem();
    QVERIFY(press(QStringLiteral("space")));
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("dialogTitle")), wait);
    QSet<QQuickItem*> visited;
    for (int presses = 0; presses < 4; ++presses) {
        QQuickItem* before = window.activeFocusItem();
        QVERIFY(press(QStringLiteral("Tab")));
        QTRY_VERIFY_WITH_TIMEOUT(focusedControl(window) && window.activeFocusItem() != before, wait);
        QQuickItem* stop = focusedControl(window);
        const QString name = stop->objectName();
        QVERIFY2(name == QLatin1String("cancelButton") || name == QLatin1String("confirmButton"),
                 qPrintable(describe(stop)));
        QTRY_VERIFY_WITH_TIMEOUT(showsFocusRing(picture(window), stop), wait);
        visited << stop;
    }
    QCOMPARE(visited.size(), 2);
    QVERIFY(press(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!named(window, QStringLiteral("dialogTitle")), wait);
    QTRY_COMPARE_WITH_TIMEOUT(window.activeFocusItem(), signOut, wait);
}

void WindowsDesktopTest::theNewModeSheetIsWalkedInReadingOrder()
{
    DesktopEnvironment desktop;
    const auto settings = shownSettings(SettingsTab::voice);
    QVERIFY(settings);
    QQuickWindow& window = *settings->window();
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("newModeButton")), wait);
    QVERIFY(tabTo(window, [](QQuickItem* item) { return item->objectName() == QLatin1String("newModeButton"); }));
    QVERIFY(press(QStringLiteral("space")));
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("instructionsEditor")), wait);
    QQuickItem* name = named(window, QStringLiteral("nameField"));
    QQuickItem* instructions = named(window, QStringLiteral("instructionsEditor"));
    QTRY_COMPARE_WITH_TIMEOUT(window.activeFocusItem(), name, wait);

    // A name, Tab, the instructions; Tab leaves them without typing a tab, Shift+Tab comes back and goes on
    // back to the name.
    QVERIFY(typeWithXTest({"tap:n", "tap:o", "tap:t", "tap:e", "tap:s"}));
    QVERIFY(press(QStringLiteral("Tab")));
    QTRY_COMPARE_WITH_TIMEOUT(window.activeFocusItem(), instructions, wait);
    QVERIFY(typeWithXTest({"tap:b", "tap:r", "tap:i", "tap:e", "tap:f"}));
    QVERIFY(press(QStringLiteral("Tab")));
    QTRY_VERIFY_WITH_TIMEOUT(within(focusedControl(window), QStringLiteral("example_0")), wait);
    QCOMPARE(instructions->property("text").toString(), QStringLiteral("brief"));
    QVERIFY(shiftTab());
    QTRY_COMPARE_WITH_TIMEOUT(window.activeFocusItem(), instructions, wait);
    QVERIFY(shiftTab());
    QTRY_COMPARE_WITH_TIMEOUT(window.activeFocusItem(), name, wait);
    QCOMPARE(instructions->property("text").toString(), QStringLiteral("brief"));
    QCOMPARE(name->property("text").toString(), QStringLiteral("notes"));

    // Once round with Tab: every control of the sheet, each on view with its ring, in reading order from
    // Cancel at the top to the last example (and from there round to Cancel).
    QList<QQuickItem*> stops{name};
    for (int presses = 0; presses < 20; ++presses) {
        QQuickItem* before = window.activeFocusItem();
        QVERIFY(press(QStringLiteral("Tab")));
        QTRY_VERIFY_WITH_TIMEOUT(focusedControl(window) && window.activeFocusItem() != before, wait);
        QQuickItem* stop = focusedControl(window);
        if (stop == name)
            break;
        QTRY_VERIFY_WITH_TIMEOUT(wholeOnView(stop), wait);
        QTRY_VERIFY2_WITH_TIMEOUT(showsFocusRing(picture(window), stop), qPrintable(describe(stop)), wait);
        stops << stop;
    }
    QStringList names;
    for (QQuickItem* stop : stops)
        names << (stop->objectName().isEmpty() ? stop->parentItem()->objectName() : stop->objectName());
    const qsizetype cancel = names.indexOf(QStringLiteral("leadingButton"));
    QVERIFY2(cancel >= 0, qPrintable(names.join(u' ')));
    const QList<QQuickItem*> reading = stops.mid(cancel) + stops.mid(0, cancel);
    for (qsizetype i = 1; i < reading.size(); ++i)
        QVERIFY2(readsAfter(reading[i - 1], reading[i]), qPrintable(names.join(u' ')));
    QCOMPARE(QStringList(names.mid(cancel) + names.mid(0, cancel)),
             (QStringList{"leadingButton", "saveButton", "nameField", "instructionsEditor", "example_0", "example_1",
                          "example_2"}));

    // Escape closes the sheet and gives the keyboard back to "New mode".
    QVERIFY(press(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!named(window, QStringLiteral("instructionsEditor")), wait);
    QTRY_COMPARE_WITH_TIMEOUT(focusedControl(window), named(window, QStringLiteral("newModeButton")), wait);
}

void WindowsDesktopTest::onboardingFitsAndAnswersTheKeyboard()
{
    DesktopEnvironment desktop;
    LogCapture logs;
    DesktopPanels panels;
    QVERIFY(panels.inPlace());
    QVERIFY(setDesktopAccessibility(false));
    auto delegate = std::make_unique<AppDelegate>();
    delegate->didFinishLaunching();
    QVERIFY(delegate->onboardingWindow);
    OnboardingWindow& onboarding = *delegate->onboardingWindow;
    OnboardingViewModel& model = onboarding.viewModel();
    model.endIntro();
    QQuickWindow& window = *onboarding.window();
    checkFitted(window, QSize(OnboardingWindow::width, OnboardingWindow::height));
    QTRY_VERIFY_WITH_TIMEOUT(window.isActive(), wait);

    // The welcome page, whole in the window however small it is, every control reached by Tab; Return
    // is its Continue.
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("continueButton")) && pageSettled(window), wait);
    for (QQuickItem* control : controlsOf(&window))
        QVERIFY2(wholeOnView(control), qPrintable(describe(control)));
    QVERIFY(!walkWithTab(window).isEmpty());
    QVERIFY(clickAt(window, QPointF(6, 6)));  // white: a click there leaves the controls
    QTRY_VERIFY_WITH_TIMEOUT(!focusedControl(window), wait);
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentPage(), 1, wait);

    // Permissions: without accessibility Continue cannot be used, and Return does nothing; Back, focused
    // by Tab, answers Return itself.
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("backButton")) && pageSettled(window), wait);
    for (QQuickItem* control : controlsOf(&window))
        QVERIFY2(wholeOnView(control), qPrintable(describe(control)));
    QVERIFY(press(QStringLiteral("Return")));
    QVERIFY(keysHandled(window));
    QCOMPARE(model.currentPage(), 1);
    QQuickItem* back = named(window, QStringLiteral("backButton"));
    QVERIFY(tabTo(window, [back](QQuickItem* focused) { return focused->parentItem() == back; }));
    QVERIFY(showsFocusRing(picture(window), window.activeFocusItem()));
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentPage(), 0, wait);
    // The Back button went with its page: the keys go to the page again.
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("continueButton")), wait);
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentPage(), 1, wait);

    // Allow from the keyboard switches accessibility on; its button goes, and the focus with it to
    // Continue, which can be used now: its ring shows, and Return is it.
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("accessibilityTile")) && pageSettled(window), wait);
    QVERIFY(tabTo(window, [](QQuickItem* focused) {
        return within(focused, QStringLiteral("allowButton")) && within(focused, QStringLiteral("accessibilityTile"));
    }));
    QVERIFY(showsFocusRing(picture(window), window.activeFocusItem()));
    QVERIFY(press(QStringLiteral("space")));
    QTRY_VERIFY_WITH_TIMEOUT(!named(window, QStringLiteral("allowButton")), wait);
    QTRY_VERIFY_WITH_TIMEOUT(within(focusedControl(window), QStringLiteral("continueButton")), wait);
    QVERIFY(wholeOnView(window.activeFocusItem()));
    QTRY_VERIFY_WITH_TIMEOUT(showsFocusRing(picture(window), window.activeFocusItem()), wait);
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentPage(), 2, wait);
    setDesktopAccessibility(false);

    // Every later page: all of it in the window, every control reached by Tab with its ring.
    for (int page = 2; page < 8; ++page) {
        QTRY_COMPARE_WITH_TIMEOUT(model.currentPage(), page, wait);
        QTRY_VERIFY_WITH_TIMEOUT(pageSettled(window), wait);
        for (QQuickItem* control : controlsOf(&window))
            QVERIFY2(wholeOnView(control), qPrintable(QStringLiteral("page %1: %2").arg(page).arg(describe(control))));
        QVERIFY2(!walkWithTab(window).isEmpty(), qPrintable(QStringLiteral("page %1").arg(page)));
        if (page < 7)
            model.nextPage();
    }

    checkResizable(window);
}

void WindowsDesktopTest::signInFitsAndAnswersTheKeyboard()
{
    DesktopEnvironment desktop;
    DesktopPanels panels;
    QVERIFY(panels.inPlace());
    AuthWindow signIn;
    QVERIFY(signIn.window());
    AuthViewModel& model = signIn.viewModel();
    QQuickWindow& window = *signIn.window();
    signIn.show();
    checkFitted(window, QSize(AuthWindow::width, AuthWindow::height));
    QTRY_VERIFY_WITH_TIMEOUT(window.isActive(), wait);
    QQuickItem* email = named(window, QStringLiteral("emailField"));
    QTRY_COMPARE_WITH_TIMEOUT(window.activeFocusItem(), email, wait);
    QVERIFY(wholeOnView(email));

    // Once round with Tab from the e-mail field: every control in reading order, whole on view, the buttons
    // and the mode switch in their focus ring, the fields with their caret; Shift+Tab the same way back.
    const QStringList parts{"googleButton", "emailField", "passwordField", "signInButton", "toggleLabel"};
    const auto partOf = [&parts](QQuickItem* item) {
        for (QQuickItem* up = item; up; up = up->parentItem()) {
            if (parts.contains(up->objectName()))
                return up->objectName();
        }
        return QString();
    };
    const auto walkedRound = [&] {
        const QList<QQuickItem*> stops = walkWithTab(window, FieldFocus::caret);
        QStringList walked;
        for (QQuickItem* stop : stops)
            walked << partOf(stop);
        if (walked != QStringList{"passwordField", "signInButton", "toggleLabel", "googleButton", "emailField"}) {
            qWarning() << "Tab walked" << walked;
            return QList<QQuickItem*>();
        }
        return stops;
    };
    const QList<QQuickItem*> stops = walkedRound();
    QVERIFY(!stops.isEmpty());
    for (qsizetype i = stops.size() - 1; i >= 0; --i) {
        QVERIFY(shiftTab());
        QTRY_COMPARE_WITH_TIMEOUT(focusedControl(window), stops[i], wait);
        QVERIFY2(wholeOnView(stops[i]), qPrintable(describe(stops[i])));
    }

    // Space and Return act on the control that shows the focus: the mode switch switches, and Return there
    // sends nothing; the Google button answers (without a Google client, that it has none). Return in a
    // field sends the form.
    const auto tabToPart = [&](const QString& part) {
        return tabTo(window, [&](QQuickItem* focused) { return partOf(focused) == part; });
    };
    QVERIFY(tabToPart(QStringLiteral("toggleLabel")));
    QVERIFY(press(QStringLiteral("space")));
    QTRY_VERIFY_WITH_TIMEOUT(model.isSignUp(), wait);
    QCOMPARE(model.signInButtonLabel(), QStringLiteral("Sign Up"));
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(!model.isSignUp(), wait);
    QVERIFY(!model.errorVisible());
    QVERIFY(tabToPart(QStringLiteral("googleButton")));
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(model.errorVisible(), wait);
    QCOMPARE(model.errorText(), AuthError::googleNotConfigured().message);
    QVERIFY(tabToPart(QStringLiteral("passwordField")));
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(model.errorText(), QStringLiteral("Please enter your email"), wait);
    // A click beside the controls takes the focus (and its ring) from the mode switch: Space switches nothing.
    QVERIFY(tabToPart(QStringLiteral("toggleLabel")));
    QQuickItem* heading = named(window, QStringLiteral("heading"));
    QVERIFY(heading && reachable(heading));
    QVERIFY(clickItem(window, heading));
    QTRY_VERIFY_WITH_TIMEOUT(!focusedControl(window), wait);
    QVERIFY(press(QStringLiteral("space")));
    QVERIFY(keysHandled(window));
    QVERIFY(!model.isSignUp());

    // The window manager resizes it; at its smallest, Tab still brings every control whole into view.
    QVERIFY(window.minimumSize().width() < AuthWindow::width && window.minimumSize().height() < AuthWindow::height);
    checkResizable(window);
    QVERIFY(tabToPart(QStringLiteral("emailField")));
    QVERIFY(!walkedRound().isEmpty());
}

TEVU_TEST(WindowsDesktopTest)
#include "WindowsDesktopTest.moc"
