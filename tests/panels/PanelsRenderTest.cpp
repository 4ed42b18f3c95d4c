// The tool panels drawn by Qt Quick's software renderer: their sizes and the colours that say their state,
// the keyboard focus shown by the ring alone, and the README's pictures. TEVU_PANELS_PICTURES names a folder
// for the pictures (docs/).
#include "panels/PanelFixtures.h"
#include "panels/PanelKeys.h"
#include "panels/ScreenshotWindow.h"
#include "panels/TranslateView.h"
#include "panels/TranslateViewModel.h"
#include "panels/TranslateWindow.h"
#include "panels/XReplyWindow.h"
#include "support/QuickGrab.h"
#include "support/TestRegistry.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <optional>

using namespace tevu;
using namespace tevu::test;

namespace {

// A desktop behind the panels, as the pictures show them.
const QColor desktop(86, 104, 128);

// The colour at a point of the picture, in points.
QColor at(const QImage& image, double x, double y)
{
    const double scale = image.devicePixelRatio();
    return image.pixelColor(int(x * scale), int(y * scale));
}

bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// The panel on the desktop colour with a margin, its corners rounded by `radius` as a compositor shows them,
// saved under `name` when pictures are asked for.
void keep(const QImage& panel, const QString& name, qreal radius)
{
    const QString folder = qEnvironmentVariable("TEVU_PANELS_PICTURES");
    if (folder.isEmpty())
        return;
    const double scale = panel.devicePixelRatio();
    const QSizeF size = QSizeF(panel.size()) / scale + QSizeF(48, 48);
    QImage picture((size * scale).toSize(), QImage::Format_ARGB32);
    picture.setDevicePixelRatio(scale);
    picture.fill(desktop);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(24, 24), QSizeF(panel.size()) / scale), radius, radius);
    painter.setClipPath(outline);
    painter.drawImage(QPointF(24, 24), panel);
    painter.end();
    QVERIFY(picture.save(folder + u'/' + name));
}

// Whether two pictures of a window differ only inside the given rectangles (in points).
bool differOnlyWithin(const QImage& a, const QImage& b, const QList<QRectF>& allowed)
{
    if (a.size() != b.size())
        return false;
    const double scale = a.devicePixelRatio();
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y))
                continue;
            const QPointF at(x / scale, y / scale);
            if (std::none_of(allowed.begin(), allowed.end(), [&](const QRectF& rect) { return rect.contains(at); })) {
                qWarning() << "the pictures differ at" << at;
                return false;
            }
        }
    }
    return true;
}

enum class Resting { emptyTranslation, translation, reply, screenshot };

// A panel open at rest, as its opener leaves it: its window, and what keeps it.
struct RestingPanel {
    std::optional<TranslateFixture> translateFixture;
    std::optional<ScreenshotFixture> answerFixture;
    std::unique_ptr<TranslateWindow> translation;
    std::unique_ptr<XReplyWindow> reply;
    std::unique_ptr<ScreenshotWindow> screenshot;
    QQuickWindow* window = nullptr;

    explicit RestingPanel(Resting which)
    {
        if (which == Resting::emptyTranslation || which == Resting::translation) {
            TranslateFixture& f = translateFixture.emplace();
            translation = std::make_unique<TranslateWindow>();
            translation->show(which == Resting::translation ? QStringLiteral("Grüße aus Zürich, 東京 🎉") : QString());
            translation->orderFront();
            window = translation->hostingView;
            if (which == Resting::translation) {
                f.environment.clock().advance(TranslateView::autoTranslateDelay);
                f.settle([&] { return !translation->viewModel()->translatedText().isEmpty(); });
            }
        } else if (which == Resting::reply) {
            ScreenshotFixture& f = answerFixture.emplace();
            f.backend.streamChat({QStringLiteral("Félicitations ! 東京 🎉")});
            reply = std::make_unique<XReplyWindow>(QStringLiteral("Just shipped our café app 🚀"));
            reply->show();
            window = reply->window();
            f.environment.clock().advance(XReplyWindow::generateDelay + XReplyWindow::expandDuration);
            f.settle([&] { return !reply->generatedReply.isEmpty(); });
            f.environment.clock().advance(XReplyWindow::autoCopyConfirmation);
        } else {
            ScreenshotFixture& f = answerFixture.emplace();
            screenshot = std::make_unique<ScreenshotWindow>(f.picture);
            screenshot->show();
            window = screenshot->window();
        }
        if (window)
            window->requestActivate();
    }
};

