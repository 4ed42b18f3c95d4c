/*
 * Drives the platform layer against other programs' windows on the harness's X server and openbox.
 * A fresh DesktopEnvironment per test supplies the platform objects, xterms and a text target
 * supply the windows, and /proc and the root window's properties supply what is checked. Every
 * timeout uses one value in milliseconds.
 */
#include "platform/Platform.h"
#include "platform/linux/LinuxSystemControl.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Properties.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11WindowControl.h"
#include "support/DesktopEnvironment.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QFile>
#include <QTest>

using namespace tevu;

namespace {

constexpr int wait = 15000;

// Alive and not a zombie waiting for its parent.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // An unreadable stat file, as for a pid already reaped, counts as not running.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter sits two bytes after the last ')', since the command name may itself hold
    // parentheses; only a zombie's Z counts as ended.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

std::optional<RegularApplication> listed(RunningApplications& applications, qint64 pid)
{
    // Gives a copy of the first application with this pid, or none.
    for (const RegularApplication& application : applications.regularApplications(20)) {
        if (application.processIdentifier == pid)
            return application;
    }
    return std::nullopt;
}

bool startSleepingXterm(test::TargetApp& app, const QString& geometry, const QString& title = QStringLiteral("xterm"))
{
    // The xterm runs sleep 600 so its window stays for the whole test, -T sets the title that is
    // checked later, and it gets this process's whole environment.
    return app.start(QStringLiteral("xterm"),
                     {QStringLiteral("-geometry"), geometry, QStringLiteral("-T"), title, QStringLiteral("-e"),
                      QStringLiteral("sleep"), QStringLiteral("600")},
                     QProcessEnvironment::systemEnvironment());
}

}  // namespace

// Other applications' windows on a real X server with openbox: the running applications and force-quit,
// snapping, and showing the desktop.
class X11DesktopWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void forceQuitEndsExactlyThePickedXterm();
    void aWindowTakesTheFrameAskedFor();
    void showDesktopTogglesTheWindowManagersState();

private:
    std::unique_ptr<test::DesktopEnvironment> desktop;
};

// Each test gets a fresh desktop environment, and cleanup destroys it before the next init makes
// another.
void X11DesktopWindowsTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    desktop = std::make_unique<test::DesktopEnvironment>();
}

void X11DesktopWindowsTest::cleanup()
{
    desktop.reset();
}

void X11DesktopWindowsTest::forceQuitEndsExactlyThePickedXterm()
{
    RunningApplications& applications = *desktop->platform().runningApplications;
    test::TargetApp picked, other;
    QVERIFY(startSleepingXterm(picked, QStringLiteral("40x5+10+10"), QStringLiteral("build: make -j4")));
    QVERIFY(startSleepingXterm(other, QStringLiteral("40x5+10+300"), QStringLiteral("ada@host: ~/notes")));
    // Both must be listed before the entries below are dereferenced.
    QTRY_VERIFY_WITH_TIMEOUT(listed(applications, picked.pid()) && listed(applications, other.pid()), wait);

    const RegularApplication xterm = *listed(applications, picked.pid());
    QVERIFY2(xterm.localizedName.contains(QLatin1String("xterm"), Qt::CaseInsensitive), qPrintable(xterm.localizedName));
    // Two copies of one program, told apart by their windows' titles.
    QCOMPARE(listed(applications, other.pid())->localizedName, xterm.localizedName);
    QCOMPARE(xterm.windowTitle, QStringLiteral("build: make -j4"));
    QCOMPARE(listed(applications, other.pid())->windowTitle, QStringLiteral("ada@host: ~/notes"));
    QVERIFY(!listed(applications, QCoreApplication::applicationPid()));  // tevu itself never
    QVERIFY(xterm.process->forceTerminate());
    QTRY_VERIFY_WITH_TIMEOUT(!running(picked.pid()), wait);
    QVERIFY(running(other.pid()));
    QTRY_VERIFY_WITH_TIMEOUT(!listed(applications, picked.pid()), wait);
    // The hold on the ended process never reaches another one.
    QVERIFY(!xterm.process->forceTerminate());
    // The other xterm surviving both calls shows the force-quit reached only the picked pid.
    QVERIFY(running(other.pid()));
}

void X11DesktopWindowsTest::aWindowTakesTheFrameAskedFor()
{
    test::TargetApp target;
    QVERIFY(target.startTextTarget({QStringLiteral("move me")}));
    // Waits until the target is the active window, so that the focused window read next is the
    // target's.
    QTRY_COMPARE_WITH_TIMEOUT(test::activeWindowPid(), target.pid(), wait);
    // The cast takes the platform's window control to be the X11 one, to reach focusedWindow,
    // outerFrame and screenOfWindow.
    auto& windows = static_cast<X11WindowControl&>(*desktop->platform().windowControl);
    const std::optional<quint64> window = windows.focusedWindow();
    QVERIFY(window);
    // The frame, decorations included, lands where it was asked: the window itself is smaller.
    const QRect frame(100, 50, 700, 500);
    QVERIFY(windows.setWindowFrame(*window, frame));
    // The frame may settle only after the window manager has acted on the request, hence the
    // retry.
    QTRY_COMPARE_WITH_TIMEOUT(windows.outerFrame(*window), std::optional<QRect>(frame), wait);
    QVERIFY(test::windowGeometryOf(target.pid()).height() < frame.height());
    // The work area of the screen it is on (the harness's openbox has no panels).
    const std::optional<ScreenInfo> screen = windows.screenOfWindow(*window);
    QVERIFY(screen);
    QCOMPARE(screen->visibleFrame, QRectF(0, 0, 1920, 1080));
}

void X11DesktopWindowsTest::showDesktopTogglesTheWindowManagersState()
{
    const std::shared_ptr<X11Connection> x11 = X11Connection::open();
    QVERIFY(x11);
    const x11props::Reader read(*x11);
    const auto showing = [&] {
        // The root window's _NET_SHOWING_DESKTOP holds 1 while the desktop is shown; an absent or
        // empty property counts as not showing.
        const QList<unsigned long> value = read.cardinals(x11->rootWindow(), "_NET_SHOWING_DESKTOP");
        return !value.isEmpty() && value.first() == 1;
    };
    QVERIFY(!showing());
    SystemControl& control = *desktop->platform().systemControl;
    // The outer optional tells whether the callback has come yet, the inner one holds its failure
    // text, so a success answer of nullopt still counts as an answer.
    std::optional<std::optional<QString>> outcome;
    control.perform(SystemAction::toggleShowDesktop, [&](const std::optional<QString>& failure) { outcome = failure; });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), wait);
    QCOMPARE(*outcome, std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(showing(), wait);
    // Cleared so the next wait sees the second call's answer and not the first one's.
    outcome.reset();
    control.perform(SystemAction::toggleShowDesktop, [&](const std::optional<QString>& failure) { outcome = failure; });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), wait);
    QTRY_VERIFY_WITH_TIMEOUT(!showing(), wait);
}

TEVU_TEST(X11DesktopWindowsTest)
#include "X11DesktopWindowsTest.moc"
