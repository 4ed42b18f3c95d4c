/*
 * Checks QuickActionsService, which turns a typed query into at most one QuickAction: a reminder,
 * an event, a machine fact, or a window snap. Facts come from the fake systemInfo and are read
 * only when their keyword matches. execute then copies a fact to the pasteboard, or sets a window
 * frame through the fake windowControl and logs the result. The pure helpers formatBytes,
 * snapTarget and topLeftFrame are tested directly with worked numbers. Each test creates its own
 * FakeEnvironment before calling QuickActionsService::shared().
 */
#include "commandbar/providers/QuickActionsService.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// WindowPosition has to be registered as a metatype to serve as a QTest data column.
Q_DECLARE_METATYPE(WindowPosition)

// Recognising quick-action phrases, reading the machine's facts, copying them, and snapping windows.
class QuickActionsServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recognition_data();
    void recognition();
    void theSameRemainderGivesTheSameId();
    void factsAreReadOnlyForTheirKeyword();
    void pickingAFactCopiesIt_data();
    void pickingAFactCopiesIt();
    void formatBytes_data();
    void formatBytes();
    void snapGeometry_data();
    void snapGeometry();
    void snapMovesTheFocusedWindow();
    void snapWithoutAWindowOnlyLogs();
};

void QuickActionsServiceTest::recognition_data()
{
    QTest::addColumn<QString>("query");
    // An id ending in '-' is a prefix that must be followed by a generated suffix; any other id
    // must match exactly.
    QTest::addColumn<QString>("id");  // empty: no action
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("time");

    const QString bell = QStringLiteral("bell.fill");
    const QString plus = QStringLiteral("calendar.badge.plus");
    // A trailing "at" with a 12-hour time is split off: the text keeps "call mom", and the
    // subtitle repeats the time exactly as typed.
    QTest::newRow("remind with at and 12-hour time")
        << "remind call mom at 5pm" << "qa-remind-" << "Remind: call mom" << "Add to tevu's reminders at 5pm" << bell
        << "call mom" << "5pm";
    QTest::newRow("remind with a time and no at")
        << "remind call mom 5:30 pm" << "qa-remind-" << "Remind: call mom" << "Add to tevu's reminders at 5:30 pm" << bell
        << "call mom" << "5:30 pm";
    QTest::newRow("remind with a 24-hour time") << "remind standup at 17:30" << "qa-remind-" << "Remind: standup"
                                                << "Add to tevu's reminders at 17:30" << bell << "standup" << "17:30";
    // "5" with neither am/pm nor minutes does not count as a time, so "at 5" stays in the text and
    // the default "(in 5 min)" applies.
    QTest::newRow("a bare hour is no time") << "remind call mom at 5" << "qa-remind-" << "Remind: call mom at 5"
                                            << "Add to tevu's reminders (in 5 min)" << bell << "call mom at 5" << "";
    // An "at" right after the keyword is the reminder's text, while "5pm" is still taken as its
    // time.
    QTest::newRow("at alone in front stays text")
        << "remind at 5pm" << "qa-remind-" << "Remind: at" << "Add to tevu's reminders at 5pm" << bell << "at" << "5pm";
    QTest::newRow("capitals and accents kept in the text")
        << "Remind Écrire à Zoë 🎉 at 9AM" << "qa-remind-" << "Remind: Écrire à Zoë 🎉" << "Add to tevu's reminders at 9AM"
        << bell << "Écrire à Zoë 🎉" << "9AM";
    // A keyword with no text after it, even after trailing spaces are trimmed, gives no action.
    QTest::newRow("remind alone") << "remind" << "" << "" << "" << "" << "" << "";
    QTest::newRow("remind with spaces only") << "remind   " << "" << "" << "" << "" << "" << "";
    // The keyword must be a whole word, so "reminder" does not count as "remind".
    QTest::newRow("reminder is another word") << "reminder x" << "" << "" << "" << "" << "" << "";
    QTest::newRow("event alone") << "event" << "" << "" << "" << "" << "" << "";
    QTest::newRow("cal with a time")
        << "cal lunch at 1pm" << "qa-event-" << "Event: lunch" << "Add to tevu's calendar at 1pm" << plus << "lunch" << "1pm";
    // An event without a time falls back to "(today)", where a reminder would fall back to "(in 5
    // min)".
    QTest::newRow("event without a time")
        << "event lunch" << "qa-event-" << "Event: lunch" << "Add to tevu's calendar (today)" << plus << "lunch" << "";
    QTest::newRow("CJK event") << "event 会议 at 14:00" << "qa-event-" << "Event: 会议" << "Add to tevu's calendar at 14:00"
                               << plus << "会议" << "14:00";

    // With the battery at 76% and charging, the subtitle is "Charging" and the icon has the bolt.
    QTest::newRow("battery") << "battery" << "qa-battery" << "Battery: 76%" << "Charging" << "battery.100.bolt" << ""
                             << "";
    QTest::newRow("BAT in capitals") << "BAT" << "qa-battery" << "Battery: 76%" << "Charging" << "battery.100.bolt"
                                     << "" << "";
    QTest::newRow("battery with spaces around") << " Battery " << "qa-battery" << "Battery: 76%" << "Charging"
                                                << "battery.100.bolt" << "" << "";
    // A fact keyword followed by more words is a sentence, not a command, and gives nothing.
    QTest::newRow("battery now is a sentence") << "battery now" << "" << "" << "" << "" << "" << "";
    QTest::newRow("ip") << "ip" << "qa-ip" << "IP: 192.168.1.20" << "Copy to clipboard" << "network" << "" << "";
    QTest::newRow("ip address") << "ip address" << "qa-ip" << "IP: 192.168.1.20" << "Copy to clipboard" << "network"
                                << "" << "";
    QTest::newRow("myip") << "myip" << "qa-ip" << "IP: 192.168.1.20" << "Copy to clipboard" << "network" << "" << "";
    // 1000 GiB total and 250 GiB free leave 750 GiB used. 750 GiB is shown as "750.0 GB", and 1000
    // GiB is at the terabyte threshold, so it shows as "1.0 TB".
    QTest::newRow("storage") << "storage" << "qa-storage" << "Storage: 250.0 GB free" << "750.0 GB used of 1.0 TB"
                             << "internaldrive.fill" << "" << "";
    QTest::newRow("disk") << "disk" << "qa-storage" << "Storage: 250.0 GB free" << "750.0 GB used of 1.0 TB"
                          << "internaldrive.fill" << "" << "";
    QTest::newRow("space") << "space" << "qa-storage" << "Storage: 250.0 GB free" << "750.0 GB used of 1.0 TB"
                           << "internaldrive.fill" << "" << "";
    QTest::newRow("wifi") << "wifi" << "qa-wifi" << "WiFi: Café Ñandú" << "Copy network name" << "wifi" << "" << "";
    QTest::newRow("ssid") << "ssid" << "qa-wifi" << "WiFi: Café Ñandú" << "Copy network name" << "wifi" << "" << "";
    QTest::newRow("left") << "left" << "qa-win-left" << "Snap Window Left" << "Move window to left half"
                          << "rectangle.lefthalf.filled" << "" << "";
    QTest::newRow("snap left") << "snap left" << "qa-win-left" << "Snap Window Left" << "Move window to left half"
                               << "rectangle.lefthalf.filled" << "" << "";
    QTest::newRow("right") << "snap right" << "qa-win-right" << "Snap Window Right" << "Move window to right half"
                           << "rectangle.righthalf.filled" << "" << "";
    QTest::newRow("center window") << "center window" << "qa-win-center" << "Center Window"
                                   << "Center the current window" << "rectangle.center.inset.filled" << "" << "";
    QTest::newRow("fullscreen") << "fullscreen" << "qa-win-max" << "Maximize Window" << "Maximize the current window"
                                << "rectangle.fill" << "" << "";
    QTest::newRow("max") << "max" << "qa-win-max" << "Maximize Window" << "Maximize the current window"
                         << "rectangle.fill" << "" << "";
    // "snap" needs a direction; on its own it matches nothing.
    QTest::newRow("snap alone") << "snap" << "" << "" << "" << "" << "" << "";
}

