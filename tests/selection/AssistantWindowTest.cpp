// The answer panel window: where it opens, how it grows out of the pill, when it renders, and what closes it.

#include "AnswerFixture.h"
#include "app/Appearance.h"
#include "app/QmlViews.h"
#include "platform/fake/FakeInputMonitor.h"
#include "selection/AssistantView.h"
#include "selection/AssistantViewModel.h"
#include "selection/AssistantWindow.h"
#include "services/OpenAIService.h"
#include "support/EventLoopWait.h"
#include "support/TestRegistry.h"
#include "web/MathWebView.h"
#include "web/SpareAnswerView.h"

#include <QOpenGLContext>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// Qt's own setter of the application's shared OpenGL context (exported by Qt GUI, declared privately).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {

// Each screen is a name, its frame, its usable area and its scale; the laptop's usable area is 25
// points shorter, and the monitor sits to its right with 40 points taken from its frame.
const ScreenInfo laptop{"laptop", QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 1};
const ScreenInfo monitor{"monitor", QRectF(1440, 0, 1920, 1080), QRectF(1440, 40, 1920, 1040), 1};

InputEvent key(quint16 keyCode)
{
    InputEvent event;
    event.type = InputEvent::Type::keyDown;
    event.key.keyCode = keyCode;
    return event;
}

InputEvent flags(ModifierFlags held)
{
    InputEvent event;
    event.type = InputEvent::Type::flagsChanged;
    event.modifierFlags = held;
    return event;
}

// What the page shows, once it has loaded and the text has arrived.
QString pageText(AssistantWindow& window)
{
    // evaluateJavaScript answers asynchronously: the callback sets done and waitUntil polls for up
    // to 30 s. A page that has no fullContent string yet gives null, which reads as an empty
    // string.
    QString text;
    bool done = false;
    window.mathWebView()->evaluateJavaScript(QStringLiteral("typeof fullContent === 'string' ? fullContent : null"),
                                             [&](const QVariant& value) {
                                                 text = value.toString();
                                                 done = true;
                                             });
    waitUntil([&] { return done; }, 30000);
    return text;
}

// Shows the panel with its request held in flight, and waits for the view it makes once it is on screen.
bool showWithItsView(AnswerFixture& f, AssistantWindow& window)
{
    // Holds the answer in flight and then waits up to 30 s for the panel to make its web view.
    return f.showWithHeldAnswer(window) && f.settle([&] { return window.mathWebView() != nullptr; }, 30000);
}

}  // namespace

class AssistantWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void centredFrame_data();
    void centredFrame();
    void frameBesidePill_data();
    void frameBesidePill();
    void growStartFrame_data();
    void growStartFrame();
    void opensWhereItsOwnerAsks();
    void growsOutOfThePill();
    void rendersWhenTheChunksPause();
    void theViewIsMadeOnceThePanelIsOnScreen_data();
    void theViewIsMadeOnceThePanelIsOnScreen();
    void rewriteIsShownWithoutItsPreambleOnceItHasArrived();
    void eachAnswerStartsAFreshRendering();
    void escapeInAnotherApplicationClosesAndCancels();
    void optionKeyReachesTheModelOnlyAtItsEdges();
    void closeButtonCancelsTheAnswerInFlight();
    void releasingThePanelSaysSo();
    void aPanelTakesTheViewMadeReadyBeforeIt_data();
    void aPanelTakesTheViewMadeReadyBeforeIt();
    void withoutTheWebEngineThePanelSaysSoAndStays();
    void aRendererThatEndedIsSaidUntilAPageLoads();
    // Runs after every test, so a spare view warmed in one test is never taken by a panel in the
    // next.
    void cleanup() { SpareAnswerView::discard(); }
};

