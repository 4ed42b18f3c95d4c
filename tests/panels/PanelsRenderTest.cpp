// The tool panels drawn by Qt Quick's software renderer: their sizes and the colours that say their state,
// and the README's pictures. TEVU_PANELS_PICTURES names a folder for the pictures (docs/).
#include "panels/PanelFixtures.h"
#include "panels/ScreenshotWindow.h"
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

}  // namespace

class PanelsRenderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void replyComposerShowsTheReplyAndItsConfirmation();
    void translationPanelShowsTheTranslationOrTheError();
    void screenshotPanelShowsThePictureAndTheQuestionField();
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

TEVU_TEST(PanelsRenderTest)
#include "PanelsRenderTest.moc"