void QuickActionsServiceTest::recognition()
{
    QFETCH(QString, query);
    QFETCH(QString, id);
    test::FakeEnvironment env;
    env.platform().systemInfo->battery = {76, true};
    env.platform().systemInfo->address = QStringLiteral("192.168.1.20");
    // Shifting by 30 gives GiB: 1000 GiB in total and 250 GiB free.
    env.platform().systemInfo->space = StorageSpace{1000ULL << 30, 250ULL << 30};
    env.platform().systemInfo->network = QStringLiteral("Café Ñandú");

    const QList<QuickAction> actions = QuickActionsService::shared().actions(query);
    if (id.isEmpty()) {
        QVERIFY(actions.isEmpty());
        return;
    }
    QCOMPARE(actions.size(), 1);
    const QuickAction& action = actions.first();
    // QVERIFY2 prints the actual id if the prefix check fails.
    QVERIFY2(action.id.startsWith(id), qPrintable(action.id));
    if (id.endsWith(u'-'))
        QVERIFY(action.id.size() > id.size());
    else
        QCOMPARE(action.id, id);
    QTEST(action.title, "title");
    QTEST(action.subtitle, "subtitle");
    QTEST(action.icon, "icon");
    // Actions that are not reminders or events leave text and timeString empty, which is why those
    // rows end with two "" cells.
    QTEST(action.type.text, "text");
    QTEST(action.type.timeString, "time");
}

