/*
 * Table-driven checks of three geometry helpers that place windows inside a screen's work area.
 * fittedGeometry gets a preferred and a minimum size, a work area, the window manager's frame
 * margins and an optional centre, and the expected rects are client rects, so the margins sit
 * between the area's edge and the result. keptInside moves, and where needed shrinks, a y-up frame
 * into an area, and workAreaFor picks the visible frame of the screen a frame lies on. Each *_data
 * slot fills the columns its test slot fetches by the same names and types, so the two must change
 * together.
 */
#include "app/WindowFit.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// Where tevu's own windows open in a work area: the titled ones in Qt's coordinates, the window manager's
// frame around them; the frameless panels in the product's (y up).
class WindowFitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fittedGeometry_data();
    void fittedGeometry();
    void keptInside_data();
    void keptInside();
    void workAreaFor_data();
    void workAreaFor();
};

void WindowFitTest::fittedGeometry_data()
{
    // An empty optional centre means the window is centred in the area instead of on a point.
    QTest::addColumn<std::optional<QPoint>>("centre");
    QTest::addColumn<QSize>("preferred");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("expected");
    const QSize settings(1080, 720);
    const QSize minimum(640, 400);
    // Left, top, right, bottom: a framed window needs 2 more pixels of width and 23 of height than
    // its client size.
    const QMargins openbox(1, 22, 1, 1);
    // The frame is centred, decorations included: (1920−1082)/2 = 419 plus the left margin 1 gives
    // x 420, and (1040−743)/2 = 148.5, taken as 148, plus 22 gives y 170.
    QTest::newRow("a screen that holds it: its size, centred")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 0, 1920, 1040) << openbox << QRect(420, 170, 1080, 720);
    QTest::newRow("without a frame")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 0, 1920, 1080) << QMargins() << QRect(420, 180, 1080, 720);
    // Too small for 1080×720: the client becomes the area less the frame, 1024−2 = 1022 by 600−23
    // = 577, at the area's origin plus the margins.
    QTest::newRow("1024×640 with a panel below: all of the work area")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 0, 1024, 600) << openbox << QRect(1, 22, 1022, 577);
    QTest::newRow("a panel above: the work area starts below it")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 32, 1024, 608) << openbox << QRect(1, 54, 1022, 585);
    QTest::newRow("scaled twice on 1600×1000: 800×480 points")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 0, 800, 480) << QMargins(1, 11, 1, 1) << QRect(1, 11, 798, 468);
    // Only the short side shrinks; the height 720 stays and is still centred, (1000−720)/2 = 140.
    QTest::newRow("only the width is short")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 0, 1000, 1000) << QMargins() << QRect(0, 140, 1000, 720);
    // Below the minimum, the minimum wins even though it overflows the area: 640×400 at 100+1,
    // 50+22.
    QTest::newRow("smaller than the minimum: the minimum at the top-left corner")
        << std::optional<QPoint>() << settings << minimum
        << QRect(100, 50, 600, 380) << openbox << QRect(101, 72, 640, 400);
    QTest::newRow("a second screen to the right")
        << std::optional<QPoint>() << QSize(1100, 700) << QSize(550, 350)
        << QRect(1920, 0, 1280, 1024) << QMargins() << QRect(2010, 162, 1100, 700);
    const QSize editor(540, 560);
    // The frame is centred on the point: 960−542/2 = 689, plus 1 gives 690, and 520−583/2 = 228.5,
    // rounded to 229, plus 22 gives 251.
    QTest::newRow("over its parent: centred on it")
        << std::optional(QPoint(960, 520)) << editor << QSize(420, 360) << QRect(0, 0, 1920, 1040) << openbox
        << QRect(690, 251, 540, 560);
    // Centring at x 1800 would overflow, so the frame's right edge stops at 1920, its left at 1378
    // and the client at 1379; its top stops at 0, the client at 22.
    QTest::newRow("over a parent near the edge: kept inside the area")
        << std::optional(QPoint(1800, 100)) << editor << QSize(420, 360) << QRect(0, 0, 1920, 1040) << openbox
        << QRect(1379, 22, 540, 560);
    // The height is capped at 480−12 = 468, while the width 540 fits and stays centred: 400−271 =
    // 129, client at 130.
    QTest::newRow("over a parent on a scaled screen: shrunk and inside")
        << std::optional(QPoint(400, 240)) << editor << QSize(420, 360)
        << QRect(0, 0, 800, 480) << QMargins(1, 11, 1, 1) << QRect(130, 11, 540, 468);
}

void WindowFitTest::fittedGeometry()
{
    QFETCH(std::optional<QPoint>, centre);
    QFETCH(QSize, preferred);
    QFETCH(QSize, minimum);
    QFETCH(QRect, area);
    QFETCH(QMargins, frame);
    QFETCH(QRect, expected);
    // The centre is the last argument, not the first column.
    QCOMPARE(tevu::fittedGeometry(preferred, minimum, area, frame, centre), expected);
}

