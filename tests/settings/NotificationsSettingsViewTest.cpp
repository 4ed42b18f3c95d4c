/*
 * Tests the Notifications tab against its preferences keys and the shared NotificationService,
 * with deliveries seen through FakeNotifications. The four toggles are stored together as one bit
 * mask, quiet hours as two hour numbers, and the frequency as its label text. Constructing the tab
 * only reads; each setter writes its whole value back. Later tests check that changing the
 * frequency reschedules pending requests and the hourly timer, that deliveries follow the toggles
 * and quiet hours, and that the picker in the real window stores a choice.
 */
#include "SettingsFixture.h"

#include "app/NotificationService.h"
#include "core/Preferences.h"
#include "platform/fake/FakeNotifications.h"
#include "settings/NotificationsSettingsView.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// The preference keys the tab reads and writes; the tests write them directly to set up each case.
const QString frequencyKey = QStringLiteral("tevu_notification_frequency");
const QString typesKey = QStringLiteral("tevu_notification_types");
const QString startKey = QStringLiteral("tevu_quiet_hours_start");
const QString endKey = QStringLiteral("tevu_quiet_hours_end");

// "tips reminders -stats onboarding": the four toggles as the tab shows them.
QString toggles(const NotificationsSettingsView& page)
{
    // An off toggle is written with a leading "-", an on one bare.
    const auto word = [](bool on, const char* name) { return (on ? QString() : QStringLiteral("-")) + QLatin1String(name); };
    return QStringList{word(page.tipsEnabled, "tips"), word(page.remindersEnabled, "reminders"),
                       word(page.statsEnabled, "stats"), word(page.onboardingEnabled, "onboarding")}
        .join(u' ');
}
}  // namespace

// The Notifications tab: what it reads, what each control writes, and that the engagement notifications
// follow.
class NotificationsSettingsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aNewInstallationShowsTheDefaults();
    void storedMask_data();
    void storedMask();
    void togglesStoreTheWholeMask_data();
    void togglesStoreTheWholeMask();
    void quietHours_data();
    void quietHours();
    void frequencyGoesThroughTheService();
    void theNotificationsFollowTheTab();
    void thePickerInTheWindowChoosesAFrequency();
};

void NotificationsSettingsViewTest::aNewInstallationShowsTheDefaults()
{
    SettingsFixture f;
    NotificationsSettingsView page;
    // A new installation selects index 2, "Normal (2/day)".
    QCOMPARE(page.frequencies().at(page.frequencyIndex()), QStringLiteral("Normal (2/day)"));
    QCOMPARE(page.frequencies(), (QStringList{"None", "Light (1/day)", "Normal (2/day)", "Frequent (3/day)"}));
    QCOMPARE(toggles(page), QStringLiteral("tips reminders stats onboarding"));
    // quietStart and quietEnd are hour numbers that index into the 24 labels.
    QCOMPARE(page.hourLabels().at(page.quietStart), QStringLiteral("22:00"));
    QCOMPARE(page.hourLabels().at(page.quietEnd), QStringLiteral("08:00"));
    QCOMPARE(page.hourLabels().size(), 24);
    QCOMPARE(page.hourLabels().first(), QStringLiteral("00:00"));
    QCOMPARE(page.hourLabels().last(), QStringLiteral("23:00"));
}

void NotificationsSettingsViewTest::storedMask_data()
{
    QTest::addColumn<qint64>("mask");
    QTest::addColumn<QString>("shown");
    // The rows imply tips = 1, reminders = 2, stats = 4 and onboarding = 8, so 5 means tips and
    // statistics.
    QTest::newRow("5: tips and statistics") << qint64(5) << "tips -reminders stats -onboarding";
    QTest::newRow("0: all off") << qint64(0) << "-tips -reminders -stats -onboarding";
    // Bit 16 is outside the four toggles: 31 shows all four on, and 16 alone shows all off.
    QTest::newRow("31: higher bits are ignored") << qint64(31) << "tips reminders stats onboarding";
    QTest::newRow("16: only a higher bit") << qint64(16) << "-tips -reminders -stats -onboarding";
}

