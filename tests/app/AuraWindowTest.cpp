/*
 * Checks the edge glow from four sides: the pixels AuraView::draw paints into an offscreen image,
 * the fade curve AuraWindow::level gives over time, the window's flags and geometry, and a shown
 * window's lifetime and sound. Every test runs against a fresh FakeEnvironment made in init. Its
 * virtual clock moves the fades forward and its fake sound engine records each play. init also
 * points AuraWindow::soundFolder at the bundled sounds, which one test changes. cleanup flushes
 * deferred deletes before dropping the fake, so windows that ended themselves are freed while
 * their platform still exists.
 */
#include "app/AuraWindow.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;
using namespace std::chrono_literals;

// Needed so AuraColor can be used as a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(tevu::AuraColor)

namespace {

// Starts from a fully transparent image, so every alpha read later comes from AuraView::draw
// alone; a level of 1.0 is the full glow.
QImage renderGlow(AuraColor color, QSize size = {400, 300}, double level = 1.0)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    AuraView::draw(painter, QRectF(QPointF(0, 0), size), color, level);
    return image;
}

double alphaAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).alphaF();
}

}  // namespace

// The edge glow as the user sees it: its drawing, its course in time, its sound, and a window that never
// gets in the way.
class AuraWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void drawing_data();
    void drawing();
    void levelOverTime_data();
    void levelOverTime();
    void windowStaysOutOfTheWay();
    void withoutScreensTheWindowIsFullHD();
    void showRunsItsCourseAndGoes_data();
    void showRunsItsCourseAndGoes();
    void missingSoundLeavesTheGlowSilent();

private:
    std::unique_ptr<test::FakeEnvironment> fake;
};

void AuraWindowTest::init()
{
    fake = std::make_unique<test::FakeEnvironment>();
    AuraWindow::soundFolder = QStringLiteral(":/sounds");
}

void AuraWindowTest::cleanup()
{
    // Windows that delete themselves only post a DeferredDelete; without this flush they would be
    // destroyed after fake.reset(), outliving the fake platform.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fake.reset();
}

void AuraWindowTest::drawing_data()
{
    QTest::addColumn<AuraColor>("color");
    QTest::addColumn<double>("baseAlpha");
    // The base alpha feeds the expected edge value in drawing.
    QTest::newRow("blue") << AuraColor::blue << 0.6;
    QTest::newRow("orange") << AuraColor::orange << 0.7;
    QTest::newRow("green") << AuraColor::green << 0.7;
}

void AuraWindowTest::drawing()
{
    QFETCH(AuraColor, color);
    QFETCH(double, baseAlpha);
    const QImage image = renderGlow(color);
    // At each edge the three passes add up: 0.6, 0.45 and 0.3 of the base alpha over one another.
    const double expected = 1 - (1 - baseAlpha * 0.6) * (1 - baseAlpha * 0.45) * (1 - baseAlpha * 0.3);
    // Samples the middle of each edge of the 400x300 image. For blue, 1 - 0.64 * 0.73 * 0.82 ≈
    // 0.617, and the drawn alpha must be within 0.03 of it.
    for (const QPoint edge : {QPoint(200, 0), QPoint(200, 299), QPoint(0, 150), QPoint(399, 150)})
        QVERIFY2(qAbs(alphaAt(image, edge.x(), edge.y()) - expected) < 0.03, qPrintable(QString::number(alphaAt(image, edge.x(), edge.y()))));
    // It fades inwards and is gone 108 px from every edge.
    QVERIFY(alphaAt(image, 200, 30) < alphaAt(image, 200, 5));
    QVERIFY(alphaAt(image, 200, 80) < alphaAt(image, 200, 30));
    // QCOMPARE against 0.0 demands exactly nothing, not merely a faint value.
    QCOMPARE(alphaAt(image, 200, 110), 0.0);
    QCOMPARE(alphaAt(image, 200, 150), 0.0);
    // The corners are brighter than the edges.
    QVERIFY(alphaAt(image, 2, 2) > alphaAt(image, 200, 2));
    // The colour is the base colour's.
    const QColor base = AuraView::baseColor(color);
    const QColor edgeColor = image.pixelColor(200, 0);
    QVERIFY(qAbs(edgeColor.redF() - base.redF()) < 0.05);
    QVERIFY(qAbs(edgeColor.greenF() - base.greenF()) < 0.05);
    QVERIFY(qAbs(edgeColor.blueF() - base.blueF()) < 0.05);
    // Half-way through a fade everything is fainter.
    QVERIFY(alphaAt(renderGlow(color, {400, 300}, 0.5), 200, 0) < alphaAt(image, 200, 0) - 0.1);
}

