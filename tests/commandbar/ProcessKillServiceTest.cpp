/*
 * Checks ProcessKillService against a fake list of running applications supplied through
 * FakeEnvironment. It covers how search orders and filters names, what runningApps copies out of
 * each application, and that forceTerminate on a search result ends only that process. Each test
 * adds its processes to env.platform().runningApplications before calling
 * ProcessKillService::shared(). The fake records the icon size requested, the ids it terminated
 * and the ids that refuse to end.
 */
#include "commandbar/providers/ProcessKillService.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

namespace {

// Reduces results to their names so that both order and filtering can be compared as one list.
QStringList names(const QList<RunningApp>& apps)
{
    QStringList result;
    for (const RunningApp& app : apps)
        result << app.name;
    return result;
}

}  // namespace

// The running applications of the "kill " rows: their order, the filter, and ending the one picked.
class ProcessKillServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sortAndFilter_data();
    void sortAndFilter();
    void recordsCarryWhatTheApplicationReports();
    void forceTerminateEndsExactlyThePickedOne();
};

void ProcessKillServiceTest::sortAndFilter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Lower-cased names in code-point order: "iTerm" among the i's, "Éditeur" after the Latin letters.
    QTest::newRow("empty lists all, case ignored in the order")
        << "" << QStringList{"Calendar", "iTerm", "Mail", "Safari", "Safari Technology", "Éditeur", "终端"};
    QTest::newRow("SAF in capitals") << "SAF" << QStringList{"Safari", "Safari Technology"};
    QTest::newRow("a substring anywhere") << "fari" << QStringList{"Safari", "Safari Technology"};
    // The query is not trimmed: " tech" matches only where a space comes before "Tech".
    QTest::newRow("a leading space is kept") << " tech" << QStringList{"Safari Technology"};
    // Case is ignored beyond ASCII too: "édit" matches "Éditeur".
    QTest::newRow("accents") << "édit" << QStringList{"Éditeur"};
    QTest::newRow("CJK") << "终" << QStringList{"终端"};
    QTest::newRow("nothing") << "zz" << QStringList{};
}

void ProcessKillServiceTest::sortAndFilter()
{
    QFETCH(QString, query);
    test::FakeEnvironment env;
    FakeRunningApplications& running = *env.platform().runningApplications;
    running.add(10, QStringLiteral("Safari"));
    running.add(11, QStringLiteral("iTerm"));
    running.add(12, QStringLiteral("Mail"));
    running.add(13, QStringLiteral("Calendar"));
    running.add(14, QStringLiteral("Safari Technology"));
    running.add(15, QStringLiteral("Éditeur"));
    running.add(16, QStringLiteral("终端"));
    running.add(17, QString());  // nothing names it: left out
    QTEST(names(ProcessKillService::shared().search(query)), "expected");
}

void ProcessKillServiceTest::recordsCarryWhatTheApplicationReports()
{
    test::FakeEnvironment env;
    FakeRunningApplications& running = *env.platform().runningApplications;
    // A 64×64 icon, so the check below shows it was scaled to the requested 20 pixels.
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    running.add(4242, QStringLiteral("Files"), QStringLiteral("org.gnome.Nautilus"), icon);
    // Gives neither a bundle identifier nor an icon, which come back as nullopt.
    running.add(4343, QStringLiteral("xterm"), {}, {}, QStringLiteral("ada@host: ~/東京"));
    const QList<RunningApp> apps = ProcessKillService::shared().runningApps();
    QCOMPARE(running.lastIconSize, 20);
    QCOMPARE(apps.size(), 2);
    QCOMPARE(apps.at(0).id, 4242);
    QCOMPARE(apps.at(0).bundleIdentifier, QStringLiteral("org.gnome.Nautilus"));
    QVERIFY(apps.at(0).icon);
    QCOMPARE(apps.at(0).icon->size(), QSize(20, 20));
    QCOMPARE(apps.at(1).bundleIdentifier, std::nullopt);
    QCOMPARE(apps.at(1).icon, std::nullopt);
    QCOMPARE(apps.at(0).windowTitle, QString());
    QCOMPARE(apps.at(1).windowTitle, QStringLiteral("ada@host: ~/東京"));
}

void ProcessKillServiceTest::forceTerminateEndsExactlyThePickedOne()
{
    test::FakeEnvironment env;
    FakeRunningApplications& running = *env.platform().runningApplications;
    running.add(100, QStringLiteral("Editor"));
    running.add(200, QStringLiteral("Editor Helper"));
    // Marked as refusing before it is added; its forceTerminate is expected to fail below.
    running.refusing << 300;
    running.add(300, QStringLiteral("Root Editor"));
    // The space is part of the query, so "editor h" matches "Editor Helper" only.
    const QList<RunningApp> found = ProcessKillService::shared().search(QStringLiteral("editor h"));
    QCOMPARE(found.size(), 1);
    QVERIFY(found.first().app->forceTerminate());
    // Only id 200 is ended, although all three names contain "Editor".
    QCOMPARE(running.terminated, QList<qint64>{200});
    // The ended process is gone from later searches.
    QCOMPARE(names(ProcessKillService::shared().search(QString())), (QStringList{"Editor", "Root Editor"}));
    // Another user's process does not let itself be ended.
    QVERIFY(!ProcessKillService::shared().search(QStringLiteral("root")).first().app->forceTerminate());
}

TEVU_TEST(ProcessKillServiceTest)
#include "ProcessKillServiceTest.moc"