// Where a control's ring is drawn: round it, or round the frame of a field that has one.
QRectF ringArea(const QQuickItem* control)
{
    const QQuickItem* ring = shownFocusRing(control);
    return sceneRect(ring ? ring->parentItem() : control).adjusted(-4, -4, 4, 4);
}

bool isTextField(const QQuickItem* item)
{
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

}  // namespace

class PanelsRenderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void replyComposerShowsTheReplyAndItsConfirmation();
    void translationPanelShowsTheTranslationOrTheError();
    void screenshotPanelShowsThePictureAndTheQuestionField();
    void keyboardFocusAddsOnlyItsRing_data();
    void keyboardFocusAddsOnlyItsRing();
};

void PanelsRenderTest::replyComposerShowsTheReplyAndItsConfirmation()
{
    AnswerFixture f;
    f.backend.streamChat({QStringLiteral("Congrats on the launch! The café menu looks amazing — "),
                          QStringLiteral("can't wait to try it next week ☕🎉")});
    XReplyWindow panel(QStringLiteral("Just shipped our new café app 🚀 — launch next week!"));
    panel.show();
    QImage collapsed = grab(panel.window());
    QCOMPARE(collapsed.size() / collapsed.devicePixelRatio(), QSize(500, 50));

    f.environment.clock().advance(XReplyWindow::generateDelay + XReplyWindow::expandDuration);
    QVERIFY(f.settle([&] { return !panel.isGenerating && !panel.generatedReply.isEmpty(); }));
    const QImage done = grab(panel.window());
    QCOMPARE(done.size() / done.devicePixelRatio(), QSize(500, 350));
    // "Copied!" on green at the bottom right, the accent blue again once it is over.
    QVERIFY(near(at(done, 420, 310), QColor("#34C759")));
    keep(done, QStringLiteral("reply-composer.png"), XReplyWindow::cornerRadius);
    f.environment.clock().advance(XReplyWindow::autoCopyConfirmation);
    QVERIFY(near(at(grab(panel.window()), 420, 310), QColor("#0A84FF")));
}

void PanelsRenderTest::translationPanelShowsTheTranslationOrTheError()
{
    TranslateFixture f;
    f.environment.preferences().setInt(TranslateViewModel::defaultLanguageKey, 3);
    f.deepl.replyToTranslate(PeerReply::json(
        R"({"translations":[{"text":"Guten Morgen! Das Treffen beginnt um 9 Uhr im Café am Markt. 😊"}]})"));
    TranslateWindow panel;
    panel.show(QStringLiteral("Good morning! The meeting starts at 9 in the café on the market square. 😊"));
    panel.orderFront();
    f.environment.clock().advance(Duration(300));
    QVERIFY(f.settle([&] { return !panel.viewModel()->translatedText().isEmpty(); }));
    const QImage shown = grab(panel.hostingView);
    QCOMPARE(shown.size() / shown.devicePixelRatio(), QSize(600, 400));
    QVERIFY(near(at(shown, 300, 30), Qt::black, 8));  // the black header behind the buttons
    keep(shown, QStringLiteral("translate-panel.png"), 20);

    // The language menu offers the 27 languages; picking one is remembered for the next panel.
    QObject* menu = panel.hostingView->findChild<QObject*>(QStringLiteral("languageMenuPopup"));
    QVERIFY(menu);
    QCOMPARE(menu->property("count").toInt(), 27);
    QQuickItem* french = nullptr;
    QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, french), Q_ARG(int, 2)));
    QVERIFY(french);
    QCOMPARE(french->property("text").toString(), QStringLiteral("French"));
    QVERIFY(QMetaObject::invokeMethod(french, "triggered"));
    QCOMPARE(panel.viewModel()->selectedLanguageIndex(), 2);
    QCOMPARE(f.environment.preferences().intValue(TranslateViewModel::defaultLanguageKey), 2);

    // A failure takes the translation's place in red.
    f.deepl.replyToTranslate(PeerReply::json(R"({"message":"Quota exceeded"})", 456));
    panel.viewModel()->translate();
    QVERIFY(f.settle([&] { return panel.viewModel()->hasError(); }));
    QCoreApplication::processEvents();
    QQuickItem* message = panel.hostingView->findChild<QQuickItem*>(QStringLiteral("translationText"));
    QVERIFY(message);
    QCOMPARE(message->property("text").toString(), QStringLiteral("Quota exceeded"));
    QVERIFY(near(message->property("color").value<QColor>(), QColor("#FF3B30"), 2));
}

