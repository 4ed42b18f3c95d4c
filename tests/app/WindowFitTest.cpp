#include "app/WindowFit.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// Where tevu's own windows open in a work area (Qt's coordinates, the window manager's frame around them).
class WindowFitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fittedGeometry_data();
    void fittedGeometry();
};

void WindowFitTest::fittedGeometry_data()
{
    QTest::addColumn<std::optional<QPoint>>("centre");
    QTest::addColumn<QSize>("preferred");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("expected");
    const QSize settings(1080, 720);
    const QSize minimum(640, 400);
    const QMargins openbox(1, 22, 1, 1);
    QTest::newRow("a screen that holds it: its size, centred")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 0, 1920, 1040) << openbox << QRect(420, 170, 1080, 720);
    QTest::newRow("without a frame")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 0, 1920, 1080) << QMargins() << QRect(420, 180, 1080, 720);
    QTest::newRow("1024×640 with a panel below: all of the work area")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 0, 1024, 600) << openbox << QRect(1, 22, 1022, 577);
    QTest::newRow("a panel above: the work area starts below it")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 32, 1024, 608) << openbox << QRect(1, 54, 1022, 585);
    QTest::newRow("scaled twice on 1600×1000: 800×480 points")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 0, 800, 480) << QMargins(1, 11, 1, 1) << QRect(1, 11, 798, 468);
    QTest::newRow("only the width is short")
        << std::optional<QPoint>() << settings << minimum
        << QRect(0, 0, 1000, 1000) << QMargins() << QRect(0, 140, 1000, 720);
    QTest::newRow("smaller than the minimum: the minimum at the top-left corner")
        << std::optional<QPoint>() << settings << minimum
        << QRect(100, 50, 600, 380) << openbox << QRect(101, 72, 640, 400);
    QTest::newRow("a second screen to the right")
        << std::optional<QPoint>() << QSize(1100, 700) << QSize(550, 350)
        << QRect(1920, 0, 1280, 1024) << QMargins() << QRect(2010, 162, 1100, 700);
    const QSize editor(540, 560);
    QTest::newRow("over its parent: centred on it")
        << std::optional(QPoint(960, 520)) << editor << QSize(420, 360) << QRect(0, 0, 1920, 1040) << openbox
        << QRect(690, 251, 540, 560);
    QTest::newRow("over a parent near the edge: kept inside the area")
        << std::optional(QPoint(1800, 100)) << editor << QSize(420, 360) << QRect(0, 0, 1920, 1040) << openbox
        << QRect(1379, 22, 540, 560);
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
    QCOMPARE(tevu::fittedGeometry(preferred, minimum, area, frame, centre), expected);
}

TEVU_TEST(WindowFitTest)
#include "WindowFitTest.moc"
