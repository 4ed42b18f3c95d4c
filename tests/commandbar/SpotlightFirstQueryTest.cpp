#include "DesktopEntryFixture.h"

#include "app/AppDelegate.h"
#include "commandbar/SpotlightWindow.h"
#include "support/ProcessTree.h"
#include "support/RunningTevu.h"
#include "support/SignedInHome.h"
#include "support/TestRegistry.h"
#include "support/TargetApp.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tevu;

namespace {

constexpr int wait = 20000;
constexpr int otherApplications = 3000;

using F = test::DesktopEntryFixture;

// A well-stocked desktop in the home: the application called `name`, which writes "started" into `marker`
// when it runs, among enough others that the first index takes a while to build.
void writeApplications(const QString& dataHome, const QString& file, const QString& name, const QString& marker)
{
    F::write(dataHome, file,
             {QStringLiteral("Type=Application"), QStringLiteral("Name=") + name,
              // sh -c 'echo started > "$0"' <marker>, quoted and escaped as desktop entries write it.
              QStringLiteral("Exec=sh -c \"echo started > \\\\\"\\\\$0\\\\\"\" \"") + marker + u'"'});
    for (int i = 0; i < otherApplications; ++i)
        F::application(dataHome, QStringLiteral("org.example.Filler%1.desktop").arg(i),
                       QStringLiteral("Filler Tool %1").arg(i), {QStringLiteral("Keywords=helper;tool;")});
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A signed-in home where "Bjørn Notes" is among thousands of applications, and a terminal in front that
// writes every byte it is sent into a file: where the keys go that the bar does not take.
struct BjornOverATerminal {
    test::SignedInHome home;
    QTemporaryDir output;
    const QString marker = output.filePath(QStringLiteral("bjørn.txt"));
    const QString typedIntoTerminal = output.filePath(QStringLiteral("terminal keys"));
    test::TargetApp terminal;

    // False when the sign-in for the home did not succeed or the terminal did not come up.
    bool prepare()
    {
        if (!home.isReady())
            return false;
        writeApplications(home.dataHome(), QStringLiteral("org.example.BjornNotes.desktop"),
                          QStringLiteral("Bjørn Notes"), marker);
        return terminal.startXterm(QStringLiteral("a shell"), typedIntoTerminal)
               && QTest::qWaitFor([&] { return terminal.xtermReady(); }, wait);
    }
    QByteArray terminalGot() const { return contents(typedIntoTerminal); }
    QByteArray whatHappened(const QByteArray& said) const
    {
        return said + "\nthe terminal got: " + terminalGot().toPercentEncoding();
    }
};

}  // namespace

// The command bar of a tevu that has just started, as a user meets it: the real binary with a signed-in
// home, Ctrl+Space as soon as it listens, and the name of an application typed at once.
class SpotlightFirstQueryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void theFirstQueryFindsTheApplicationAndReturnLaunchesIt();
    void keysTypedAtOnceAfterTheStartGoToTheBarAndNotToTheTerminal_data();
    void keysTypedAtOnceAfterTheStartGoToTheBarAndNotToTheTerminal();
    void aStoppedTevuLeavesTheKeysToTheTerminalAndTakesThemAgainOnceContinued();
    void escapeClosesTheBarAndNoneOfItsKeysReachesTheTerminal_data();
    void escapeClosesTheBarAndNoneOfItsKeysReachesTheTerminal();
};

