#include "DesktopEntryFixture.h"

#include "commandbar/providers/AppLaunchService.h"
#include "commandbar/providers/ClipboardHistoryService.h"
#include "support/DesktopEnvironment.h"
#include "support/LogCapture.h"
#include "support/PictureChecks.h"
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
    void whatTheHistoryKeepsOfLargeCopiesAndImages_data();
    void whatTheHistoryKeepsOfLargeCopiesAndImages();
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

void ProvidersDesktopTest::whatTheHistoryKeepsOfLargeCopiesAndImages_data()
{
    QTest::addColumn<QByteArray>("copied");
    QTest::addColumn<QString>("type");  // what xclip offers; its text when empty
    QTest::addColumn<QString>("kept");  // the newest entry afterwards

    // One character ahead, so that the history's bound falls inside the emoji of a line: it is left out.
    const QByteArray line = QStringLiteral("Grüße aus 東京 🎉 ").toUtf8();
    const auto text = [&](int megabytes) {
        QByteArray bytes = "ab";
        while (bytes.size() < megabytes * 1024 * 1024)
            bytes += line;
        return bytes;
    };
    const QString start = QString::fromUtf8(text(1)).left(ClipboardHistoryService::maxContentLength - 1);
    QTest::newRow("an image only") << test::pngPicture(Qt::blue, QSize(40, 30)) << "image/png" << "before the image";
    QTest::newRow("3 MB of text, cut to the bound") << text(3) << QString() << start;
    QTest::newRow("50 MB of text, cut to the bound") << text(50) << QString() << start;
}

void ProvidersDesktopTest::whatTheHistoryKeepsOfLargeCopiesAndImages()
{
    QFETCH(QByteArray, copied);
    QFETCH(QString, type);
    QFETCH(QString, kept);
    test::DesktopEnvironment env;
    test::Xclip xclip;
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    history.startMonitoring();
    const auto newest = [&] { return history.items().isEmpty() ? QString() : history.items().first().content; };
    xclip.take(QStringLiteral("clipboard"), QByteArray("before the image"));
    QTRY_COMPARE_WITH_TIMEOUT(newest(), QStringLiteral("before the image"), 3000);

    const qint64 seen = history.lastChangeCount;
    xclip.take(QStringLiteral("clipboard"), copied, type);
    // The poll has met the new copy (xclip takes the clipboard once it has read all of it).
    QTRY_VERIFY_WITH_TIMEOUT(history.lastChangeCount > seen, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(newest(), kept, 3000);
    QCOMPARE(history.items().size(), kept == u"before the image" ? 1 : 2);
}

TEVU_TEST(ProvidersDesktopTest)
#include "ProvidersDesktopTest.moc"
