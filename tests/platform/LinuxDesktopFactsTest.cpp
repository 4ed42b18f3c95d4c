/*
 * Tests the pure Linux helpers on made-up input. firstWindowPerProcess picks one window to stand
 * for each process, and applicationName chooses a display name. defaultRouteInterface parses a
 * routing table in text form, and batteryFromPowerSupplies reads a folder tree built in a
 * temporary directory to look like the kernel's power supplies. Rows are data-driven through QTest
 * columns, so each case is one line of input and expected output.
 */
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/X11RunningApplications.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

using ClientWindow = X11RunningApplications::ClientWindow;
// Registered so that QTest can carry a list of windows in a data column.
Q_DECLARE_METATYPE(QList<ClientWindow>)

namespace {

// Fills the window's other strings from the class name: a lowercased copy, the name itself, and
// the name plus " window" as the last field, which applicationName falls back to when the class
// name is empty.
ClientWindow window(unsigned long id, qint64 pid, const QString& className, bool inTaskBar = true)
{
    return {id, pid, inTaskBar, className.toLower(), className, {}, className + QStringLiteral(" window")};
}

// Creates the parent folders first; QVERIFY here returns only from this helper, but a failed open
// is still recorded against the test.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

}  // namespace

// The pure parts of the Linux layer's desktop facts: the applications behind the windows, the default
// route and the battery as the kernel describes it.
class LinuxDesktopFactsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowsGroupByProcess_data();
    void windowsGroupByProcess();
    void applicationName();
    void defaultRouteInterface_data();
    void defaultRouteInterface();
    void batteryFromPowerSupplies_data();
    void batteryFromPowerSupplies();
};

void LinuxDesktopFactsTest::windowsGroupByProcess_data()
{
    QTest::addColumn<QList<ClientWindow>>("windows");
    // Windows are listed by id in the order the function returns them.
    QTest::addColumn<QList<unsigned long>>("expected");  // the windows that stand for their process
    // Stands for tevu's own process id and has to match the 500 passed to firstWindowPerProcess
    // below.
    const qint64 own = 500;
    QTest::newRow("one window per process")
        << QList<ClientWindow>{window(1, 10, "XTerm"), window(2, 20, "Firefox")} << QList<unsigned long>{1, 2};
    QTest::newRow("a second window of a process is the same application")
        << QList<ClientWindow>{window(1, 10, "Firefox"), window(2, 10, "Firefox"), window(3, 20, "XTerm")}
        << QList<unsigned long>{1, 3};
    // The dialog's window, not in the task bar, comes first, yet window 2 stands for process 10.
    QTest::newRow("a dialog does not name its process, its main window does")
        << QList<ClientWindow>{window(1, 10, "Gimp", false), window(2, 10, "Gimp")} << QList<unsigned long>{2};
    // A process whose windows are all kept out of the task bar yields no entry.
    QTest::newRow("a process with only a panel is no application")
        << QList<ClientWindow>{window(1, 10, "Panel", false), window(2, 20, "XTerm")} << QList<unsigned long>{2};
    QTest::newRow("tevu's own windows are left out")
        << QList<ClientWindow>{window(1, own, "tevu"), window(2, 20, "XTerm")} << QList<unsigned long>{2};
    // A pid of 0 marks a window whose process is not known.
    QTest::newRow("a window of an unknown process is left out")
        << QList<ClientWindow>{window(1, 0, "Remote"), window(2, 20, "XTerm")} << QList<unsigned long>{2};
}

void LinuxDesktopFactsTest::windowsGroupByProcess()
{
    QFETCH(QList<ClientWindow>, windows);
    QList<unsigned long> ids;
    for (const ClientWindow& first : X11RunningApplications::firstWindowPerProcess(windows, 500))
        ids << first.id;
    QTEST(ids, "expected");
}

