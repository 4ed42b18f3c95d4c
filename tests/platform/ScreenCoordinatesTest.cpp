/*
 * Checks the flip between Qt's y-down coordinates and the product's y-up ones around a fixed
 * primary frame, and which of two fake screens a y-up pointer falls on.
 */
#include "platform/fake/FakeScreens.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// The product's coordinates (origin at the primary screen's bottom-left corner, y up) against Qt's.
class ScreenCoordinatesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rectsFlipAroundThePrimaryScreen_data();
    void rectsFlipAroundThePrimaryScreen();
    void thePointerIsOnExactlyOneScreen_data();
    void thePointerIsOnExactlyOneScreen();
};

namespace {
// A 1920×1080 primary screen and a 1280×1024 screen to its right whose top is 200 px higher in Qt.
const QRectF primaryQt(0, 0, 1920, 1080);
// These frames are already y-up: the right screen's Qt y of −200 gives 1080 + 200 − 1024 = 256,
// and the primary's visible frame is the top-panel case from the rect rows.
const QList<ScreenInfo> twoScreens{
    {"primary", QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050), 1.0},
    {"right", QRectF(1920, 256, 1280, 1024), QRectF(1920, 256, 1280, 1024), 1.0},
};
}  // namespace

void ScreenCoordinatesTest::rectsFlipAroundThePrimaryScreen_data()
{
    QTest::addColumn<QRectF>("qt");
    QTest::addColumn<QRectF>("yUp");

    // Each row's y-up y is 1080 − qt.y − qt.height: 1080 − 30 − 1050 = 0 for the panel, and 1080 +
    // 1080 − 1080 = 1080 for the screen above.
    QTest::newRow("the primary screen is at the origin") << primaryQt << QRectF(0, 0, 1920, 1080);
    QTest::newRow("a top panel leaves the visible frame lower") << QRectF(0, 30, 1920, 1050) << QRectF(0, 0, 1920, 1050);
    QTest::newRow("a window at the top-left corner") << QRectF(0, 0, 300, 100) << QRectF(0, 980, 300, 100);
    QTest::newRow("a screen to the right, raised") << QRectF(1920, -200, 1280, 1024) << QRectF(1920, 256, 1280, 1024);
    QTest::newRow("a screen above the primary one") << QRectF(0, -1080, 1920, 1080) << QRectF(0, 1080, 1920, 1080);
}

void ScreenCoordinatesTest::rectsFlipAroundThePrimaryScreen()
{
    QFETCH(QRectF, qt);
    QFETCH(QRectF, yUp);
    QCOMPARE(ScreenCoordinates::fromQt(qt, primaryQt), yUp);
    QCOMPARE(ScreenCoordinates::toQt(yUp, primaryQt), qt);
    // A point flips without a height, so Qt's top-left corner becomes the y-up rect's upper-left
    // corner: for the window row, (0, 0) becomes (0, 980 + 100).
    const QPointF corner = ScreenCoordinates::fromQt(qt.topLeft(), primaryQt);
    QCOMPARE(corner, QPointF(yUp.left(), yUp.top() + yUp.height()));
}

void ScreenCoordinatesTest::thePointerIsOnExactlyOneScreen_data()
{
    QTest::addColumn<QPointF>("pointerQt");
    QTest::addColumn<QString>("screen");

    // Column 1919 stays on the primary and 1920 goes to the right screen, while Qt row 0 becomes
    // y-up 1080, the primary's upper edge, and is still expected on it: each screen owns its first
    // Qt row and column, so no point lies on two screens.
    QTest::newRow("the top row of the primary screen") << QPointF(10, 0) << "primary";
    QTest::newRow("the bottom row of the primary screen") << QPointF(10, 1079) << "primary";
    QTest::newRow("the first column of the right screen") << QPointF(1920, 500) << "right";
    QTest::newRow("the last column of the primary screen") << QPointF(1919, 500) << "primary";
    QTest::newRow("above the primary screen, beside the raised one") << QPointF(100, -100) << "";
    QTest::newRow("the top row of the right screen") << QPointF(2000, -200) << "right";
}

void ScreenCoordinatesTest::thePointerIsOnExactlyOneScreen()
{
    QFETCH(QPointF, pointerQt);
    QFETCH(QString, screen);
    FakeScreens screens;
    screens.setScreens(twoScreens);
    screens.setMouseLocation(ScreenCoordinates::fromQt(pointerQt, primaryQt));
    const auto found = screens.screenUnderPointer();
    QCOMPARE(found ? found->name : QString(), screen);
}

TEVU_TEST(ScreenCoordinatesTest)
#include "ScreenCoordinatesTest.moc"
