// The answer panel of the real tevu, started as a user starts it: without the QTWEBENGINE_DISABLE_SANDBOX
// that every other test gets. The harness runs as root (as CI does), where the web engine's sandbox cannot
// run: the engine used to end the whole of tevu, tray item included, as the first panel started it.

#include "commandbar/SpotlightWindow.h"
#include "support/ChatStream.h"
#include "support/ProcessTree.h"
#include "support/RunningTevu.h"
#include "support/SignedInHome.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "voice_ui/VoiceInputWindow.h"

#include <QSet>
#include <QTest>

#include <algorithm>

#include <unistd.h>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 30000;

// The windows of a process that are on the screen now.
QSet<QString> windowIds(qint64 pid)
{
    QSet<QString> ids;
    for (const QString& window : viewableWindowsOf(pid))
        ids << window.section(u' ', 0, 0);
    return ids;
}

// Whether one of them has that size.
bool showsWindowOfSize(qint64 pid, QSize size)
{
    const QList<QRect> windows = shownWindowsOf(pid);
    return std::any_of(windows.cbegin(), windows.cend(), [&](const QRect& window) { return window.size() == size; });
}

}  // namespace

class AnswerPanelSandboxX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void aQuestionOpensThePanelAndTevuGoesOn();
};

void AnswerPanelSandboxX11Test::aQuestionOpensThePanelAndTevuGoesOn()
{
    SignedInHome home;
    QVERIFY2(home.isReady(), "the sign-in for the home did not succeed");
    home.groq.replyToCompletions(
        PeerReply::stream(streamChunks({QStringLiteral("Zoë's café: "), QStringLiteral("$e^{i\\pi} + 1 = 0$ 日本語 🎉")})));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This test program's own engine was told to run without its sandbox; tevu decides for itself.
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    RunningTevu tevu(environment);
    QVERIFY(tevu.hasStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(tevu.said.contains("Cmd+Space event tap installed successfully"), tevu.said.constData(), wait);
    // At rest once its dormant pill is up: what else shows later is the panel.
    const QSize pill(int(VoiceInputWindow::dormantWidth), int(VoiceInputWindow::dormantHeight));
    QTRY_VERIFY2_WITH_TIMEOUT(showsWindowOfSize(tevu.pid(), pill), tevu.said.constData(), wait);
    const QSet<QString> resting = windowIds(tevu.pid());

    // Ctrl+Space, a question, and Return on its one row (the question for the AI): the answer panel, whose
    // view starts the web engine.
    QVERIFY(typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), tevu.pid(), wait);
    QVERIFY(typeWithXTest({"tap:w", "tap:h", "tap:y", "tap:space", "tap:s", "tap:k", "tap:y", "tap:space"}));
    const QSize oneRow(int(SpotlightWindow::collapsedWidth), int(SpotlightWindow::listHeight(1)));
    QTRY_VERIFY2_WITH_TIMEOUT(showsWindowOfSize(tevu.pid(), oneRow), tevu.said.constData(), wait);
    QVERIFY(typeWithXTest({"tap:Return"}));
    QTRY_VERIFY2_WITH_TIMEOUT(!home.groq.completionRequests().isEmpty() || !tevu.isRunning(), tevu.said.constData(), wait);
    QVERIFY2(QString::fromUtf8(home.groq.completionRequests().constLast().body).contains(QStringLiteral("why sky")),
             tevu.said.constData());

    // The engine runs a renderer for the answer's page, and tevu runs on with its panel on the screen.
    QTRY_VERIFY2_WITH_TIMEOUT(!ProcessTree().webEngineRenderersBelow(tevu.pid()).isEmpty() || !tevu.isRunning(),
                              tevu.said.constData(), wait);
    QVERIFY2(tevu.isRunning(), tevu.said.constData());
    const QSet<QString> panel = windowIds(tevu.pid()) - resting;
    QVERIFY2(!panel.isEmpty(), qPrintable(viewableWindowsOf(tevu.pid()).join(u'\n')));
    if (::geteuid() == 0)
        QVERIFY2(tevu.said.contains("⚠️ tevu runs as root, where the web engine's sandbox does not run: the answer "
                                    "view runs without it"),
                 tevu.said.constData());
    QVERIFY2(!tevu.said.contains("❌ MathWebView"), tevu.said.constData());
    // The terminal keeps to tevu's own lines: nothing of the engine's set-up report or its graphics notes.
    for (const char* engineLine : {"Init Parameters:", "GL Type:", "No suitable graphics backend found"})
        QVERIFY2(!tevu.said.contains(engineLine), tevu.said.constData());

    // Escape closes the panel; tevu runs on, and ends well when asked to.
    QVERIFY(typeWithXTest({"tap:Escape"}));
    QTRY_VERIFY2_WITH_TIMEOUT(!windowIds(tevu.pid()).intersects(panel), qPrintable(viewableWindowsOf(tevu.pid()).join(u'\n')),
                              wait);
    QVERIFY2(tevu.isRunning(), tevu.said.constData());
    QVERIFY2(tevu.quit(wait), tevu.said.constData());
}

TEVU_TEST(AnswerPanelSandboxX11Test)
#include "AnswerPanelSandboxX11Test.moc"