// An id is derived only from the keyword's remainder: the same input gives the same id, a
// different time gives another, and the event id is kept apart from the reminder id for the same
// words.
void QuickActionsServiceTest::theSameRemainderGivesTheSameId()
{
    test::FakeEnvironment env;
    QuickActionsService& service = QuickActionsService::shared();
    const QString first = service.actions(QStringLiteral("remind pay rent at 9am")).first().id;
    QCOMPARE(service.actions(QStringLiteral("remind pay rent at 9am")).first().id, first);
    QVERIFY(service.actions(QStringLiteral("remind pay rent at 10am")).first().id != first);
    // The event's id is built the same way but apart from the reminder's.
    QVERIFY(service.actions(QStringLiteral("event pay rent at 9am")).first().id != first);
}

void QuickActionsServiceTest::factsAreReadOnlyForTheirKeyword()
{
    test::FakeEnvironment env;
    QuickActionsService& service = QuickActionsService::shared();
    // Reminder text, the partial word "batt" and a snap command all pass through without a single
    // fact read.
    service.actions(QStringLiteral("remind x"));
    service.actions(QStringLiteral("batt"));
    service.actions(QStringLiteral("left"));
    QCOMPARE(env.platform().systemInfo->reads, 0);
    // A storage query reads once, and it reads the root volume.
    service.actions(QStringLiteral("storage"));
    QCOMPARE(env.platform().systemInfo->reads, 1);
    QCOMPARE(env.platform().systemInfo->storagePath, QStringLiteral("/"));
}

void QuickActionsServiceTest::pickingAFactCopiesIt_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("charging");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("storageReadable");
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("copied");

    QTest::newRow("battery charging") << "battery" << 76 << true << "" << true << "" << "Battery: 76%" << "76% — Charging";
    QTest::newRow("battery discharging") << "bat" << 42 << false << "" << true << "" << "Battery: 42%"
                                         << "42% — On Battery";
    // A level of -1 is printed as it is, and a false charging flag reads "On Battery".
    QTest::newRow("no battery reports -1") << "battery" << -1 << false << "" << true << "" << "Battery: -1%"
                                           << "-1% — On Battery";
    QTest::newRow("address") << "ip" << 0 << false << "10.0.0.7" << true << "" << "IP: 10.0.0.7" << "10.0.0.7";
    // An empty address becomes "Unknown" in both the title and the copied text.
    QTest::newRow("no address") << "myip" << 0 << false << "" << true << "" << "IP: Unknown" << "Unknown";
    QTest::newRow("storage") << "storage" << 0 << false << "" << true << "" << "Storage: 250.0 GB free"
                             << "250.0 GB free of 1.0 TB";
    // When space is left unset, every number in the storage texts becomes "?".
    QTest::newRow("unreadable storage") << "disk" << 0 << false << "" << false << "" << "Storage: ? free" << "? free of ?";
    QTest::newRow("wifi") << "wifi" << 0 << false << "" << true << "Café Ñandú" << "WiFi: Café Ñandú" << "Café Ñandú";
    QTest::newRow("no wifi leaves an empty text") << "ssid" << 0 << false << "" << true << "" << "WiFi: Not Connected"
                                                  << "";
}

void QuickActionsServiceTest::pickingAFactCopiesIt()
{
    QFETCH(QString, query);
    QFETCH(bool, storageReadable);
    test::FakeEnvironment env;
    FakeSystemInfo& info = *env.platform().systemInfo;
    QFETCH(int, level);
    QFETCH(bool, charging);
    info.battery = {level, charging};
    QFETCH(QString, address);
    info.address = address;
    if (storageReadable)
        info.space = StorageSpace{1000ULL << 30, 250ULL << 30};
    QFETCH(QString, network);
    info.network = network;
    // "before" is placed on the pasteboard first, so a row whose action copied nothing would show
    // that value.
    env.platform().pasteboard->setString(QStringLiteral("before"));

    QuickActionsService& service = QuickActionsService::shared();
    const QList<QuickAction> actions = service.actions(query);
    QCOMPARE(actions.size(), 1);
    QTEST(actions.first().title, "title");
    service.execute(actions.first());
    QTEST(env.platform().pasteboard->string().value_or(QStringLiteral("<none>")), "copied");
}

