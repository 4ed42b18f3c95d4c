// The reply composer: where it opens, how it asks for the reply and grows, what it copies, its refusals and
// errors, and closing while the reply is still coming.
#include "panels/XReplyWindow.h"
#include "panels/PanelFixtures.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// The post keeps its leading spaces and trailing newline so that
// theReplyIsAskedForGrowsAndIsCopied can check that the backend received it untrimmed. The accent,
// emoji and CJK make it non-ASCII text.
const QString post = QStringLiteral("  Just shipped our new café app 🚀 — 東京 launch next week!\n");

}  // namespace

// Each test builds an AnswerFixture and advances its environment clock by hand. That steps every
// delay and animation to its exact boundary: one unit short of it, then the last unit.
class XReplyWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void collapsedFrame_data();
    void collapsedFrame();
    void theReplyIsAskedForGrowsAndIsCopied();
    void copyBeforeAReplyDoesNothing();
    void aBlankSelectionOpensTheBarAndNothingElse();
    void refusalsShowForTwoAndAHalfSeconds_data();
    void refusalsShowForTwoAndAHalfSeconds();
    void closingLeavesTheReplyToFinishAndBeCharged();
};

// Every expected frame fits a 500 x 50 box centred horizontally and 150 below the vertical centre.
// For 1440 x 900 that gives x = (1440 − 500) / 2 = 470 and y = (900 − 50) / 2 + 150 = 575.
void XReplyWindowTest::collapsedFrame_data()
{
    QTest::addColumn<QRectF>("screen");
    QTest::addColumn<QRectF>("frame");
    QTest::newRow("1440 x 900") << QRectF(0, 0, 1440, 900) << QRectF(470, 575, 500, 50);
    QTest::newRow("1920 x 1080") << QRectF(0, 0, 1920, 1080) << QRectF(710, 665, 500, 50);
    // This screen starts at x = 1920, yet the expected frame equals the 1920 x 1080 row's, so only
    // the screen's size counts.
    QTest::newRow("a second screen: its origin is not added") << QRectF(1920, 0, 1920, 1080)
                                                              << QRectF(710, 665, 500, 50);
}

void XReplyWindowTest::collapsedFrame()
{
    QFETCH(QRectF, screen);
    QFETCH(QRectF, frame);
    QCOMPARE(XReplyWindow::collapsedFrame(screen), frame);
}

void XReplyWindowTest::theReplyIsAskedForGrowsAndIsCopied()
{
    AnswerFixture f;
    // A signed-in user is needed, since the signed-out row of the refusal test shows the request
    // is refused otherwise.
    QVERIFY(f.signedInUser);
    // 281 characters as a reader counts them: the emoji and the accented letters are one each.
    const QString reply = QStringLiteral("Congrats on the launch! ") + QString(254, u'x') + QStringLiteral(" ☕🎉");
    // In UTF-16 units: 24 + 254 + 1 for the space + 1 for ☕ + 2 for 🎉 (a surrogate pair) = 282,
    // one more than the 281 a reader counts.
    QCOMPARE(reply.size(), 282);
    // The reply is streamed as two chunks split at unit 100, so the equality checks after settle
    // prove the chunks are joined in order.
    f.backend.streamChat({reply.left(100), reply.mid(100)});
    XReplyWindow panel(post);
    panel.show();
    QVERIFY(panel.isVisible());
    const QRectF collapsed = panel.frame();
    // This is the 1440 x 900 row of collapsedFrame_data.
    QCOMPARE(collapsed, QRectF(470, 575, 500, 50));

    // Generation starts exactly at generateDelay, and isExpanded turns true at the same moment.
    // The result area only appears once expandDuration has also passed.
    f.environment.clock().advance(XReplyWindow::generateDelay - Duration(1));
    QVERIFY(!panel.isGenerating);
    f.environment.clock().advance(Duration(1));
    QVERIFY(panel.isGenerating);
    QVERIFY(panel.isExpanded);
    QVERIFY(!panel.resultAreaShown());
    f.environment.clock().advance(XReplyWindow::expandDuration);
    // 575 + 50 and 275 + 350 are both 625, so that edge holds while the height grows by 300.
    QCOMPARE(panel.frame(), QRectF(470, 275, 500, 350));  // the top edge stayed
    QVERIFY(panel.resultAreaShown());

    QVERIFY(f.settle([&] { return !panel.isGenerating; }));
    QCOMPARE(panel.generatedReply, reply);
    QCOMPARE(panel.resultText(), reply);
    // The 281 traced above, not the string's 282 units.
    QCOMPARE(panel.characterCountText(), QStringLiteral("281 chars"));
    // The untrimmed post went to the backend.
    const QJsonArray messages = AnswerFixture::messagesOf(f.backend.chatRequests().first());
    QVERIFY(messages.last().toObject().value(QStringLiteral("content")).toString().contains(QStringLiteral("\"") + post + u'"'));

    // On the clipboard without pressing Copy; "Copied!" for 2 s.
    QCOMPARE(f.environment.platform().pasteboard->string(), reply);
    QCOMPARE(panel.copyTitle(), QStringLiteral("Copied!"));
    f.environment.clock().advance(XReplyWindow::autoCopyConfirmation - Duration(1));
    QCOMPARE(panel.copyTitle(), QStringLiteral("Copied!"));
    f.environment.clock().advance(Duration(1));
    QCOMPARE(panel.copyTitle(), QStringLiteral("Copy"));

    // Copy writes it again, "Copied!" for 1.5 s.
    f.environment.platform().pasteboard->setString(QStringLiteral("something else"));
    panel.copyReply();
    QCOMPARE(f.environment.platform().pasteboard->string(), reply);
    // The manual copy's window is copyConfirmation, timed on its own, apart from the auto-copy's
    // autoCopyConfirmation.
    f.environment.clock().advance(XReplyWindow::copyConfirmation - Duration(1));
    QVERIFY(panel.copyConfirmed());
    f.environment.clock().advance(Duration(1));
    QVERIFY(!panel.copyConfirmed());
}

