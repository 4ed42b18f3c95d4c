// The answer panel on the real desktop: a question to the model peers on loopback opens the panel, the
// streamed answer renders in the real web engine as it arrives, Insert puts the answer into another
// application's field, and Escape typed on the keyboard closes the panel and stops the answer.

#include "AnswerFixture.h"
#include "app/Appearance.h"
#include "app/QmlViews.h"
#include "selection/AssistantViewModel.h"
#include "selection/AssistantWindow.h"
#include "services/OpenAIService.h"
#include "support/DesktopEnvironment.h"
#include "support/EventLoopWait.h"
#include "support/PictureChecks.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "web/MathWebView.h"
#include "web/SpareAnswerView.h"


#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {

constexpr int desktopWait = 30000;

// The request layer's peers and a signed-in user (virtual time, as in the unit tests), with the desktop's
// own screens, keyboard, clipboard and accessibility in place of the fakes.
struct DesktopAnswerFixture : AnswerFixture {
    DesktopAnswerFixture() { useDesktopPlatform(environment.environment()); }

    // Waits for real events (the peers, the web engine, the X server) and runs what fell due meanwhile.
    bool wait(const std::function<bool()>& done) { return settle(done, desktopWait); }
};

// What the page shows, counted by kind; null until the page answers.
QJsonObject pageState(AssistantWindow& window, FakeEnvironment& environment)
{
    if (!window.mathWebView())
        return {};  // the panel makes its view once it is on screen
    QString json;
    bool done = false;
    window.mathWebView()->evaluateJavaScript(QStringLiteral(R"(JSON.stringify({
        text: typeof fullContent === 'string' ? fullContent : '',
        headings: document.querySelectorAll('#content h2').length,
        inlineMaths: document.querySelectorAll('#content p .katex').length,
        displayMaths: document.querySelectorAll('#content .math-block .katex-display').length,
        highlighted: document.querySelectorAll('#content pre code.hljs .hljs-keyword').length,
        cells: document.querySelectorAll('#content table td').length }))"),
                                             [&](const QVariant& value) {
                                                 json = value.toString();
                                                 done = true;
                                             });
    settle(environment, [&] { return done; }, desktopWait);
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

}  // namespace

class AnswerPanelX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void theStreamedAnswerRendersAsItArrives();
    void insertPutsTheAnswerIntoTheFieldThatHadTheSelection();
    void escapeOnTheKeyboardClosesThePanelAndStopsTheAnswer();
    void theRenderedAnswerIsOnScreen_data();
    void theRenderedAnswerIsOnScreen();
};

void AnswerPanelX11Test::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    QVERIFY(setDesktopAccessibility(true));
}

void AnswerPanelX11Test::cleanup()
{
    setDesktopAccessibility(false);
}

