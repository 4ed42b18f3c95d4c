// Nothing of tevu stays on screen once its bubble and panels are closed, as the X server lists the windows:
// the bubble's tooltip goes with the bubble, and each panel, closed the way a user closes it, leaves no
// window of tevu's mapped but the dormant pill, which is always there.

#include "app/AppDelegate.h"
#include "commandbar/providers/QRCodeService.h"
#include "onboarding/SceneItems.h"
#include "panels/XReplyWindow.h"
#include "selection/BubbleWindow.h"
#include "services/AuthService.h"
#include "settings/SettingsWindow.h"
#include "support/DesktopEnvironment.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "voice_ui/VoiceInputWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 20000;

// Where an item's middle is on screen.
QPoint middleOf(QQuickItem* item)
{
    return item->window()->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// tevu's windows that the X server shows now.
QStringList onScreen()
{
    QCoreApplication::processEvents();
    return viewableWindowsOf(::getpid());
}

// A tooltip of tevu's that is showing.
QWindow* shownToolTip()
{
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->type() == Qt::ToolTip && window->isVisible())
            return window;
    }
    return nullptr;
}

// tevu running for a signed-in user on the harness's desktop, the reply button switched on in the bubble.
struct Running {
    DesktopEnvironment desktop;
    std::unique_ptr<AppDelegate> delegate;

    Running()
    {
        desktop.preferences().setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
        desktop.preferences().setBool(BubbleWindow::xReplyEnabledKey, true);
        AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), {}};
        delegate = std::make_unique<AppDelegate>();
        delegate->didFinishLaunching();
    }
    ~Running()
    {
        // What a failed check left open goes too, so that the next case starts from a quiet screen.
        for (QWindow* window : QGuiApplication::topLevelWindows())
            window->hide();
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The keys are watched and the start's glow has faded: the dormant pill is all of tevu on screen.
    bool settled()
    {
        return QTest::qWaitFor(
            [&] { return delegate->fnKeyMonitor.has_value() && resting().size() == 1 && onScreen() == resting(); }, wait);
    }
    // The dormant pill as the server lists it.
    QStringList resting()
    {
        QWindow* pill = delegate->voiceInputWindow ? delegate->voiceInputWindow->panel() : nullptr;
        const QStringList windows = onScreen();
        if (!pill || !pill->handle())
            return {};
        const QString id = QStringLiteral("0x%1 ").arg(pill->winId(), 0, 16);
        return windows.filter(id);
    }
};

}  // namespace

class NoWindowLeftDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
        QVERIFY(setDesktopAccessibility(true));
    }
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setDesktopAccessibility(false);
    }
    void theBubblesTooltipGoesWithTheBubble();
    void aClosedPanelLeavesNoWindow_data();
    void aClosedPanelLeavesNoWindow();
};