void NotificationsSettingsViewTest::storedMask()
{
    QFETCH(qint64, mask);
    QFETCH(QString, shown);
    SettingsFixture f;
    f.env.preferences().setInt(typesKey, mask);
    NotificationsSettingsView page;
    QCOMPARE(toggles(page), shown);
    // Reading keeps even the unknown bit 16 in the stored mask.
    QCOMPARE(f.env.preferences().intValue(typesKey), mask);  // reading writes nothing back
}

void NotificationsSettingsViewTest::togglesStoreTheWholeMask_data()
{
    QTest::addColumn<qint64>("before");
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<bool>("on");
    QTest::addColumn<qint64>("after");
    QTest::newRow("all on, statistics off: 11") << qint64(15) << "stats" << false << qint64(11);
    QTest::newRow("all on, tips off: 14") << qint64(15) << "tips" << false << qint64(14);
    // A write keeps only the four known bits: 31 loses bit 16 and onboarding's 8, leaving 7.
    QTest::newRow("31, onboarding off: at most 15, here 7") << qint64(31) << "onboarding" << false << qint64(7);
    // In the same way, 31 with reminders off becomes 15 − 2 = 13.
    QTest::newRow("31, reminders off: 13") << qint64(31) << "reminders" << false << qint64(13);
    QTest::newRow("none, reminders on: 2") << qint64(0) << "reminders" << true << qint64(2);
}

void NotificationsSettingsViewTest::togglesStoreTheWholeMask()
{
    QFETCH(qint64, before);
    QFETCH(QString, toggle);
    QFETCH(bool, on);
    QFETCH(qint64, after);
    SettingsFixture f;
    f.env.preferences().setInt(typesKey, before);
    NotificationsSettingsView page;
    // Sets "statsEnabled" and the like by name; QObject::setProperty returns true only for a
    // declared property, so a misspelt toggle fails here.
    QVERIFY(page.setProperty((toggle + QStringLiteral("Enabled")).toLatin1().constData(), on));
    QCOMPARE(f.env.preferences().intValue(typesKey), after);
}

void NotificationsSettingsViewTest::quietHours_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("hour");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    // The tab read 21 and 7; although start was then changed to 3 behind its back, setting the end
    // writes the tab's own 21 back as the start.
    QTest::newRow("only the end changes: the start is written too") << "end" << 6 << qint64(21) << qint64(6);
    // A start later than the end is kept as it is, a window that runs past midnight.
    QTest::newRow("a start after the end wraps midnight") << "start" << 23 << qint64(23) << qint64(7);
    QTest::newRow("a start equal to the end is stored as it is") << "start" << 7 << qint64(7) << qint64(7);
}

void NotificationsSettingsViewTest::quietHours()
{
    QFETCH(QString, which);
    QFETCH(int, hour);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    SettingsFixture f;
    f.env.preferences().setInt(startKey, 21);
    f.env.preferences().setInt(endKey, 7);
    NotificationsSettingsView page;
    // Written by hand between reading and choosing: the tab writes both of its own values back.
    f.env.preferences().setInt(startKey, 3);
    if (which == "start")
        page.setQuietStart(hour);
    else
        page.setQuietEnd(hour);
    QCOMPARE(f.env.preferences().intValue(startKey), start);
    QCOMPARE(f.env.preferences().intValue(endKey), end);
}

