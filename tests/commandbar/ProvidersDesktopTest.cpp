#include "DesktopEntryFixture.h"

#include "commandbar/providers/AppLaunchService.h"
#include "commandbar/providers/ClipboardHistoryService.h"
#include "support/DesktopEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/Xclip.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

namespace {

QStringList names(const QList<AppSearchResult>& apps)
{
    QStringList result;
    for (const AppSearchResult& app : apps)
        result << app.name;
    return result;
}

}  // namespace

// The providers on a real desktop: the applications installed on this machine, starting one, and the
// clipboard history following copies made in other programs.
class ProvidersDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void theInstalledApplicationsAreIndexed();
    void launchingStartsTheApplication();
    void anApplicationInstalledWhileRunningIsFound();
    void copiesInOtherProgramsJoinTheHistory();
};

void ProvidersDesktopTest::theInstalledApplicationsAreIndexed()
{
    test::DesktopEnvironment env;
    AppLaunchService& apps = AppLaunchService::shared();
    apps.waitForIndex();
    QVERIFY(apps.indexedCount() > 0);
    // xterm is part of the harness; openbox's entry is marked NoDisplay.
    QCOMPARE(names(apps.search(QStringLiteral("xterm"))).value(0), QStringLiteral("XTerm"));
    QVERIFY(!names(apps.search(QStringLiteral("openbox"))).contains(QStringLiteral("Openbox")));
}

void ProvidersDesktopTest::launchingStartsTheApplication()
{
    test::DesktopEntryFixture folders;
    QTemporaryDir output;
    const QString marker = output.filePath(QStringLiteral("launched café.txt"));
    test::DesktopEntryFixture::write(
        folders.home(), QStringLiteral("tevu-marker.desktop"),
        {QStringLiteral("Type=Application"), QStringLiteral("Name=Marker Writer"),
         // sh -c 'echo started > "$0"' <marker>, quoted and escaped as desktop entries write it.
         QStringLiteral(R"(Exec=sh -c "echo started > \\"\\$0\\"" ")") + marker + QStringLiteral(R"(" %U)"),
         QStringLiteral("Path=") + output.path()});
    test::DesktopEnvironment env;
    test::LogCapture logs;
    AppLaunchService& apps = AppLaunchService::shared();
    apps.waitForIndex();
    const QList<AppSearchResult> found = apps.search(QStringLiteral("marker writer"));
    QCOMPARE(names(found), QStringList{"Marker Writer"});
    apps.launch(found.first());
    QVERIFY(logs.contains(QStringLiteral("✅ Launched Marker Writer")));
    const auto written = [&] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(written(), QByteArray("started\n"), 10000);
}

void ProvidersDesktopTest::anApplicationInstalledWhileRunningIsFound()
{
    test::DesktopEntryFixture folders;
    test::DesktopEntryFixture::application(folders.home(), QStringLiteral("first.desktop"), QStringLiteral("First"));
    test::DesktopEnvironment env;
    AppLaunchService& apps = AppLaunchService::shared();
    apps.waitForIndex();
    QCoreApplication::processEvents();  // the index's folders are watched from here on
    test::DesktopEntryFixture::application(folders.home(), QStringLiteral("newcomer.desktop"),
                                           QStringLiteral("Newcomer Tool"));
    // Indexed a moment after the installation settles, long before the index would be stale.
    QTRY_COMPARE_WITH_TIMEOUT(names(apps.search(QStringLiteral("newcomer"))), QStringList{"Newcomer Tool"}, 10000);
}

void ProvidersDesktopTest::copiesInOtherProgramsJoinTheHistory()
{
    test::DesktopEnvironment env;
    test::Xclip xclip;
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    history.startMonitoring();
    const auto newest = [&] { return history.items().isEmpty() ? QString() : history.items().first().content; };

    xclip.take(QStringLiteral("clipboard"), QStringLiteral("Café 東京 🚀").toUtf8());
    // One poll is half a second; the bound leaves room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(newest(), QStringLiteral("Café 東京 🚀"), 3000);

    const qint64 seen = history.lastChangeCount;
    QProcess secret;
    secret.start(QStringLiteral(TEVU_SECRET_COPY), {QStringLiteral("hunter2 password")});
    QVERIFY(secret.waitForReadyRead(10000));
    // The poll has met the password manager's copy and left it out.
    QTRY_VERIFY_WITH_TIMEOUT(history.lastChangeCount > seen, 3000);
    QCOMPARE(newest(), QStringLiteral("Café 東京 🚀"));
    secret.terminate();
    secret.waitForFinished(5000);
    xclip.take(QStringLiteral("clipboard"), QByteArray("after the password"));
    QTRY_COMPARE_WITH_TIMEOUT(newest(), QStringLiteral("after the password"), 3000);
    QCOMPARE(history.search(QStringLiteral("hunter2")).size(), 0);
}

TEVU_TEST(ProvidersDesktopTest)
#include "ProvidersDesktopTest.moc"