void AssistantWindowTest::centredFrame_data()
{
    QTest::addColumn<std::optional<ScreenInfo>>("screen");
    QTest::addColumn<QRectF>("frame");
    // With y growing upward, as the rows show: x = (1440 − 650) / 2 = 395 and y = (900 − 400) / 2
    // + 100 = 350.
    QTest::newRow("centred, 100 points above the middle") << std::optional<ScreenInfo>(laptop)
                                                          << QRectF(395, 350, 650, 400);
    // x = 1440 + (1920 − 650) / 2 = 2075 and y = (1080 − 400) / 2 + 100 = 440.
    QTest::newRow("on a screen to the right") << std::optional<ScreenInfo>(monitor) << QRectF(2075, 440, 650, 400);
    const ScreenInfo scaled{"scaled", QRectF(0, 0, 800, 500), QRectF(0, 20, 800, 465), 2};
    // y would be (500 − 400) / 2 + 100 = 150, but the top may not pass the usable area's top at 20
    // + 465 = 485, so y = 485 − 400 = 85; x = (800 − 650) / 2 = 75.
    QTest::newRow("1600×1000 at scale 2 with panels: down to the work area's top")
        << std::optional<ScreenInfo>(scaled) << QRectF(75, 85, 650, 400);
    QTest::newRow("no main screen: 1920 x 1080") << std::optional<ScreenInfo>() << QRectF(635, 440, 650, 400);
}

void AssistantWindowTest::centredFrame()
{
    QFETCH(std::optional<ScreenInfo>, screen);
    QFETCH(QRectF, frame);
    QCOMPARE(AssistantWindow::centredFrame(screen), frame);
}

void AssistantWindowTest::frameBesidePill_data()
{
    QTest::addColumn<QRectF>("pill");
    QTest::addColumn<QList<ScreenInfo>>("screens");
    QTest::addColumn<QRectF>("frame");
    const QList<ScreenInfo> both{laptop, monitor};
    // Centred on the pill, x = 620 + 100 − 325 = 395; a pill in the lower half puts the panel
    // above it at 40 + 44 + 12 = 96.
    QTest::newRow("pill in the lower half: 12 points above it") << QRectF(620, 40, 200, 44) << both
                                                                 << QRectF(395, 96, 650, 400);
    // A pill in the upper half puts the panel below it: 820 − 12 − 400 = 408.
    QTest::newRow("pill in the upper half: 12 points below it") << QRectF(620, 820, 200, 44) << both
                                                                 << QRectF(395, 408, 650, 400);
    // The centred x would be 60 − 325, which is off screen, so it is clamped to 8.
    QTest::newRow("near the left edge: 8 points inside") << QRectF(10, 40, 100, 44) << both
                                                         << QRectF(8, 96, 650, 400);
    // x = 3350 − 325 = 3025 would overrun the monitor's right edge at 3360, so it is clamped to
    // 3360 − 8 − 650 = 2702; y = 60 + 44 + 12 = 116.
    QTest::newRow("pill on the second screen") << QRectF(3300, 60, 100, 44) << both
                                               << QRectF(2702, 116, 650, 400);
    // A pill outside every screen is placed on the first screen, the main one, and both
    // coordinates are clamped to 8 inside its usable area.
    QTest::newRow("pill on no screen: the main screen's area") << QRectF(-500, -500, 100, 40) << both
                                                                << QRectF(8, 8, 650, 400);
    QTest::newRow("no screen at all: 1920 x 1080") << QRectF(620, 40, 200, 44) << QList<ScreenInfo>()
                                                   << QRectF(395, 96, 650, 400);
    const ScreenInfo tiny{"tiny", QRectF(0, 0, 600, 380), QRectF(0, 0, 600, 380), 1};
    // The panel shrinks to the usable area less 8 points on each side: 600 − 16 = 584 by 380 − 16
    // = 364.
    QTest::newRow("an area too small: the panel takes it, 8 points inside")
        << QRectF(250, 20, 100, 40) << QList<ScreenInfo>{tiny} << QRectF(8, 8, 584, 364);
    const ScreenInfo scaled{"scaled", QRectF(0, 0, 800, 500), QRectF(0, 20, 800, 465), 2};
    // A pill top at 500 is in the upper half of a 500-point screen, so the panel goes below it at
    // 470 − 12 − 400 = 58, which fits inside the usable area; x = 300 + 100 − 325 = 75.
    QTest::newRow("1600×1000 at scale 2 with panels: below the pill as meant")
        << QRectF(300, 470, 200, 30) << QList<ScreenInfo>{scaled} << QRectF(75, 58, 650, 400);
}