void PanelsRenderTest::screenshotPanelShowsThePictureAndTheQuestionField()
{
    ScreenshotFixture f;
    ScreenshotWindow panel(f.picture);
    panel.show();
    const QImage compact = grab(panel.window());
    QCOMPARE(compact.size() / compact.devicePixelRatio(), QSize(680, 254));
    // The picture (20, 120, 200) in the middle of the preview, the blue send button at the bottom right.
    QVERIFY(near(at(compact, 340, 100), QColor(20, 120, 200)));
    QVERIFY(near(at(compact, 652, 227), QColor("#0A84FF")));
}

void PanelsRenderTest::keyboardFocusAddsOnlyItsRing_data()
{
    QTest::addColumn<Resting>("which");
    QTest::addColumn<QString>("control");
    QTest::newRow("translation panel opened empty: Close") << Resting::emptyTranslation << QStringLiteral("closeButton");
    QTest::newRow("translation panel opened empty: the language menu")
        << Resting::emptyTranslation << QStringLiteral("languageArea");
    QTest::newRow("translation panel opened empty: the editor, ringed round its frame")
        << Resting::emptyTranslation << QStringLiteral("editor");
    QTest::newRow("translation panel translated: Translate") << Resting::translation << QStringLiteral("translateArea");
    QTest::newRow("translation panel translated: Copy") << Resting::translation << QStringLiteral("copyButton");
    QTest::newRow("reply composer with its reply: Close") << Resting::reply << QStringLiteral("closeButton");
    QTest::newRow("reply composer with its reply: Copy") << Resting::reply << QStringLiteral("copyArea");
    QTest::newRow("screenshot panel: the question field") << Resting::screenshot << QStringLiteral("inputField");
    QTest::newRow("screenshot panel: Send") << Resting::screenshot << QStringLiteral("sendButton");
}

// A panel at rest shows no ring (its text field has the keyboard without one); Tab to a control adds its
// ring and changes nothing else, and a click takes a button's ring away again.
void PanelsRenderTest::keyboardFocusAddsOnlyItsRing()
{
    QFETCH(Resting, which);
    QFETCH(QString, control);
    RestingPanel panel(which);
    QQuickWindow* window = panel.window;
    QVERIFY(window && QTest::qWaitForWindowActive(window));
    const QImage rest = grab(window);
    // A caret blinks in the field that has the keyboard at rest, and in a field Tab reaches.
    QList<QRectF> carets;
    if (QQuickItem* field = window->activeFocusItem(); isTextField(field))
        carets << sceneRect(field);

    QStringList reached = walk(window, 1);
    while (nameOf(window->activeFocusItem()) != control && reached.size() < 8)
        reached += walk(window, 1);
    QQuickItem* item = window->activeFocusItem();
    QCOMPARE(focusedName(window), control);
    const QImage focused = grab(window);
    QVERIFY(showsFocusRing(focused, item));
    QVERIFY(!showsFocusRing(rest, item));
    if (isTextField(item))
        carets << sceneRect(item);
    QVERIFY(differOnlyWithin(rest, focused, carets + QList<QRectF>{ringArea(item)}));
    if (isTextField(item))
        return;  // a click elsewhere leaves the keyboard in a text field

    // A click on the panel, away from its controls, leaves the keys to the panel: the ring goes.
    const QRectF where = sceneRect(window->findChild<QQuickItem*>(QStringLiteral("body")));
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(int(where.center().x()), 30));
    const QImage clicked = grab(window);
    QVERIFY(!showsFocusRing(clicked, item));
    QVERIFY(differOnlyWithin(rest, clicked, carets));
}

TEVU_TEST(PanelsRenderTest)
#include "PanelsRenderTest.moc"