void LinuxDesktopFactsTest::applicationName()
{
    const ClientWindow xterm = window(1, 10, "XTerm");
    DesktopEntry entry;
    entry.name = QStringLiteral("Terminal");
    // A desktop entry's name wins; without an entry the class name is used, and without a class
    // name the window's own string is used.
    QCOMPARE(X11RunningApplications::applicationName(entry, xterm), QStringLiteral("Terminal"));
    QCOMPARE(X11RunningApplications::applicationName(std::nullopt, xterm), QStringLiteral("XTerm"));
    ClientWindow untitledClass = xterm;
    untitledClass.className.clear();
    QCOMPARE(X11RunningApplications::applicationName(std::nullopt, untitledClass), QStringLiteral("XTerm window"));
}

void LinuxDesktopFactsTest::defaultRouteInterface_data()
{
    // The header row of a table with tab-separated columns; Destination, Gateway and Mask are
    // hexadecimal, and Flags decides which routes count.
    const QString head = QStringLiteral("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("interface");
    // A default route has destination 00000000; flags 0003 mark it as up and through a gateway,
    // and the second, local route is not a default one.
    QTest::newRow("one default route")
        << head + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                  "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        << "eth0";
    // There are two default routes: metric 100 beats 600 even though it comes second.
    QTest::newRow("the lowest metric wins")
        << head + "wlp2s0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                  "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        << "enp3s0";
    // Flags 0002 lack the up bit 0001, so this route is ignored and the answer is empty.
    QTest::newRow("a route that is down is no route")
        << head + "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n" << "";
    // The only route has a nonzero destination, so there is no default route.
    QTest::newRow("no default route") << head + "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n" << "";
    // An empty table gives an empty interface name.
    QTest::newRow("empty") << QString() << "";
}

void LinuxDesktopFactsTest::defaultRouteInterface()
{
    QFETCH(QString, table);
    QTEST(LinuxSystemInfo::defaultRouteInterface(table), "interface");
}

void LinuxDesktopFactsTest::batteryFromPowerSupplies_data()
{
    // Each entry is split on ':' into six fields, and an empty field means that file is not
    // written.
    QTest::addColumn<QStringList>("supplies");  // name:type:capacity:status:online:scope
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("charging");
    QTest::newRow("laptop on mains") << QStringList{"AC:Mains:::1:", "BAT0:Battery:80:Charging::"} << 80 << true;
    QTest::newRow("laptop on battery") << QStringList{"AC:Mains:::0:", "BAT0:Battery:55:Discharging::"} << 55 << false;
    // A full battery counts as charging even with no mains supply listed.
    QTest::newRow("full and plugged in") << QStringList{"BAT0:Battery:100:Full::"} << 100 << true;
    // Scope Device marks a peripheral's battery, which is ignored; -1 is the level when no battery
    // of the machine is found, and charging is then false.
    QTest::newRow("a mouse's battery is not the machine's")
        << QStringList{"hidpp_battery_0:Battery:30:Discharging::Device", "AC:Mains:::1:"} << -1 << false;
    QTest::newRow("a desktop without battery") << QStringList{"AC:Mains:::1:"} << -1 << false;
    QTest::newRow("nothing at all") << QStringList{} << -1 << false;
}

void LinuxDesktopFactsTest::batteryFromPowerSupplies()
{
    QFETCH(QStringList, supplies);
    // Each supply becomes a folder under the temporary root, with one file per attribute ending in
    // a newline.
    QTemporaryDir root;
    for (const QString& supply : supplies) {
        const QStringList f = supply.split(u':');
        const QString folder = root.path() + u'/' + f[0] + u'/';
        writeFile(folder + "type", f[1].toUtf8() + "\n");
        if (!f[2].isEmpty())
            writeFile(folder + "capacity", f[2].toUtf8() + "\n");
        if (!f[3].isEmpty())
            writeFile(folder + "status", f[3].toUtf8() + "\n");
        if (!f[4].isEmpty())
            writeFile(folder + "online", f[4].toUtf8() + "\n");
        if (!f[5].isEmpty())
            writeFile(folder + "scope", f[5].toUtf8() + "\n");
    }
    // The level and charging result are checked against the row's columns of the same names.
    const BatteryStatus status = LinuxSystemInfo::batteryFromPowerSupplies(root.path());
    QTEST(status.level, "level");
    QTEST(status.charging, "charging");
}

TEVU_TEST(LinuxDesktopFactsTest)
#include "LinuxDesktopFactsTest.moc"