void AssistantWindowTest::frameBesidePill()
{
    QFETCH(QRectF, pill);
    QFETCH(QList<ScreenInfo>, screens);
    QFETCH(QRectF, frame);
    const std::optional<ScreenInfo> main = screens.isEmpty() ? std::nullopt : std::optional<ScreenInfo>(screens.first());
    QCOMPARE(AssistantWindow::frameBesidePill(pill, screens, main), frame);
}

void AssistantWindowTest::growStartFrame_data()
{
    QTest::addColumn<QRectF>("pill");
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<QRectF>("start");
    // The start is a 100 × 40 box centred on the pill, x = 620 + 100 − 50 = 670; when the panel is
    // above the pill it starts at the pill's top edge, 40 + 44 = 84.
    QTest::newRow("panel above the pill: from the pill's top edge") << QRectF(620, 40, 200, 44)
                                                                    << QRectF(395, 96, 650, 400)
                                                                    << QRectF(670, 84, 100, 40);
    // When the panel is below the pill, it starts 40 under the pill's bottom edge: 820 − 40 = 780.
    QTest::newRow("panel below the pill: from 40 below its bottom edge") << QRectF(620, 820, 200, 44)
                                                                         << QRectF(395, 408, 650, 400)
                                                                         << QRectF(670, 780, 100, 40);
}

void AssistantWindowTest::growStartFrame()
{
    QFETCH(QRectF, pill);
    QFETCH(QRectF, target);
    QFETCH(QRectF, start);
    QCOMPARE(AssistantWindow::growStartFrame(pill, target), start);
}

void AssistantWindowTest::opensWhereItsOwnerAsks()
{
    FakeEnvironment environment;
    AssistantWindow centred(QStringLiteral("question"));
    // Without a pill the frame equals the laptop row of centredFrame.
    QCOMPARE(centred.frame(), QRectF(395, 350, 650, 400));
    QVERIFY(!centred.isVisible());
    // Nothing is asked before the panel is shown.
    QCOMPARE(centred.viewModel().conversationHistory.size(), 0);

    AssistantWindow besidePill(QStringLiteral("question"), QRectF(620, 40, 200, 44));
    QCOMPARE(besidePill.frame(), QRectF(395, 96, 650, 400));
    // An empty pill rectangle counts as no pill, so the panel is centred.
    AssistantWindow withoutPill(QStringLiteral("question"), QRectF());
    QCOMPARE(withoutPill.frame(), QRectF(395, 350, 650, 400));
    AssistantWindow action(AIAction::rewrite, QStringLiteral("text"), QStringLiteral("shorter"));
    QCOMPARE(action.frame(), QRectF(395, 350, 650, 400));

    centred.orderFront();
    QVERIFY(centred.isVisible());
    QCOMPARE(centred.opacity(), 1.0);
    QCOMPARE(centred.viewModel().conversationHistory.size(), 1);  // shown: the question is asked
}