void QuickActionsServiceTest::formatBytes_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    // formatBytes divides by 2^30, prints one decimal, labels the result GB, and switches to TB at
    // 1000 GiB.
    QTest::newRow("999 GiB") << (999ULL << 30) << "999.0 GB";
    // One byte short of 1000 GiB is about 999.99999 GiB, which rounds to "1000.0 GB". The switch
    // to TB depends on the byte count, not on the rounded value.
    QTest::newRow("just under 1000 GiB") << ((1000ULL << 30) - 1) << "1000.0 GB";
    // A TB is taken here as 1024 GiB, so 1000 GiB is 0.977 TB and prints as "1.0 TB"; 2048 GiB
    // prints as "2.0 TB".
    QTest::newRow("1000 GiB switches to terabytes") << (1000ULL << 30) << "1.0 TB";
    QTest::newRow("2048 GiB") << (2048ULL << 30) << "2.0 TB";
    QTest::newRow("nothing") << 0ULL << "0.0 GB";
    // 2^29 bytes is half of 2^30, giving "0.5 GB".
    QTest::newRow("half a GiB") << (1ULL << 29) << "0.5 GB";
}

void QuickActionsServiceTest::formatBytes()
{
    QFETCH(quint64, bytes);
    QTEST(QuickActionsService::formatBytes(bytes), "text");
}

void QuickActionsServiceTest::snapGeometry_data()
{
    QTest::addColumn<WindowPosition>("position");
    QTest::addColumn<QRectF>("frame");  // top-left based, on a 1440×900 screen with a 1440×875 visible frame at (0, 0)
    // The left half in y-up coordinates is (0, 0, 720, 875); flipping it gives y = 900 − 0 − 875 =
    // 25.
    QTest::newRow("left") << WindowPosition::left << QRectF(0, 25, 720, 875);
    QTest::newRow("right") << WindowPosition::right << QRectF(720, 25, 720, 875);
    // The centred window is 60% × 80% of the visible frame, 864 × 700. It sits at x (1440 − 864) /
    // 2 = 288 and y-up y (875 − 700) / 2 = 87.5, which flips to 900 − 87.5 − 700 = 112.5.
    QTest::newRow("center") << WindowPosition::center << QRectF(288, 112.5, 864, 700);
    QTest::newRow("maximize") << WindowPosition::maximize << QRectF(0, 25, 1440, 875);
}

void QuickActionsServiceTest::snapGeometry()
{
    QFETCH(WindowPosition, position);
    // snapTarget places the window inside the visible frame in y-up coordinates. topLeftFrame
    // converts the result with y' = screenHeight − y − height.
    const QRectF target = QuickActionsService::snapTarget(position, QRectF(0, 0, 1440, 875));
    QTEST(QuickActionsService::topLeftFrame(target, 900), "frame");
}

void QuickActionsServiceTest::snapMovesTheFocusedWindow()
{
    test::FakeEnvironment env;
    test::LogCapture logs;
    FakeWindowControl& windows = *env.platform().windowControl;
    // The focused window's id is also the key of its screen entry below.
    windows.focused = 0x2a00007;
    // A second display to the right of the primary one, with a panel of 40 at its bottom.
    windows.screens[0x2a00007] = {QStringLiteral("right"), QRectF(1440, 0, 1920, 1080), QRectF(1440, 40, 1920, 1040), 1.0};
    QuickActionsService& service = QuickActionsService::shared();
    // The right half of the visible frame (1440, 40, 1920, 1040) starts at x 1440 + 960 = 2400 and
    // is 960 wide.
    service.execute(service.actions(QStringLiteral("snap right")).first());
    // Exactly one frame is set, and it is set on the focused window.
    QCOMPARE(windows.framesSet.size(), 1);
    QCOMPARE(windows.framesSet.first().first, 0x2a00007u);
    // The y-up frame (2400, 40, 960, 1040) seen from the primary screen's top edge, 900 above its bottom.
    QCOMPARE(windows.framesSet.first().second, QRectF(2400, 900 - 40 - 1040, 960, 1040));
    QVERIFY(logs.contains(QStringLiteral("[QuickAction] Window snapped to right")));
}

void QuickActionsServiceTest::snapWithoutAWindowOnlyLogs()
{
    test::FakeEnvironment env;
    test::LogCapture logs;
    // No focused window is set in this environment, so the snap writes no frame and only logs.
    QuickActionsService::shared().snapWindow(WindowPosition::maximize);
    QVERIFY(env.platform().windowControl->framesSet.isEmpty());
    QVERIFY(logs.contains(QStringLiteral("[QuickAction] No focused app found")));
}

TEVU_TEST(QuickActionsServiceTest)
#include "QuickActionsServiceTest.moc"
