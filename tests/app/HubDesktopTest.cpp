#include "app/AuraWindow.h"
#include "app/ScreenshotCapture.h"
#include "app/StatusMenu.h"
#include "core/NotificationCenter.h"
#include "services/CreditsService.h"
#include "support/DesktopEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

using namespace tevu;

namespace {

constexpr int wait = 15000;

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// Where the README's pictures are kept when TEVU_PICTURES_DIR names a folder (docs/).
void keepPicture(const QImage& picture, const QString& name)
{
    if (const QString folder = qEnvironmentVariable("TEVU_PICTURES_DIR"); !folder.isEmpty())
        QVERIFY(picture.save(QDir(folder).filePath(name)));
}

// A window of another application under the glow: it counts the clicks it receives.
class ClickTarget : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

}  // namespace

// The hub's surfaces on the harness's X server: the edge glow over other windows, the screenshot region
// selection, and the tray item and its menu in a real tray.
class HubDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void glowCoversTheEdgesAndLetsClicksThrough();
    void screenshotOfADraggedRegion();
    void escapeCancelsTheScreenshot();
    void trayItemOpensItsMenuAndRunsEntries();

private:
    // Runs a selection and drives the pointer or keys until it ends (maim takes the pointer a moment after
    // it starts; input before that goes to the desktop and does no harm).
    void runSelection(const QStringList& input, bool pointer);

    std::unique_ptr<test::DesktopEnvironment> desktop;
    std::optional<QString> screenshot;
};

void HubDesktopTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    desktop = std::make_unique<test::DesktopEnvironment>();
    screenshot.reset();
}

void HubDesktopTest::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    desktop.reset();
}

void HubDesktopTest::glowCoversTheEdgesAndLetsClicksThrough()
{
    // A desktop picture behind the windows, so that the glow is seen over something.
    QWidget backdrop(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    backdrop.setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #3b4a5e, stop:1 #7d8fa3)"));
    backdrop.setGeometry(0, 0, 1920, 1080);
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    ClickTarget target;
    target.setWindowTitle(QStringLiteral("under the glow"));
    target.setStyleSheet(QStringLiteral("background: #f4f1ea"));
    target.setGeometry(20, 300, 400, 300);
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    target.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(target.isActiveWindow(), wait);
    const QImage before = grabScreen();

    QPointer<AuraWindow> glow = new AuraWindow(AuraColor::blue);
    glow->show(3.0);
    QTRY_COMPARE_WITH_TIMEOUT(glow->currentLevel(), 1.0, wait);
    QVERIFY(QTest::qWaitForWindowExposed(glow.data()));
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        const QColor edge = grabScreen().pixelColor(960, 1);
        return edge.blue() > edge.red() + 60;
    }(), wait);
    const QImage during = grabScreen();
    keepPicture(during.scaled(960, 540, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), QStringLiteral("edge-glow.png"));
    // The middle of the screen is untouched; the glow lies over the window's edge beside the screen's edge.
    QCOMPARE(during.pixelColor(960, 540), before.pixelColor(960, 540));
    QVERIFY(during.pixelColor(25, 450) != before.pixelColor(25, 450));

    // A click inside the glow's band reaches the window below; the glow never takes the focus.
    QVERIFY(test::pointerWithXTest({"move:40,450", "down:1", "up:1"}));
    QTRY_COMPARE_WITH_TIMEOUT(target.presses, 1, wait);
    QVERIFY(target.isActiveWindow());
    QVERIFY(QGuiApplication::focusWindow() != glow.data());

    // Faded out and gone by itself.
    QTRY_VERIFY_WITH_TIMEOUT(glow.isNull(), wait);
}

void HubDesktopTest::runSelection(const QStringList& input, bool pointer)
{
    test::LogCapture logs;
    ScreenshotCapture::capture(this, [this](const QString& path) { screenshot = path; });
    // The selection owns the pointer and keyboard once it is ready for the user.
    QTRY_VERIFY_WITH_TIMEOUT(test::inputIsGrabbed(), wait);
    QVERIFY(pointer ? test::pointerWithXTest(input) : test::typeWithXTest(input));
    QTRY_VERIFY_WITH_TIMEOUT(logs.contains(ScreenshotCapture::cancelledLine) ||
                                 !logs.lines().filter(ScreenshotCapture::savedLine).isEmpty() ||
                                 !logs.lines().filter(ScreenshotCapture::launchFailedLine).isEmpty(),
                             wait);
    QVERIFY(logs.lines().filter(ScreenshotCapture::launchFailedLine).isEmpty());
}