void AssistantWindowTest::growsOutOfThePill()
{
    FakeEnvironment environment;
    AssistantWindow window(AIAction::ask, QStringLiteral("text"), QStringLiteral("why?"));
    const QRectF pill(620, 40, 200, 44);
    // The panel is visible at once, but at the start frame and fully transparent.
    window.animateFromPill(pill);
    QVERIFY(window.isVisible());
    QCOMPARE(window.frame(), QRectF(670, 84, 100, 40));
    QCOMPARE(window.opacity(), 0.0);
    // Half of the 300 ms animation on the fake clock; the second 150 ms land exactly on the target
    // frame and full opacity.
    environment.clock().advance(150ms);
    const QRectF halfway = window.frame();
    QVERIFY(halfway.width() > 100 && halfway.width() < 650);
    QVERIFY(window.opacity() > 0.5 && window.opacity() < 1);  // ease-out: past half-way at half the time
    environment.clock().advance(150ms);
    QCOMPARE(window.frame(), QRectF(395, 96, 650, 400));
    QCOMPARE(window.opacity(), 1.0);
}

void AssistantWindowTest::rendersWhenTheChunksPause()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    FakeEnvironment& environment = f.environment;
    AssistantWindow window(QStringLiteral("question"));
    AssistantViewModel& model = window.viewModel();
    QVERIFY(showWithItsView(f, window));
    // The web view stays hidden until an answer starts streaming.
    QVERIFY(!window.mathWebView()->item()->isVisible());

    // The model's callbacks are called directly, in place of the request layer; the held real
    // answer keeps the request layer from calling them as well.
    model.onStartStreaming();
    QVERIFY(window.mathWebView()->item()->isVisible());
    model.onChunkReceived(QStringLiteral("One"));
    // Every chunk restarts a 30 ms wait: a chunk at 0 ms, a second at 20 ms, still pending at 49
    // ms, rendered at 50 ms.
    environment.clock().advance(20ms);
    model.onChunkReceived(QStringLiteral(" two"));
    environment.clock().advance(29ms);
    QVERIFY(window.hasPendingRender());  // every chunk restarts the 0.03 s wait
    environment.clock().advance(1ms);
    QVERIFY(!window.hasPendingRender());
    QCOMPARE(window.rawMarkdown(), QStringLiteral("One two"));
    // The page updates asynchronously in the web engine, hence the polling compare with a 30 s
    // limit.
    TEVU_TRY_COMPARE(pageText(window), QStringLiteral("One two"), 30000);

    model.onChunkReceived(QStringLiteral(" three"));
    QVERIFY(window.hasPendingRender());
    model.onFinishStreaming();  // renders at once, without waiting
    QVERIFY(!window.hasPendingRender());
    TEVU_TRY_COMPARE(pageText(window), QStringLiteral("One two three"), 30000);
    f.groq.peer().releaseStalled();
}

void AssistantWindowTest::theViewIsMadeOnceThePanelIsOnScreen_data()
{
    QTest::addColumn<bool>("grows");
    QTest::newRow("grown out of the pill") << true;
    QTest::newRow("shown in place") << false;
}

// The panel shows before its view exists (the first view loads the web engine), growing or not; an answer
// that arrives meanwhile is kept and shown once the view is there.
void AssistantWindowTest::theViewIsMadeOnceThePanelIsOnScreen()
{
    QFETCH(bool, grows);
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    AssistantWindow window(QStringLiteral("question"));
    QVERIFY(!window.mathWebView());
    // frameSwapped shows that the panel drew its first frame before the web view existed.
    QSignalSpy frames(window.window(), &QQuickWindow::frameSwapped);
    f.holdAnswers();
    if (grows)
        window.animateFromPill(QRectF(620, 40, 200, 44));
    else
        window.orderFront();
    AssistantViewModel& model = window.viewModel();
    // This whole answer arrives before the view exists; the view must still show it once it is
    // made.
    model.onStartStreaming();
    model.onChunkReceived(QStringLiteral("Zoë's café 日本語 🎉"));
    model.onFinishStreaming();
    QVERIFY(!window.mathWebView());
    QVERIFY(f.settle([&] { return !frames.isEmpty(); }, 30000));
    QVERIFY(f.settle([&] { return window.mathWebView() != nullptr; }, 30000));
    if (grows)
        QCOMPARE(window.frame().size(), AssistantWindow::growStartFrame(QRectF(620, 40, 200, 44), {}).size());
    QVERIFY(window.mathWebView()->item()->isVisible());
    // The view's item is placed in this panel's own window.
    QCOMPARE(window.mathWebView()->item()->window(), window.window());
    TEVU_TRY_COMPARE(pageText(window), QStringLiteral("Zoë's café 日本語 🎉"), 30000);
    f.groq.peer().releaseStalled();
}