void SpotlightFirstQueryTest::theFirstQueryFindsTheApplicationAndReturnLaunchesIt()
{
    test::SignedInHome home;
    QVERIFY2(home.isReady(), "the sign-in for the home did not succeed");
    QTemporaryDir output;
    const QString marker = output.filePath(QStringLiteral("quokka 東京.txt"));
    writeApplications(home.dataHome(), QStringLiteral("org.example.QuokkaNotes.desktop"),
                      QStringLiteral("Quokka Notes"), marker);

    test::RunningTevu tevu;
    QVERIFY(tevu.hasStarted());
    const QByteArray& said = tevu.said;
    QTRY_VERIFY2_WITH_TIMEOUT(said.contains("Cmd+Space event tap installed successfully"), said.constData(), wait);

    // At once: the bar, and the name typed as soon as it has the keyboard.
    QVERIFY(test::typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    QTRY_COMPARE_WITH_TIMEOUT(test::activeWindowPid(), tevu.pid(), wait);
    QVERIFY(test::typeWithXTest({"tap:q", "tap:u", "tap:o", "tap:k", "tap:k", "tap:a"}));

    // The application's row and the question for the AI: a list of two rows below the bar, with no key
    // pressed after the name.
    const QRect twoRows(0, 0, int(SpotlightWindow::collapsedWidth), int(SpotlightWindow::listHeight(2)));
    const auto listShown = [&] {
        for (const QRect& window : test::shownWindowsOf(tevu.pid())) {
            if (window.size() == twoRows.size())
                return true;
        }
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(listShown(), said.constData(), wait);

    QVERIFY(test::typeWithXTest({"tap:Return"}));
    QTRY_COMPARE_WITH_TIMEOUT(contents(marker), QByteArray("started\n"), wait);
    // tevu says so once the application has started: its line may reach us after the application's file.
    QTRY_VERIFY2_WITH_TIMEOUT(said.contains("✅ Launched Quokka Notes"), said.constData(), wait);
}

void SpotlightFirstQueryTest::keysTypedAtOnceAfterTheStartGoToTheBarAndNotToTheTerminal_data()
{
    QTest::addColumn<QStringList>("name");
    // ø has no decomposition, so only "bjø" (not "bjo") begins "Bjørn Notes": Return launches it only
    // when the bar got the letter as the layout typed it.
    QTest::newRow("a letter of the layout") << QStringList{"tap:b", "tap:j", "tap:oslash", "tap:r"};
    QTest::newRow("a dead key") << QStringList{"tap:b", "tap:j", "tap:dead_stroke", "tap:o", "tap:r"};
}

void SpotlightFirstQueryTest::keysTypedAtOnceAfterTheStartGoToTheBarAndNotToTheTerminal()
{
    QFETCH(QStringList, name);
    QVERIFY(test::addToKeyboard({"oslash", "dead_stroke"}));
    BjornOverATerminal desktop;
    QVERIFY2(desktop.prepare(), "the signed-in home or the terminal is not ready");

    test::RunningTevu tevu;
    QVERIFY(tevu.hasStarted());
    const QByteArray& said = tevu.said;
    QTRY_VERIFY2_WITH_TIMEOUT(said.contains(AppDelegate::runningLogLine.toUtf8()), said.constData(), wait);

    // At once, as fast as XTest types: the chord, the name and Return, without waiting for the bar.
    QVERIFY(test::typeWithXTest(QStringList{"down:Control_L", "tap:space", "up:Control_L"} + name
                                + QStringList{"tap:Return"}));
    QTRY_VERIFY2_WITH_TIMEOUT(contents(desktop.marker) == "started\n", desktop.whatHappened(said).constData(), wait);
    QTRY_VERIFY2_WITH_TIMEOUT(said.contains("✅ Launched Bjørn Notes"), said.constData(), wait);

    // The terminal got none of it: a key typed into it now is the first it gets.
    QVERIFY(test::activateWindowOf(desktop.terminal.pid()));
    QTRY_COMPARE_WITH_TIMEOUT(test::inputFocusWindow() != 0 && test::activeWindowPid() == desktop.terminal.pid(), true,
                              wait);
    QVERIFY(test::typeWithXTest({"tap:x"}));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.terminalGot(), QByteArray("x"), wait);
}

void SpotlightFirstQueryTest::aStoppedTevuLeavesTheKeysToTheTerminalAndTakesThemAgainOnceContinued()
{
    // A stopped tevu cannot take the keys; well within this they reach the terminal (a hold would keep them
    // 5 s, and drop them).
    constexpr int stoppedBound = 5000;
    QVERIFY(test::addToKeyboard({"oslash"}));
    BjornOverATerminal desktop;
    QVERIFY2(desktop.prepare(), "the signed-in home or the terminal is not ready");

    test::RunningTevu tevu;
    QVERIFY(tevu.hasStarted());
    const QByteArray& said = tevu.said;
    QTRY_VERIFY2_WITH_TIMEOUT(said.contains(AppDelegate::runningLogLine.toUtf8()), said.constData(), wait);

    ::kill(pid_t(tevu.pid()), SIGSTOP);
    QTRY_COMPARE_WITH_TIMEOUT(test::processState(tevu.pid()), 'T', wait);
    // Ctrl+Space and, at once, text for the terminal in front: the chord opens nothing, the text is the
    // terminal's.
    const QString text = QStringLiteral("fg Grüße 東京 🎉");
    QElapsedTimer sinceTyped;
    sinceTyped.start();
    QVERIFY(test::typeWithXTest({"down:Control_L", "tap:space", "up:Control_L", QStringLiteral("text:") + text}));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.terminalGot(), text.toUtf8(), stoppedBound);
    qInfo("with tevu stopped, the text typed after Ctrl+Space reached the terminal after %lld ms",
          sinceTyped.elapsed());
    QVERIFY(!test::keyboardIsGrabbed());

    // Continued, tevu has Ctrl+Space again: the bar opens and takes the keys typed at once.
    ::kill(pid_t(tevu.pid()), SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(test::processState(tevu.pid()) != 'T', wait);
    QVERIFY(test::typeWithXTest(
        {"down:Control_L", "tap:space", "up:Control_L", "tap:b", "tap:j", "tap:oslash", "tap:r", "tap:Return"}));
    QTRY_VERIFY2_WITH_TIMEOUT(contents(desktop.marker) == "started\n", desktop.whatHappened(said).constData(), wait);
    QTRY_VERIFY2_WITH_TIMEOUT(said.contains("✅ Launched Bjørn Notes"), said.constData(), wait);
    QCOMPARE(desktop.terminalGot(), text.toUtf8());
}

namespace {
// Whether the server sends keys to one of the process's windows on screen.
bool keysGoTo(qint64 pid)
{
    const quint64 focus = test::inputFocusWindow();
    for (const QString& window : test::viewableWindowsOf(pid)) {
        bool ok = false;
        if (focus && window.section(u' ', 0, 0).mid(2).toULongLong(&ok, 16) == focus && ok)
            return true;
    }
    return false;
}
}  // namespace

void SpotlightFirstQueryTest::escapeClosesTheBarAndNoneOfItsKeysReachesTheTerminal_data()
{
    QTest::addColumn<bool>("atOnce");
    // Escape typed to the bar itself, once its rows show.
    QTest::newRow("once the rows show") << false;
    // Escape among the keys the chord's hold keeps for the bar: it ends the hold.
    QTest::newRow("typed at once with the text") << true;
}

// A terminal passes on every byte, so a stray Escape press (ESC, which ends vim's insert mode or begins an
// escape sequence in a shell) shows there, where a Qt field would ignore it.
void SpotlightFirstQueryTest::escapeClosesTheBarAndNoneOfItsKeysReachesTheTerminal()
{
    QFETCH(bool, atOnce);
    constexpr int rounds = 5;
    BjornOverATerminal desktop;
    QVERIFY2(desktop.prepare(), "the signed-in home or the terminal is not ready");
    test::RunningTevu tevu;
    QVERIFY(tevu.hasStarted());
    const QByteArray& said = tevu.said;
    QTRY_VERIFY2_WITH_TIMEOUT(said.contains(AppDelegate::runningLogLine.toUtf8()), said.constData(), wait);
    const qint64 terminal = desktop.terminal.pid();
    const auto barWindows = [&] {
        qsizetype count = 0;
        for (const QRect& window : test::shownWindowsOf(tevu.pid()))
            count += window.width() == int(SpotlightWindow::collapsedWidth);
        return count;
    };

    QByteArray typedIntoTerminal;
    for (int round = 0; round < rounds; ++round) {
        QVERIFY(test::activateWindowOf(terminal));
        QTRY_VERIFY_WITH_TIMEOUT(test::activeWindowPid() == terminal && test::inputFocusWindow() != 0, wait);
        if (atOnce) {
            QVERIFY(test::typeWithXTest({"down:Control_L", "tap:space", "up:Control_L", "tap:a", "tap:b", "tap:c",
                                         "tap:Escape"}));
        } else {
            QVERIFY(test::typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
            QTRY_VERIFY2_WITH_TIMEOUT(keysGoTo(tevu.pid()), said.constData(), wait);
            QVERIFY(test::typeWithXTest({"tap:a", "tap:b", "tap:c"}));
            // The bar and its rows.
            QTRY_COMPARE_WITH_TIMEOUT(barWindows(), 2, wait);
            QVERIFY(test::typeWithXTest({"tap:Escape"}));
        }
        // This round's bar came and went.
        QTRY_VERIFY2_WITH_TIMEOUT(said.count(SpotlightWindow::deallocatedLogLine.toUtf8()) == round + 1,
                                  desktop.whatHappened(said).constData(), wait);
        QTRY_COMPARE_WITH_TIMEOUT(barWindows(), 0, wait);
        QTRY_VERIFY_WITH_TIMEOUT(test::activeWindowPid() == terminal && test::inputFocusWindow() != 0, wait);

        // Text typed into the terminal now arrives, and nothing came before it.
        const QString text = QStringLiteral("é%1 ").arg(round);
        QVERIFY(test::typeWithXTest({QStringLiteral("text:") + text}));
        typedIntoTerminal += text.toUtf8();
        QTRY_VERIFY2_WITH_TIMEOUT(desktop.terminalGot().endsWith(text.toUtf8()),
                                  desktop.whatHappened(said).constData(), wait);
        QCOMPARE(desktop.terminalGot(), typedIntoTerminal);
    }
}

TEVU_TEST(SpotlightFirstQueryTest)
#include "SpotlightFirstQueryTest.moc"