void AnswerPanelX11Test::theStreamedAnswerRendersAsItArrives()
{
    DesktopAnswerFixture f;
    QVERIFY(f.signedInUser);
    const QStringList pieces{
        QStringLiteral("## Sums\n\nThe series $\\sum_k 2^{-k}$ converges"),
        QStringLiteral(" to two:\n\n$$\n\\sum_{k=0}^{\\infty} 2^{-k} = 2\n$$\n\n"),
        QStringLiteral("```python\ndef total(terms):\n    return sum(2 ** -k for k in range(terms))\n```\n\n"),
        QStringLiteral("| k | term |\n|---|---|\n| 0 | 1 |\n| 1 | 0.5 |\n"),
    };
    f.groq.streamCompletion(pieces, 500);  // apart enough for a busy machine to render in between
    AssistantWindow window(QStringLiteral("What does the geometric series sum to?"));
    window.orderFront();
    QVERIFY(window.isVisible());

    // Each time more of the answer has arrived, the chunks pause for the render's 0.03 s and the page shows
    // what has arrived so far.
    QList<QJsonObject> states;
    QString rendered;
    while (rendered.size() < pieces.join(QString()).size()) {
        QVERIFY(f.wait([&] { return window.viewModel().response().size() > rendered.size(); }));
        f.environment.clock().advance(30ms);
        rendered = window.viewModel().response();
        QJsonObject state;
        QVERIFY(f.wait([&] { return (state = pageState(window, f.environment)).value("text") == rendered; }));
        states << state;
    }
    QVERIFY(f.wait([&] { return !window.viewModel().isStreaming(); }));
    // The page showed the beginning before the rest had arrived.
    const QJsonObject first = states.first();
    QVERIFY(states.size() >= 2);
    QVERIFY(first.value("text").toString().size() < rendered.size());
    QCOMPARE(first.value("headings").toInt(), 1);
    QCOMPARE(first.value("inlineMaths").toInt(), 1);
    QCOMPARE(first.value("cells").toInt(), 0);
    const QJsonObject last = pageState(window, f.environment);
    QCOMPARE(last.value("headings").toInt(), 1);
    QCOMPARE(last.value("inlineMaths").toInt(), 1);
    QCOMPARE(last.value("displayMaths").toInt(), 1);
    QVERIFY(last.value("highlighted").toInt() >= 3);  // def, return, for, in
    QCOMPARE(last.value("cells").toInt(), 4);
}

void AnswerPanelX11Test::insertPutsTheAnswerIntoTheFieldThatHadTheSelection()
{
    DesktopAnswerFixture f;
    QVERIFY(f.signedInUser);
    TargetApp target;
    QVERIFY(target.startTextTarget({QStringLiteral("Dear Ada, ")}));
    QTRY_VERIFY_WITH_TIMEOUT(!target.fieldGeometry().isEmpty(), 10000);

    f.backend.streamChat({QStringLiteral("Thank you"), QStringLiteral(" for the notes.")});
    AssistantWindow window(AIAction::ask, QStringLiteral("thanks for the notes"), QStringLiteral("more polite"));
    int closes = 0;
    window.onClose = [&] { ++closes; };
    window.orderFront();
    QVERIFY(f.wait([&] { return !window.viewModel().isLoading() && !window.viewModel().isStreaming(); }));
    // The panel never took the keyboard from the application that held the selection.
    QCOMPARE(activeWindowPid(), target.pid());

    window.viewModel().insertResponse();
    QCOMPARE(closes, 1);
    QVERIFY(!window.isVisible());
    f.environment.clock().advance(200ms);
    QVERIFY(f.wait([&] { return target.text() == QStringLiteral("Dear Ada, Thank you for the notes."); }));
}

void AnswerPanelX11Test::escapeOnTheKeyboardClosesThePanelAndStopsTheAnswer()
{
    DesktopAnswerFixture f;
    QVERIFY(f.signedInUser);
    AssistantWindow window(QStringLiteral("question"));
    int closes = 0;
    window.onClose = [&] { ++closes; };
    QVERIFY(f.showWithHeldAnswer(window, desktopWait));
    QVERIFY(OpenAIService::shared().hasAnswerInFlight());

    QVERIFY(typeWithXTest({QStringLiteral("tap:Escape")}));
    QVERIFY(f.wait([&] { return closes == 1; }));
    QVERIFY(!window.isVisible());
    QVERIFY(!OpenAIService::shared().hasAnswerInFlight());
    f.groq.peer().releaseStalled();
}

// What the user sees: the answer's text is painted on the screen where the page lays it out. With
// TEVU_ANSWER_PICTURE set, the panel as it stands on the screen is saved there.
void AnswerPanelX11Test::theRenderedAnswerIsOnScreen_data()
{
    QTest::addColumn<bool>("viewMadeReady");
    QTest::newRow("a view made with the panel") << false;
    QTest::newRow("the view kept ready out of sight") << true;
}