void AssistantWindowTest::rewriteIsShownWithoutItsPreambleOnceItHasArrived()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    FakeEnvironment& environment = f.environment;
    AssistantWindow window(AIAction::rewrite, QStringLiteral("cheers"), QStringLiteral("formal"));
    AssistantViewModel& model = window.viewModel();
    QVERIFY(showWithItsView(f, window));
    model.onStartStreaming();
    model.onChunkReceived(QStringLiteral("Here is the rewritten"));
    // Lets the 30 ms render fire, so the preamble is shown while the answer is still streaming.
    environment.clock().advance(30ms);
    TEVU_TRY_COMPARE(pageText(window), QStringLiteral("Here is the rewritten"), 30000);
    model.onChunkReceived(QStringLiteral(" text: Kind regards."));
    model.onFinishStreaming();
    // Once streaming has finished the page drops the preamble, while rawMarkdown keeps the text as
    // it came.
    TEVU_TRY_COMPARE(pageText(window), QStringLiteral("Kind regards."), 30000);
    QCOMPARE(window.rawMarkdown(), QStringLiteral("Here is the rewritten text: Kind regards."));
    // A rewrite is answered by the backend, so it is that peer's held request that is released.
    f.backend.peer().releaseStalled();
}

void AssistantWindowTest::eachAnswerStartsAFreshRendering()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    AssistantWindow window(QStringLiteral("question"));
    AssistantViewModel& model = window.viewModel();
    QVERIFY(showWithItsView(f, window));
    model.onStartStreaming();
    model.onChunkReceived(QStringLiteral("first answer"));
    model.onFinishStreaming();
    TEVU_TRY_COMPARE(pageText(window), QStringLiteral("first answer"), 30000);
    // A follow-up: the earlier answer stays until the new one's first chunk clears it.
    model.onStartStreaming();
    // onStartStreaming empties rawMarkdown itself, and the page follows with an empty text.
    QVERIFY(window.rawMarkdown().isEmpty());
    TEVU_TRY_COMPARE(pageText(window), QString(), 30000);
    model.onChunkReceived(QStringLiteral("second"));
    model.onFinishStreaming();
    TEVU_TRY_COMPARE(pageText(window), QStringLiteral("second"), 30000);
    f.groq.peer().releaseStalled();
}

void AssistantWindowTest::escapeInAnotherApplicationClosesAndCancels()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    FakeInputMonitor& input = *f.environment.platform().inputMonitor;
    const int monitorsBefore = input.monitorCount();
    AssistantWindow window(QStringLiteral("question"));
    int closes = 0;
    window.onClose = [&] { ++closes; };
    // Constructing the window adds two input monitors, and closing it must remove both.
    QCOMPARE(input.monitorCount(), monitorsBefore + 2);
    QVERIFY(f.showWithHeldAnswer(window));

    // Key events are handed to the main loop, hence runDue after each one; space is ignored and
    // only escape closes.
    input.simulate(key(KeyCode::space));
    f.environment.clock().runDue();
    QCOMPARE(closes, 0);
    input.simulate(key(KeyCode::escape));
    f.environment.clock().runDue();
    QCOMPARE(closes, 1);
    QVERIFY(!window.isVisible());
    QCOMPARE(input.monitorCount(), monitorsBefore);
    // Closing also cancels the request that was held in flight.
    QVERIFY(!OpenAIService::shared().hasAnswerInFlight());
    f.groq.peer().releaseStalled();
}

