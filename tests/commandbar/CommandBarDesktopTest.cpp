#include "commandbar/providers/QuickActionsService.h"
#include "commandbar/providers/ReminderAlarms.h"
#include "commandbar/providers/SystemCommand.h"
#include "core/VirtualScheduler.h"
#include "platform/Calendar.h"
#include "platform/Platform.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Properties.h"
#include "platform/linux/X11WindowControl.h"
#include "support/DesktopEnvironment.h"
#include "support/LogCapture.h"
#include "support/NotificationServerStandIn.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace tevu;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(WindowPosition)

namespace {

constexpr int wait = 15000;

// Reads an iCalendar file with a reader of its own (Debian's python3-icalendar) and prints what tevu wrote.
const char* const icalendarReader =
    "import sys, icalendar\n"
    "calendar = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
    "for todo in calendar.walk('VTODO'):\n"
    "    print('SUMMARY=' + str(todo.get('summary')))\n"
    "    print('DUE=' + todo.get('due').dt.isoformat())\n"
    "    for alarm in todo.walk('VALARM'):\n"
    "        print('TRIGGER=' + alarm.get('trigger').dt.isoformat())\n"
    "        print('ACKNOWLEDGED=' + ('yes' if alarm.get('acknowledged') else 'no'))\n";

}  // namespace

// The command bar's desktop actions against the real desktop of the harness: snapping a window, a command
// whose service is missing, and a reminder that goes off as a notification.
class CommandBarDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void snappingMovesARealWindow_data();
    void snappingMovesARealWindow();
    void aMissingServiceIsSaidInANotification();
    void aReminderAMinuteAheadGoesOffAndItsFileReads();
    void anAlarmNobodySawStaysDue_data();
    void anAlarmNobodySawStaysDue();

private:
    std::unique_ptr<test::NotificationServerStandIn> server;
    std::unique_ptr<test::DesktopEnvironment> desktop;
};

void CommandBarDesktopTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    server = std::make_unique<test::NotificationServerStandIn>();
    QVERIFY(server->start());
    desktop = std::make_unique<test::DesktopEnvironment>();
}

void CommandBarDesktopTest::cleanup()
{
    desktop.reset();
    server.reset();
}

void CommandBarDesktopTest::snappingMovesARealWindow_data()
{
    QTest::addColumn<WindowPosition>("position");
    QTest::addColumn<QRect>("frame");  // on the harness's 1920×1080 screen without panels
    QTest::newRow("left half") << WindowPosition::left << QRect(0, 0, 960, 1080);
    QTest::newRow("centre") << WindowPosition::center << QRect(384, 108, 1152, 864);
}

void CommandBarDesktopTest::snappingMovesARealWindow()
{
    QFETCH(WindowPosition, position);
    QFETCH(QRect, frame);
    test::TargetApp target;
    QVERIFY(target.startTextTarget({QStringLiteral("snap me")}));
    QTRY_COMPARE_WITH_TIMEOUT(test::activeWindowPid(), target.pid(), wait);
    auto& windows = static_cast<X11WindowControl&>(*desktop->platform().windowControl);
    const std::optional<quint64> window = windows.focusedWindow();
    QVERIFY(window);
    // A window that is still being framed (on a busy machine, well after it has the focus) has no frame
    // extents yet, and its frame would come around the snapped size instead of inside it.
    const auto connection = X11Connection::open();
    QVERIFY(connection);
    const x11props::Reader read(*connection);
    QTRY_COMPARE_WITH_TIMEOUT(read.cardinals(*window, "_NET_FRAME_EXTENTS").size(), qsizetype(4), wait);

    QuickActionsService& service = QuickActionsService::shared();
    service.execute({QStringLiteral("qa-win"), {QuickActionType::windowSnap, {}, {}, position}, {}, {}, {}});
    QTRY_COMPARE_WITH_TIMEOUT(windows.outerFrame(*window).value_or(QRect()), frame, wait);
}

void CommandBarDesktopTest::aMissingServiceIsSaidInANotification()
{
    // The harness's session bus has no screen saver service.
    SystemCommand(SystemCommand::screensaver).execute();
    QTRY_COMPARE_WITH_TIMEOUT(server->shown.size(), 1, wait);
    QCOMPARE(server->shown.first().summary, QStringLiteral("tevu"));
    QCOMPARE(server->shown.first().body,
             QStringLiteral("Start Screen Saver did not work. No screen saver service (org.freedesktop.ScreenSaver) is "
                            "running."));
}

