// The answer view kept ready for the next panel: a panel takes it with its page as it stands (loaded or still
// loading) and its answer shows as in a view of its own; a fresh one follows; a view for another colour
// scheme or another engine is made anew.

#include "support/EventLoopWait.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"
#include "web/MathWebView.h"
#include "web/SpareAnswerView.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace tevu;
using namespace tevu::test;

namespace {

const QString answer = QStringLiteral("**Zoë's** café: $e^{i\\pi} + 1 = 0$ 日本語 🎉");

QVariant evaluate(MathWebView& view, const QString& script)
{
    QVariant result;
    bool done = false;
    view.evaluateJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    waitUntil([&] { return done; }, 60000);
    return result;
}

}  // namespace

class SpareAnswerViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { SpareAnswerView::discard(); }
    void aPanelTakesTheSpareAndAFreshOneFollows_data();
    void aPanelTakesTheSpareAndAFreshOneFollows();
    void nothingIsMadeUntilAViewIsWanted();
    void anUnusedSpareGoesWithItsRenderer();
};

void SpareAnswerViewTest::aPanelTakesTheSpareAndAFreshOneFollows_data()
{
    QTest::addColumn<bool>("waitForTheSpare");
    QTest::addColumn<bool>("spareIsDark");
    QTest::addColumn<bool>("spareFromThisEngine");
    QTest::addColumn<bool>("isTaken");
    QTest::newRow("the spare's page has loaded") << true << true << true << true;
    QTest::newRow("the spare's page still loads") << false << true << true << true;
    QTest::newRow("the spare has the other colour scheme") << true << false << true << false;
    QTest::newRow("the spare comes from another engine") << true << true << false << false;
}

void SpareAnswerViewTest::aPanelTakesTheSpareAndAFreshOneFollows()
{
    QFETCH(bool, waitForTheSpare);
    QFETCH(bool, spareIsDark);
    QFETCH(bool, spareFromThisEngine);
    QFETCH(bool, isTaken);
    FakeEnvironment environment;
    QQmlEngine engine;
    auto otherEngine = std::make_unique<QQmlEngine>();
    SpareAnswerView::warm(spareFromThisEngine ? engine : *otherEngine, spareIsDark);
    QPointer<MathWebView> spare = SpareAnswerView::spare();
    QVERIFY(spare && spare->item());
    QVERIFY(!spare->item()->window());  // out of sight
    if (waitForTheSpare)
        TEVU_TRY_VERIFY(spare->isPageLoaded, 60000);

    QQuickWindow window;
    window.resize(650, 314);
    window.show();
    std::unique_ptr<MathWebView> view = SpareAnswerView::take(engine, window.contentItem(), true);
    QCOMPARE(view.get() == spare.data(), isTaken);
    if (!isTaken)
        QVERIFY(!spare);  // a spare of no use is dropped, not kept besides the new view
    QCOMPARE(view->item()->window(), &window);
    QCOMPARE(view->item()->parentItem(), window.contentItem());
    QVERIFY(!SpareAnswerView::spare());

    view->updateContent(answer, true);
    TEVU_TRY_VERIFY(view->isPageLoaded, 60000);
    QCOMPARE(evaluate(*view, QStringLiteral("document.querySelector('#content strong').textContent")).toString(),
             QStringLiteral("Zoë's"));
    QVERIFY(evaluate(*view, QStringLiteral("document.querySelectorAll('#content .katex').length")).toInt() > 0);
    QVERIFY(evaluate(*view, QStringLiteral("document.getElementById('content').textContent"))
                .toString()
                .contains(QStringLiteral("日本語 🎉")));
    // The page has the colours asked for: the dark scheme's white text.
    QCOMPARE(evaluate(*view, QStringLiteral("getComputedStyle(document.body).color")).toString(),
             QStringLiteral("rgb(255, 255, 255)"));

    // The next spare waits until the panel has had its turn.
    environment.clock().advance(SpareAnswerView::refillDelay - Duration(1));
    QVERIFY(!SpareAnswerView::spare());
    environment.clock().advance(Duration(1));
    QPointer<MathWebView> next = SpareAnswerView::spare();
    QVERIFY(next && next.data() != view.get());
    QVERIFY(next->isTemplateLoading || next->isPageLoaded);
    QVERIFY(!next->item()->window());

    // A second panel takes that one; the first keeps its own view and page.
    QQuickWindow second;
    second.show();
    std::unique_ptr<MathWebView> secondView = SpareAnswerView::take(engine, second.contentItem(), true);
    QCOMPARE(secondView.get(), next.data());
    QCOMPARE(secondView->item()->window(), &second);
    QCOMPARE(view->item()->window(), &window);
}

void SpareAnswerViewTest::nothingIsMadeUntilAViewIsWanted()
{
    FakeEnvironment environment;
    auto engine = std::make_unique<QQmlEngine>();
    environment.clock().advance(SpareAnswerView::refillDelay * 10);
    QVERIFY(!SpareAnswerView::spare());
    SpareAnswerView::warm(*engine, false);
    QPointer<MathWebView> spare = SpareAnswerView::spare();
    QVERIFY(spare);
    SpareAnswerView::warm(*engine, false);
    QCOMPARE(SpareAnswerView::spare(), spare.data());  // one at a time
    // The spare goes with the engine that made it.
    engine.reset();
    QVERIFY(!spare);
    QVERIFY(!SpareAnswerView::spare());
}

// A spare no panel takes goes after its lifetime; one made for a panel that took the last lives its own.
void SpareAnswerViewTest::anUnusedSpareGoesWithItsRenderer()
{
    FakeEnvironment environment;
    QQmlEngine engine;
    SpareAnswerView::warm(engine, false);
    QPointer<MathWebView> spare = SpareAnswerView::spare();
    QVERIFY(spare);
    environment.clock().advance(SpareAnswerView::spareLifetime - Duration(1));
    QCOMPARE(SpareAnswerView::spare(), spare.data());
    environment.clock().advance(Duration(1));
    QVERIFY(!spare);
    QVERIFY(!SpareAnswerView::spare());

    // Taken before its time: the panel keeps it, and the refill lives a full lifetime from when it was made.
    SpareAnswerView::warm(engine, false);
    environment.clock().advance(SpareAnswerView::spareLifetime - Duration(1));
    QQuickWindow window;
    std::unique_ptr<MathWebView> taken = SpareAnswerView::takeReady(engine, window.contentItem(), false);
    QVERIFY(taken);
    environment.clock().advance(SpareAnswerView::refillDelay);
    QPointer<MathWebView> refill = SpareAnswerView::spare();
    QVERIFY(refill && refill.data() != taken.get());
    QVERIFY(taken->item());
    environment.clock().advance(SpareAnswerView::spareLifetime - Duration(1));
    QVERIFY(refill);
    environment.clock().advance(Duration(1));
    QVERIFY(!refill);
    QVERIFY(taken->item());
    // Nothing ready: takeReady makes nothing.
    QVERIFY(!SpareAnswerView::takeReady(engine, window.contentItem(), false));
    QVERIFY(!SpareAnswerView::spare());
}

TEVU_TEST(SpareAnswerViewTest)
#include "SpareAnswerViewTest.moc"