void AnswerPanelX11Test::theRenderedAnswerIsOnScreen()
{
    QFETCH(bool, viewMadeReady);
    DesktopAnswerFixture f;
    QVERIFY(f.signedInUser);
    SpareAnswerView::discard();
    QPointer<MathWebView> ready;
    if (viewMadeReady) {
        SpareAnswerView::warm(qmlEngine(), isDarkAppearance());
        ready = SpareAnswerView::spare();
        QVERIFY(ready);
        QVERIFY(f.wait([&] { return ready->isPageLoaded; }));
    }
    f.groq.streamCompletion({QStringLiteral("## Sums\n\nThe series $\\sum_k 2^{-k}$ converges to two:\n\n"
                                            "$$\n\\sum_{k=0}^{\\infty} 2^{-k} = 2\n$$\n\n"),
                             QStringLiteral("```python\ndef total(terms):\n    return sum(2 ** -k for k in range(terms))\n```\n\n"
                                            "| k | term |\n|---|---|\n| 0 | 1 |\n| 1 | 0.5 |\n")},
                            10);
    AssistantWindow window(QStringLiteral("What does the geometric series sum to?"));
    // Without a view made ready, the panel makes one once it is on screen.
    QCOMPARE(window.mathWebView(), ready.data());
    window.orderFront();
    QVERIFY(f.wait([&] { return !window.viewModel().isStreaming() && !window.viewModel().response().isEmpty(); }));
    f.environment.clock().advance(30ms);
    QVERIFY(f.wait([&] { return pageState(window, f.environment).value("cells").toInt() == 4; }));
    // The formulas' fonts have loaded.
    bool fontsLoaded = false;
    QVERIFY(f.wait([&] {
        window.mathWebView()->evaluateJavaScript(QStringLiteral("document.fonts.status"), [&](const QVariant& status) {
            fontsLoaded = status.toString() == QLatin1String("loaded");
        });
        return fontsLoaded;
    }));

    // Where the page put the heading, and the colour of its text (opaque in both appearances).
    QJsonObject heading;
    window.mathWebView()->evaluateJavaScript(QStringLiteral(R"(JSON.stringify((function () {
        const element = document.querySelector('#content h2');
        const box = element.getBoundingClientRect();
        return { x: box.x, y: box.y, width: box.width, height: box.height,
                 colour: getComputedStyle(element).color }; })()))"),
                                             [&](const QVariant& value) {
                                                 heading = QJsonDocument::fromJson(value.toString().toUtf8()).object();
                                             });
    QVERIFY(f.wait([&] { return !heading.isEmpty(); }));
    const QStringList channels =
        heading.value("colour").toString().remove(QRegularExpression(QStringLiteral("[^0-9,]"))).split(QLatin1Char(','));
    QCOMPARE(channels.size(), 3);
    const QColor colour(channels[0].toInt(), channels[1].toInt(), channels[2].toInt());
    const QPointF topLeft =
        window.mathWebView()->item()->mapToGlobal(QPointF(heading.value("x").toDouble(), heading.value("y").toDouble()));
    const QRect area =
        QRectF(topLeft, QSizeF(heading.value("width").toDouble(), heading.value("height").toDouble())).toAlignedRect();
    QVERIFY(!area.isEmpty());
    QScreen* screen = QGuiApplication::primaryScreen();
    auto grab = [&](const QRect& rect) {
        return screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
    };
    QVERIFY(f.wait([&] { return showsColour(grab(area), QRect(QPoint(), area.size()), colour, 24); }));

    if (const QString path = qEnvironmentVariable("TEVU_ANSWER_PICTURE"); !path.isEmpty()) {
        // Once the screen shows the same panel twice in a row.
        QImage picture;
        QVERIFY(f.wait([&] {
            const QImage previous = picture;
            picture = grab(window.window()->geometry());
            return picture == previous;
        }));
        QVERIFY(picture.save(path));
    }
}

TEVU_TEST(AnswerPanelX11Test)
#include "AnswerPanelX11Test.moc"
