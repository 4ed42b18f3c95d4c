/*
 * Tests DesktopWorkspace. openURL hands a URL to the handler Qt has for its scheme, and this test
 * object is registered as that handler. settingsCommand picks the command for a settings pane from
 * a desktop name and a check of which programs are installed.
 */
#include "platform/linux/DesktopWorkspace.h"
#include "support/TestRegistry.h"

#include <QDesktopServices>
#include <QTest>

using namespace tevu;

// Opening URLs goes through the desktop's handlers; a handler of our own stands in for the browser. The
// settings panes open the desktop's own settings application where one is known.
class DesktopWorkspaceTest : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // Qt finds this by its name through the meta-object system, which is why it is declared as a
    // slot.
    void handle(const QUrl& url) { opened << url; }

private Q_SLOTS:
    void urlsReachTheirHandler();
    void settingsPanesOfTheDesktop_data();
    void settingsPanesOfTheDesktop();

private:
    QList<QUrl> opened;
};

void DesktopWorkspaceTest::urlsReachTheirHandler()
{
    QDesktopServices::setUrlHandler(QStringLiteral("tevu-test"), this, "handle");
    DesktopWorkspace workspace;
    QVERIFY(workspace.openURL(QUrl(QStringLiteral("tevu-test://open/this?q=1"))));
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("tevu-test://open/this?q=1"))});
    // An empty URL is refused and never reaches the handler, so the list stays at one.
    QVERIFY(!workspace.openURL(QUrl()));
    QCOMPARE(opened.size(), 1);
    // Unregisters the scheme so that the handler, bound to this object, does not outlive the test.
    QDesktopServices::unsetUrlHandler(QStringLiteral("tevu-test"));
}

void DesktopWorkspaceTest::settingsPanesOfTheDesktop_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<int>("pane");
    QTest::addColumn<QStringList>("command");
    const QStringList gnome{"gnome-control-center"};
    QTest::newRow("GNOME keyboard") << "GNOME" << gnome << int(SettingsPane::keyboard)
                                    << QStringList{"gnome-control-center", "keyboard"};
    // The desktop name may be a colon-separated list, and here the known name comes second. The
    // privacy pane opens the accessibility panel.
    QTest::newRow("Ubuntu's GNOME, accessibility") << "ubuntu:GNOME" << gnome << int(SettingsPane::privacy)
                                                   << QStringList{"gnome-control-center", "universal-access"};
    QTest::newRow("GNOME microphone is its sound panel") << "GNOME" << gnome << int(SettingsPane::microphone)
                                                         << QStringList{"gnome-control-center", "sound"};
    // Without the settings program installed there is no command, even on a known desktop.
    QTest::newRow("GNOME without its settings") << "GNOME" << QStringList{} << int(SettingsPane::keyboard) << QStringList{};
    // Which program is installed decides between the two generations' settings programs and their
    // module names.
    QTest::newRow("KDE Plasma 6") << "KDE" << QStringList{"systemsettings"} << int(SettingsPane::keyboard)
                                  << QStringList{"systemsettings", "kcm_keyboard"};
    QTest::newRow("KDE Plasma 5") << "KDE" << QStringList{"systemsettings5"} << int(SettingsPane::privacy)
                                  << QStringList{"systemsettings5", "kcm_access"};
    QTest::newRow("another desktop") << "XFCE" << QStringList{"gnome-control-center"} << int(SettingsPane::keyboard)
                                     << QStringList{};
    QTest::newRow("no desktop named") << "" << gnome << int(SettingsPane::keyboard) << QStringList{};
}

void DesktopWorkspaceTest::settingsPanesOfTheDesktop()
{
    QFETCH(QString, desktop);
    QFETCH(QStringList, installed);
    QFETCH(int, pane);
    QFETCH(QStringList, command);
    const std::optional<QStringList> found = DesktopWorkspace::settingsCommand(
        desktop, SettingsPane(pane), [&](const QString& program) { return installed.contains(program); });
    QCOMPARE(found.value_or(QStringList{}), command);
}

TEVU_TEST(DesktopWorkspaceTest)
#include "DesktopWorkspaceTest.moc"
