/*
 * Checks QtScreens on the harness's X server, which has one 1920×1080 screen and y-up expected
 * values: a Qt y becomes 1080 minus it for a point, and 1080 minus y and height for a rectangle.
 */
#include "platform/linux/QtScreens.h"
#include "platform/linux/X11Connection.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRasterWindow>
#include <QTest>

using namespace tevu;

// The harness's 1920×1080 Xvfb screen as the product's coordinates see it.
class QtScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt runs init before each test slot, so every test checks the harness requirement first.
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void theScreenHasItsOriginAtTheBottomLeft();
    void thePointerIsReadYUp();
    void theMainScreenHoldsTheActiveWindow();
};

void QtScreensTest::theScreenHasItsOriginAtTheBottomLeft()
{
    QtScreens screens(X11Connection::open());
    const QList<ScreenInfo> all = screens.screens();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().frame, QRectF(0, 0, 1920, 1080));
    QVERIFY(all.first().frame.contains(all.first().visibleFrame));
    // Going the other way, y-up (0, 980, 300, 100) becomes Qt y 1080 − 980 − 100 = 0.
    QCOMPARE(screens.toQt(QRectF(0, 980, 300, 100)), QRectF(0, 0, 300, 100));
}

void QtScreensTest::thePointerIsReadYUp()
{
    test::FakeEnvironment fake;
    QtScreens screens(X11Connection::open());
    QProcess pointer;
    pointer.start(QStringLiteral("xdotool"), {"mousemove", "100", "200"});
    QVERIFY(pointer.waitForFinished(10000));
    // xdotool put the pointer at Qt (100, 200), which is y-up 1080 − 200 = 880; the retry waits
    // until the move shows in what the screens read.
    QTRY_COMPARE_WITH_TIMEOUT(screens.mouseLocation(), QPointF(100, 880), 10000);
    QVERIFY(screens.screenUnderPointer());
    QCOMPARE(screens.screenUnderPointer()->frame, QRectF(0, 0, 1920, 1080));
}

void QtScreensTest::theMainScreenHoldsTheActiveWindow()
{
    QtScreens screens(X11Connection::open());
    QRasterWindow window;
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, 10000));
    QVERIFY(screens.mainScreen());
    QCOMPARE(screens.mainScreen()->frame, QRectF(0, 0, 1920, 1080));
}

TEVU_TEST(QtScreensTest)
#include "QtScreensTest.moc"