// A stalled stream keeps the panel generating with no reply yet, so copyReply must leave the
// user's clipboard text alone and show no confirmation.
void XReplyWindowTest::copyBeforeAReplyDoesNothing()
{
    AnswerFixture f;
    PeerReply held = PeerReply::stream(streamChunks({QStringLiteral("never")}));
    held.stall = true;
    f.backend.answerChat(held);
    f.environment.platform().pasteboard->setString(QStringLiteral("the user's own words"));
    XReplyWindow panel(post);
    panel.show();
    f.environment.clock().advance(XReplyWindow::generateDelay);
    // Waiting until the backend holds the request ensures the panel is already generating when
    // Copy is pressed.
    QVERIFY(f.settle([&] { return f.backend.peer().stalledCount() == 1; }));
    panel.copyReply();
    QCOMPARE(f.environment.platform().pasteboard->string(), QStringLiteral("the user's own words"));
    QVERIFY(!panel.copyConfirmed());
    // Releasing the held reply lets the fixture finish without a request left stalled.
    f.backend.peer().releaseStalled();
}

void XReplyWindowTest::aBlankSelectionOpensTheBarAndNothingElse()
{
    AnswerFixture f;
    XReplyWindow panel(QStringLiteral(" \n\t \n"));
    panel.show();
    f.environment.clock().advance(Duration(1000));
    // The predicate is never true, so settle runs to its limit of 100 and any queued work gets a
    // chance to run; its result is ignored.
    f.settle([] { return false; }, 100);
    QVERIFY(panel.isVisible());
    QVERIFY(!panel.isExpanded);
    QVERIFY(!panel.isGenerating);
    QCOMPARE(panel.resultText(), QString());
    QCOMPARE(panel.frame().size(), QSizeF(500, 50));
    QVERIFY(f.backend.chatRequests().isEmpty());
}

void XReplyWindowTest::refusalsShowForTwoAndAHalfSeconds_data()
{
    QTest::addColumn<double>("credits");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("expanded");
    // Zero credits stops the panel before it grows, with its own noCredits text. 0.005 passes that
    // check and the panel expands, but the request layer refuses with its message. No row reaches
    // the backend.
    QTest::newRow("no credits: refused before the panel grows") << 0.0 << true << XReplyWindow::noCredits << false;
    QTest::newRow("under the price: the request layer refuses")
        << 0.005 << true << QStringLiteral("No credits remaining. Please purchase more credits.") << true;
    QTest::newRow("signed out") << 5.0 << false << QStringLiteral("Please sign in to continue.") << true;
}

void XReplyWindowTest::refusalsShowForTwoAndAHalfSeconds()
{
    QFETCH(double, credits);
    QFETCH(bool, signedIn);
    QFETCH(QString, message);
    QFETCH(bool, expanded);
    AnswerFixture f;
    // Credits and sign-in are set on the shared services before the panel exists, so the first
    // attempt sees them.
    CreditsService::shared().setCredits(credits);
    if (!signedIn)
        AuthService::shared().currentUser.reset();
    XReplyWindow panel(post);
    panel.show();
    f.environment.clock().advance(XReplyWindow::generateDelay);
    QVERIFY(f.settle([&] { return panel.resultError(); }));
    QCOMPARE(panel.resultText(), message);
    QCOMPARE(panel.isExpanded, expanded);
    QVERIFY(!panel.isGenerating);

    // An error stays for errorVisibleFor, then the result text is cleared back to empty.
    f.environment.clock().advance(XReplyWindow::errorVisibleFor - Duration(1));
    QVERIFY(panel.resultError());
    f.environment.clock().advance(Duration(1));
    QVERIFY(!panel.resultError());
    QCOMPARE(panel.resultText(), QString());
    QVERIFY(f.backend.chatRequests().isEmpty());
}

void XReplyWindowTest::closingLeavesTheReplyToFinishAndBeCharged()
{
    // The ledger ends at 49.99, 0.01 below the 50 the fixture is built with.
    AnswerFixture f(50);
    PeerReply held = PeerReply::stream(streamChunks({QStringLiteral("A reply.")}));
    held.stall = true;
    f.backend.answerChat(held);
    auto panel = std::make_unique<XReplyWindow>(post);
    int closed = 0;
    panel->onClose = [&] { ++closed; };
    panel->show();
    f.environment.clock().advance(XReplyWindow::generateDelay);
    QVERIFY(f.settle([&] { return f.backend.peer().stalledCount() == 1; }));

    panel->closeWindow();  // Escape does the same
    QCOMPARE(closed, 1);
    QVERIFY(!panel->isVisible());
    // Closing hides the panel and calls onClose exactly once, but the answer stays in flight in
    // the shared service.
    QVERIFY(OpenAIService::shared().hasAnswerInFlight());
    panel.reset();  // the owner drops it
    // The reply is released only after the panel is destroyed, so finishing and charging cannot
    // depend on the panel.
    f.backend.peer().releaseStalled();
    // An absolute tolerance because the ledger balance is a floating-point value.
    QVERIFY(f.settle([&] { return qAbs(ledgerCredits(f.firestore) - 49.99) < 1e-9; }));
}

TEVU_TEST(XReplyWindowTest)
#include "XReplyWindowTest.moc"