void NotificationsSettingsViewTest::frequencyGoesThroughTheService()
{
    SettingsFixture f;
    // Fixes the clock at 08:30 and makes the installation nine days old.
    f.env.clock().setWallClock(QDateTime(QDate(2026, 1, 20), QTime(8, 30), Qt::UTC));
    f.env.preferences().setDate(QStringLiteral("tevu_install_date"), f.env.clock().wallClock().addDays(-9));
    FakeNotifications& centre = *f.env.platform().notifications;
    NotificationService& service = NotificationService::shared();
    NotificationsSettingsView page;

    // The frequency already selected: nothing is stored, nothing rescheduled.
    page.selectFrequency(2);
    QVERIFY(!service.notificationTimer);
    QVERIFY(centre.pendingRequests().isEmpty());

    // Choosing Frequent stores its label, queues three requests and starts the timer.
    page.selectFrequency(3);
    QCOMPARE(f.env.preferences().stringValue(frequencyKey), QStringLiteral("Frequent (3/day)"));
    QCOMPARE(centre.pendingRequests().size(), 3);
    QVERIFY(service.notificationTimer);

    // Choosing None clears every pending request and stops the timer.
    page.selectFrequency(0);
    QCOMPARE(f.env.preferences().stringValue(frequencyKey), QStringLiteral("None"));
    QVERIFY(centre.pendingRequests().isEmpty());
    QVERIFY(!service.notificationTimer);  // the hourly check stops
}

void NotificationsSettingsViewTest::theNotificationsFollowTheTab()
{
    using namespace std::chrono_literals;
    SettingsFixture f;
    f.env.clock().setWallClock(QDateTime(QDate(2026, 1, 20), QTime(8, 0), Qt::UTC));
    f.env.preferences().setDate(QStringLiteral("tevu_install_date"), f.env.clock().wallClock().addDays(-9));
    FakeNotifications& centre = *f.env.platform().notifications;
    NotificationsSettingsView page;
    page.selectFrequency(3);  // slots at 10, 14 and 18; the hourly check on
    NotificationService::shared().stopTimer();  // only the slots speak
    // With tips off and quiet hours from 13 to 15 covering the 14:00 slot, nothing is delivered
    // while the clock runs to 19:00.
    page.setTipsEnabled(false);
    page.setQuietStart(13);
    page.setQuietEnd(15);
    f.env.clock().advance(11h);  // until 19:00
    // Tips are off and 14:00 is quiet: nothing came.
    QVERIFY(centre.delivered.isEmpty());
    // Turning tips back on and setting quiet hours back to 22–08, which wraps midnight, leaves the
    // 10:00 slot outside the quiet hours.
    page.setTipsEnabled(true);
    page.setQuietStart(22);
    page.setQuietEnd(8);
    f.env.clock().advance(15h + 1min);  // until 10:01 the next day
    // Between 19:00 and 10:01 the next day exactly one notification arrives, the "tip_10" slot.
    QCOMPARE(centre.delivered.size(), 1);
    QCOMPARE(centre.delivered.first().request.identifier, QStringLiteral("tip_10"));
}

void NotificationsSettingsViewTest::thePickerInTheWindowChoosesAFrequency()
{
    SettingsFixture f;
    auto window = f.open(SettingsTab::notifications);
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    QQuickWindow* view = window->window();
    QQuickItem* picker = item(view, QStringLiteral("frequencyPicker"));
    QVERIFY(picker);
    // Clicks the picker's centre to open its list of options.
    QTest::mouseClick(view, Qt::LeftButton, {}, picker->mapToScene(QPointF(picker->width() / 2, picker->height() / 2)).toPoint());
    QQuickItem* frequent = nullptr;
    // Polls until the popup has created the "option_3" item and shown it; the assignment inside
    // keeps that item for the click below.
    QTRY_VERIFY((frequent = item(view, QStringLiteral("option_3"))) && frequent->isVisible());
    QTest::mouseClick(view, Qt::LeftButton, {}, frequent->mapToScene(QPointF(frequent->width() / 2, frequent->height() / 2)).toPoint());
    // The click both stores the label and updates the picker's current text.
    QCOMPARE(f.env.preferences().stringValue(frequencyKey), QStringLiteral("Frequent (3/day)"));
    QCOMPARE(picker->property("currentText").toString(), QStringLiteral("Frequent (3/day)"));
}

TEVU_TEST(NotificationsSettingsViewTest)
#include "NotificationsSettingsViewTest.moc"