void CommandBarDesktopTest::aReminderAMinuteAheadGoesOffAndItsFileReads()
{
    // Time stands still unless the test moves it; the file is not handed to another program.
    auto clock = std::make_unique<VirtualScheduler>();
    VirtualScheduler& time = *clock;
    desktop->environment().scheduler = std::move(clock);
    auto workspace = std::make_shared<FakeWorkspace>();
    desktop->platform().workspace = workspace;

    const QDateTime due = time.wallClock().toLocalTime().addSecs(60);
    const QString phrase = due.toString(QStringLiteral("h:mmap")).toLower();
    QuickActionsService& service = QuickActionsService::shared();
    const QList<QuickAction> actions = service.actions(QStringLiteral("remind stand up, stretch at ") + phrase);
    QCOMPARE(actions.size(), 1);
    service.execute(actions.first());
    time.runDue();
    QTRY_COMPARE_WITH_TIMEOUT(server->shown.size(), 1, wait);
    QCOMPARE(server->shown.first().summary, QStringLiteral("Reminder Set"));
    QCOMPARE(server->shown.first().body, QStringLiteral("stand up, stretch — at ") + phrase);
    QCOMPARE(workspace->openedURLs.size(), 1);
    const QString file = workspace->openedURLs.first().toLocalFile();

    time.advance(59s);
    QTest::qWait(200);  // nothing may arrive early: give a stray delivery the chance to show
    QCOMPARE(server->shown.size(), 1);
    time.advance(1s);
    QTRY_COMPARE_WITH_TIMEOUT(server->shown.size(), 2, wait);
    QCOMPARE(server->shown.at(1).summary, ReminderAlarms::title);
    QCOMPARE(server->shown.at(1).body, QStringLiteral("stand up, stretch"));

    // The alarm is marked as gone off once the desktop has answered that it took the notification, which
    // comes after the notification itself: the file is read until it says so.
    const auto fileReads = [&] {
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QString::fromUtf8(icalendarReader), file});
        if (!reader.waitForFinished(wait) || reader.exitCode() != 0)
            return QStringList{QString::fromUtf8(reader.readAllStandardError())};
        return QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    const QString dueUtc = due.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:00+00:00"));
    QTRY_COMPARE_WITH_TIMEOUT(fileReads(),
                              (QStringList{QStringLiteral("SUMMARY=stand up, stretch"), QStringLiteral("DUE=") + dueUtc,
                                           QStringLiteral("TRIGGER=") + dueUtc, QStringLiteral("ACKNOWLEDGED=yes")}),
                              wait);
}

void CommandBarDesktopTest::anAlarmNobodySawStaysDue_data()
{
    QTest::addColumn<bool>("serverRuns");
    QTest::newRow("no notification server") << false;
    QTest::newRow("a server that refuses") << true;
}

void CommandBarDesktopTest::anAlarmNobodySawStaysDue()
{
    QFETCH(bool, serverRuns);
    auto clock = std::make_unique<VirtualScheduler>();
    VirtualScheduler& time = *clock;
    desktop->environment().scheduler = std::move(clock);
    if (serverRuns)
        server->refusal = QStringLiteral("Notifications are switched off");
    else
        server.reset();
    test::LogCapture logs;

    // An alarm whose time passed while tevu was not running.
    Calendar& calendar = *desktop->platform().calendar;
    QString error;
    const QDateTime due = time.wallClock().addSecs(-300);
    const QString file = calendar.saveReminder({QStringLiteral("rappeler Zoë 🎂"), due, due}, &error).toLocalFile();
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    ReminderAlarms::shared().armPending();
    time.runDue();
    QTRY_VERIFY_WITH_TIMEOUT(logs.containsStartingWith(QStringLiteral("[QuickAction] A reminder could not be shown (")), wait);
    if (serverRuns)
        QCOMPARE(server->refused, 1);
    QCOMPARE(calendar.pendingAlarms().size(), 1);
    QFile ics(file);
    QVERIFY(ics.open(QIODevice::ReadOnly));
    QVERIFY(!ics.readAll().contains("ACKNOWLEDGED"));
    ics.close();

    // The desktop shows notifications again; the next try, a minute later, reaches the user and marks it.
    if (serverRuns) {
        server->refusal.reset();
    } else {
        server = std::make_unique<test::NotificationServerStandIn>();
        QVERIFY(server->start());
    }
    time.advance(ReminderAlarms::firstRetry);
    QTRY_COMPARE_WITH_TIMEOUT(server->shown.size(), 1, wait);
    QCOMPARE(server->shown.first().summary, ReminderAlarms::title);
    QCOMPARE(server->shown.first().body, QStringLiteral("rappeler Zoë 🎂"));
    QTRY_VERIFY_WITH_TIMEOUT(calendar.pendingAlarms().isEmpty(), wait);
    QVERIFY(ics.open(QIODevice::ReadOnly));
    QVERIFY(ics.readAll().contains("ACKNOWLEDGED"));
}

TEVU_TEST(CommandBarDesktopTest)
#include "CommandBarDesktopTest.moc"
