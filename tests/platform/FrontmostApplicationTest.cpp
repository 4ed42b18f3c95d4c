/*
 * Checks what the workspace reports for the application in front: a Qt text target, a terminal and
 * this test process itself, each under a desktop harness. A table of window classes that the
 * workspace counts as terminals is checked too. init builds a fresh desktop environment and target
 * for each test, and cleanup tears them down. The workspace pointer borrows from the desktop's
 * platform.
 */
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "platform/linux/DesktopWorkspace.h"
#include "support/DesktopEnvironment.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QFileInfo>
#include <QRasterWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

// The application in front, as the window manager and the X server describe it.
class FrontmostApplicationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aQtApplication();
    void aTerminal();
    void tevuItself();
    void terminalClasses_data();
    void terminalClasses();

private:
    std::unique_ptr<test::DesktopEnvironment> desktop;
    std::unique_ptr<test::TargetApp> target;
    // Owned by the desktop environment's platform and valid only while desktop lives.
    Workspace* workspace = nullptr;
};

void FrontmostApplicationTest::init()
{
    // Only the class table runs without the desktop harness. It still gets a target, which it
    // never uses.
    if (QString::fromLatin1(QTest::currentTestFunction()) != u"terminalClasses") {
        TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
        desktop = std::make_unique<test::DesktopEnvironment>();
        workspace = desktop->platform().workspace.get();
    }
    target = std::make_unique<test::TargetApp>();
}

void FrontmostApplicationTest::cleanup()
{
    // The target is released before the desktop, the reverse of the order of their creation.
    target.reset();
    desktop.reset();
}

void FrontmostApplicationTest::aQtApplication()
{
    QVERIFY(target->startTextTarget({QStringLiteral("words")}));
    // The window manager may name a window that is already gone for a moment (see aTerminal).
    QTRY_COMPARE_WITH_TIMEOUT(workspace->frontmostApplication().value_or(RunningApplication{}).windowClass,
                              QStringLiteral("tevu_text_target"), 10000);
    // Read once more after the wait has succeeded, when the window is the target's.
    const RunningApplication application = *workspace->frontmostApplication();
    QCOMPARE(application.processIdentifier, target->pid());
    QCOMPARE(application.localizedName, QStringLiteral("tevu_text_target"));
    // The bundle identifier is the executable's canonical path, and the executable URL is the same
    // path as a file URL.
    QCOMPARE(application.bundleIdentifier, QFileInfo(QStringLiteral(TEVU_TEXT_TARGET)).canonicalFilePath());
    QCOMPARE(application.executableURL, QUrl::fromLocalFile(application.bundleIdentifier));
    QVERIFY(!application.isTerminal);
    // The window's icon, at the size nearest above the one asked for.
    QCOMPARE(workspace->icon(application, 20).size(), QSize(32, 32));
    QCOMPARE(workspace->icon(application, 64).size(), QSize(64, 64));
    QCOMPARE(workspace->icon(application, 100).size(), QSize(64, 64));
}

void FrontmostApplicationTest::aTerminal()
{
    QTemporaryDir dir;
    QVERIFY(target->startXterm(QStringLiteral("hello"), dir.filePath(QStringLiteral("keys"))));
    // The window manager may name a window of the terminal's that is already gone for a moment: its
    // process is known, its class is not.
    QTRY_COMPARE_WITH_TIMEOUT(workspace->frontmostApplication().value_or(RunningApplication{}).windowClass,
                              QStringLiteral("XTerm"), 10000);
    const RunningApplication application = *workspace->frontmostApplication();
    QCOMPARE(application.processIdentifier, target->pid());
    QCOMPARE(application.localizedName, QStringLiteral("XTerm"));
    QCOMPARE(application.bundleIdentifier, QFileInfo(QStandardPaths::findExecutable("xterm")).canonicalFilePath());
    // Unlike the Qt target, the xterm window is counted as a terminal.
    QVERIFY(application.isTerminal);
}

void FrontmostApplicationTest::tevuItself()
{
    QRasterWindow window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, 10000));
    // This process's own window is reported with the identifier the workspace gives itself, and
    // with this process's pid.
    QTRY_COMPARE_WITH_TIMEOUT(workspace->frontmostApplication().value_or(RunningApplication{}).bundleIdentifier,
                              Workspace::ownBundleIdentifier(), 10000);
    QCOMPARE(workspace->frontmostApplication()->processIdentifier, QCoreApplication::applicationPid());
}

void FrontmostApplicationTest::terminalClasses_data()
{
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<bool>("terminal");
    // A pure check on the class name that needs no harness.
    QTest::newRow("xterm") << "XTerm" << true;
    QTest::newRow("GNOME Terminal") << "Gnome-terminal" << true;
    QTest::newRow("Konsole") << "konsole" << true;
    QTest::newRow("kitty") << "kitty" << true;
    QTest::newRow("Alacritty") << "Alacritty" << true;
    QTest::newRow("a browser") << "firefox" << false;
    QTest::newRow("an editor") << "gedit" << false;
}

void FrontmostApplicationTest::terminalClasses()
{
    QFETCH(QString, windowClass);
    QFETCH(bool, terminal);
    QCOMPARE(DesktopWorkspace::isTerminalClass(windowClass), terminal);
}

TEVU_TEST(FrontmostApplicationTest)
#include "FrontmostApplicationTest.moc"