void NoWindowLeftDesktopTest::theBubblesTooltipGoesWithTheBubble()
{
    TargetApp target;
    QVERIFY(target.startTextTarget({QStringLiteral("Ein Beitrag über 東京 🌸")}));
    QTRY_VERIFY_WITH_TIMEOUT(!target.fieldGeometry().isEmpty(), wait);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), target.pid(), wait);
    Running tevu;
    QVERIFY2(tevu.settled(), qPrintable(onScreen().join(u'\n')));

    // Ctrl+A selects the post; the bubble comes with its 𝕏 button.
    QVERIFY(typeWithXTest({"down:Control_L", "tap:a", "up:Control_L"}));
    QTRY_VERIFY_WITH_TIMEOUT(tevu.delegate->bubbleWindow && tevu.delegate->bubbleWindow->isVisible(), wait);
    QQuickWindow* bubble = tevu.delegate->bubbleWindow->window();
    QQuickItem* reply = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((reply = findItem(bubble->contentItem(), QStringLiteral("action-XReply"))) && reply->isVisible(),
                             wait);
    QVERIFY(QTest::qWaitForWindowExposed(bubble));

    // The pointer rests on it: its tooltip shows above it.
    const QPoint button = middleOf(reply);
    QVERIFY(pointerWithXTest({QStringLiteral("move:%1,%2").arg(button.x() - 3).arg(button.y()), "wait:50",
                              QStringLiteral("move:%1,%2").arg(button.x()).arg(button.y())}));
    QWindow* tip = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tip = shownToolTip()), wait);
    QTRY_COMPARE_WITH_TIMEOUT(onScreen().size(), 3, wait);  // the pill, the bubble and its tooltip
    QVERIFY(tip->geometry().bottom() < button.y() - reply->height() / 2);

    // The click: the bubble goes, its tooltip with it, and the reply composer opens; Escape closes it.
    QVERIFY(pointerWithXTest({"down:1", "up:1"}));
    QTRY_VERIFY_WITH_TIMEOUT(tevu.delegate->xReplyWindow, wait);
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow(), wait);
    QVERIFY(typeWithXTest({"tap:Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(!tevu.delegate->xReplyWindow, wait);
    QTRY_VERIFY2_WITH_TIMEOUT(onScreen() == tevu.resting(), qPrintable(onScreen().join(u'\n')), wait);
    QVERIFY(!shownToolTip());
}

void NoWindowLeftDesktopTest::aClosedPanelLeavesNoWindow_data()
{
    QTest::addColumn<QString>("panel");
    for (const char* panel : {"answer", "screenshot", "translate", "reply", "download", "command bar", "QR code",
                              "copied", "snippet editor", "settings"})
        QTest::newRow(panel) << QString::fromLatin1(panel);
}

void NoWindowLeftDesktopTest::aClosedPanelLeavesNoWindow()
{
    QFETCH(QString, panel);
    Running tevu;
    QVERIFY2(tevu.settled(), qPrintable(onScreen().join(u'\n')));
    AppDelegate& delegate = *tevu.delegate;
    QTemporaryDir folder;
    // The panels that take the keyboard close on Escape typed there, the answer panel on Escape typed
    // anywhere; the QR code's panel and the settings by their close button (as the window manager closes
    // them), the copied notice by itself.
    enum { escapeInPanel, escapeAnywhere, closeButton, byItself } closing = escapeInPanel;
    if (panel == QLatin1String("answer")) {
        closing = escapeAnywhere;
        delegate.openAssistantWindow(QStringLiteral("Was ist 東京? 🌸"));
    } else if (panel == QLatin1String("screenshot")) {
        const QString path = folder.filePath(QStringLiteral("screenshot.png"));
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        QVERIFY(picture.save(path));
        delegate.showScreenshotWindow(path);
    } else if (panel == QLatin1String("translate")) {
        delegate.openTranslateWindow(QStringLiteral("Grüße aus 東京 🌸"));
    } else if (panel == QLatin1String("reply")) {
        delegate.openXReplyWindow(QStringLiteral("Ein Beitrag über 東京 🌸"));
    } else if (panel == QLatin1String("download")) {
        delegate.openDownloadWindow();
    } else if (panel == QLatin1String("command bar")) {
        QVERIFY(typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    } else if (panel == QLatin1String("QR code")) {
        closing = closeButton;
        QRCodeService::shared().copyAndShowQRCode(QStringLiteral("https://example.com/東京"));
    } else if (panel == QLatin1String("snippet editor")) {
        delegate.openSnippetEditorForSelection(QStringLiteral("Grüße aus 東京 🌸"));
    } else if (panel == QLatin1String("settings")) {
        closing = closeButton;
        delegate.openSettings();
    } else {
        closing = byItself;
        delegate.showCopiedFeedback();
    }
    QTRY_VERIFY_WITH_TIMEOUT(onScreen().size() > tevu.resting().size(), wait);

    if (closing == escapeInPanel)
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow(), wait);
    if (closing == escapeInPanel || closing == escapeAnywhere)
        QVERIFY(typeWithXTest({"tap:Escape"}));
    if (closing == closeButton) {
        QWindow* window = panel == QLatin1String("settings") ? delegate.settingsWindow->window() : nullptr;
        for (QWindow* candidate : QGuiApplication::allWindows())
            window = candidate->objectName() == QRCodeService::panelObjectName ? candidate : window;
        QVERIFY(window);
        window->close();
    }
    QTRY_VERIFY2_WITH_TIMEOUT(onScreen() == tevu.resting(), qPrintable(onScreen().join(u'\n')), wait);
}

TEVU_TEST(NoWindowLeftDesktopTest)
#include "NoWindowLeftDesktopTest.moc"