void AssistantWindowTest::optionKeyReachesTheModelOnlyAtItsEdges()
{
    FakeEnvironment environment;
    FakeInputMonitor& input = *environment.platform().inputMonitor;
    AssistantWindow window(QStringLiteral("question"));
    QStringList changes;
    // The test object is the connection's context, so the lambda is disconnected when the test
    // object is destroyed.
    connect(&window.viewModel(), &AssistantViewModel::optionKeyPressedChanged, this,
            [&] { changes << (window.viewModel().optionKeyPressed() ? "down" : "up"); });
    input.simulate(flags(ModifierFlag::option));
    // Nothing changes until the main loop runs; then option down gives one "down".
    QVERIFY(changes.isEmpty());  // handed to the main loop
    environment.clock().runDue();
    // Shift comes and goes while option stays held, so no change is reported.
    input.simulate(flags(ModifierFlag::option | ModifierFlag::shift));
    input.simulate(flags(ModifierFlag::option));
    environment.clock().runDue();
    input.simulate(flags(ModifierFlag::shift));
    // Only when option itself goes up, with shift released first, is "up" reported, giving exactly
    // one change per edge.
    input.simulate(flags({}));
    environment.clock().runDue();
    QCOMPARE(changes, (QStringList{"down", "up"}));
}

void AssistantWindowTest::closeButtonCancelsTheAnswerInFlight()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    AssistantWindow window(QStringLiteral("question"));
    int closes = 0;
    window.onClose = [&] { ++closes; };
    QVERIFY(f.showWithHeldAnswer(window));
    QVERIFY(OpenAIService::shared().hasAnswerInFlight());
    // close() cancels the request and calls onClose synchronously, with no clock run.
    window.view().close();
    QVERIFY(!OpenAIService::shared().hasAnswerInFlight());
    QCOMPARE(closes, 1);
    QVERIFY(!window.isVisible());
    f.groq.peer().releaseStalled();
}

void AssistantWindowTest::releasingThePanelSaysSo()
{
    FakeEnvironment environment;
    LogCapture logs;
    FakeInputMonitor& input = *environment.platform().inputMonitor;
    const int monitorsBefore = input.monitorCount();
    auto window = std::make_unique<AssistantWindow>(QStringLiteral("question"));
    // A chunk schedules a render, so the window is destroyed with a render pending.
    window->viewModel().onChunkReceived(QStringLiteral("pending"));
    window.reset();
    QVERIFY(logs.contains(AssistantWindow::deallocatedLogLine));
    QCOMPARE(input.monitorCount(), monitorsBefore);
    // Advancing past any render delay after the window is gone must run no render for it.
    environment.clock().advance(1s);  // the render that was pending is gone with it
}

void AssistantWindowTest::aPanelTakesTheViewMadeReadyBeforeIt_data()
{
    QTest::addColumn<bool>("waitForThePage");
    QTest::newRow("its page has loaded") << true;
    QTest::newRow("its page still loads") << false;
}