void AuraWindowTest::levelOverTime_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<double>("level");
    // With a 1000 ms hold, the fade-in takes 400 ms, full lasts until 1.4 s and the fade-out takes
    // 500 ms. The midpoint of each fade, 200 ms and 1650 ms, reads 0.75.
    QTest::newRow("start") << 0 << 0.0;
    QTest::newRow("fading in, eased out") << 200 << 0.75;
    QTest::newRow("full at 0.4 s") << 400 << 1.0;
    QTest::newRow("held until 1.4 s") << 1399 << 1.0;
    QTest::newRow("fading out, eased in") << 1650 << 0.75;
    QTest::newRow("gone at 1.9 s") << 1900 << 0.0;
}

void AuraWindowTest::levelOverTime()
{
    QFETCH(int, ms);
    QFETCH(double, level);
    // The tolerance of 0.01 absorbs floating-point error in the eased values.
    QVERIFY(qAbs(AuraWindow::level(Duration(ms), 1000ms) - level) < 0.01);
}

void AuraWindowTest::windowStaysOutOfTheWay()
{
    AuraWindow window(AuraColor::blue);
    const Qt::WindowFlags flags = window.flags();
    QVERIFY(flags.testFlag(Qt::WindowTransparentForInput));
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::X11BypassWindowManagerHint));
    QCOMPARE(window.geometry(), QRect(0, 0, 1440, 900));  // the main screen
    QVERIFY(window.format().hasAlpha());
}

void AuraWindowTest::withoutScreensTheWindowIsFullHD()
{
    // With an empty screen list the constructor has no main screen to size the window to.
    fake->platform().screens->setScreens({});
    AuraWindow* window = new AuraWindow(AuraColor::green);
    QCOMPARE(window->geometry(), QRect(0, 0, 1920, 1080));
    window->setGeometry(10, 20, 800, 600);
    window->show(0.1);  // no screen at show time: the frame stays
    QCOMPARE(window->geometry(), QRect(10, 20, 800, 600));
    // Lets the shown window run its course, so cleanup's flush frees it.
    fake->clock().advance(2s);
}

void AuraWindowTest::showRunsItsCourseAndGoes_data()
{
    QTest::addColumn<AuraColor>("color");
    QTest::addColumn<int>("sounds");
    // Only blue plays a sound on show, at welcomeVolume.
    QTest::newRow("blue welcomes") << AuraColor::blue << 1;
    QTest::newRow("orange is silent") << AuraColor::orange << 0;
}

void AuraWindowTest::showRunsItsCourseAndGoes()
{
    QFETCH(AuraColor, color);
    QFETCH(int, sounds);
    FakeSoundEngine& engine = *fake->platform().soundEngine;
    // QPointer becomes null when the window deletes itself, which the last check relies on.
    QPointer<AuraWindow> window = new AuraWindow(color);
    window->show(1.0);
    QVERIFY(window->isVisible());
    QCOMPARE(engine.plays.size(), sounds);
    if (sounds) {
        QCOMPARE(engine.players.at(engine.plays.first()).volume, AuraWindow::welcomeVolume);
        QCOMPARE(engine.playsWhileStopped, 0);
    }
    // 210 ms is just past the fade-in's midpoint, where the level is 0.75.
    fake->clock().advance(210ms);
    QVERIFY(window->currentLevel() > 0.5 && window->currentLevel() < 1);
    fake->clock().advance(600ms);
    QCOMPARE(window->currentLevel(), 1.0);
    // 10 ms before the end at 1.9 s, the window is still visible but nearly faded.
    fake->clock().advance(1080ms);  // 1.89 s
    QVERIFY(window && window->isVisible() && window->currentLevel() < 0.1);
    // At 1.92 s the course is over and the window has posted its own deletion; the flush below
    // carries it out.
    fake->clock().advance(30ms);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);  // ordered out and freed, whoever held it
}

void AuraWindowTest::missingSoundLeavesTheGlowSilent()
{
    QTemporaryDir empty;
    // An empty directory holds no sound files, so blue must show without playing anything.
    AuraWindow::soundFolder = empty.path();
    QPointer<AuraWindow> window = new AuraWindow(AuraColor::blue);
    window->show(1.0);
    QVERIFY(fake->platform().soundEngine->plays.isEmpty());
    fake->clock().advance(1s);
    QCOMPARE(window->currentLevel(), 1.0);
    // Completes the course so the window is gone before cleanup.
    fake->clock().advance(1s);
}

TEVU_TEST(AuraWindowTest)
#include "AuraWindowTest.moc"
