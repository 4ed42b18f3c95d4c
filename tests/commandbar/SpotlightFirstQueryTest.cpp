#include "DesktopEntryFixture.h"

#include "commandbar/SpotlightWindow.h"
#include "support/SignedInHome.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tevu;

namespace {

constexpr int wait = 20000;
// Enough applications that the first index takes a while to build, as on a well-stocked desktop.
constexpr int otherApplications = 3000;

}  // namespace

// The command bar of a tevu that has just started, as a user meets it: the real binary with a signed-in
// home, Ctrl+Space as soon as it listens, and the name of an application typed at once.
class SpotlightFirstQueryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void theFirstQueryFindsTheApplicationAndReturnLaunchesIt();
};

void SpotlightFirstQueryTest::theFirstQueryFindsTheApplicationAndReturnLaunchesIt()
{
    test::SignedInHome home;
    QVERIFY2(home.isReady(), "the sign-in for the home did not succeed");
    QTemporaryDir output;
    const QString marker = output.filePath(QStringLiteral("quokka 東京.txt"));
    using F = test::DesktopEntryFixture;
    F::write(home.dataHome(), QStringLiteral("org.example.QuokkaNotes.desktop"),
             {QStringLiteral("Type=Application"), QStringLiteral("Name=Quokka Notes"),
              // sh -c 'echo started > "$0"' <marker>, quoted and escaped as desktop entries write it.
              QStringLiteral(R"(Exec=sh -c "echo started > \\"\\$0\\"" ")") + marker + u'"'});
    for (int i = 0; i < otherApplications; ++i)
        F::application(home.dataHome(), QStringLiteral("org.example.Filler%1.desktop").arg(i),
                       QStringLiteral("Filler Tool %1").arg(i), {QStringLiteral("Keywords=helper;tool;")});

    QProcess tevu;
    QByteArray said;
    tevu.setProcessChannelMode(QProcess::MergedChannels);
    connect(&tevu, &QProcess::readyRead, &tevu, [&] { said += tevu.readAll(); });
    tevu.start(qEnvironmentVariable("TEVU_BINARY"), {});
    QVERIFY(tevu.waitForStarted(wait));
    const auto stop = qScopeGuard([&tevu] {
        ::kill(pid_t(tevu.processId()), SIGTERM);
        if (!tevu.waitForFinished(10000))
            tevu.kill();
    });
    QTRY_VERIFY2_WITH_TIMEOUT(said.contains("Cmd+Space event tap installed successfully"), said.constData(), wait);

    // At once: the bar, and the name typed as soon as it has the keyboard.
    QVERIFY(test::typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    QTRY_COMPARE_WITH_TIMEOUT(test::activeWindowPid(), tevu.processId(), wait);
    QVERIFY(test::typeWithXTest({"tap:q", "tap:u", "tap:o", "tap:k", "tap:k", "tap:a"}));

    // The application's row and the question for the AI: a list of two rows below the bar, with no key
    // pressed after the name.
    const QRect twoRows(0, 0, int(SpotlightWindow::collapsedWidth), int(SpotlightWindow::listHeight(2)));
    const auto listShown = [&] {
        for (const QRect& window : test::shownWindowsOf(tevu.processId())) {
            if (window.size() == twoRows.size())
                return true;
        }
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(listShown(), said.constData(), wait);

    QVERIFY(test::typeWithXTest({"tap:Return"}));
    const auto written = [&marker] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(written(), QByteArray("started\n"), wait);
    QVERIFY2(said.contains("✅ Launched Quokka Notes"), said.constData());
}

TEVU_TEST(SpotlightFirstQueryTest)
#include "SpotlightFirstQueryTest.moc"