void WindowFitTest::keptInside_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QRectF>("expected");
    // y up: an area's y is its lower edge.
    QTest::newRow("inside: where it was meant to be")
        << QRectF(420, 420, 600, 400) << QRectF(0, 40, 1440, 835) << QRectF(420, 420, 600, 400);
    // The area's top is 20+480 = 500 and the frame's 130+400 = 530, so it moves down by 30 to y
    // 100, its size kept.
    QTest::newRow("the download panel on 800×500 points, a panel below: down to the area's top")
        << QRectF(140, 130, 520, 400) << QRectF(0, 20, 800, 480) << QRectF(140, 100, 520, 400);
    QTest::newRow("the translation panel there, a 15-point panel above too")
        << QRectF(100, 150, 600, 400) << QRectF(0, 20, 800, 465) << QRectF(100, 85, 600, 400);
    QTest::newRow("a screenshot panel grown past the area's lower edge: moved up")
        << QRectF(60, -20, 680, 500) << QRectF(0, 20, 960, 505) << QRectF(60, 20, 680, 500);
    // Taller than the area's 505: the height is cut to 505 and the frame rests on the area's lower
    // edge.
    QTest::newRow("higher than the area: all of its height")
        << QRectF(140, -100, 680, 600) << QRectF(0, 20, 960, 505) << QRectF(140, 20, 680, 505);
    QTest::newRow("wider than the area: all of its width")
        << QRectF(-84, 100, 680, 254) << QRectF(0, 20, 512, 344) << QRectF(0, 100, 512, 254);
    QTest::newRow("off a side: moved in")
        << QRectF(1500, 300, 300, 340) << QRectF(0, 0, 1600, 900) << QRectF(1300, 300, 300, 340);
    // The area's top 1000 less the height 400 gives y 600; x −700 already lies within −1280..0.
    QTest::newRow("a second screen's area, left of the primary one")
        << QRectF(-700, 900, 650, 400) << QRectF(-1280, 0, 1280, 1000) << QRectF(-700, 600, 650, 400);
    // A null area leaves the frame as it is, even at negative coordinates.
    QTest::newRow("no area (no screen): unchanged")
        << QRectF(-50, -60, 520, 400) << QRectF() << QRectF(-50, -60, 520, 400);
}

void WindowFitTest::keptInside()
{
    QFETCH(QRectF, frame);
    QFETCH(QRectF, area);
    QFETCH(QRectF, expected);
    QCOMPARE(tevu::keptInside(frame, area), expected);
}

void WindowFitTest::workAreaFor_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QList<ScreenInfo>>("screens");
    QTest::addColumn<std::optional<QRectF>>("expected");
    // A name, the whole frame, the visible frame and a number; the expected results are always
    // visible frames.
    const ScreenInfo laptop{QStringLiteral("laptop"), QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 2};
    const ScreenInfo monitor{QStringLiteral("monitor"), QRectF(1440, 0, 1920, 1080), QRectF(1440, 40, 1920, 1040), 1};
    const QList<ScreenInfo> both{laptop, monitor};
    QTest::newRow("on the main screen") << QRectF(420, 350, 600, 400) << both << std::optional(laptop.visibleFrame);
    QTest::newRow("on the second screen") << QRectF(2000, 500, 600, 400) << both << std::optional(monitor.visibleFrame);
    // The frame spans x 1300..1900: 140 of its width on the laptop, up to 1440, and 460 on the
    // monitor, so the monitor wins.
    QTest::newRow("across both: the one holding more of it")
        << QRectF(1300, 400, 600, 400) << both << std::optional(monitor.visibleFrame);
    // A frame on no screen falls back to the main screen passed in.
    QTest::newRow("on no screen: the main one") << QRectF(-900, -900, 600, 400) << both
                                                << std::optional(laptop.visibleFrame);
    QTest::newRow("no screens at all") << QRectF(0, 0, 600, 400) << QList<ScreenInfo>() << std::optional<QRectF>();
}

void WindowFitTest::workAreaFor()
{
    QFETCH(QRectF, frame);
    QFETCH(QList<ScreenInfo>, screens);
    QFETCH(std::optional<QRectF>, expected);
    // The main screen is the list's first entry, or none for an empty list, whose expected result
    // is also none.
    const std::optional<ScreenInfo> main = screens.isEmpty() ? std::nullopt : std::optional(screens.first());
    QCOMPARE(tevu::workAreaFor(frame, screens, main), expected);
}

TEVU_TEST(WindowFitTest)
#include "WindowFitTest.moc"