void HubDesktopTest::screenshotOfADraggedRegion()
{
    runSelection({"move:300,200", "wait:100", "down:1", "wait:100", "move:400,260", "wait:100", "move:500,350", "wait:100", "up:1"}, true);
    QVERIFY(screenshot);
    const QImage picture(*screenshot);
    QVERIFY(!picture.isNull());
    QVERIFY2(qAbs(picture.width() - 200) <= 2 && qAbs(picture.height() - 150) <= 2,
             qPrintable(QStringLiteral("%1×%2").arg(picture.width()).arg(picture.height())));
    QVERIFY(screenshot->startsWith(desktop->environment().paths->privateTempDir()));
    ScreenshotCapture::discard(*screenshot);
}

void HubDesktopTest::escapeCancelsTheScreenshot()
{
    runSelection({"down:Escape", "wait:150", "up:Escape"}, false);
    QVERIFY(!screenshot);
    QVERIFY(QDir(desktop->environment().paths->privateTempDir()).entryList(QDir::Files).isEmpty());
}

void HubDesktopTest::trayItemOpensItsMenuAndRunsEntries()
{
    QProcess tray;
    tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tray.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28",
                                         "--SetDockType", "true", "--transparent", "false", "--tint", "0x303030"});
    QVERIFY(tray.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), wait);

    QStringList ran;
    auto record = [&ran](const QString& name) { return [&ran, name] { ran << name; }; };
    StatusMenu statusMenu({record("openSpotlightFromMenu"), record("openTranslateFromMenu"), record("openDownload"),
                           record("openHowToUse"), record("openSettings"), record("quit")});
    CreditsService::shared().setCredits(42.5);
    test::LogCapture logs;
    statusMenu.setupStatusBar();
    QVERIFY(!logs.contains(StatusMenu::noTrayLine));
    QTRY_VERIFY_WITH_TIMEOUT(statusMenu.statusItem->geometry().width() > 0, wait);
    // The icon's own window, docked in the tray: where the user clicks.
    QWidget* iconWindow = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (QByteArray(widget->metaObject()->className()) == "QSystemTrayIconSys")
            iconWindow = widget;
    }
    QVERIFY(iconWindow);
    QTRY_VERIFY_WITH_TIMEOUT(iconWindow->isVisible() && iconWindow->mapToGlobal(QPoint(0, 0)) != QPoint(0, 0), wait);
    const QRect icon(iconWindow->mapToGlobal(QPoint(0, 0)), iconWindow->size());

    // A click on the icon opens the menu; a click on an entry runs it.
    QVERIFY(test::pointerWithXTest({QStringLiteral("move:%1,%2").arg(icon.center().x()).arg(icon.center().y()), "down:1", "up:1"}));
    QMenu& menu = *statusMenu.menu;
    desktop->environment().notificationCenter->post(StatusMenu::downloadActivityNotification, {{"fraction", 0.42}});
    QTRY_VERIFY_WITH_TIMEOUT(menu.isVisible(), wait);
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QTRY_VERIFY_WITH_TIMEOUT(!menu.grab().isNull(), wait);
    const QRect shown = menu.geometry().united(icon).adjusted(-8, -8, 8, 8).intersected(QRect(0, 0, 1920, 1080));
    keepPicture(grabScreen().copy(shown), QStringLiteral("tray-menu.png"));
    QAction* howTo = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text() == QLatin1String("How to Use"))
            howTo = action;
    }
    QVERIFY(howTo);
    const QPoint entry = menu.mapToGlobal(menu.actionGeometry(howTo).center());
    QVERIFY(test::pointerWithXTest({QStringLiteral("move:%1,%2").arg(entry.x()).arg(entry.y()), "down:1", "up:1"}));
    QTRY_COMPARE_WITH_TIMEOUT(ran, QStringList{"openHowToUse"}, wait);
    QTRY_VERIFY_WITH_TIMEOUT(!menu.isVisible(), wait);

    statusMenu.statusItem->hide();
    tray.terminate();
    QVERIFY(tray.waitForFinished(wait));
}

TEVU_TEST(HubDesktopTest)
#include "HubDesktopTest.moc"