void AssistantWindowTest::aPanelTakesTheViewMadeReadyBeforeIt()
{
    QFETCH(bool, waitForThePage);
    FakeEnvironment environment;
    // Warms a spare view with the QML engine and the current appearance; the next panel built
    // takes it.
    SpareAnswerView::warm(qmlEngine(), isDarkAppearance());
    QPointer<MathWebView> ready = SpareAnswerView::spare();
    QVERIFY(ready);
    // One row waits for the spare's page to load and the other does not; the panel must show the
    // answer either way.
    if (waitForThePage)
        TEVU_TRY_VERIFY(ready->isPageLoaded, 30000);

    AssistantWindow window(QStringLiteral("question"));
    QCOMPARE(window.mathWebView(), ready.data());
    QCOMPARE(window.mathWebView()->item()->window(), window.window());
    // Taken over but hidden, until an answer starts streaming.
    QVERIFY(!window.mathWebView()->item()->isVisible());
    window.viewModel().onStartStreaming();
    window.viewModel().onChunkReceived(QStringLiteral("Zoë's café 日本語 🎉"));
    window.viewModel().onFinishStreaming();
    TEVU_TRY_COMPARE(pageText(window), QStringLiteral("Zoë's café 日本語 🎉"), 30000);
    QVERIFY(window.mathWebView()->item()->isVisible());
    // The next panel's view is made once this one has had its turn.
    QVERIFY(!SpareAnswerView::spare());
    environment.clock().advance(SpareAnswerView::refillDelay);
    QVERIFY(SpareAnswerView::spare());
    QVERIFY(SpareAnswerView::spare() != window.mathWebView());
}

void AssistantWindowTest::withoutTheWebEngineThePanelSaysSoAndStays()
{
    // An engine that cannot start: the view finds no context prepared for it, and has no item.
    QOpenGLContext* prepared = QOpenGLContext::globalShareContext();
    QVERIFY(prepared);
    qt_gl_set_global_share_context(nullptr);
    // The guard restores the context even when a failed QVERIFY returns early, so later tests keep
    // a working engine.
    const auto restore = qScopeGuard([prepared] { qt_gl_set_global_share_context(prepared); });
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    f.groq.replyToCompletions(PeerReply::stream(streamChunks({QStringLiteral("Zoë's café 日本語 🎉")})));
    AssistantWindow window(QStringLiteral("question"));
    window.orderFront();
    QVERIFY(f.settle([&] { return window.mathWebView() != nullptr; }, 30000));
    // The view object exists but has no item.
    QVERIFY(!window.mathWebView()->item());
    auto* notice = window.window()->findChild<QQuickItem*>(QStringLiteral("answerUnavailable"));
    QVERIFY(notice);
    QVERIFY(!notice->isVisible());  // the placeholder shows while the answer is awaited
    QVERIFY(f.settle([&] { return window.viewModel().response() == QStringLiteral("Zoë's café 日本語 🎉"); }, 30000));
    // The notice appears only once there is an answer it cannot show, and the window stays open.
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->property("text").toString(),
             QStringLiteral("The answer cannot be shown: the web engine is not working (tevu's log says why)."));
    QVERIFY(window.isVisible());
}

void AssistantWindowTest::aRendererThatEndedIsSaidUntilAPageLoads()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    f.groq.replyToCompletions(PeerReply::stream(streamChunks({QStringLiteral("first")})));
    AssistantWindow window(QStringLiteral("question"));
    window.orderFront();
    QVERIFY(f.settle([&] { return window.mathWebView() && !window.viewModel().isStreaming()
                                  && window.viewModel().response() == QStringLiteral("first"); }, 30000));
    // Lets the 30 ms render fire, so the page shows the first answer before the renderer is
    // reported gone.
    f.environment.clock().advance(30ms);
    QVERIFY(f.settle([&] { return pageText(window) == QStringLiteral("first"); }, 30000));
    auto* notice = window.window()->findChild<QQuickItem*>(QStringLiteral("answerUnavailable"));
    QVERIFY(notice);
    QVERIFY(!notice->isVisible());
    // As the engine reports a renderer that crashed.
    window.mathWebView()->renderProcessTerminated(2, 11);
    QVERIFY(notice->isVisible());
    // The next render loads the page again, in a new renderer.
    window.viewModel().onStartStreaming();
    window.viewModel().onChunkReceived(QStringLiteral("second"));
    window.viewModel().onFinishStreaming();
    // Streaming a new answer loads the page again, and the notice hides once it has loaded.
    TEVU_TRY_VERIFY(!notice->isVisible(), 30000);
}

TEVU_TEST(AssistantWindowTest)
#include "AssistantWindowTest.moc"
