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
    QTest::addColumn<QSize>("preferred");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("expected");
    const QSize settings(1080, 720);
    const QSize minimum(640, 400);
    const QMargins openbox(1, 22, 1, 1);
    QTest::newRow("a screen that holds it: its size, centred")
        << settings << minimum << QRect(0, 0, 1920, 1040) << openbox << QRect(420, 170, 1080, 720);
    QTest::newRow("without a frame")
        << settings << minimum << QRect(0, 0, 1920, 1080) << QMargins() << QRect(420, 180, 1080, 720);
    QTest::newRow("1024×640 with a panel below: all of the work area")
        << settings << minimum << QRect(0, 0, 1024, 600) << openbox << QRect(1, 22, 1022, 577);
    QTest::newRow("a panel above: the work area starts below it")
        << settings << minimum << QRect(0, 32, 1024, 608) << openbox << QRect(1, 54, 1022, 585);
    QTest::newRow("scaled twice on 1600×1000: 800×480 points")
        << settings << minimum << QRect(0, 0, 800, 480) << QMargins(1, 11, 1, 1) << QRect(1, 11, 798, 468);
    QTest::newRow("only the width is short")
        << settings << minimum << QRect(0, 0, 1000, 1000) << QMargins() << QRect(0, 140, 1000, 720);
    QTest::newRow("smaller than the minimum: the minimum at the top-left corner")
        << settings << minimum << QRect(100, 50, 600, 380) << openbox << QRect(101, 72, 640, 400);
    QTest::newRow("a second screen to the right")
        << QSize(1100, 700) << QSize(550, 350) << QRect(1920, 0, 1280, 1024) << QMargins()
        << QRect(2010, 162, 1100, 700);
}

void WindowFitTest::fittedGeometry()
{
    QFETCH(QSize, preferred);
    QFETCH(QSize, minimum);
    QFETCH(QRect, area);
    QFETCH(QMargins, frame);
    QFETCH(QRect, expected);
    QCOMPARE(tevu::fittedGeometry(preferred, minimum, area, frame), expected);
}

TEVU_TEST(WindowFitTest)
#include "WindowFitTest.moc"
